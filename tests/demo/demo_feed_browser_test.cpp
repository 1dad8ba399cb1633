// The demo pages in a real Chromium view, read through the program's own view and page scripts.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWebEngineView>

#include "browser/browser_test_support.h"
#include "browser/page_scripts.h"
#include "demo/demo_feed.h"
#include "support/landing_links.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lc::demo {
namespace {

using lc::testing::firstLandingLinkIn;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

// The landing links the feed page shows, in their order, separated by spaces.
constexpr QLatin1StringView kShownLinks{
    "Array.from(document.querySelectorAll('#feed a.title'), a => a.getAttribute('href')).join(' ')"};

class DemoFeedBrowserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(feed.listen(0)); }

    bool load(const QString& url) { return lc::testing::loadPage(*view, QUrl(url)); }
    QString evaluate(const QString& script) {
        return QString::fromStdString(lc::testing::evaluate(*view, script).value_or(std::string()));
    }

    DemoFeed feed{QStringLiteral("127.0.0.1")};
    lc::testing::WebFixture web;
    std::unique_ptr<WebEngineBrowserView> view = web.makeView();
};

TEST_F(DemoFeedBrowserTest, TheProgramsProbesTellTheLandingKindsApart) {
    const struct {
        CouponKind kind;
        bool titled;
        const char* noMore;
        const char* loginButtons;
    } cases[] = {
        {CouponKind::Claimable, true, "0", "0"},
        {CouponKind::Exhausted, true, "1", "0"},
        {CouponKind::LoginExpired, false, "0", "1"},
        {CouponKind::RateLimited, false, "0", "0"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(kindName(expected.kind).toStdString());
        const DemoCoupon coupon = feed.publish(expected.kind);
        ASSERT_TRUE(load(coupon.landingUrl));
        const QString title = evaluate(scripts::kTitle);
        if (expected.titled) {
            EXPECT_EQ(title, coupon.title);
        } else {
            EXPECT_TRUE(title.contains(QStringLiteral("TypeError"))) << title.toStdString();
        }
        EXPECT_EQ(evaluate(scripts::kNoMore), QLatin1String(expected.noMore));
        EXPECT_EQ(evaluate(scripts::kLoginForm), QLatin1String(expected.loginButtons));
    }
}

TEST_F(DemoFeedBrowserTest, ClickingTheClaimButtonReachesTheServerOnce) {
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    ASSERT_TRUE(load(coupon.landingUrl));
    QSignalSpy clicked(&feed, &DemoFeed::clicked);

    QCoro::waitFor(
        view->clickElement(lc::ClickMode::CssSelector, scripts::kClaimButton, 1, lc::testing::kClickBound));

    ASSERT_TRUE(waitUntil([&] { return !clicked.isEmpty(); }, 10s));
    EXPECT_EQ(clicked.first().first().toInt(), coupon.id);
    const QString note = QStringLiteral(
        "document.querySelector('.claim-note').hidden ? '' : "
        "document.querySelector('.claim-note').textContent");
    EXPECT_TRUE(waitUntil([&] { return evaluate(note) == QStringLiteral("领取成功"); }, 5s));

    // Once its claim is answered the page asks the server for the count: a second claim request
    // from the same press would have reached the server before this one.
    evaluate(QStringLiteral(
        "fetch('/clicks.json').then(r => r.json()).then(j => { document.body.dataset.total = j.total; })"));
    QString total;
    ASSERT_TRUE(waitUntil(
        [&] {
            total = evaluate(QStringLiteral("document.body.dataset.total || ''"));
            return !total.isEmpty();
        },
        10s));
    EXPECT_EQ(total, QStringLiteral("1"));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(feed.clickCount(coupon.id), 1);
    EXPECT_EQ(feed.trustedClickCount(coupon.id), 1);
}

TEST_F(DemoFeedBrowserTest, TheLateRenderingPageShowsItsOfferOnlyAfterTheDelay) {
    const DemoCoupon coupon = feed.publish(CouponKind::LateRendering);
    ASSERT_TRUE(load(coupon.landingUrl));

    const QString titles = QStringLiteral("document.getElementsByClassName('short-name').length");
    EXPECT_EQ(evaluate(titles), QStringLiteral("0"));
    EXPECT_EQ(evaluate(scripts::kLoginForm), QStringLiteral("0"));
    EXPECT_EQ(evaluate(scripts::kContentShown), QStringLiteral("false"));
    EXPECT_TRUE(waitUntil([&] { return evaluate(titles) == u"1"; }, 10s));
    EXPECT_EQ(evaluate(scripts::kContentShown), QStringLiteral("true"));
    EXPECT_EQ(evaluate(scripts::kTitle), coupon.title);
    EXPECT_EQ(evaluate(scripts::kNoMore), QStringLiteral("0"));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('%1').length").arg(scripts::kClaimButton)),
              QStringLiteral("1"));
    EXPECT_GE(evaluate(QStringLiteral("document.body.dataset.renderedAt")).toInt(), 1500);
}

