#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "browser/page_scripts.h"
#include "browser_test_support.h"
#include "monitor/monitor_periods.h"
#include "monitor/source_monitor.h"
#include "support/fake_browser_view.h"
#include "support/wait_until.h"

namespace lc::testing {
namespace {

// The real source view on fixture pages; the landing host is the fixture server itself.
class SourceMonitorOnPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runDir.isValid());
        ASSERT_TRUE(web.server.isListening());
    }

    // A tick, and the look it asked for: the link it finds is taken by the next tick.
    void tick() {
        QCoro::waitFor(monitor->monitorTick());
        EXPECT_TRUE(waitUntil([&] { return !monitor->feeds().front()->isLooking(); }, kLoadPatience));
    }
    QString landing(const QString& query) const {
        return web.server.url(QStringLiteral("/monitor/landing.html") + query).toString();
    }
    bool seenLinkFileExists() const { return QFileInfo::exists(seenLinks.filePath()); }

    QTemporaryDir runDir;
    WebFixture web;
    std::unique_ptr<WebEngineBrowserView> source = web.makeView(std::chrono::seconds(3));
    FakeBrowserView claim;
    QList<int> periods;
    SeenLinkStore seenLinks{runDir.path()};
    std::unique_ptr<SourceMonitor> monitor = monitorOpeningIn(claim);

    std::unique_ptr<SourceMonitor> monitorOpeningIn(BrowserView& claimView) {
        auto made = std::make_unique<SourceMonitor>(
            openingIn(claimView), seenLinks, [this](int period) { periods.append(period); },
            LandingConfig{"http://127.0.0.1", web.server.origin().toStdString()});
        made->addFeed(*source, web.server.url(QStringLiteral("/monitor/")).toString());
        return made;
    }
};

TEST_F(SourceMonitorOnPagesTest, LiveFeedOpensEachNewLinkOnceNewestFirst) {
    ASSERT_TRUE(loadPage(*source, web.server.url(QStringLiteral("/monitor/live_feed.html"))));
    tick();
    tick();
    EXPECT_EQ(claim.navigations, QStringList{landing(QStringLiteral("?id=1"))});

    QCoro::waitFor(source->clickElement(lc::ClickMode::CssSelector, QStringLiteral("#publish"), 1,
                                        lc::testing::kClickBound));
    tick();
    tick();
    // Two offers published between ticks: both open, the newest first.
    QCoro::waitFor(source->clickElement(lc::ClickMode::CssSelector, QStringLiteral("#publish"), 1,
                                        lc::testing::kClickBound));
    QCoro::waitFor(source->clickElement(lc::ClickMode::CssSelector, QStringLiteral("#publish"), 1,
                                        lc::testing::kClickBound));
    tick();
    tick();
    tick();
    EXPECT_EQ(claim.navigations,
              (QStringList{landing(QStringLiteral("?id=1")), landing(QStringLiteral("?id=2")),
                           landing(QStringLiteral("?id=4")), landing(QStringLiteral("?id=3"))}));
    QList<int> claimingThenWatching;
    for (int claims = 0; claims < 4; ++claims) claimingThenWatching << kClaimingPeriodMs << kWatchingPeriodMs;
    EXPECT_EQ(periods, claimingThenWatching);
}

TEST_F(SourceMonitorOnPagesTest, AmpersandInTheLinkReachesTheLandingHostDecoded) {
    WebEngineBrowserView realClaim(&web.profile, &web.window);
    monitor = monitorOpeningIn(realClaim);
    ASSERT_TRUE(loadPage(*source, web.server.url(QStringLiteral("/monitor/amp_link.html"))));
    ASSERT_NE(evaluate(*source, scripts::kMarkup).value_or(std::string()).find("id=7&amp;src=feed"),
              std::string::npos);

    QSignalSpy landed(&realClaim, &BrowserView::loadFinished);
    tick();
    tick();
    ASSERT_TRUE(landed.wait(kLoadPatienceMs));
    EXPECT_EQ(landed.last().at(0).toString(), landing(QStringLiteral("?id=7&src=feed")));
    EXPECT_TRUE(web.server.requests().contains(QStringLiteral("/monitor/landing.html?id=7&src=feed")));
}

TEST_F(SourceMonitorOnPagesTest, ForeignHostWithTheLandingAddressInItsQueryIsIgnored) {
    ASSERT_TRUE(loadPage(*source, web.server.url(QStringLiteral("/monitor/foreign_host.html"))));
    ASSERT_NE(
        evaluate(*source, scripts::kMarkup).value_or(std::string()).find(web.server.origin().toStdString()),
        std::string::npos);
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty());
    EXPECT_TRUE(periods.isEmpty());
    EXPECT_FALSE(seenLinkFileExists());
}

TEST_F(SourceMonitorOnPagesTest, PageStillLoadingGivesNothingUntilItHasLoaded) {
    web.server.setDelay(QStringLiteral("/monitor/live_feed.html"), std::chrono::milliseconds(1500));
    QSignalSpy loaded(source.get(), &BrowserView::loadFinished);
    source->setAddress(web.server.url(QStringLiteral("/monitor/live_feed.html")).toString());
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty());
    EXPECT_TRUE(periods.isEmpty());

    ASSERT_TRUE(loaded.wait(kLoadPatienceMs));
    tick();
    tick();
    EXPECT_EQ(claim.navigations, QStringList{landing(QStringLiteral("?id=1"))});
}

TEST_F(SourceMonitorOnPagesTest, ScriptThatThrowsEndsTheTickWithoutEffect) {
    ASSERT_TRUE(loadPage(*source, web.server.url(QStringLiteral("/monitor/throws.html"))));
    std::string answer;
    ASSERT_TRUE(waitUntil(
        [&] {
            answer = evaluate(*source, scripts::kMarkup).value_or(std::string());
            return answer.rfind("TypeError", 0) == 0;
        },
        std::chrono::seconds(5)))
        << answer;
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty());
    EXPECT_TRUE(periods.isEmpty());
    EXPECT_FALSE(seenLinkFileExists());
}

}  // namespace
}  // namespace lc::testing
