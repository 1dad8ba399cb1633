// The desktop notification on a real notification service: dunst on a virtual X display
// (tests/support/on_virtual_display.sh) and a session bus of the test's own. The notification
// shows the item's title, and its default action, as the user clicks it, opens the item's link.
// Skipped where there is no X display, dunst or dbus-daemon.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include "app/dbus_notifier.h"
#include "support/fake_desktop_services.h"
#include "support/private_session_bus.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lc {
namespace {

using testing::waitUntil;
using namespace std::chrono_literals;

class DunstTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (tests/support/on_virtual_display.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() || bus.address().isEmpty())
            GTEST_SKIP() << "needs dunst and dbus-daemon";
        ASSERT_TRUE(bus.startDunst(dunst, QStringLiteral("program")))
            << "dunst did not serve the notifications";
    }
    void TearDown() override {
        dunst.kill();
        dunst.waitForFinished(5000);
    }

    // dunstctl's output on the test's bus.
    QByteArray dunstctl(const QStringList& arguments) {
        QProcess control;
        control.setProcessEnvironment(dunst.processEnvironment());
        control.start(QStringLiteral("dunstctl"), arguments);
        control.waitForFinished(10000);
        return control.readAllStandardOutput().trimmed();
    }

    testing::PrivateSessionBus bus;
    QProcess dunst;
    testing::FakeUrlOpener urls;
};

TEST_F(DunstTest, TheNotificationShowsTheTitleAndItsActionOpensTheLink) {
    const QString title = QStringLiteral("纯棉短袖T恤 男款 夏季");
    const QString link = QStringLiteral("https://uland.example/coupon?e=7");
    DBusNotifier notifier(urls, bus.connect(QStringLiteral("program")));
    notifier.notify(QStringLiteral("速券通：领取成功"), title, link);
    ASSERT_TRUE(waitUntil(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1";
        },
        10s));

    // As a click on it does.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return !urls.opened.isEmpty(); }, 10s));
    EXPECT_EQ(urls.opened, QStringList{link});

    dunstctl({QStringLiteral("close-all")});
    ASSERT_TRUE(waitUntil(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("history")}) == "1";
        },
        10s));
    const QJsonObject history = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")})).object();
    const QJsonObject shown = history[QStringLiteral("data")].toArray()[0].toArray()[0].toObject();
    EXPECT_EQ(shown[QStringLiteral("summary")].toObject()[QStringLiteral("data")].toString(),
              QStringLiteral("速券通：领取成功"));
    EXPECT_EQ(shown[QStringLiteral("body")].toObject()[QStringLiteral("data")].toString(), title);
    EXPECT_EQ(shown[QStringLiteral("appname")].toObject()[QStringLiteral("data")].toString(),
              QStringLiteral("速券通"));
}

}  // namespace
}  // namespace lc
