// The whole program on real Chromium views against the demo coupon feed on loopback: the window,
// the controller, the monitor, the claim evaluator and the results list as main() puts them
// together, with fake desktop services and an off-the-record browser profile.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

#include "app/program.h"
#include "browser/page_scripts.h"
#include "browser/webengine_browser_view.h"
#include "demo/demo_feed.h"
#include "support/fake_desktop_services.h"
#include "support/landing_links.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace {

using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::testing::settlesAt;
using lc::testing::waitUntil;

constexpr std::chrono::milliseconds kPatience{20000};
// Half as long again as the click's patience for a press: a second click would have come by then.
constexpr std::chrono::milliseconds kPressSettle = lc::WebEngineBrowserView::kPressPatience * 3 / 2;
const QString kSuccess = QStringLiteral("领取成功！");
const QString kExhausted = QStringLiteral("领取失败，原因：淘礼金已发完！");
const QString kLoginExpired = QStringLiteral("领取失败，原因：淘宝登录状态失效 ，请重新登录！");
const QString kUnresponsive = QStringLiteral("领取失败，原因：页面无响应！");

struct Row {
    QString id, title, address, result;
};

// The page scripts the program asked of a view, and how many of them have answered.
struct ScriptCounts {
    int asked = 0;
    int answered = 0;
};

// A real view that counts its page scripts into counts the test keeps, which outlive the program:
// the answers a destroyed page still gives can be waited for.
class ScriptCountingView : public lc::BrowserView {
public:
    ScriptCountingView(lc::BrowserView* view, ScriptCounts& counts) : view_(view), counts_(counts) {
        view_->setParent(this);
        connect(view_, &lc::BrowserView::loadFinished, this, &lc::BrowserView::loadFinished);
        connect(view_, &lc::BrowserView::linksChanged, this, &lc::BrowserView::linksChanged);
        connect(view_, &lc::BrowserView::renderProcessEnded, this, &lc::BrowserView::renderProcessEnded);
    }
    lc::BrowserView& counted() { return *view_; }

    QWidget* widget() override { return view_->widget(); }
    int width() const override { return view_->width(); }
    int height() const override { return view_->height(); }
    void setSize(int width, int height) override { view_->setSize(width, height); }
    bool isVisible() const override { return view_->isVisible(); }
    void setVisible(bool visible) override { view_->setVisible(visible); }
    QString address() const override { return view_->address(); }
    void setAddress(const QString& url) override { view_->setAddress(url); }
    void stopLoading() override { view_->stopLoading(); }
    QCoro::Task<std::optional<std::string>> runScript(QString script) override {
        // This view may be gone when the answer comes; the counts are not.
        ScriptCounts& counts = counts_;
        ++counts.asked;
        std::optional<std::string> answer = co_await view_->runScript(std::move(script));
        ++counts.answered;
        co_return answer;
    }
    QCoro::Task<lc::ClickOutcome> clickElement(lc::ClickMode mode, QString selector, int index,
                                               std::chrono::milliseconds bound) override {
        return view_->clickElement(mode, std::move(selector), index, bound);
    }
    void watchLinks() override { view_->watchLinks(); }
    void endRenderProcess() override { view_->endRenderProcess(); }

private:
    lc::BrowserView* view_;
    ScriptCounts& counts_;
};

class ProgramEndToEnd : public ::testing::Test {
protected:
    // Destroying the shown window closes the last window; the application must not quit over it,
    // or every later wait in this process would return at once.
    static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void SetUp() override {
        ASSERT_TRUE(feed.listen(0)) << feed.errorString().toStdString();
        program =
            std::make_unique<lc::Program>(config(), desktop.services(), viewFactory(), runDirectory.path(),
                                          runDirectory.filePath(QStringLiteral("claims.sqlite3")));
        QObject::connect(claimPage(), &QWebEnginePage::loadingChanged,
                         [this](const QWebEngineLoadingInfo& info) {
                             if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                                 claimNavigations.append(info.url());
                         });
        QSignalSpy claimLoaded(&window().claimView(), &lc::BrowserView::loadFinished);
        QSignalSpy sourceLoaded(&window().sourceView(), &lc::BrowserView::loadFinished);
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(waitUntil([&] { return !claimLoaded.isEmpty() && !sourceLoaded.isEmpty(); }, kPatience));
        ASSERT_EQ(window().claimView().address(), feed.accountUrl());
    }

