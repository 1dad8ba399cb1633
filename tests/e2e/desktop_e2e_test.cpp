// The whole program as users run it: its real window on an X display (xcb), with a window manager
// or without one (tests/support/on_virtual_display.sh), watching the demo feed in real time with its
// real timers, and the pages' own count of the clicks they got. Elsewhere (offscreen) it skips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "app/dbus_notifier.h"
#include "app/program.h"
#include "demo/demo_feed.h"
#include "support/fake_desktop_services.h"
#include "support/private_session_bus.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace {

using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

const QString kSuccess = QStringLiteral("领取成功！");
const QString kUnresponsive = QStringLiteral("领取失败，原因：页面无响应！");
// A second click has come within this after the press where it came at all, a frozen page's
// process end included.
constexpr auto kStrayClickWindow = 11s;

class DesktopEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (tests/support/on_virtual_display.sh)";
        ASSERT_TRUE(feed.listen(0)) << feed.errorString().toStdString();
        writeSettings();
        // No notice server: the notice check would block on a server in this very thread.
        const lc::AppConfig config{feed.accountUrl(),
                                   feed.baseUrl() + u'/',
                                   QStringLiteral("http://127.0.0.1:1/guide.html"),
                                   {feed.landingStem().toStdString(), feed.landingPrefix().toStdString()},
                                   {}};
        program = std::make_unique<lc::Program>(config, services(), viewFactory(), runDirectory.path(),
                                                runDirectory.filePath(QStringLiteral("claims.sqlite3")));
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program->window()));
        ASSERT_TRUE(
            waitUntil([&] { return program->window().claimView().address() == feed.accountUrl(); }, 20s));
        pressStartButtonAsAPerson();
    }

    virtual lc::DesktopServices services() { return desktop.services(); }
    virtual void writeSettings() {}
    virtual lc::BrowserViewFactory viewFactory() { return lc::webEngineViewFactory(&profile); }

    // A real press of the X server's pointer on 登录后点击我, which also gives the window the focus,
    // where there is a window manager to give it.
    void pressStartButtonAsAPerson() {
        QPushButton& button = program->window().startButton();
        const QPoint centre = button.mapTo(&program->window(), button.rect().center());
        const QString window = QString::number(program->window().winId());
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                     QString::number(centre.x()), QString::number(centre.y()),
                                     QStringLiteral("click"), QStringLiteral("1")}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return button.isHidden(); }, 10s)) << "the start button was not pressed";
    }

    // Publishes each kind after its pause, in real time, as a feed posts them. With enterEvery, a
    // person's Enter reaches the desktop that often meanwhile, as the X server sends it.
    std::vector<DemoCoupon> post(
        const std::vector<std::pair<std::chrono::milliseconds, CouponKind>>& schedule,
        std::chrono::milliseconds enterEvery = {}) {
        std::vector<DemoCoupon> posted;
        for (const auto& [pause, kind] : schedule) {
            waitPressingEnter(pause, enterEvery);
            posted.push_back(feed.publish(kind));
        }
        return posted;
    }
    void waitPressingEnter(std::chrono::milliseconds pause, std::chrono::milliseconds enterEvery) {
        if (enterEvery <= 0ms) {
            QTest::qWait(static_cast<int>(pause.count()));
            return;
        }
        for (auto left = pause; left > 0ms; left -= enterEvery) {
            QTest::qWait(static_cast<int>(std::min(left, enterEvery).count()));
            EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                        {QStringLiteral("key"), QStringLiteral("Return")}),
                      0);
        }
    }

    int rowCount() { return program->window().resultsList().topLevelItemCount(); }
    QString resultOf(const DemoCoupon& coupon) {
        const QTreeWidget& list = program->window().resultsList();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(2) == coupon.landingUrl) return list.topLevelItem(i)->text(3);
        return QStringLiteral("no row");
    }
    // Every coupon's claim has its row, and the time for a stray click has passed.
    void awaitRowsAndStrayClicks(int rows) {
        EXPECT_TRUE(waitUntil([&] { return rowCount() >= rows; }, 60s)) << rowCount() << " rows";
        QTest::qWait(static_cast<int>(std::chrono::milliseconds(kStrayClickWindow).count()));
    }
    void expectPressedOnce(const DemoCoupon& coupon) {
        EXPECT_EQ(feed.clickCount(coupon.id), 1) << "coupon " << coupon.id;
        EXPECT_EQ(feed.trustedClickCount(coupon.id), 1) << "coupon " << coupon.id;
        EXPECT_EQ(resultOf(coupon), kSuccess) << "coupon " << coupon.id;
    }

    lc::demo::DemoFeed feed;
    QWebEngineProfile profile;  // off the record
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    std::unique_ptr<lc::Program> program;
};

