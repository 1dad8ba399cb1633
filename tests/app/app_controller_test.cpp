#include "app/app_controller.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"
#include "monitor/monitor_periods.h"
#include "support/fake_desktop_services.h"

namespace {

using lc::AppController;
using lc::Page;
using lc::pageIndex;
using lc::testing::FakeBrowserView;
using lc::testing::fakeView;
using lc::testing::Gate;

const QString kClaimHome =
    QStringLiteral("https://account.example/my_taobao.htm?spm=1&ad_id=&am_id=&cm_id=&pm_id=2");
const QString kSourceHome = QStringLiteral("http://127.0.0.1:1/feed");
const QString kTutorial = QStringLiteral("http://127.0.0.1:1/guide.html");
const QString kLanding = QStringLiteral("https://uland.example/coupon?e=1");

lc::AppConfig testConfig() {
    return {kClaimHome, kSourceHome, kTutorial, {"https://uland", "https://uland.example"}, {}};
}

class AppControllerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    lc::MainWindow window{lc::testing::fakeViewFactory()};
    lc::testing::FakeDesktopServices desktop;
    lc::ControllerHooks hooks;
    lc::HandlerQueue handlers;
    lc::SeenLinkStore seenLinks{dir.path()};
    lc::SourceMonitor monitor{[](QString, QString) -> QCoro::Task<> { co_return; }, seenLinks, [](int) {},
                              testConfig().landing};
    lc::UserSettings settings{dir.filePath(QStringLiteral("settings.ini"))};
    lc::WatchedFeeds feeds{window, monitor, settings, kSourceHome,
                           [this](std::function<void()> job) { controller->runInTurn(std::move(job)); }};
    // Claims are not the controller's: no page of these tests is a landing page to the accounts.
    lc::Accounts accounts{window,
                          settings,
                          "https://no-landing.invalid",
                          kClaimHome,
                          [this](std::function<QCoro::Task<>()> job) { handlers.enqueue(std::move(job)); },
                          [this](std::function<void()> job) { controller->runInTurn(std::move(job)); },
                          desktop.messages,
                          desktop.logins};
    std::unique_ptr<AppController> controller;

    FakeBrowserView& claimView() { return fakeView(window.claimView()); }
    FakeBrowserView& sourceView() { return fakeView(window.sourceView()); }

    void makeController() {
        controller = std::make_unique<AppController>(window, accounts, feeds, testConfig(), desktop.messages,
                                                     desktop.urls, desktop.feedPages, desktop.accounts,
                                                     handlers, hooks);
    }

    void startProgram() {
        makeController();
        ASSERT_TRUE(controller->start());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void pickTab(Page page) {
        QTabBar* bar = window.tabs().tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pageIndex(page)).center());
    }

    void expectViewsAtHome(int navigationsEach) {
        for (FakeBrowserView* view : {&claimView(), &sourceView()}) {
            SCOPED_TRACE(view->objectName().toStdString());
            EXPECT_EQ(view->navigations.size(), navigationsEach);
            EXPECT_TRUE(view->isVisible());
            EXPECT_EQ(QSize(view->width(), view->height()), QSize(916, 520));
        }
        EXPECT_EQ(claimView().navigations.last(), kClaimHome);
        EXPECT_EQ(sourceView().navigations.last(), kSourceHome);
    }
};

TEST_F(AppControllerTest, StartUpSetsUpBothViewsChecksThenStartsTwoTimersAndShowsTheWindow) {
    int checks = 0;
    hooks.startupCheck = [&] {
        ++checks;
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(claimView().navigations, QStringList{kClaimHome});
        EXPECT_EQ(sourceView().navigations, QStringList{kSourceHome});
        EXPECT_EQ(window.heartbeatTimer().period(), 0);
        EXPECT_EQ(window.tabResetTimer().period(), 0);
        return true;
    };
    startProgram();
    EXPECT_EQ(checks, 1);
    expectViewsAtHome(1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.heartbeatTimer().period(), 300000);
    EXPECT_EQ(window.tabResetTimer().period(), 8888);
    EXPECT_EQ(window.monitorTimer().period(), 0);
    EXPECT_EQ(window.tabs().currentIndex(), pageIndex(Page::Login));
}

TEST_F(AppControllerTest, AStartUpCheckThatEndsTheProgramLeavesTheWindowUnshownAndTheTimersStopped) {
    hooks.startupCheck = [] { return false; };
    makeController();
    EXPECT_FALSE(controller->start());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.heartbeatTimer().period(), 0);
    EXPECT_EQ(window.tabResetTimer().period(), 0);
    EXPECT_EQ(window.monitorTimer().period(), 0);
}