    lc::AppConfig config() const {
        // No notice server: the notice check would block on a server in this very thread.
        return {feed.accountUrl(),
                feed.baseUrl() + u'/',
                QStringLiteral("http://127.0.0.1:1/guide.html"),
                {feed.landingStem().toStdString(), feed.landingPrefix().toStdString()},
                {}};
    }

    // Real views; the claim view's page scripts are counted.
    lc::BrowserViewFactory viewFactory() {
        return [this, makeView = lc::webEngineViewFactory(&profile)](
                   QWidget* parent, const QString& name, lc::ViewRole role,
                   const QString& account) -> lc::BrowserView* {
            lc::BrowserView* view = makeView(parent, name, role, account);
            return name == QStringLiteral("淘宝Webview") ? new ScriptCountingView(view, claimScripts) : view;
        };
    }

    lc::MainWindow& window() { return program->window(); }
    QWebEnginePage* claimPage() {
        auto& counting = static_cast<ScriptCountingView&>(window().claimView());
        return static_cast<lc::WebEngineBrowserView&>(counting.counted()).webView()->page();
    }
    lc::PeriodTimer& timer(const QString& name) {
        auto* found = window().findChild<lc::PeriodTimer*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return *found;
    }
    lc::PeriodTimer& monitorTimer() { return timer(QStringLiteral("淘礼金监控_时钟1")); }

    int rowCount() { return window().resultsList().topLevelItemCount(); }
    Row row(int index) {
        const QTreeWidgetItem* item = window().resultsList().topLevelItem(index);
        return {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    int navigationsTo(const QString& url) const { return claimNavigations.count(QUrl(url)); }

    // The feed page refreshes itself about once a second; the monitor reads whatever it shows.
    bool sourceShowsFirst(const DemoCoupon& coupon) {
        return lc::testing::pageShowsFirst(window().sourceView(), feed.landingStem(), coupon.landingUrl,
                                           kPatience);
    }

    // One monitor period elapses, and everything it set off has run.
    bool tickAndSettle() {
        emit monitorTimer().elapsed();
        return waitUntil([&] { return program->controller().handlers().isIdle(); }, kPatience);
    }

    // Publishes a coupon, lets one monitor period elapse once the feed page shows it, and waits
    // for the claim to be recorded.
    DemoCoupon claimNext(CouponKind kind) {
        const DemoCoupon coupon = feed.publish(kind);
        const int rowsBefore = rowCount();
        EXPECT_TRUE(sourceShowsFirst(coupon)) << "the feed page never showed coupon " << coupon.id;
        emit monitorTimer().elapsed();
        EXPECT_TRUE(waitUntil([&] { return rowCount() > rowsBefore; }, kPatience))
            << "no row for coupon " << coupon.id;
        return coupon;
    }

    lc::demo::DemoFeed feed;
    QWebEngineProfile profile;  // off the record
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    ScriptCounts claimScripts;
    std::unique_ptr<lc::Program> program;
    QList<QUrl> claimNavigations;
};

TEST_F(ProgramEndToEnd, CouponsGoFromTheFeedThroughTheClaimViewIntoTheResultsList) {
    window().startButton().click();
    EXPECT_EQ(desktop.messages.shown.size(), 1);
    EXPECT_TRUE(desktop.messages.shown.value(0).startsWith(QStringLiteral("必看事项")));
    EXPECT_TRUE(window().startButton().isHidden());
    EXPECT_EQ(monitorTimer().period(), 3000);

    // A claimable coupon: one navigation, one click reaching the server, the success row, the alert.
    const DemoCoupon claimable = claimNext(CouponKind::Claimable);
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(row(0).id, QStringLiteral("1"));
    EXPECT_EQ(row(0).title, claimable.title);
    EXPECT_EQ(row(0).address, claimable.landingUrl);
    EXPECT_EQ(row(0).result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(claimable.id); }, 1, kPatience, kPressSettle));
    EXPECT_EQ(desktop.sound.played, QStringList{runDirectory.filePath(QStringLiteral("bg.mp3"))});
    EXPECT_EQ(navigationsTo(claimable.landingUrl), 1);
    EXPECT_EQ(monitorTimer().period(), 3000);

    // An exhausted coupon: recorded, never clicked, no alert.
    const DemoCoupon exhausted = claimNext(CouponKind::Exhausted);
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(row(1).id, QStringLiteral("2"));
    EXPECT_EQ(row(1).title, exhausted.title);
    EXPECT_EQ(row(1).result, kExhausted);
    EXPECT_EQ(desktop.sound.played.size(), 1);