// Meanwhile the person presses Enter now and then, as one does to close a box: a claim button
// focused by the press would take each Enter as one more click.
TEST_F(DesktopEndToEnd, ADozenClaimablePagesSecondsApartArePressedOnceEach) {
    std::vector<std::pair<std::chrono::milliseconds, CouponKind>> schedule;
    for (const auto pause :
         {1500ms, 4000ms, 2000ms, 6000ms, 3000ms, 1500ms, 5000ms, 2500ms, 4500ms, 1500ms, 3500ms, 2000ms})
        schedule.emplace_back(pause, CouponKind::Claimable);
    const std::vector<DemoCoupon> coupons = post(schedule, 1300ms);
    waitPressingEnter(4000ms, 1300ms);
    awaitRowsAndStrayClicks(static_cast<int>(coupons.size()));
    for (const DemoCoupon& coupon : coupons) expectPressedOnce(coupon);
    EXPECT_EQ(rowCount(), static_cast<int>(coupons.size()));
}

// The frozen page's process is ended, and a new one shows the next pages; the person's Enter goes on.
TEST_F(DesktopEndToEnd, AFrozenPageIsNotPressedAndTheNextTwoArePressedOnce) {
    const std::vector<DemoCoupon> coupons = post(
        {{1500ms, CouponKind::Frozen}, {12000ms, CouponKind::Claimable}, {5000ms, CouponKind::Claimable}},
        1300ms);
    waitPressingEnter(4000ms, 1300ms);
    awaitRowsAndStrayClicks(3);
    EXPECT_EQ(feed.clickCount(coupons[0].id), 0);
    EXPECT_EQ(resultOf(coupons[0]), kUnresponsive);
    expectPressedOnce(coupons[1]);
    expectPressedOnce(coupons[2]);
}

// Three accounts, each view on a profile of its own logged in to the demo as a buyer of its own,
// as the demo's account page does it.
class DesktopAccountsEndToEnd : public DesktopEndToEnd {
protected:
    const QStringList buyers{QStringLiteral("xiaoming"), QStringLiteral("妈妈"), QStringLiteral("dad")};

    void TearDown() override { program.reset(); }  // before the profiles its views use