TEST_F(AppControllerTest, StartButtonStartsMonitoringOnlyAfterItsNoticeIsClosed) {
    startProgram();
    QSignalSpy requested(controller.get(), &lc::AppController::monitoringRequested);
    desktop.messages.whileOpen = [&](const QString&) {
        EXPECT_TRUE(requested.isEmpty());
        EXPECT_FALSE(window.startButton().isHidden());
    };
    QTest::mouseClick(&window.startButton(), Qt::LeftButton);
    ASSERT_EQ(desktop.messages.shown.size(), 1);
    EXPECT_EQ(
        desktop.messages.shown[0],
        QStringLiteral(
            "必看事项\r\n\r\n\r\n1.请确定已经登录 ， 否则将无法正常运行！\r\n\r\n2.使用时请将尽量停留在["
            "淘宝登录/速券通操作预览区]的窗口界面，否则可能将无法正常领取\r\n\r\n3."
            "只要领取过的淘客令，都会显示领取成功！\r\n\r\n4."
            "出现刷新频繁请等待10分钟左右就自动恢复了\r\n\r\n\r\n使用过程中请确保网络一切正常"));
    EXPECT_TRUE(window.startButton().isHidden());
    EXPECT_EQ(requested.size(), 1);
}

TEST_F(AppControllerTest, PickingAPageShowsItsView) {
    struct Case {
        Page page;
        bool claimVisible;
        bool sourceVisible;
    };
    // Each pick starts from the first page with both views shown by the start-up.
    const Case cases[] = {
        {Page::Source, false, true}, {Page::Results, false, false}, {Page::Login, true, false}};
    startProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(pageIndex(c.page));
        if (c.page == Page::Login) pickTab(Page::Source);
        claimView().setVisible(true);
        sourceView().setVisible(true);
        pickTab(c.page);
        EXPECT_EQ(window.tabs().currentIndex(), pageIndex(c.page));
        EXPECT_EQ(claimView().isVisible(), c.claimVisible);
        EXPECT_EQ(sourceView().isVisible(), c.sourceVisible);
    }
    EXPECT_TRUE(desktop.messages.shown.isEmpty());
    EXPECT_TRUE(desktop.urls.opened.isEmpty());
}

TEST_F(AppControllerTest, PickingTheTutorialPageShowsTheHintThenOpensTheGuideKeepingTheViews) {
    startProgram();
    pickTab(Page::Results);
    desktop.messages.whileOpen = [&](const QString&) { EXPECT_TRUE(desktop.urls.opened.isEmpty()); };
    pickTab(Page::Tutorial);
    EXPECT_EQ(desktop.messages.shown, QStringList{QStringLiteral("请用浏览器打开观看")});
    EXPECT_EQ(desktop.urls.opened, QStringList{kTutorial});
    EXPECT_FALSE(claimView().isVisible());
    EXPECT_FALSE(sourceView().isVisible());

    pickTab(Page::Tutorial);  // the current page again is no change
    EXPECT_EQ(desktop.urls.opened.size(), 1);
}

TEST_F(AppControllerTest, TabResetBringsBackTheFirstPageAndClaimViewWithoutTheTutorial) {
    startProgram();
    for (const Page page : lc::kPages) {
        SCOPED_TRACE(pageIndex(page));
        if (window.tabs().currentIndex() != pageIndex(page)) pickTab(page);
        desktop.messages.shown.clear();
        desktop.urls.opened.clear();
        emit window.tabResetTimer().elapsed();
        EXPECT_EQ(window.tabs().currentIndex(), pageIndex(Page::Login));
        EXPECT_TRUE(claimView().isVisible());
        EXPECT_FALSE(sourceView().isVisible());
        EXPECT_TRUE(desktop.messages.shown.isEmpty());
        EXPECT_TRUE(desktop.urls.opened.isEmpty());
    }
}

TEST_F(AppControllerTest, TabResetUnderTheTutorialHintStillOpensTheGuideOnce) {
    startProgram();
    desktop.messages.whileOpen = [&](const QString&) {
        emit window.tabResetTimer().elapsed();
        EXPECT_EQ(window.tabs().currentIndex(), pageIndex(Page::Login));
    };
    pickTab(Page::Tutorial);
    EXPECT_EQ(desktop.messages.shown.size(), 1);
    EXPECT_EQ(desktop.urls.opened, QStringList{kTutorial});
    EXPECT_EQ(window.tabs().currentIndex(), pageIndex(Page::Login));
    EXPECT_TRUE(claimView().isVisible());
}

