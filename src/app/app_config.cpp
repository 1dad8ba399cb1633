#include "app/app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "lc/constants.h"

namespace lc {

namespace {

QString resolveInDirectory(const QString& address, const QString& directory) {
    if (!QUrl(address).isRelative()) return address;
    return QUrl::fromLocalFile(QDir(directory).filePath(address)).toString();
}

QString userDataDirectory() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(directory);
    return directory;
}

}  // namespace

AppConfig AppConfig::builtIn(const QString& dataDirectory) {
    using namespace constants;
    return {QString::fromUtf8(CLAIM_HOME_URL),
            QString::fromUtf8(SOURCE_HOME_URL),
            resolveInDirectory(QString::fromUtf8(TUTORIAL_URL), dataDirectory),
            {LANDING_STEM, LANDING_PREFIX},
            NOTICE_BASE_URL};
}

ProgramDirectories programDirectories(const QString& executableDirectory) {
    const QString history = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                .filePath(QStringLiteral("claims.sqlite3"));
    // Root may write into /usr/bin, so being installed is told by the layout, not by permissions.
    const QString installedData =
        QDir::cleanPath(QDir(executableDirectory).filePath(QStringLiteral(LC_DATA_FROM_BINDIR)));
    if (QFileInfo(installedData).isDir()) return {userDataDirectory(), installedData, history};
    if (QFileInfo(executableDirectory).isWritable())
        return {executableDirectory, executableDirectory, history};
    return {userDataDirectory(), executableDirectory, history};
}

}  // namespace lc
