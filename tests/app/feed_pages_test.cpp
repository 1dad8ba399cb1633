// The feed pages a user chooses: which addresses can be one, the dialog that takes them, and the
// settings file that keeps them, also when written by hand.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/feed_pages_dialog.h"
#include "app/user_settings.h"
#include "support/qt_printers.h"

namespace lc {
namespace {

struct AddressCase {
    const char* address;
    bool takes;
};

TEST(FeedAddress, OnlyAWebAddressWithAHostAndNoSpaceOrControlCharacterIsTaken) {
    const AddressCase cases[] = {
        {"http://feed.example/", true},
        {"https://feed.example/list?page=1&sort=new#top", true},
        {"HTTP://127.0.0.1:18080/b/", true},
        {"http://券.example/最新", true},
        {"ftp://feed.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"feed.example/list", false},
        {"http://", false},
        {"http:///list", false},
        {"http://feed.example/a list", false},
        {"http://feed.example/\tlist", false},
        {"http://feed.example/\x01", false},
        {"http://feed.example/\u200blist", false},
        {"", false},
    };
    for (const AddressCase& c : cases) {
        const QString problem = feedAddressProblem(QString::fromUtf8(c.address));
        EXPECT_EQ(problem.isEmpty(), c.takes) << c.address << ": " << problem.toStdString();
    }
}

TEST(FeedPagesText, LinesAreTakenOnceEachAndTheFirstBadOneIsNamedByItsNumber) {
    QStringList pages;
    EXPECT_EQ(feedPagesProblem(
                  QStringLiteral("  http://a.example/ \n\nhttps://b.example/x\nhttp://a.example/\n"), pages),
              QString());
    EXPECT_EQ(pages,
              (QStringList{QStringLiteral("http://a.example/"), QStringLiteral("https://b.example/x")}));

    const QString problem =
        feedPagesProblem(QStringLiteral("http://a.example/\nwww.b.example\nftp://c.example/"), pages);
    EXPECT_TRUE(problem.startsWith(QStringLiteral("第 2 行"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("www.b.example"))) << problem.toStdString();

    EXPECT_FALSE(feedPagesProblem(QStringLiteral(" \n\n"), pages).isEmpty()) << "nothing to watch";
}

// The dialog stays open and takes nothing while a line is wrong, and says which.
TEST(FeedPagesDialogTest, ABadAddressIsNamedAndNothingIsTakenUntilItIsMended) {
    FeedPagesDialog dialog({QStringLiteral("http://a.example/")});
    dialog.show();
    dialog.addresses().setPlainText(QStringLiteral("http://a.example/\nhttp://b.example/ list"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.pages().isEmpty());
    EXPECT_TRUE(dialog.problem().isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.problem().text().contains(QStringLiteral("第 2 行")))
        << dialog.problem().text().toStdString();

    dialog.addresses().setPlainText(QStringLiteral("http://a.example/\nhttp://b.example/list"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.pages(),
              (QStringList{QStringLiteral("http://a.example/"), QStringLiteral("http://b.example/list")}));
}

class UserSettingsTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("settings.ini")); }
    void write(const QByteArray& text) {
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(UserSettingsTest, AFileWithoutFeedPagesMeansTheUserChoseNone) {
    EXPECT_EQ(UserSettings(file()).feedPages(), std::nullopt);
    write("[other]\nkey=1\n");
    EXPECT_EQ(UserSettings(file()).feedPages(), std::nullopt);
}

// As the README tells users to write it, and as ./run --live --source writes it.
TEST_F(UserSettingsTest, AFileWrittenByHandIsReadAsItIsDocumented) {
    write(
        "[feeds]\npages=http://a.example/list, \"https://b.example/x?y=1,2\", "
        "\"http://c.example/\\\"q\\\"\"\n");
    EXPECT_EQ(UserSettings(file()).feedPages(), (QStringList{QStringLiteral("http://a.example/list"),
                                                             QStringLiteral("https://b.example/x?y=1,2"),
                                                             QStringLiteral("http://c.example/\"q\"")}));
    write("[feeds]\npages=http://only.example/\n");
    EXPECT_EQ(UserSettings(file()).feedPages(), QStringList{QStringLiteral("http://only.example/")});
}

TEST_F(UserSettingsTest, ChosenPagesSurviveARestartAndLeaveOtherSettingsAlone) {
    write("[notify]\naddress=https://robot.example/\n");
    const QStringList pages{QStringLiteral("http://a.example/"), QStringLiteral("https://b.example/x?y=1,2")};
    UserSettings(file()).setFeedPages(pages);
    EXPECT_EQ(UserSettings(file()).feedPages(), pages);
    QFile in(file());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll().contains("address=https://robot.example/"));
}

}  // namespace
}  // namespace lc