TEST_F(AppControllerTest, TutorialButtonOpensTheGuide) {
    startProgram();
    pickTab(Page::Tutorial);
    desktop.urls.opened.clear();
    QTest::mouseClick(&window.tutorialButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.urls.opened, QStringList{kTutorial});
}

TEST_F(AppControllerTest, HeartbeatWhileALandingPageLoadsSendsBothViewsHomeAndKeepsTheSlowMonitor) {
    startProgram();
    controller->startMonitoring();
    window.monitorTimer().setPeriod(lc::kClaimingPeriodMs);
    claimView().setAddress(kLanding);
    pickTab(Page::Results);  // both views hidden
    emit window.heartbeatTimer().elapsed();
    EXPECT_EQ(claimView().navigations, (QStringList{kClaimHome, kLanding, kClaimHome}));
    EXPECT_EQ(sourceView().navigations, (QStringList{kSourceHome, kSourceHome}));
    for (FakeBrowserView* view : {&claimView(), &sourceView()}) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(QSize(view->width(), view->height()), QSize(916, 520));
    }
    EXPECT_EQ(window.monitorTimer().period(), lc::kClaimingPeriodMs);
    EXPECT_EQ(window.heartbeatTimer().period(), 300000);
}

// A tick holds the claim it opens: ticks (by the timer or by the page's link changes) and heartbeats
// asked for meanwhile wait for it, and of the ticks only one.
TEST_F(AppControllerTest, WhileATickRunsOneMoreTickAndTheHeartbeatWait) {
    Gate claim;
    int ticks = 0;
    hooks.monitorTick = [&]() -> QCoro::Task<> {
        ++ticks;
        co_await claim.wait();
    };
    startProgram();
    controller->startMonitoring();
    emit window.monitorTimer().elapsed();
    emit window.monitorTimer().elapsed();
    for (int i = 0; i < 1000; ++i) handlers.enqueueTick(hooks.monitorTick);  // as the feed's link changes ask
    emit window.heartbeatTimer().elapsed();
    emit window.monitorTimer().elapsed();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(claimView().navigations.size(), 1);
    claim.open();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(claimView().navigations.size(), 1);
    claim.open();
    EXPECT_EQ(ticks, 2);
    expectViewsAtHome(2);
    EXPECT_TRUE(controller->handlers().isIdle());
}

TEST_F(AppControllerTest, TheSourceViewReportsItsLinksFromItsFirstPageOn) {
    makeController();
    EXPECT_TRUE(sourceView().watchingLinks);
    EXPECT_TRUE(sourceView().navigations.isEmpty());
    EXPECT_FALSE(claimView().watchingLinks);
}

// The claim in flight is a monitor tick that has opened a landing link and awaits its page.
TEST_F(AppControllerTest, TheClaimHomePageIsTriedAgainAfterAClaimInFlightOnlyWhileItStillShowsTheFailure) {
    Gate claim;
    bool claimLeadsElsewhere = false;
    hooks.monitorTick = [&]() -> QCoro::Task<> {
        if (claimLeadsElsewhere) claimView().setAddress(kLanding);
        co_await claim.wait();
    };
    startProgram();
    lc::PeriodTimer& retryTimer = accounts.home(0).retryTimer();

    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "the claim sent the view elsewhere" : "the view still shows the failure");
        claimLeadsElsewhere = elsewhere;
        claimView().navigations.clear();
        claimView().finishLoading(kClaimHome, lc::LoadResult::NetworkFailure, 0);
        ASSERT_EQ(retryTimer.period(), 1000);
        emit window.monitorTimer().elapsed();
        emit retryTimer.elapsed();
        EXPECT_EQ(claimView().navigations, elsewhere ? QStringList{kLanding} : QStringList{});
        claim.open();
        EXPECT_EQ(claimView().navigations, elsewhere ? QStringList{kLanding} : QStringList{kClaimHome});
        EXPECT_TRUE(controller->handlers().isIdle());
        claimView().finishLoading(claimView().address());
    }
}

}  // namespace

