// The browser profiles: the program's own, which holds the first account's marketplace login, the
// feed pages', and one for each account added later. Each is stored on disk, cookies included, so
// a login survives a restart.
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

// The profile of an added account, apart from the program's and every other account's, stored on
// disk beside them under a name made from account. Made on first use, like sharedBrowserProfile().
QWebEngineProfile* accountBrowserProfile(const QString& account);
// How long after an account's profile has ended its folders are removed once more.
inline constexpr int kLateWritesMs = 3000;

// Ends the added account's profile, whose views must be gone, and deletes what it stored on disk:
// cookies, storage and cache; now, and again kLateWritesMs later unless the account is back by then.
void deleteAccountBrowserProfile(const QString& account);

// Pages of profile ask their servers for Chinese.
void askForChinese(QWebEngineProfile& profile);

// A disk-based profile that keeps every cookie, session cookies too, and asks for Chinese. An empty
// storagePath keeps Qt's default place for the name.
QWebEngineProfile* createPersistentProfile(const QString& storageName, const QString& storagePath,
                                           QObject* parent);

}  // namespace lc
