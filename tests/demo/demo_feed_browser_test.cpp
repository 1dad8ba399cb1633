// The demo pages in a real Chromium view, read through the program's own view and page scripts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QInputMethodEvent>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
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

// The feed page's own script draws each change the server pushes: a buyer's name stays text there.
TEST_F(DemoFeedBrowserTest, TheFeedPageDrawsEachBuyersClicksWithNamesAsText) {
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    ASSERT_TRUE(load(feed.baseUrl() + u'/'));

    evaluate(QStringLiteral("fetch('/claim/%1?trusted=false&buyer=', { method: 'POST' })"
                            ".then(() => fetch('/claim/%1?trusted=false&buyer=' + "
                            "encodeURIComponent('<img src=x>妈妈'), { method: 'POST' }))")
                 .arg(coupon.id));

    const QString note = QStringLiteral("(document.querySelector('#feed .clicks') || {}).textContent || ''");
    EXPECT_TRUE(waitUntil([&] { return evaluate(note).contains(u'（'); }, 10s))
        << evaluate(note).toStdString();
    EXPECT_EQ(evaluate(note), QStringLiteral("已点领取 2 次（演示买家 1，<img src=x>妈妈 1）"));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelectorAll('#feed img').length")), QStringLiteral("0"));
}

// One account of the program: a browser profile of its own, off the record, and its view.
struct Account {
    explicit Account(QWidget* window) : view(&profile, window) {
        view.setSize(800, 600);
        view.setVisible(true);
    }

    QString evaluate(const QString& script) {
        return QString::fromStdString(lc::testing::evaluate(view, script).value_or(std::string()));
    }
    bool click(const QString& selector) {
        return QCoro::waitFor(view.clickElement(lc::ClickMode::CssSelector, selector, 1,
                                                lc::testing::kClickBound)) == lc::ClickOutcome::Clicked;
    }
    // Clicks selector and waits for the page it makes the view load.
    bool clickAndWaitForLoad(const QString& selector) {
        QSignalSpy loaded(&view, &BrowserView::loadFinished);
        return click(selector) && loaded.wait(lc::testing::kLoadPatienceMs);
    }
    // Puts the text into the name field as a person's input method commits it, in the view they
    // work in. The field takes the focus from a script: the view's press leaves the focus where
    // it is, by design.
    bool type(const QString& text) {
        view.webView()->setFocus();
        evaluate(QStringLiteral("document.getElementById('buyer-name').focus()"));
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(view.webView()->focusProxy(), &commit);
        const QString value = QStringLiteral("document.getElementById('buyer-name').value");
        return waitUntil([&] { return evaluate(value) == text; }, 5s);
    }
    QString shownBuyer() { return evaluate(QStringLiteral("document.getElementById('buyer').textContent")); }

    QWebEngineProfile profile;  // off the record: no storage name
    WebEngineBrowserView view;
};

// Each account logs its view in as a buyer of its own; a press of the same coupon's button in each
// counts once for each buyer.
TEST(DemoBuyers, TwoProfilesLoggedInAsTwoBuyersAreCountedOneClickEach) {
    DemoFeed feed;  // the account page and the landing pages on two hosts of one site, as users run it
    ASSERT_TRUE(feed.listen(0));
    QWidget window;
    window.show();
    Account mamas(&window);
    Account papas(&window);
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    QList<QNetworkCookie> mamasCookies;
    QObject::connect(mamas.profile.cookieStore(), &QWebEngineCookieStore::cookieAdded,
                     [&](const QNetworkCookie& cookie) { mamasCookies.append(cookie); });

    const struct {
        Account& account;
        QString buyer;
    } logins[] = {{mamas, QStringLiteral("妈妈")}, {papas, QStringLiteral("爸爸")}};
    for (const auto& [account, buyer] : logins) {
        SCOPED_TRACE(buyer.toStdString());
        ASSERT_TRUE(lc::testing::loadPage(account.view, QUrl(feed.accountUrl())));
        EXPECT_EQ(account.shownBuyer(), QStringLiteral("演示买家"));
        ASSERT_TRUE(account.type(buyer));
        ASSERT_TRUE(account.clickAndWaitForLoad(QStringLiteral("#demo-login button")));
        EXPECT_EQ(account.shownBuyer(), buyer);
        EXPECT_EQ(account.evaluate(QStringLiteral("document.getElementById('logout').hidden")), u"false");

        ASSERT_TRUE(lc::testing::loadPage(account.view, QUrl(coupon.landingUrl)));
        ASSERT_TRUE(account.click(QString(scripts::kClaimButton)));
        EXPECT_TRUE(waitUntil([&] { return feed.clickCount(coupon.id, buyer) == 1; }, 10s));
    }
    EXPECT_EQ(feed.clickCount(coupon.id), 2);
    EXPECT_EQ(feed.clickCount(coupon.id, {}), 0);
    EXPECT_EQ(feed.trustedClickCount(coupon.id, QStringLiteral("妈妈")), 1);
    EXPECT_EQ(feed.trustedClickCount(coupon.id, QStringLiteral("爸爸")), 1);

    // The login is a cookie of the whole site, kept past a restart of a profile that stores cookies.
    ASSERT_FALSE(mamasCookies.isEmpty());
    const QNetworkCookie& login = mamasCookies.last();
    EXPECT_EQ(login.name(), "demo_buyer");
    EXPECT_EQ(QUrl::fromPercentEncoding(login.value()), QStringLiteral("妈妈"));
    EXPECT_EQ(login.domain(), QStringLiteral(".taobao.localhost"));
    EXPECT_GT(login.expirationDate(), QDateTime::currentDateTime().addDays(300));

    // Logged out, the view presses for the default buyer again.
    ASSERT_TRUE(lc::testing::loadPage(mamas.view, QUrl(feed.accountUrl())));
    ASSERT_TRUE(mamas.clickAndWaitForLoad(QStringLiteral("#logout")));
    EXPECT_EQ(mamas.shownBuyer(), QStringLiteral("演示买家"));
    ASSERT_TRUE(lc::testing::loadPage(mamas.view, QUrl(coupon.landingUrl)));
    ASSERT_TRUE(mamas.click(QString(scripts::kClaimButton)));
    EXPECT_TRUE(waitUntil([&] { return feed.clickCount(coupon.id, {}) == 1; }, 10s));
    EXPECT_EQ(feed.clickCount(coupon.id, QStringLiteral("妈妈")), 1);
}

// The account page refuses a name it would not keep whole, and stays logged in as before.
TEST_F(DemoFeedBrowserTest, TheAccountPageRefusesAnEmptyOrOverlongName) {
    ASSERT_TRUE(load(feed.accountUrl()));
    for (const QString& name : {QStringLiteral("   "), QString(21, u'买')}) {
        SCOPED_TRACE(name.toStdString());
        evaluate(QStringLiteral("(document.getElementById('buyer-name').value = '%1', "
                                "document.querySelector('#demo-login button').click())")
                     .arg(name));
        EXPECT_FALSE(
            evaluate(QStringLiteral("document.getElementById('login-error').textContent")).isEmpty());
        EXPECT_EQ(evaluate(QStringLiteral("document.cookie")), QString());
        EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('buyer').textContent")),
                  QStringLiteral("演示买家"));
    }
}

}  // namespace
}  // namespace lc::demo