    // A login page instead of the offer: no title.
    const DemoCoupon login = claimNext(CouponKind::LoginExpired);
    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(row(2).title, QStringLiteral("null"));
    EXPECT_EQ(row(2).address, login.landingUrl);
    EXPECT_EQ(row(2).result, kLoginExpired);
    EXPECT_EQ(monitorTimer().period(), 3000);

    // The same coupon still first in the feed on later periods: no second navigation, no row.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tickAndSettle());
    EXPECT_EQ(navigationsTo(login.landingUrl), 1);
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(monitorTimer().period(), 3000);

    EXPECT_EQ(feed.clickCount(exhausted.id), 0);
    EXPECT_EQ(feed.clickCount(login.id), 0);
    EXPECT_EQ(feed.clickCount(claimable.id), 1);
    EXPECT_EQ(claimNavigations.size(), 4) << "the account page and three landing pages";

    QFile seen(program->seenLinks().filePath());
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A(\\r\\n[0-9a-f]{32}){3}\\z"))
                    .match(QString::fromLatin1(seen.readAll()))
                    .hasMatch());
}

TEST_F(ProgramEndToEnd, AHeartbeatDuringAClaimWaitsForItsRowThenSendsTheViewsHome) {
    program->controller().startMonitoring();
    QString claimAddressAtRow;
    QObject::connect(window().resultsList().model(), &QAbstractItemModel::rowsInserted,
                     [&] { claimAddressAtRow = window().claimView().address(); });

    QSignalSpy claimLoaded(&window().claimView(), &lc::BrowserView::loadFinished);
    const auto lastLoaded = [&] {
        return claimLoaded.isEmpty() ? QString() : claimLoaded.last().at(0).toString();
    };

    // A page whose offer appears 1.5 s after load: the evaluator is still waiting when the beat comes.
    const DemoCoupon late = feed.publish(CouponKind::LateRendering);
    ASSERT_TRUE(sourceShowsFirst(late));
    emit monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return lastLoaded() == late.landingUrl; }, kPatience));
    EXPECT_EQ(monitorTimer().period(), 10000);
    ASSERT_EQ(rowCount(), 0);
    QSignalSpy sourceLoaded(&window().sourceView(), &lc::BrowserView::loadFinished);
    emit timer(QStringLiteral("beat_时钟1")).elapsed();

    ASSERT_TRUE(waitUntil([&] { return rowCount() == 1; }, kPatience));
    EXPECT_EQ(claimAddressAtRow, late.landingUrl) << "the heartbeat replaced the page under the claim";
    EXPECT_EQ(row(0).title, late.title);
    EXPECT_EQ(row(0).result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(late.id); }, 1, kPatience, kPressSettle));
    EXPECT_EQ(desktop.sound.played.size(), 1);

    // Then both views go home, and the monitor is back at its waiting period.
    ASSERT_TRUE(
        waitUntil([&] { return lastLoaded() == feed.accountUrl() && !sourceLoaded.isEmpty(); }, kPatience));
    EXPECT_EQ(sourceLoaded.last().at(0).toString(), feed.baseUrl() + u'/');
    EXPECT_EQ(monitorTimer().period(), 3000);

    // The reloaded feed still shows the claimed coupon first: nothing happens on the next period.
    ASSERT_TRUE(sourceShowsFirst(late));
    ASSERT_TRUE(tickAndSettle());
    EXPECT_EQ(navigationsTo(late.landingUrl), 1);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(monitorTimer().period(), 3000);
    EXPECT_EQ(feed.clickCount(late.id), 1);
}

// Ticks asked for while a claim is in flight (as the feed changes) wait for the claim's row. The
// claim's page here hangs once loaded, so the claim lasts seconds.
TEST_F(ProgramEndToEnd, AChangeWhileAClaimIsInFlightOpensTheNewLinkOnlyAfterTheClaimsRow) {
    program->controller().startMonitoring();
    const DemoCoupon hung = feed.publish(CouponKind::Hung);
    ASSERT_TRUE(sourceShowsFirst(hung));
    DemoCoupon next;
    QObject::connect(claimPage(), &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus || info.url() != QUrl(hung.landingUrl))
            return;
        next = feed.publish(CouponKind::Claimable);
        emit monitorTimer().elapsed();
    });
    int nextNavigationsAtFirstRow = -1;
    QObject::connect(window().resultsList().model(), &QAbstractItemModel::rowsInserted, [&] {
        if (nextNavigationsAtFirstRow < 0) nextNavigationsAtFirstRow = navigationsTo(next.landingUrl);
    });

    emit monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return next.id != 0; }, kPatience));
    ASSERT_TRUE(sourceShowsFirst(next));
    ASSERT_EQ(rowCount(), 0) << "the hung page's claim ended before the feed showed the next coupon";
    emit monitorTimer().elapsed();

    ASSERT_TRUE(waitUntil([&] { return rowCount() == 2; }, kPatience));
    EXPECT_EQ(nextNavigationsAtFirstRow, 0) << "the new link was opened before the claim's row";
    EXPECT_EQ(row(0).address, hung.landingUrl);
    EXPECT_EQ(row(0).result, kUnresponsive);
    EXPECT_EQ(row(1).address, next.landingUrl);
    EXPECT_EQ(row(1).result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(next.id); }, 1, kPatience, kPressSettle));
    EXPECT_EQ(navigationsTo(hung.landingUrl), 1);
    EXPECT_EQ(navigationsTo(next.landingUrl), 1);
    EXPECT_EQ(monitorTimer().period(), 3000);
}