namespace {

const QString kOtherFeed = QStringLiteral("http://127.0.0.1:2/other");

// A user who has chosen no feed page is asked for one by the start button; monitoring starts only
// once there is one, and the choice is kept.
TEST_F(AppControllerTest, WithoutAFeedPageTheStartAsksForOneAndMonitorsOnlyOnceGiven) {
    feeds.watch({});
    startProgram();
    QSignalSpy requested(controller.get(), &AppController::monitoringRequested);
    window.startButton().click();
    EXPECT_EQ(desktop.feedPages.shown, QList<QStringList>{QStringList{}});
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_FALSE(window.startButton().isHidden());
    EXPECT_TRUE(window.sourceViews().empty());

    desktop.feedPages.answer = QStringList{kOtherFeed, kSourceHome};
    window.startButton().click();
    EXPECT_EQ(requested.size(), 1);
    EXPECT_TRUE(window.startButton().isHidden());
    ASSERT_EQ(window.sourceViews().size(), 2u);
    EXPECT_EQ(fakeView(*window.sourceViews()[0]).navigations, QStringList{kOtherFeed});
    EXPECT_EQ(fakeView(*window.sourceViews()[1]).navigations, QStringList{kSourceHome});
    EXPECT_EQ(lc::UserSettings(dir.filePath(QStringLiteral("settings.ini"))).feedPages(),
              (QStringList{kOtherFeed, kSourceHome}));
}

// The feed page's button changes the list at once: a new page gets a view that loads it, a page
// taken off the list has its view closed, and the tab reset waits while the user edits.
TEST_F(AppControllerTest, AccountsAddedFromTheLoginPageAreSetUpAtOnceAndAllShownThePickedOnTop) {
    startProgram();
    desktop.accounts.whileOpen = [&](const lc::AccountActions& actions) {
        EXPECT_EQ(window.tabResetTimer().period(), 0);
        EXPECT_EQ(actions.add(QStringLiteral("妈妈")), QString());
        EXPECT_EQ(actions.add(QStringLiteral("爸爸")), QString());
    };
    QTest::mouseClick(&window.accountsButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.accounts.opened, 1);
    EXPECT_EQ(window.tabResetTimer().period(), 8888);
    ASSERT_EQ(window.claimViews().size(), 3u);
    for (lc::BrowserView* view : window.claimViews()) {
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_EQ(fakeView(*view).navigations, QStringList{kClaimHome});
        EXPECT_TRUE(view->isVisible()) << "every account's view takes real input";
        EXPECT_EQ(QSize(view->width(), view->height()), QSize(916, 520));
    }
    // Stacking follows the order of the window's children: the last is on top.
    const auto stackedAt = [&](lc::BrowserView* view) { return window.children().indexOf(view->widget()); };
    window.accountChooser().setCurrentIndex(1);
    for (lc::BrowserView* view : {window.claimViews()[0], window.claimViews()[2]})
        EXPECT_LT(stackedAt(view), stackedAt(window.claimViews()[1]));

    pickTab(Page::Results);
    for (lc::BrowserView* view : window.claimViews()) EXPECT_FALSE(view->isVisible());
    emit window.heartbeatTimer().elapsed();
    for (lc::BrowserView* view : window.claimViews())
        EXPECT_EQ(fakeView(*view).navigations, (QStringList{kClaimHome, kClaimHome}));
}

TEST_F(AppControllerTest, EditingTheFeedPagesHoldsTheTabResetAndTakesEffectAtOnce) {
    startProgram();
    pickTab(Page::Source);
    QPointer<lc::BrowserView> first = &window.sourceView();
    desktop.feedPages.answer = QStringList{kSourceHome, kOtherFeed};
    desktop.feedPages.whileOpen = [&] { EXPECT_EQ(window.tabResetTimer().period(), 0); };
    QTest::mouseClick(&window.feedsButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.feedPages.shown, QList<QStringList>{QStringList{kSourceHome}});
    EXPECT_EQ(window.tabResetTimer().period(), 8888);
    EXPECT_EQ(window.tabs().currentIndex(), pageIndex(Page::Source));

    ASSERT_EQ(window.sourceViews().size(), 2u);
    lc::BrowserView& second = *window.sourceViews()[1];
    EXPECT_EQ(fakeView(second).navigations, QStringList{kOtherFeed});
    EXPECT_TRUE(window.feedChooser().isVisibleTo(&window));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second.isVisible());
    window.feedChooser().setCurrentIndex(1);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second.isVisible());

    desktop.feedPages.answer = QStringList{kOtherFeed};
    QTest::mouseClick(&window.feedsButton(), Qt::LeftButton);
    EXPECT_TRUE(first.isNull()) << "the view of a page taken off the list is closed";
    ASSERT_EQ(window.sourceViews().size(), 1u);
    EXPECT_EQ(window.sourceViews()[0], &second);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(window.feedChooser().isVisibleTo(&window));

    desktop.feedPages.answer.reset();
    QTest::mouseClick(&window.feedsButton(), Qt::LeftButton);
    EXPECT_EQ(window.sourceViews().size(), 1u) << "a cancelled edit changes nothing";
}

}  // namespace
