// How claims are told beside the list: the settings and their file, the messages to a notification
// address as they arrive at a loopback server, what comes of servers that fail, and the dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>

#include "app/claim_notifications.h"
#include "app/notification_dialog.h"
#include "support/fake_desktop_services.h"
#include "support/hostile_servers.h"
#include "support/qt_printers.h"
#include "support/recording_server.h"
#include "support/wait_until.h"

namespace lc {
namespace {

using testing::Connection;
using testing::RecordingServer;
using testing::waitUntil;
using namespace std::chrono_literals;

const QString kSuccess = QStringLiteral("领取成功！");
const QString kTitle = QStringLiteral("纯棉短袖T恤 “限时” <b>&amp; 男款");

ClaimNews successNews() {
    return {.time = QDateTime(QDate(2026, 12, 13), QTime(15, 35, 43), Qt::UTC),
            .feedPage = QStringLiteral("http://feed.example/券"),
            .account = {},
            .title = kTitle,
            .address = QStringLiteral("https://uland.example/coupon?e=7&x=礼金"),
            .result = kSuccess};
}

QString address(const RecordingServer& server, const std::string& path = "/robot") {
    return QString::fromStdString(server.url(path));
}

std::string headOf(const std::string& request) {
    return request.substr(0, request.find("\r\n\r\n"));
}

QJsonObject bodyOf(const std::string& request) {
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return document.object();
}

// Short bounds, so that a test sees every try.
RobotBounds quickBounds() {
    return {.stepTimeoutSeconds = 1,
            .totalTimeout = 600ms,
            .answerLimit = 1024,
            .attempts = 3,
            .firstPause = 50ms,
            .waitingLimit = 32};
}

class NotificationsTest : public ::testing::Test {
protected:
    ClaimNotifications& notificationsWith(const NotificationSettings& settings,
                                          RobotBounds bounds = quickBounds()) {
        userSettings.setNotifications(settings);
        made = std::make_unique<ClaimNotifications>(userSettings, desktop.notifier,
                                                    desktop.notificationSettings, bounds);
        return *made;
    }