TEST_F(ProgramEndToEnd, PagesThatMisbehaveEachGetOneRowAndArePressedAtMostOnce) {
    program->controller().startMonitoring();

    // Dialogs before the offer: answered at once, and the offer is claimed.
    const DemoCoupon dialogs = claimNext(CouponKind::DialogsFirst);
    ASSERT_EQ(rowCount(), 1);
    EXPECT_EQ(row(0).title, dialogs.title);
    EXPECT_EQ(row(0).result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(dialogs.id); }, 1, kPatience, kPressSettle));

    // A page that hangs once loaded: its row, no press, no alert.
    const DemoCoupon hung = claimNext(CouponKind::Hung);
    ASSERT_EQ(rowCount(), 2);
    EXPECT_EQ(row(1).title, QStringLiteral("null"));
    EXPECT_EQ(row(1).address, hung.landingUrl);
    EXPECT_EQ(row(1).result, kUnresponsive);

    // A first request closed unanswered: the same link loads again within the claim.
    const DemoCoupon flaky = claimNext(CouponKind::DropsFirstLoad);
    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(row(2).title, flaky.title);
    EXPECT_EQ(row(2).result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return feed.clickCount(flaky.id); }, 1, kPatience, kPressSettle));
    EXPECT_EQ(navigationsTo(flaky.landingUrl), 2);

    ASSERT_TRUE(tickAndSettle());
    EXPECT_EQ(rowCount(), 3);
    EXPECT_EQ(feed.clickCount(hung.id), 0);
    EXPECT_EQ(desktop.sound.played.size(), 2);
    EXPECT_EQ(monitorTimer().period(), 3000);
    QFile seen(program->seenLinks().filePath());
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_EQ(seen.readAll().count("\r\n"), 3) << "one record per link, retries included";
}

TEST_F(ProgramEndToEnd, ARendererCrashAfterThePressDoesNotPressAgain) {
    program->controller().startMonitoring();
    const DemoCoupon coupon = claimNext(CouponKind::Claimable);
    ASSERT_TRUE(settlesAt([&] { return feed.clickCount(coupon.id); }, 1, kPatience, kPressSettle));

    QSignalSpy reloaded(&window().claimView(), &lc::BrowserView::loadFinished);
    ASSERT_EQ(::kill(static_cast<pid_t>(claimPage()->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !reloaded.isEmpty(); }, kPatience));
    EXPECT_EQ(reloaded.first().at(0).toString(), coupon.landingUrl);
    ASSERT_TRUE(waitUntil([&] { return program->controller().handlers().isIdle(); }, kPatience));

    EXPECT_EQ(feed.clickCount(coupon.id), 1);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(desktop.sound.played.size(), 1);
}

// The program ends while a claim awaits a page script: the destroyed page still answers it, and
// what resumes then finds nothing of the program to act on.
TEST_F(ProgramEndToEnd, EndingTheProgramInTheMiddleOfAClaimIsQuiet) {
    program->controller().startMonitoring();
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    ASSERT_TRUE(sourceShowsFirst(coupon));
    ScriptCounts atEnd;
    bool ended = false;
    desktop.sound.whilePlaying = [&] {
        QTimer::singleShot(0, [&] {
            atEnd = claimScripts;
            program.reset();
            ended = true;
        });
    };
    emit monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return ended; }, kPatience));
    ASSERT_GT(atEnd.asked, atEnd.answered) << "no page script was awaited when the program ended";

    ASSERT_TRUE(waitUntil([&] { return claimScripts.answered == claimScripts.asked; }, kPatience))
        << claimScripts.asked - claimScripts.answered << " page scripts never answered";
    EXPECT_EQ(desktop.sound.played.size(), 1);
}

}  // namespace
