// The browser profile the claim view and the source view share. It is stored on disk, cookies
// included, so the marketplace login survives a restart.
#pragma once

#include <QString>

class QObject;
class QWebEngineProfile;

namespace lc {

inline constexpr char kBrowserProfileName[] = "lijin-claimer";

// The program's profile, made on first use as a child of the application; views must be
// destroyed before the application object is.
QWebEngineProfile* sharedBrowserProfile();
// The feed pages' profile, apart from the program's: a feed page never sees the marketplace login,
// and a feed site's own login is kept here. Made on first use, like sharedBrowserProfile().
QWebEngineProfile* feedBrowserProfile();

// Pages of profile ask their servers for Chinese.
void askForChinese(QWebEngineProfile& profile);

// A disk-based profile that keeps every cookie, session cookies too, and asks for Chinese. An empty
// storagePath keeps Qt's default place for the name.
QWebEngineProfile* createPersistentProfile(const QString& storageName, const QString& storagePath,
                                           QObject* parent);

}  // namespace lc
