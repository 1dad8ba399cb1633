// Claims in a real Qt WebEngine view, on real pages over loopback, with the claim's bounds made short.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>

#include "browser/browser_test_support.h"
#include "browser/page_scripts.h"
#include "monitor/claim_evaluator.h"
#include "monitor/monitor_periods.h"
#include "monitor/source_monitor.h"
#include "support/fake_browser_view.h"
#include "support/hand_turns.h"
#include "support/recorded_claims.h"
#include "support/recording_server.h"
#include "text/encoding.h"

namespace {

using lc::ClaimResultTexts;
using lc::LoadResult;
using namespace lc::testing;
using namespace std::chrono_literals;

// Short, and still far above what a page that answers at all needs, in a sanitizer build too.
const lc::ClaimBounds kBounds{
    .whole = 10s, .load = 3s, .content = 5s, .script = 1s, .retryGap = 200ms, .retries = 3};

const std::string kLongTitle = "Apple iPhone 16 Pro 256GB " + lc::utf8ToGbk("官方正品");

std::string fixtureText(const char* path) {
    QFile file(QStringLiteral(LC_FIXTURES_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A landing host of its own, on 127.0.0.1: an offer page, one that drops the first request for it,
// one whose server never answers, a link that leads to the offer, and links that lead to localhost
// (another host) at elsewherePort.
RecordingServer::Handler landingSite(std::atomic<int>& dropped, quint16 elsewherePort) {
    return [&dropped, elsewherePort](Connection& connection) {
        const std::optional<std::string> request = connection.readRequest();
        if (!request) return;
        const auto is = [&](const char* path) {
            return request->rfind(std::string("GET ") + path + " ", 0) == 0;
        };
        const auto redirectTo = [&](const char* page) {
            connection.send(
                "HTTP/1.1 302 Found\r\nLocation: http://localhost:" + std::to_string(elsewherePort) +
                "/claim/" + page + "\r\nContent-Length: 0\r\n\r\n");
        };
        if (is("/silent")) {
            connection.holdWithoutReading();
        } else if (is("/drop-once") && dropped++ == 0) {
            // closed unanswered
        } else if (is("/offer") || is("/drop-once")) {
            connection.send(okResponse(fixtureText("claim/claimable.html"),
                                       "Content-Type: text/html; charset=utf-8\r\n"));
        } else if (is("/away-to-login")) {
            redirectTo("login.html");
        } else if (is("/away-to-offer")) {
            redirectTo("claimable.html");
        } else if (is("/to-offer")) {
            connection.send("HTTP/1.1 302 Found\r\nLocation: /offer\r\nContent-Length: 0\r\n\r\n");
        } else {
            connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        }
    };
}

// Clicks the pages saw, as their claim buttons report them ("/pressed?trusted=...").
struct Presses {
    int trusted = 0;
    int scripted = 0;
    void add(const std::string& target) {
        trusted += target == "/pressed?trusted=true";
        scripted += target == "/pressed?trusted=false";
    }
    bool operator==(const Presses&) const = default;
};

void PrintTo(const Presses& presses, std::ostream* out) {
    *out << presses.trusted << " trusted, " << presses.scripted << " from a script";
}

constexpr Presses kNoPress{0, 0};
constexpr Presses kOnePress{1, 0};
// How long a page's click report may still come after the last one.
constexpr std::chrono::milliseconds kPressSettling = lc::WebEngineBrowserView::kPressPatience * 3 / 2;

class ClaimInAView : public ::testing::Test, protected RecordedClaims {
protected:
    void useLandingHost(const QString& prefix, lc::ClaimBounds bounds = kBounds) {
        evaluator =
            std::make_unique<lc::ClaimEvaluator>(*view, prefix.toStdString(), byHand.runInTurn(), bounds);
        record(*evaluator);
    }
    void claim(const QString& url) { QCoro::waitFor(evaluator->claimLink(url)); }
    QString fixturePage(const QString& path) const { return web.server.url(path).toString(); }
    QString sitePage(const char* path) const { return QString::fromStdString(site.url(path)); }
    int siteRequests(const char* path) const {
        int count = 0;
        for (const std::string& request : site.requests())
            count += request.rfind(std::string("GET ") + path + " ", 0) == 0;
        return count;
    }
    // Every click any page of the test reported to its server since the last call, once the
    // reports have stopped coming: a press that reaches a page late is counted too.
    Presses newPresses() {
        Presses seen;
        const auto count = [&] {
            seen = {};
            for (const QString& target : web.server.requests()) seen.add(target.toStdString());
            for (const std::string& request : site.requests())
                if (request.starts_with("POST ")) seen.add(request.substr(5, request.find(' ', 5) - 5));
            return seen;
        };
        for (Presses before = count();; before = seen)
            if (waitUntil([&] { return count() != before; }, kPressSettling) == false) break;
        const Presses fresh{seen.trusted - reported.trusted, seen.scripted - reported.scripted};
        reported = seen;
        return fresh;
    }
    WebFixture web;
    std::atomic<int> dropped = 0;
    RecordingServer site{landingSite(dropped, web.server.port())};
    std::unique_ptr<lc::WebEngineBrowserView> view = web.makeView();
    lc::testing::HandTurns byHand;
    std::unique_ptr<lc::ClaimEvaluator> evaluator;
    Presses reported;
};

struct PageCase {
    const char* page;
    std::string title;
    std::string result;
    bool pressed;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.page;
}

class ClaimOnRealPages : public ClaimInAView, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ClaimOnRealPages, RecordsTheOutcomeAndPressesOnlyWhenClaimable) {
    const PageCase& c = GetParam();
    useLandingHost(web.server.origin());
    const QString page = fixturePage(QStringLiteral("/claim/") + QLatin1String(c.page));
    claim(page);
    expectOneRow(c.title, page, c.result);
    EXPECT_EQ(newPresses(), c.pressed ? kOnePress : kNoPress);
    EXPECT_EQ(playbacks, c.pressed ? 1 : 0);
    EXPECT_EQ(byHand.queued, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Landing, ClaimOnRealPages,
    ::testing::Values(PageCase{"claimable.html", kLongTitle, ClaimResultTexts::success(), true},
                      PageCase{"exhausted.html", kLongTitle, ClaimResultTexts::offerExhausted(), false},
                      PageCase{"login.html", "", ClaimResultTexts::loginExpired(), false},
                      PageCase{"rate-limited.html", "", ClaimResultTexts::refreshedTooOften(), false},
                      PageCase{"five-bytes.html", "abcde", "", false},
                      PageCase{"late.html", kLongTitle, ClaimResultTexts::success(), true},
                      PageCase{"outside-gbk.html", lc::utf8ToGbk("新鲜水果? ?? 礼盒"),
                               ClaimResultTexts::success(), true},
                      PageCase{"no-button.html", kLongTitle, ClaimResultTexts::noClaimButton(), false}),
    [](const auto& testCase) {
        std::string name = testCase.param.page;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

TEST_F(ClaimInAView, ProbingAtLoadFinishedWouldMissLateContent) {
    // Without waiting for the content the late page reads as empty: the fault the wait mends.
    lc::ClaimBounds noContentWait = kBounds;
    noContentWait.content = 0ms;
    useLandingHost(web.server.origin(), noContentWait);
    claim(fixturePage(QStringLiteral("/claim/late.html")));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, ClaimResultTexts::refreshedTooOften());
    EXPECT_EQ(newPresses(), kNoPress);
}

// A page that stops answering once loaded gets its row and frees the view for the next coupons,
// which are pressed once each, however the page before them ended. Read as answers, the silent
// probes of a hung page once made it a login page.
struct AfterCase {
    const char* before;
    bool hung;  // else the test crashes the page's render process, as a page that crashes would
    const char* next;
    bool hidden;  // the claim view is hidden: the script clicks
};

void PrintTo(const AfterCase& c, std::ostream* out) {
    *out << c.before << (c.hung ? " hung" : " crashed") << ", then " << c.next
         << (c.hidden ? ", hidden" : "");
}

class ClaimAfterABadPage : public ClaimInAView, public ::testing::WithParamInterface<AfterCase> {};

TEST_P(ClaimAfterABadPage, EachNextCouponIsPressedOnce) {
    const AfterCase& c = GetParam();
    useLandingHost(web.server.origin());
    view->setVisible(!c.hidden);
    const Presses onePress = c.hidden ? Presses{0, 1} : kOnePress;
    const QString before = fixturePage(QLatin1String(c.before));
    QSignalSpy ended(view.get(), &lc::BrowserView::renderProcessEnded);
    if (c.hung) {
        claim(before);
        expectOneRow("", before, ClaimResultTexts::pageUnresponsive());
        ASSERT_EQ(ended.size(), 1);
        EXPECT_FALSE(ended.at(0).at(0).toBool()) << "ended by the program, not reloaded";
    } else {
        claim(before);
        ASSERT_EQ(newPresses(), onePress);
        const int queuedBefore = byHand.queued;
        ASSERT_EQ(::kill(static_cast<pid_t>(view->webView()->page()->renderProcessPid()), SIGKILL), 0);
        // The view reloads the crashed page; nothing here evaluates that load.
        ASSERT_TRUE(waitUntil([&] { return byHand.queued > queuedBefore; }, kLoadPatience));
    }
    EXPECT_EQ(newPresses(), kNoPress);
    for (int next = 1; next <= 2; ++next) {
        SCOPED_TRACE(next);
        rows.clear();
        playbacks = 0;
        // Opened as soon as the row before is written, as a waiting tick does.
        const QString offer = fixturePage(QLatin1String(c.next) + QStringLiteral("?next=%1").arg(next));
        claim(offer);
        expectOneRow(kLongTitle, offer, ClaimResultTexts::success());
        EXPECT_EQ(newPresses(), onePress);
        EXPECT_EQ(playbacks, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimAfterABadPage,
    ::testing::Values(AfterCase{"/claim/offer-then-hangs.html", true, "/claim/claimable.html", false},
                      AfterCase{"/claim/offer-then-hangs.html", true, "/claim/late.html", false},
                      AfterCase{"/browser/busy_after_load.html", true, "/claim/claimable.html", false},
                      AfterCase{"/claim/login-then-hangs.html", true, "/claim/claimable.html", false},
                      AfterCase{"/claim/claimable.html", false, "/claim/claimable.html", false},
                      AfterCase{"/claim/offer-then-hangs.html", true, "/claim/claimable.html", true},
                      AfterCase{"/claim/claimable.html", false, "/claim/claimable.html", true}));

// Nothing is pressed off the landing host; the row is the opened link's, and the period comes back.
TEST_F(ClaimInAView, ALinkThatRedirectsToAnotherHostGetsItsRowAndNothingIsPressedThere) {
    useLandingHost(web.server.origin());
    struct Case {
        const char* path;
        std::string title;
        std::string result;
    };
    const Case cases[] = {{"/away-to-login", "", ClaimResultTexts::loginExpired()},
                          {"/away-to-offer", kLongTitle, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        rows.clear();
        claim(sitePage(c.path));
        expectOneRow(c.title, sitePage(c.path), c.result);
        EXPECT_TRUE(view->address().startsWith(QStringLiteral("http://localhost:")));
        EXPECT_EQ(newPresses(), kNoPress);
        EXPECT_EQ(playbacks, 0);
    }
}

TEST_F(ClaimInAView, ALandingServerThatDropsTheFirstRequestIsClaimedOnTheSecondLoad) {
    useLandingHost(sitePage(""));
    claim(sitePage("/drop-once"));
    expectOneRow(kLongTitle, sitePage("/drop-once"), ClaimResultTexts::success());
    EXPECT_EQ(siteRequests("/drop-once"), 2);
    EXPECT_EQ(newPresses(), kOnePress);
    EXPECT_EQ(playbacks, 1);
}

// At the load bound, a view that still shows the document from before got no answer from the
// server; a document of the link that is still loading hangs.
TEST_F(ClaimInAView, AServerThatNeverAnswersIsANetworkErrorAndAPageHungWhileLoadingIsUnresponsive) {
    struct Case {
        QString url;
        QString landingHost;
        std::string result;
        bool ended;
    };
    const Case cases[] = {
        {sitePage("/silent"), sitePage(""), ClaimResultTexts::networkError(), false},
        {fixturePage(QStringLiteral("/claim/hangs-while-loading.html")), web.server.origin(),
         ClaimResultTexts::pageUnresponsive(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        rows.clear();
        useLandingHost(c.landingHost);
        ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/claim/exhausted.html"))));
        const int queuedBefore = byHand.queued;
        QSignalSpy ended(view.get(), &lc::BrowserView::renderProcessEnded);
        claim(c.url);
        expectOneRow("", c.url, c.result);
        if (c.ended) {
            EXPECT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, kLoadPatience));
        }
        EXPECT_EQ(ended.size(), c.ended ? 1 : 0);
        EXPECT_EQ(playbacks, 0);
        EXPECT_EQ(byHand.queued, queuedBefore) << "the ended load's event came after its claim";
    }
}

TEST_F(ClaimInAView, AfterAServerThatNeverAnswersTheMonitorGoesOnToTheNextLink) {
    useLandingHost(sitePage(""));
    QTemporaryDir runDir;
    lc::SeenLinkStore seenLinks(runDir.path());
    FakeBrowserView source;
    std::vector<int> periods;
    lc::SourceMonitor monitor([this](QString url, QString) { return evaluator->claimLink(std::move(url)); },
                              seenLinks, [&periods](int period) { periods.push_back(period); },
                              {"http://127.0.0.1", sitePage("").toStdString()});
    monitor.addFeed(source, QStringLiteral("http://feed.example/"));

    source.answers[lc::scripts::kMarkup] = "<a href=\"" + site.url("/silent") + "\">a</a>";
    QCoro::waitFor(monitor.monitorTick());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, ClaimResultTexts::networkError());
    EXPECT_EQ(periods, (std::vector<int>{lc::kClaimingPeriodMs, lc::kWatchingPeriodMs}));

    source.answers[lc::scripts::kMarkup] =
        "<a href=\"" + site.url("/offer") + "\">b</a><a href=\"" + site.url("/silent") + "\">a</a>";
    QCoro::waitFor(monitor.monitorTick());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].address, site.url("/offer"));
    EXPECT_EQ(rows[1].result, ClaimResultTexts::success());
    EXPECT_EQ(siteRequests("/silent"), 1);
    EXPECT_EQ(playbacks, 1);
}

// That page has its row already: the claim has nothing to tell.
TEST_F(ClaimInAView, ALinkThatLeadsToAPagePressedBeforePressesNothingAndWritesNoRow) {
    useLandingHost(sitePage(""));
    claim(sitePage("/offer"));
    expectOneRow(kLongTitle, sitePage("/offer"), ClaimResultTexts::success());
    ASSERT_EQ(newPresses(), kOnePress);

    claim(sitePage("/to-offer"));
    EXPECT_EQ(siteRequests("/to-offer"), 1);
    EXPECT_EQ(siteRequests("/offer"), 2);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(newPresses(), kNoPress);
    EXPECT_EQ(playbacks, 1);
}

QCoro::Task<> noteEnd(QCoro::Task<> claim, bool& ended) {
    co_await std::move(claim);
    ended = true;
}

// The view goes (its account is removed) while the claim waits for a page that stopped answering
// once loaded: the claim ends without a row, where it once wrote one of empty cells.
TEST_F(ClaimInAView, AClaimWhoseViewGoesEndsWithoutARow) {
    useLandingHost(web.server.origin());
    QSignalSpy loaded(view.get(), &lc::BrowserView::loadFinished);
    bool ended = false;
    noteEnd(evaluator->claimLink(fixturePage(QStringLiteral("/browser/busy_after_load.html"))), ended);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, kLoadPatience));
    ASSERT_FALSE(ended);
    view.reset();
    ASSERT_TRUE(waitUntil([&] { return ended; }, kLoadPatience));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(playbacks, 0);
}

// The view reloads a page whose render process crashed; a page that was pressed is not pressed again.
TEST_F(ClaimInAView, ARendererCrashAfterThePressDoesNotPressAgain) {
    useLandingHost(web.server.origin());
    const QString offer = fixturePage(QStringLiteral("/claim/claimable.html"));
    claim(offer);
    ASSERT_EQ(newPresses(), kOnePress);

    QSignalSpy reloaded(view.get(), &lc::BrowserView::loadFinished);
    ASSERT_EQ(::kill(static_cast<pid_t>(view->webView()->page()->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !reloaded.isEmpty(); }, kLoadPatience));
    ASSERT_EQ(byHand.queued, 1);
    byHand.runAll();

    EXPECT_EQ(newPresses(), kNoPress) << "the reloaded page was pressed again";
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(playbacks, 1);
}

}  // namespace