// The view answers the page's dialogs at once, and the page goes on to show its offer.
TEST_F(DemoFeedBrowserTest, TheDialogsPageShowsItsOfferAfterItsDialogs) {
    const DemoCoupon coupon = feed.publish(CouponKind::DialogsFirst);
    ASSERT_TRUE(load(coupon.landingUrl));
    EXPECT_TRUE(waitUntil([&] { return evaluate(scripts::kTitle) == coupon.title; }, 10s));
    EXPECT_EQ(evaluate(scripts::kNoMore), QStringLiteral("0"));
}

TEST_F(DemoFeedBrowserTest, TheFeedPageShowsANewCouponFirstWithoutReloading) {
    feed.publish(CouponKind::Claimable);
    ASSERT_TRUE(load(feed.baseUrl() + u'/'));
    QSignalSpy reloaded(view->webView(), &QWebEngineView::loadStarted);

    const DemoCoupon newest = feed.publish(CouponKind::Exhausted);

    EXPECT_TRUE(waitUntil(
        [&] {
            return firstLandingLinkIn(evaluate(scripts::kMarkup), feed.landingStem()) == newest.landingUrl;
        },
        10s));
    EXPECT_EQ(reloaded.size(), 0);
    // The page notes on each item when it first showed it, by its own clock.
    EXPECT_GT(evaluate(QStringLiteral("Number(document.querySelector('li[data-id=\"%1\"]').dataset.shownAt)")
                           .arg(newest.id))
                  .toDouble(),
              0);
}

TEST_F(DemoFeedBrowserTest, FeedPageBShowsItsOwnNewCouponsFirstWithoutReloading) {
    const DemoCoupon first = feed.publish(CouponKind::Claimable, FeedPages::B);
    ASSERT_TRUE(load(feed.feedPageUrl(FeedPages::B)));
    QSignalSpy reloaded(view->webView(), &QWebEngineView::loadStarted);

    feed.publish(CouponKind::Claimable, FeedPages::A);
    const DemoCoupon onB = feed.publish(CouponKind::Exhausted, FeedPages::B);
    const DemoCoupon onBoth = feed.publish(CouponKind::Claimable, FeedPages::Both);

    EXPECT_TRUE(waitUntil(
        [&] {
            return firstLandingLinkIn(evaluate(scripts::kMarkup), feed.landingStem()) == onBoth.landingUrl;
        },
        10s));
    EXPECT_EQ(evaluate(kShownLinks),
              QStringList({onBoth.landingUrl, onB.landingUrl, first.landingUrl}).join(u' '));
    EXPECT_EQ(reloaded.size(), 0);
}

TEST_F(DemoFeedBrowserTest, TheTwoFeedPagesLookApart) {
    const QString heading = QStringLiteral("document.querySelector('h1').textContent");
    const QString background =
        QStringLiteral("getComputedStyle(document.querySelector('header')).backgroundImage");
    ASSERT_TRUE(load(feed.feedPageUrl(FeedPages::A)));
    const QString backgroundOfA = evaluate(background);
    EXPECT_TRUE(evaluate(heading).endsWith(QStringLiteral("演示源 A")));

    ASSERT_TRUE(load(feed.feedPageUrl(FeedPages::B)));
    EXPECT_TRUE(evaluate(heading).endsWith(QStringLiteral("演示源 B")));
    EXPECT_TRUE(evaluate(background).startsWith(QStringLiteral("linear-gradient")));
    EXPECT_NE(evaluate(background), backgroundOfA);
}

TEST_F(DemoFeedBrowserTest, WithClockTheFeedPageRedrawsAClockBesideTheList) {
    ASSERT_TRUE(load(feed.baseUrl() + QStringLiteral("/?clock")));
    const QString script = QStringLiteral("document.getElementById('clock').textContent");
    const QString first = evaluate(script);
    EXPECT_TRUE(waitUntil([&] { return evaluate(script) != first; }, 5s));
    EXPECT_TRUE(evaluate(script).startsWith(QStringLiteral("现在 ")));
}

}  // namespace
}  // namespace lc::demo
