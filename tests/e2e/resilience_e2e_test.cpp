// The whole program on real Chromium views when the feed site drops every connection for a while,
// and when its page hangs: both views come back by themselves, and the next coupon is claimed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <memory>

#include "app/program.h"
#include "browser/page_scripts.h"
#include "browser/webengine_browser_view.h"
#include "demo/demo_feed.h"
#include "demo/http_server.h"
#include "support/fake_desktop_services.h"
#include "support/landing_links.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace {

using lc::LoadResult;
using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::testing::settlesAt;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPatience{20000};
// Half as long again as the click's patience for a press: a second click would have come by then.
constexpr std::chrono::milliseconds kPressSettle = lc::WebEngineBrowserView::kPressPatience * 3 / 2;
const QString kSuccess = QStringLiteral("领取成功！");

// Stands in front of a loopback server: while down it closes every connection unanswered, as a
// site does during an outage; once up it relays them.
class DroppingFront {
public:
    explicit DroppingFront(quint16 serverPort) : serverPort_(serverPort) {
        QObject::connect(&listener_, &QTcpServer::newConnection, [this] { acceptConnections(); });
        listener_.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return listener_.serverPort(); }
    void setDown(bool down) { down_ = down; }

private:
    void acceptConnections() {
        while (QTcpSocket* client = listener_.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            if (down_) {
                client->close();
                continue;
            }
            // Bytes written while the server's socket still connects wait in its buffer.
            auto* server = new QTcpSocket(client);
            server->connectToHost(QHostAddress::LocalHost, serverPort_);
            QObject::connect(client, &QTcpSocket::readyRead, server,
                             [=] { server->write(client->readAll()); });
            QObject::connect(server, &QTcpSocket::readyRead, client,
                             [=] { client->write(server->readAll()); });
            QObject::connect(server, &QTcpSocket::disconnected, client,
                             [=] { client->disconnectFromHost(); });
        }
    }

    quint16 serverPort_;
    QTcpServer listener_;
    bool down_ = false;
};

struct Loads {
    explicit Loads(lc::BrowserView& view) : spy(&view, &lc::BrowserView::loadFinished) {}
    int failures() const {
        int count = 0;
        for (const QList<QVariant>& load : spy)
            if (load.at(1).value<LoadResult>() != LoadResult::Succeeded) ++count;
        return count;
    }
    bool lastSucceeded() const {
        return !spy.isEmpty() && spy.last().at(1).value<LoadResult>() == LoadResult::Succeeded;
    }
    QSignalSpy spy;
};

class ResilienceEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void SetUp() override { ASSERT_TRUE(feed.listen(0)) << feed.errorString().toStdString(); }

    // No notice server: the notice check would block on a server in this very thread.
    lc::AppConfig config(const QString& claimHome, const QString& sourceHome) const {
        return {claimHome,
                sourceHome,
                QStringLiteral("http://127.0.0.1:1/guide.html"),
                {feed.landingStem().toStdString(), feed.landingPrefix().toStdString()},
                {}};
    }
    void makeProgram(const lc::AppConfig& config, const lc::BrowserViewFactory& makeView) {
        program = std::make_unique<lc::Program>(config, desktop.services(), makeView, runDirectory.path(),
                                                runDirectory.filePath(QStringLiteral("claims.sqlite3")));
    }

    lc::MainWindow& window() { return program->window(); }
    int rowCount() { return window().resultsList().topLevelItemCount(); }
    QString result(int row) { return window().resultsList().topLevelItem(row)->text(3); }

    bool sourceShowsFirst(const DemoCoupon& coupon) {
        return lc::testing::pageShowsFirst(window().sourceView(), feed.landingStem(), coupon.landingUrl,
                                           kPatience);
    }

    lc::demo::DemoFeed feed{QStringLiteral("uland.localhost")};
    QWebEngineProfile profile;  // off the record
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    std::unique_ptr<lc::Program> program;
};

