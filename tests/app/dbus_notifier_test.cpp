// The desktop notification through org.freedesktop.Notifications, against a notification service
// of the test's own on a private session bus: what the service is asked to show, which action
// opens which link, and a desktop without a service.
#include "app/dbus_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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
    // As a service that ends and starts again: it numbers its notifications from 1 afresh.
    bool restart() {
        bus_.unregisterService(kInterface);
        bus_.unregisterObject(kPath);
        nextId = 1;
        return start();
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
    uint nextId = 41;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        shown.push_back({appName, summary, body, actions, hints});
        return nextId++;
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

    // Another program's notification, and another action, open nothing. The service's signals come
    // in the order sent: once the last one has opened its link, the others have had their turn.
    service.invoke(40, QStringLiteral("default"));
    service.invoke(41, QStringLiteral("other"));
    service.invoke(41, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !urls.opened.isEmpty(); }, 5s));
    EXPECT_EQ(urls.opened, QStringList{kLink});

    // Once closed, it is forgotten.
    service.close(41);
    service.invoke(41, QStringLiteral("default"));
    const QString next = QStringLiteral("https://uland.example/coupon?e=8");
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), next);
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }, 5s));
    service.invoke(42, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return urls.opened.contains(next); }, 5s));
    EXPECT_EQ(urls.opened, (QStringList{kLink, next}));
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
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), kLink);
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == 2; }, 5s));
    service.invoke(41, QStringLiteral("default"));
    service.invoke(42, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !urls.opened.isEmpty(); }, 5s));
    EXPECT_EQ(urls.opened, QStringList{kLink});
}

// The notifications kept are the newest ones, also after the service starts again and numbers its
// notifications from 1, below the ids of those shown before.
TEST_F(DBusNotifierTest, BeyondTheNotificationsKeptTheOldestIsForgottenWhateverItsId) {
    FakeNotificationService service(bus.connect(QStringLiteral("service")));
    ASSERT_TRUE(service.start());
    DBusNotifier notifier(urls, bus.connect(QStringLiteral("program")));
    const auto link = [](std::size_t n) {
        return QStringLiteral("https://uland.example/coupon?e=%1").arg(n);
    };
    for (std::size_t n = 0; n < DBusNotifier::kLinksKept; ++n)
        notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), link(n));
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == DBusNotifier::kLinksKept; }, 20s));
    ASSERT_TRUE(service.restart());
    const QString newest = link(DBusNotifier::kLinksKept);
    notifier.notify(QStringLiteral("速券通：领取成功"), QStringLiteral("T恤"), newest);
    ASSERT_TRUE(waitUntil([&] { return service.shown.size() == DBusNotifier::kLinksKept + 1; }, 5s));

    service.invoke(41, QStringLiteral("default"));  // the oldest, forgotten
    service.invoke(1, QStringLiteral("default"));
    service.invoke(42, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return urls.opened.contains(link(1)); }, 5s))
        << urls.opened.join(u' ').toStdString();
    EXPECT_EQ(urls.opened, (QStringList{newest, link(1)}));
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
    // Until the bus has answered every call the notifier made (each watched until its answer).
    ASSERT_FALSE(notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return notifier.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }, 5s));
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
