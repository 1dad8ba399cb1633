#include "browser/browser_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace lc {

void askForChinese(QWebEngineProfile& profile) {
    profile.setHttpAcceptLanguage(QStringLiteral("zh-CN"));
}

QWebEngineProfile* createPersistentProfile(const QString& storageName, const QString& storagePath,
                                           QObject* parent) {
    auto* profile = new QWebEngineProfile(storageName, parent);
    if (!storagePath.isEmpty()) {
        profile->setPersistentStoragePath(storagePath);
        profile->setCachePath(storagePath + QStringLiteral("/cache"));
    }
    // The marketplace keeps its login in session cookies; forcing them to disk keeps the login.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    askForChinese(*profile);
    return profile;
}

QWebEngineProfile* feedBrowserProfile() {
    static QWebEngineProfile* const profile =
        createPersistentProfile(QString::fromLatin1(kBrowserProfileName) + QStringLiteral("-feeds"), {},
                                QCoreApplication::instance());
    return profile;
}

namespace {

// Any name makes a storage name that is safe as a folder name.
QString accountStorageName(const QString& account) {
    return QString::fromLatin1(kBrowserProfileName) + QStringLiteral("-account-") +
           QString::fromLatin1(account.toUtf8().toHex());
}

QHash<QString, QWebEngineProfile*>& accountProfiles() {
    static QHash<QString, QWebEngineProfile*> profiles;
    return profiles;
}

}  // namespace

QWebEngineProfile* accountBrowserProfile(const QString& account) {
    QWebEngineProfile*& profile = accountProfiles()[account];
    if (!profile)
        profile = createPersistentProfile(accountStorageName(account), {}, QCoreApplication::instance());
    return profile;
}

// The engine may still write to the folders for a moment after the profile is gone (it flushes
// its stores on the way out): the data is cleared first, and the folders are removed again later.
void deleteAccountBrowserProfile(const QString& account) {
    QWebEngineProfile* profile = accountProfiles().take(account);
    if (!profile) profile = createPersistentProfile(accountStorageName(account), {}, nullptr);
    const QStringList folders{profile->persistentStoragePath(), profile->cachePath()};
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    delete profile;
    const auto removeFolders = [folders] {
        for (const QString& folder : folders) QDir(folder).removeRecursively();
    };
    removeFolders();
    // An account of the same name added meanwhile has these folders again, and keeps them.
    QTimer::singleShot(kLateWritesMs, QCoreApplication::instance(), [account, removeFolders] {
        if (!accountProfiles().contains(account)) removeFolders();
    });
}

QWebEngineProfile* sharedBrowserProfile() {
    static QWebEngineProfile* const profile =
        createPersistentProfile(QString::fromLatin1(kBrowserProfileName), {}, QCoreApplication::instance());
    return profile;
}

}  // namespace lc