TEST_F(ResilienceEndToEnd, BothViewsComeBackSoonAfterTheSiteDoesAndTheNextCouponIsClaimed) {
    DroppingFront front(feed.port());
    front.setDown(true);
    QUrl claimHome(feed.accountUrl());
    claimHome.setPort(front.port());
    makeProgram(config(claimHome.toString(), QStringLiteral("http://127.0.0.1:%1/").arg(front.port())),
                lc::webEngineViewFactory(&profile));
    Loads claimLoads(window().claimView());
    Loads sourceLoads(window().sourceView());
    ASSERT_TRUE(program->start());

    // Tried again while the site is down: the first try and at least one retry fail, and nothing else.
    ASSERT_TRUE(
        waitUntil([&] { return claimLoads.failures() >= 2 && sourceLoads.failures() >= 2; }, kPatience));
    for (const Loads* loads : {&claimLoads, &sourceLoads})
        for (const QList<QVariant>& load : loads->spy)
            EXPECT_EQ(load.at(1).value<LoadResult>(), LoadResult::NetworkFailure);
    EXPECT_EQ(claimLoads.spy.last().at(0).toString(), claimHome.toString(QUrl::FullyEncoded));

    // Back within the next retries' waits, long before the five-minute heartbeat.
    front.setDown(false);
    ASSERT_TRUE(
        waitUntil([&] { return claimLoads.lastSucceeded() && sourceLoads.lastSucceeded(); }, kPatience));

    program->controller().startMonitoring();
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    ASSERT_TRUE(sourceShowsFirst(coupon));
    emit window().monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 1; }, kPatience));
    EXPECT_EQ(result(0), kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(coupon.id); }, 1, kPatience, kPressSettle))
        << feed.clickCount(coupon.id) << " clicks";
}

TEST_F(ResilienceEndToEnd, AFeedPageThatHangsIsLoadedAfreshAndItsCouponClaimed) {
    QFile busyPage(QStringLiteral(LC_FIXTURES_DIR "/browser/busy_after_load.html"));
    ASSERT_TRUE(busyPage.open(QIODevice::ReadOnly));
    const QByteArray busy = busyPage.readAll();
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    const QByteArray fine =
        "<!doctype html><meta charset=\"utf-8\"><a href=\"" + coupon.landingUrl.toUtf8() + "\">offer</a>";
    // The feed page hangs once it has loaded the first time, and loads fine from then on.
    int pagesServed = 0;
    lc::demo::HttpServer site([&](const lc::demo::HttpRequest& request) {
        if (request.path != "/") return lc::demo::HttpResponse::error(404);
        return lc::demo::HttpResponse::ok(++pagesServed == 1 ? busy : fine, "text/html; charset=utf-8");
    });
    ASSERT_TRUE(site.listen(0));

    // The source view's scripts get a short bound, so the test need not wait the program's own.
    const QString sourceName = QStringLiteral("青篱免单采集网Webview1");
    makeProgram(config(feed.accountUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(site.port())),
                [&](QWidget* parent, const QString& name, lc::ViewRole, const QString&) -> lc::BrowserView* {
                    return new lc::WebEngineBrowserView(&profile, parent,
                                                        name == sourceName
                                                            ? std::chrono::milliseconds(2s)
                                                            : lc::WebEngineBrowserView::kDefaultScriptBound);
                });
    lc::BrowserView& source = window().sourceView();
    ASSERT_EQ(source.objectName(), sourceName);
    QSignalSpy sourceEnded(&source, &lc::BrowserView::renderProcessEnded);
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(
        waitUntil([&] { return !QCoro::waitFor(source.runScript(QStringLiteral("1 + 1"))); }, kPatience))
        << "the feed page never started its busy loop";

    // Loaded afresh after the first tick without answer, in a new render process after the second.
    // The test gives the ticks itself, one after the other.
    program->controller().startMonitoring();
    window().monitorTimer().setPeriod(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (program->controller().handlers().isIdle()) emit window().monitorTimer().elapsed();
            return window().claimView().address() == coupon.landingUrl;
        },
        kPatience));
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 1; }, kPatience));
    EXPECT_EQ(result(0), kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(coupon.id); }, 1, kPatience, kPressSettle))
        << feed.clickCount(coupon.id) << " clicks";
    EXPECT_GE(sourceEnded.size(), 1);
    EXPECT_GE(pagesServed, 2);
}

}  // namespace
