#include "app/app_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "app/app_test_support.h"

namespace {

TEST(AppConfig, TheDefaultTutorialIsTheGuideInTheDataDirectory) {
    const lc::AppConfig config = lc::AppConfig::builtIn(QStringLiteral("/usr/share/lijin-claimer"));
    EXPECT_EQ(config.tutorialUrl, QStringLiteral("file:///usr/share/lijin-claimer/guide.html"));
}

// A build tree, an installed prefix, and a home directory whose data directory does not exist yet.
class ProgramDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("home-data")).toUtf8());
        userData = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        ASSERT_TRUE(userData.startsWith(root.path())) << userData.toStdString();
    }
    void TearDown() override {
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }

    QString makeDirectory(const QString& path) const {
        const QString full = root.filePath(path);
        EXPECT_TRUE(QDir().mkpath(full));
        return full;
    }

    QTemporaryDir root;
    QByteArray savedDataHome;
    QString userData;
};

TEST_F(ProgramDirectories, ABuildTreeKeepsEverythingBesideTheExecutable) {
    const QString bin = makeDirectory(QStringLiteral("build/bin"));
    const lc::ProgramDirectories directories = lc::programDirectories(bin);
    EXPECT_EQ(directories.run, bin);
    EXPECT_EQ(directories.data, bin);
    EXPECT_EQ(directories.history, userData + QStringLiteral("/claims.sqlite3"));
    EXPECT_FALSE(QFile::exists(userData));
}

// Root may write into the installed bin directory; the program must not, whoever runs it.
TEST_F(ProgramDirectories, AnInstalledProgramWritesIntoTheUsersDataDirectoryAndReadsTheShareDirectory) {
    const QString bin = makeDirectory(QStringLiteral("usr/bin"));
    const QString share = makeDirectory(QStringLiteral("usr/share/lijin-claimer"));
    const lc::ProgramDirectories directories = lc::programDirectories(bin);
    EXPECT_EQ(directories.run, userData);
    EXPECT_TRUE(QFileInfo(userData).isDir());
    EXPECT_EQ(directories.data, share);
    EXPECT_EQ(directories.history, userData + QStringLiteral("/claims.sqlite3"));
    EXPECT_EQ(lc::AppConfig::builtIn(directories.data).tutorialUrl,
              QUrl::fromLocalFile(share + QStringLiteral("/guide.html")).toString());
}

TEST_F(ProgramDirectories, AnExecutableInADirectoryTheUserCannotWriteWritesIntoTheUsersDataDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
    const QString bin = makeDirectory(QStringLiteral("readonly/bin"));
    ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
    const lc::ProgramDirectories directories = lc::programDirectories(bin);
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(directories.run, userData);
    EXPECT_EQ(directories.data, bin);
}

}  // namespace
