// The desktop notification through org.freedesktop.Notifications, against a notification service
// of the test's own on a private session bus: what the service is asked to show, which action
// opens which link, and a desktop without a service.
#include "app/dbus_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <vector>

#include "support/fake_desktop_services.h"
#include "support/private_session_bus.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lc {
namespace {

using testing::waitUntil;
using namespace std::chrono_literals;

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kLink = QStringLiteral("https://uland.example/coupon?e=7&x=1");

struct Notification {
    QString appName;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(QDBusConnection bus) : bus_(std::move(bus)) {}
    bool start() {
        return bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(kInterface);
    }
    void invoke(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
        signal << id << action;
        bus_.send(signal);
    }
    void close(uint id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
        signal << id << uint{2};
        bus_.send(signal);
    }

    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    std::vector<Notification> shown;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        shown.push_back({appName, summary, body, actions, hints});
        return static_cast<uint>(shown.size()) + 40;
    }

private:
    QDBusConnection bus_;
};

// Counts what Qt would print meanwhile.
class QtMessages {
public:
    QtMessages() : previous_(qInstallMessageHandler(&QtMessages::count)) { counted() = 0; }
    ~QtMessages() { qInstallMessageHandler(previous_); }
    static int& counted() {
        static int number = 0;
        return number;
    }

private:
    static void count(QtMsgType, const QMessageLogContext&, const QString&) { ++counted(); }
    QtMessageHandler previous_;
};

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    }

    testing::PrivateSessionBus bus;
    testing::FakeUrlOpener urls;
};

TEST_F(DBusNotifierTest, ShowsTheTitleInChineseAndItsDefaultActionOpensTheLink) {
    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    ASSERT_TRUE(service.start());
    DBusNotifier notifier(urls, bus.connect(QStringLiteral("program")));
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("纯棉T恤 <b>&"), kLink);
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }, 5s));
    const Notification& shown = service.shown[0];
    EXPECT_EQ(shown.appName, QStringLiteral("速券通"));
    EXPECT_EQ(shown.summary, QStringLiteral("速券通：领取成功"));
    EXPECT_EQ(shown.body, QStringLiteral("纯棉T恤 &lt;b&gt;&amp;")) << "a service that reads markup";
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("default"), QStringLiteral("打开商品链接")}));
    EXPECT_EQ(shown.hints.value(QStringLiteral("urgency")).toInt(), 1);

    // Another program's notification, and another action, open nothing.
    service.invoke(40, QStringLiteral("default"));
    service.invoke(41, QStringLiteral("other"));
    service.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !urls.opened.isEmpty(); }, 5s));
    QTest::qWait(100);
    EXPECT_EQ(urls.opened, QStringList{kLink});

    // Once closed, it is forgotten.
    service.close(41);
    QTest::qWait(100);
    service.invoke(41, QStringLiteral("default"));
    QTest::qWait(200);
    EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(DBusNotifierTest, AServiceWithoutMarkupGetsTheTitleAsItIsAndOnlyAWebLinkIsOpened) {
    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    service.capabilities = {QStringLiteral("actions"), QStringLiteral("body")};
    ASSERT_TRUE(service.start());
    DBusNotifier notifier(urls, bus.connect(QStringLiteral("program")));
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤 <b>&"),
                    QStringLiteral("javascript:alert(1)"));
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }, 5s));
    EXPECT_EQ(service.shown[0].body, QStringLiteral("T恤 <b>&"));
    service.invoke(41, QStringLiteral("default"));
    QTest::qWait(300);
    EXPECT_TRUE(urls.opened.isEmpty());
}

// Nothing breaks and nothing is printed, row after row, and a service that comes later is used.
TEST_F(DBusNotifierTest, WithoutAServiceNothingHappensAndNothingIsPrinted) {
    QtMessages messages;
    DBusNotifier notifier(urls, bus.connect(QStringLiteral("program")));
    DBusNotifier withoutBus(urls, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("none")));
    for (int row = 0; row < 5; ++row) {
        notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), kLink);
        withoutBus.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), kLink);
    }
    QTest::qWait(500);
    EXPECT_EQ(QtMessages::counted(), 0);

    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    ASSERT_TRUE(service.start());
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), kLink);
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 1; }, 5s));
    EXPECT_EQ(QtMessages::counted(), 0);
}

}  // namespace
}  // namespace lc

#include "dbus_notifier_test.moc"