    QTemporaryDir dir;
    UserSettings userSettings{dir.filePath(QStringLiteral("settings.ini"))};
    testing::FakeDesktopServices desktop;
    std::unique_ptr<ClaimNotifications> made;
};

TEST_F(NotificationsTest, WithoutSettingsOnlyTheDesktopIsToldAndOnlyOfASuccess) {
    EXPECT_EQ(userSettings.notifications(), NotificationSettings{});
    ClaimNotifications notifications(userSettings, desktop.notifier, desktop.notificationSettings);
    notifications.tell(successNews());
    ClaimNews failed = successNews();
    failed.result = QStringLiteral("领取失败，原因：刷新频繁！");
    notifications.tell(failed);
    ASSERT_EQ(desktop.notifier.shown.size(), 1u);
    EXPECT_EQ(desktop.notifier.shown[0].summary, QStringLiteral("速券通：领取成功"));
    EXPECT_EQ(desktop.notifier.shown[0].body, kTitle);
    EXPECT_EQ(desktop.notifier.shown[0].link, successNews().address);
}

TEST_F(NotificationsTest, TheDesktopNotificationCanBeTurnedOff) {
    notificationsWith({.desktop = false}).tell(successNews());
    EXPECT_TRUE(desktop.notifier.shown.empty());
}

struct FormatCase {
    RobotFormat format;
    const char* name;
};

class MessageFormatTest : public NotificationsTest, public ::testing::WithParamInterface<FormatCase> {};

// Each format as the README documents it, UTF-8, the Chinese texts intact, and no cookie.
TEST_P(MessageFormatTest, ArrivesAsDocumented) {
    RecordingServer server(
        [](const std::string&) { return testing::okResponse(R"({"errcode":0,"code":0,"errmsg":"ok"})"); });
    ClaimNotifications& notifications =
        notificationsWith({.address = address(server), .format = GetParam().format});
    QSignalSpy delivered(&notifications.sender(), &RobotSender::delivered);
    notifications.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }, 5s));

    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    const std::string head = headOf(request);
    EXPECT_TRUE(head.starts_with("POST /robot HTTP/1.1\r\n")) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/json; charset=utf-8"), std::string::npos) << head;
    EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;

    const QJsonObject body = bodyOf(request);
    const ClaimNews news = successNews();
    const QString text = QStringLiteral("【速券通】领取成功！\n商品：") + kTitle +
                         QStringLiteral("\n链接：") + news.address + QStringLiteral("\n时间：") +
                         news.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QStringLiteral("\n监控源：http://feed.example/券");
    switch (GetParam().format) {
        case RobotFormat::Json: {
            EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("account"), QStringLiteral("address"),
                                                QStringLiteral("feed_page"), QStringLiteral("result"),
                                                QStringLiteral("time"), QStringLiteral("title")}));
            EXPECT_EQ(body[QStringLiteral("title")].toString(), kTitle);
            EXPECT_EQ(body[QStringLiteral("address")].toString(), news.address);
            EXPECT_EQ(body[QStringLiteral("result")].toString(), kSuccess);
            EXPECT_EQ(body[QStringLiteral("feed_page")].toString(), news.feedPage);
            EXPECT_EQ(body[QStringLiteral("account")].toString(), QString());
            const QString time = body[QStringLiteral("time")].toString();
            EXPECT_EQ(QDateTime::fromString(time, Qt::ISODate), news.time) << time.toStdString();
            EXPECT_TRUE(time.endsWith(QLatin1Char('Z')) || time.contains(QLatin1Char('+')) ||
                        time.lastIndexOf(QLatin1Char('-')) > 10)
                << "the time names its offset: " << time.toStdString();
            break;
        }
        case RobotFormat::WeCom:
        case RobotFormat::DingTalk:
            EXPECT_EQ(body[QStringLiteral("msgtype")].toString(), QStringLiteral("text"));
            EXPECT_EQ(body[QStringLiteral("text")].toObject()[QStringLiteral("content")].toString(), text);
            break;
        case RobotFormat::Feishu:
            EXPECT_EQ(body[QStringLiteral("msg_type")].toString(), QStringLiteral("text"));
            EXPECT_EQ(body[QStringLiteral("content")].toObject()[QStringLiteral("text")].toString(), text);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MessageFormatTest,
                         ::testing::Values(FormatCase{RobotFormat::Json, "Json"},
                                           FormatCase{RobotFormat::WeCom, "WeCom"},
                                           FormatCase{RobotFormat::DingTalk, "DingTalk"},
                                           FormatCase{RobotFormat::Feishu, "Feishu"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(NotificationsTest, EveryResultIsSentOnlyWhenTheUserAskedForIt) {
    RecordingServer server([](const std::string&) { return testing::okResponse("{}"); });
    ClaimNews failed = successNews();
    failed.result = QStringLiteral("领取失败，原因：刷新频繁！");
    ClaimNotifications& onlySuccess = notificationsWith({.address = address(server)});
    onlySuccess.tell(failed);
    onlySuccess.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 5s));
    EXPECT_EQ(bodyOf(server.requests()[0])[QStringLiteral("result")].toString(), kSuccess);

    ClaimNotifications& all = notificationsWith({.address = address(server), .rows = RobotRows::All});
    all.tell(failed);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }, 5s));
    EXPECT_EQ(bodyOf(server.requests()[1])[QStringLiteral("result")].toString(), failed.result);
}

// A server that cannot take the message gets a bounded number of tries, then the message is
// dropped and named once; nothing more is sent afterwards.
struct FailingServer {
    const char* name;
    std::function<std::unique_ptr<RecordingServer>(std::atomic<std::size_t>& sent)> start;
    int tries;  // all of them when the failure may pass, one when it will not
};

class FailingServerTest : public NotificationsTest, public ::testing::WithParamInterface<FailingServer> {};

TEST_P(FailingServerTest, GetsABoundedNumberOfTriesAndTheMessageIsNamedOnceDropped) {
    std::atomic<std::size_t> sent = 0;
    std::unique_ptr<RecordingServer> server = GetParam().start(sent);
    ClaimNotifications& notifications =
        notificationsWith({.address = address(*server), .format = RobotFormat::WeCom});
    QSignalSpy notSent(&notifications, &ClaimNotifications::notSent);
    notifications.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return notSent.count() == 1; }, 20s));
    EXPECT_EQ(notSent[0][0].toString(), kTitle);
    EXPECT_EQ(notSent[0][1].toString(), successNews().address);
    EXPECT_TRUE(notSent[0][2].toString().contains(QStringLiteral("试了 %1 次").arg(GetParam().tries)))
        << notSent[0][2].toString().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(server->requests().size(), static_cast<std::size_t>(GetParam().tries));
    EXPECT_EQ(notSent.count(), 1);
    // What a try reads is bounded; the rest is what the sockets' buffers take.
    EXPECT_LE(sent.load(), static_cast<std::size_t>(GetParam().tries) * (std::size_t{16} << 20))
        << "the endless answer was read on and on";
}