    void writeSettings() override {
        QFile settings(runDirectory.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[accounts]\nnames=账号1, 妈妈, 爸爸\n");
    }
    lc::BrowserViewFactory viewFactory() override {
        logIn(profile, buyers[0]);
        return lc::webEngineViewFactory(&profile, nullptr, [this](const QString& account) {
            auto& made = accountProfiles[account];
            if (!made) {
                made = std::make_unique<QWebEngineProfile>();
                logIn(*made, buyers[static_cast<int>(accountProfiles.size()) % buyers.size()]);
            }
            return made.get();
        });
    }
    void logIn(QWebEngineProfile& buyerProfile, const QString& buyer) {
        QNetworkCookie cookie("demo_buyer", QUrl::toPercentEncoding(buyer));
        cookie.setDomain(QStringLiteral(".taobao.localhost"));
        cookie.setPath(QStringLiteral("/"));
        buyerProfile.cookieStore()->setCookie(cookie, QUrl(feed.landingPrefix()));
    }

    std::map<QString, std::unique_ptr<QWebEngineProfile>> accountProfiles;
};

// Every account's view is shown on the login page, stacked: each account's press is a person's,
// once per coupon, while Enter reaches the window now and then.
TEST_F(DesktopAccountsEndToEnd, EveryAccountPressesEachPageOnceWithRealInput) {
    const std::vector<DemoCoupon> coupons = post(
        {{1500ms, CouponKind::Claimable}, {4000ms, CouponKind::Claimable}, {2500ms, CouponKind::Claimable}},
        1300ms);
    waitPressingEnter(4000ms, 1300ms);
    awaitRowsAndStrayClicks(static_cast<int>(coupons.size() * 3));
    for (const DemoCoupon& coupon : coupons) {
        for (const QString& buyer : buyers) {
            EXPECT_EQ(feed.clickCount(coupon.id, buyer), 1)
                << "coupon " << coupon.id << " " << buyer.toStdString();
            EXPECT_EQ(feed.trustedClickCount(coupon.id, buyer), 1)
                << "coupon " << coupon.id << " " << buyer.toStdString();
        }
        EXPECT_EQ(feed.clickCount(coupon.id), 3);
    }
    EXPECT_EQ(rowCount(), static_cast<int>(coupons.size() * 3));
}

// With the desktop's notification service running (dunst, on a session bus of the test's own): the
// program's real notifier.
class DesktopNotificationEndToEnd : public DesktopEndToEnd {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X display (tests/support/on_virtual_display.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() || bus.address().isEmpty())
            GTEST_SKIP() << "needs dunst and dbus-daemon";
        ASSERT_TRUE(bus.startDunst(dunst, QStringLiteral("service")))
            << "dunst did not serve the notifications";
        DesktopEndToEnd::SetUp();
    }
    void TearDown() override {
        program.reset();
        dunst.kill();
        dunst.waitForFinished(5000);
    }
    lc::DesktopServices services() override {
        const lc::DesktopServices fake = desktop.services();
        return {fake.messages, fake.clipboard, fake.urls, fake.sound,
                fake.files,    fake.feedPages, notifier,  fake.notificationSettings,
                fake.accounts, fake.logins};
    }

    // dunstctl's output on the test's bus.
    QByteArray dunstctl(const QStringList& arguments) {
        QProcess control;
        control.setProcessEnvironment(dunst.processEnvironment());
        control.start(QStringLiteral("dunstctl"), arguments);
        control.waitForFinished(10000);
        return control.readAllStandardOutput().trimmed();
    }

    lc::testing::PrivateSessionBus bus;
    QProcess dunst;
    lc::DBusNotifier notifier{desktop.urls, bus.connect(QStringLiteral("program"))};
};

// The title as the row shows it; the link opens in the browser (the fake opener) when the user
// takes the notification's action. LC_SCREENSHOT names a file for a picture of the screen meanwhile.
TEST_F(DesktopNotificationEndToEnd, AClaimShowsANotificationWithItsTitleWhoseActionOpensTheLink) {
    const std::vector<DemoCoupon> coupons = post({{1500ms, CouponKind::Claimable}});
    ASSERT_TRUE(waitUntil([&] { return resultOf(coupons[0]) == kSuccess; }, 60s));
    const QString title = program->window().resultsList().topLevelItem(0)->text(1);
    ASSERT_TRUE(waitUntil(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}) == "1";
        },
        10s));
    if (const QString screenshot = qEnvironmentVariable("LC_SCREENSHOT"); !screenshot.isEmpty()) {
        QTest::qWait(500);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"), screenshot});
    }

    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return !desktop.urls.opened.isEmpty(); }, 10s));
    EXPECT_EQ(desktop.urls.opened, QStringList{coupons[0].landingUrl});

    dunstctl({QStringLiteral("close-all")});
    ASSERT_TRUE(waitUntil(
        [&] {
            return dunstctl({QStringLiteral("count"), QStringLiteral("history")}) == "1";
        },
        10s));
    const QJsonObject history = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")})).object();
    const QJsonObject shown = history[QStringLiteral("data")].toArray()[0].toArray()[0].toObject();
    EXPECT_EQ(shown[QStringLiteral("body")].toObject()[QStringLiteral("data")].toString(), title);
    EXPECT_EQ(shown[QStringLiteral("summary")].toObject()[QStringLiteral("data")].toString(),
              QStringLiteral("速券通：领取成功"));
}

}  // namespace