std::unique_ptr<RecordingServer> answering(std::string response) {
    return std::make_unique<RecordingServer>([response](const std::string&) { return response; });
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FailingServerTest,
    ::testing::Values(
        FailingServer{"ServerError",
                      [](auto&) {
                          return answering("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                      },
                      3},
        FailingServer{
            "TooManyRequests",
            [](auto&) { return answering("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n"); },
            3},
        FailingServer{"NeverAnswers",
                      [](auto&) {
                          return std::make_unique<RecordingServer>([](Connection& connection) {
                              if (connection.readRequest()) connection.waitForClose();
                          });
                      },
                      3},
        FailingServer{"Slow",
                      [](auto&) {
                          return std::make_unique<RecordingServer>(
                              testing::slowHead(testing::okResponse("{}"), 100ms));
                      },
                      3},
        FailingServer{"Endless",
                      [](std::atomic<std::size_t>& sent) {
                          return std::make_unique<RecordingServer>(
                              testing::endlessBody(sent, std::size_t{64} << 20));
                      },
                      3},
        FailingServer{"NotFound",
                      [](auto&) { return answering("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
                      1},
        FailingServer{"RobotRefuses",
                      [](auto&) {
                          return answering(
                              testing::okResponse(R"({"errcode":310000,"errmsg":"关键词不匹配"})"));
                      },
                      1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(NotificationsTest, AServerThatIsDownIsTriedABoundedNumberOfTimes) {
    testing::RefusedPort down;
    ClaimNotifications& notifications =
        notificationsWith({.address = QString::fromStdString(down.url("/robot"))});
    QSignalSpy notSent(&notifications, &ClaimNotifications::notSent);
    notifications.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return notSent.count() == 1; }, 10s));
    EXPECT_TRUE(notSent[0][2].toString().contains(QStringLiteral("试了 3 次")))
        << notSent[0][2].toString().toStdString();
    EXPECT_TRUE(notSent[0][2].toString().contains(QStringLiteral("711")))
        << notSent[0][2].toString().toStdString();
}

TEST_F(NotificationsTest, AFailureThatPassesIsTriedAgainAndTheMessageArrives) {
    std::atomic<int> answered = 0;
    RecordingServer server([&answered](const std::string&) {
        return ++answered == 1 ? std::string("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n")
                               : testing::okResponse("{}");
    });
    ClaimNotifications& notifications = notificationsWith({.address = address(server)});
    QSignalSpy notSent(&notifications, &ClaimNotifications::notSent);
    QSignalSpy delivered(&notifications.sender(), &RobotSender::delivered);
    notifications.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return delivered.count() == 1; }, 5s));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0], server.requests()[1]);
    EXPECT_EQ(notSent.count(), 0);
}

// Messages in hand are bounded too: a server that holds every one cannot gather them without end.
TEST_F(NotificationsTest, MessagesBeyondTheWaitingLimitAreDroppedAtOnce) {
    RecordingServer server([](Connection& connection) {
        if (connection.readRequest()) connection.waitForClose();
    });
    RobotBounds bounds = quickBounds();
    bounds.totalTimeout = 3s;
    bounds.waitingLimit = 2;
    ClaimNotifications& notifications = notificationsWith({.address = address(server)}, bounds);
    QSignalSpy notSent(&notifications, &ClaimNotifications::notSent);
    for (int i = 0; i < 3; ++i) notifications.tell(successNews());
    ASSERT_EQ(notSent.count(), 1);
    EXPECT_TRUE(notSent[0][2].toString().contains(QStringLiteral("太多")))
        << notSent[0][2].toString().toStdString();
}

struct SettingsFileCase {
    const char* text;
    NotificationSettings read;
};

TEST_F(NotificationsTest, AFileWrittenByHandIsReadAsDocumentedAndABadAddressCountsAsNone) {
    const SettingsFileCase cases[] = {
        {"[notify]\ndesktop=false\naddress=https://robot.example/send?key=1\nformat=feishu\nsend=all\n",
         {false, QStringLiteral("https://robot.example/send?key=1"), RobotFormat::Feishu, RobotRows::All}},
        {"[notify]\naddress=http://127.0.0.1:8080/\nformat=DingTalk\nsend=success\n",
         {true, QStringLiteral("http://127.0.0.1:8080/"), RobotFormat::DingTalk, RobotRows::Successes}},
        {"[notify]\naddress=ftp://robot.example/\nformat=telegram\nsend=some\n", {}},
        {"[notify]\naddress=robot.example/send\nformat=wecom\n", {.format = RobotFormat::WeCom}},
    };
    for (const SettingsFileCase& c : cases) {
        QFile file(userSettings.file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        EXPECT_EQ(UserSettings(userSettings.file()).notifications(), c.read) << c.text;
    }
}

TEST_F(NotificationsTest, TheUsersChoiceIsKeptHoldsAtOnceAndLeavesTheFeedPagesAlone) {
    userSettings.setFeedPages({QStringLiteral("http://feed.example/")});
    RecordingServer server([](const std::string&) { return testing::okResponse("{}"); });
    ClaimNotifications notifications(userSettings, desktop.notifier, desktop.notificationSettings,
                                     quickBounds());
    const NotificationSettings chosen{false, address(server), RobotFormat::WeCom, RobotRows::All};
    desktop.notificationSettings.answer = chosen;
    notifications.edit();
    ASSERT_EQ(desktop.notificationSettings.shown.size(), 1u);
    EXPECT_EQ(desktop.notificationSettings.shown[0], NotificationSettings{});
    EXPECT_EQ(UserSettings(userSettings.file()).notifications(), chosen);
    EXPECT_EQ(UserSettings(userSettings.file()).feedPages(),
              QStringList{QStringLiteral("http://feed.example/")});

    notifications.tell(successNews());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }, 5s));
    EXPECT_TRUE(desktop.notifier.shown.empty());

    desktop.notificationSettings.answer.reset();
    notifications.edit();
    EXPECT_EQ(UserSettings(userSettings.file()).notifications(), chosen) << "cancelled: nothing changes";
}

// The 测试 button: one message, and what the server answered.
TEST_F(NotificationsTest, ATestMessageSaysWhatTheServerAnswered) {
    RecordingServer server([](const std::string&) {
        return testing::okResponse(R"({"errcode":0,"errmsg":"ok，已收到"})",
                                   "Content-Type: application/json; charset=utf-8\r\n");
    });
    testing::RefusedPort down;
    ClaimNotifications& notifications = notificationsWith({});
    QStringList answers;
    desktop.notificationSettings.whileOpen = [&](const NotificationSettingsEditor::Tester& test) {
        test({.address = address(server), .format = RobotFormat::DingTalk},
             [&](const QString& answer) { answers.append(answer); });
        test({.address = QString::fromStdString(down.url())},
             [&](const QString& answer) { answers.append(answer); });
        ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }, 10s));
    };
    notifications.edit();
    ASSERT_EQ(answers.size(), 2);
    answers.sort();
    EXPECT_TRUE(answers[1].startsWith(QStringLiteral("发送成功"))) << answers[1].toStdString();
    EXPECT_TRUE(answers[1].contains(QStringLiteral("200 OK"))) << answers[1].toStdString();
    EXPECT_TRUE(answers[1].contains(QStringLiteral("ok，已收到"))) << answers[1].toStdString();
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("发送失败"))) << answers[0].toStdString();
    EXPECT_TRUE(answers[0].contains(QStringLiteral("711"))) << answers[0].toStdString();
    ASSERT_EQ(server.requests().size(), 1u);
    const QString content =
        bodyOf(server.requests()[0])[QStringLiteral("text")].toObject()[QStringLiteral("content")].toString();
    EXPECT_TRUE(content.contains(QStringLiteral("测试"))) << content.toStdString();
}

// The dialog names a bad address, keeps nothing and sends nothing until it is mended.
TEST(NotificationDialogTest, ABadAddressIsNamedAndNeitherTakenNorTested) {
    int tests = 0;
    NotificationDialog dialog({},
                              [&](const NotificationSettings&, std::function<void(const QString&)> answered) {
                                  ++tests;
                                  answered(QStringLiteral("发送成功。服务器回答：200 OK"));
                              });
    dialog.show();
    EXPECT_TRUE(dialog.desktop().isChecked());
    for (const char* bad : {"ftp://robot.example/", "robot.example/send", "http://robot.example/a b"}) {
        dialog.address().setText(QString::fromUtf8(bad));
        dialog.sendTest();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << bad;
        EXPECT_TRUE(dialog.problem().isVisibleTo(&dialog)) << bad;
        EXPECT_TRUE(dialog.problem().text().contains(QStringLiteral("通知地址不能用"))) << bad;
    }
    EXPECT_EQ(tests, 0);

    dialog.address().setText(QStringLiteral(" https://robot.example/send?key=1 "));
    dialog.format().setCurrentIndex(dialog.format().findText(QStringLiteral("飞书群机器人")));
    dialog.testButton().click();
    EXPECT_EQ(tests, 1);
    EXPECT_EQ(dialog.answer().text(), QStringLiteral("发送成功。服务器回答：200 OK"));
    EXPECT_FALSE(dialog.problem().isVisibleTo(&dialog));
    dialog.desktop().setChecked(false);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen(),
              (NotificationSettings{false, QStringLiteral("https://robot.example/send?key=1"),
                                    RobotFormat::Feishu, RobotRows::Successes}));
}

}  // namespace
}  // namespace lc
