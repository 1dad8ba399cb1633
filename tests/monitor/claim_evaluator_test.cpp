#include "monitor/claim_evaluator.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <functional>

#include "browser/page_scripts.h"
#include "browser/render_process.h"
#include "support/fake_browser_view.h"
#include "support/hand_turns.h"
#include "support/recorded_claims.h"
#include "support/wait_until.h"
#include "text/encoding.h"

namespace {

using lc::ClaimResultTexts;
using lc::LoadResult;
using lc::testing::FakeBrowserView;
using lc::testing::waitUntil;
using namespace std::chrono_literals;
namespace scripts = lc::scripts;

const QString kClaimClick = QStringLiteral("%1|1").arg(lc::scripts::kClaimButton);
const QString kLanding = QStringLiteral("https://uland.taobao.com/coupon/edetail?e=abc&pid=1");
const QString kOtherLanding = QStringLiteral("https://uland.taobao.com/coupon/edetail?e=def&pid=1");
const QString kLoginHost = QStringLiteral("https://login.taobao.com/member/login.jhtml?redirect=uland");
const std::string kTypeError = "TypeError: Cannot read properties of undefined (reading 'innerHTML')";
const std::string kLongTitle = "Apple iPhone 16";

// Short enough for quick tests; a fake page answers at once anyway.
const lc::ClaimBounds kQuickBounds{
    .whole = 3s, .load = 300ms, .content = 50ms, .script = 200ms, .retryGap = 10ms, .retries = 3};

class ClaimTest : public ::testing::Test, protected lc::testing::RecordedClaims {
protected:
    std::unique_ptr<lc::ClaimEvaluator> makeEvaluator(lc::ClaimBounds bounds) {
        auto made = std::make_unique<lc::ClaimEvaluator>(view, "https://uland.taobao.com", byHand.runInTurn(),
                                                         bounds);
        record(*made);
        return made;
    }

    // A rendered landing page: its title, its exhausted marks and login buttons.
    void showPage(const std::string& title, const std::string& noMore = "0", const std::string& login = "0") {
        view.answers[scripts::kContentShown] = "true";
        view.answers[scripts::kTitle] = title;
        view.answers[scripts::kNoMore] = noMore;
        view.answers[scripts::kLoginForm] = login;
    }

    void startClaim(const QString& url, const QString& feedPage = {}) {
        claimEnded = false;
        follow(evaluator->claimLink(url, feedPage));
    }
    QCoro::Task<> follow(QCoro::Task<> claim) {
        co_await std::move(claim);
        claimEnded = true;
    }
    [[nodiscard]] bool claimEnds() {
        return waitUntil([this] { return claimEnded; }, 5s);
    }
    // Claims url, whose load finishes as given.
    void claimLoading(const QString& url, LoadResult result = LoadResult::Succeeded) {
        startClaim(url);
        view.finishLoading(url, result);
        ASSERT_TRUE(claimEnds());
    }
    void evaluateByHand(const QString& url, LoadResult result = LoadResult::Succeeded) {
        view.finishLoading(url, result);
        byHand.runAll();
    }
    FakeBrowserView view;
    lc::testing::HandTurns byHand;
    bool claimEnded = false;
    std::unique_ptr<lc::ClaimEvaluator> evaluator = makeEvaluator(kQuickBounds);
};

struct PageCase {
    const char* name;
    std::string title;          // UTF-8 answer of the title script
    std::string noMore;         // coupon-nomore count
    std::string login;          // am-button-submit count
    bool buttonThere;           // the claim button matches
    std::string expectedTitle;  // GBK
    std::string expectedResult;
    bool pressed;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class ClaimPages : public ClaimTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ClaimPages, AClaimOpensTheLinkClassifiesRecordsAndRestoresThePeriod) {
    const PageCase& c = GetParam();
    showPage(c.title, c.noMore, c.login);
    view.clickOutcome = c.buttonThere ? lc::ClickOutcome::Clicked : lc::ClickOutcome::NothingToClick;

    claimLoading(kLanding);

    EXPECT_EQ(view.navigations, QStringList{kLanding});
    expectOneRow(c.expectedTitle, kLanding, c.expectedResult);
    const bool clickTried = c.noMore == "0" && c.expectedTitle.size() > 5;
    EXPECT_EQ(view.clicks, clickTried ? QStringList{kClaimClick} : QStringList{});
    EXPECT_EQ(playbacks, c.pressed ? 1 : 0);
    EXPECT_EQ(view.endedRenderProcesses, 0);
    EXPECT_EQ(byHand.queued, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClaimPages,
    ::testing::Values(
        PageCase{"Claimable", kLongTitle, "0", "0", true, kLongTitle, ClaimResultTexts::success(), true},
        PageCase{"ThreeChineseCharactersAreSixBytes", "苹果机", "0", "0", true, lc::utf8ToGbk("苹果机"),
                 ClaimResultTexts::success(), true},
        PageCase{"NoClaimButton", kLongTitle, "0", "0", false, kLongTitle, ClaimResultTexts::noClaimButton(),
                 false},
        PageCase{"Exhausted", kLongTitle, "1", "0", true, kLongTitle, ClaimResultTexts::offerExhausted(),
                 false},
        PageCase{"ExhaustedWithoutButton", kLongTitle, "1", "0", false, kLongTitle,
                 ClaimResultTexts::offerExhausted(), false},
        PageCase{"LoginPage", kTypeError, "0", "1", true, "", ClaimResultTexts::loginExpired(), false},
        PageCase{"RateLimited", kTypeError, "0", "0", true, "", ClaimResultTexts::refreshedTooOften(), false},
        PageCase{"FiveByteTitleMatchesNothing", "abcde", "0", "0", true, "abcde", "", false},
        PageCase{"ShortTitleWithoutLoginForm", "abc", "0", "0", true, "abc",
                 ClaimResultTexts::refreshedTooOften(), false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ClaimTest, EveryCaseProbesTheTitleAfresh) {
    // An exhausted offer that turns into a login page once its first title probe (two reads) is done:
    // a title kept from that probe would give the exhausted text and the offer's title.
    showPage(kLongTitle, "1", "1");
    view.beforeAnswer = [this](const QString& script) {
        if (script == scripts::kTitle && view.scripts.count(scripts::kTitle) == 3)
            view.answers[scripts::kTitle] = kTypeError;
    };
    claimLoading(kLanding);
    expectOneRow("", kLanding, ClaimResultTexts::loginExpired());
    EXPECT_TRUE(view.clicks.isEmpty());
}

// The claim is one unit: it ends with its row, and every load of the view meanwhile is its own.
TEST_F(ClaimTest, TheClaimAwaitsItsLoadAndTakesEveryLoadUntilItsRow) {
    showPage(kLongTitle);
    startClaim(kLanding, QStringLiteral("http://feed.example/list"));
    EXPECT_EQ(view.navigations, QStringList{kLanding});
    EXPECT_FALSE(waitUntil([this] { return claimEnded; }, 100ms)) << "the claim ended before its page loaded";
    EXPECT_TRUE(rows.empty());

    // Where the link led on the landing host is what is read and recorded.
    view.finishLoading(kOtherLanding);
    ASSERT_TRUE(claimEnds());
    expectOneRow(kLongTitle, kOtherLanding, ClaimResultTexts::success());
    EXPECT_EQ(feedPages, QStringList{QStringLiteral("http://feed.example/list")});
    EXPECT_EQ(byHand.queued, 0);

    // Once the row is written, loads belong to no claim.
    view.finishLoading(kOtherLanding);
    EXPECT_EQ(byHand.queued, 1);
    EXPECT_EQ(view.clicks.size(), 1);
}

TEST_F(ClaimTest, ALandingPageOpenedByHandIsEvaluatedAndRecorded) {
    showPage(kLongTitle, "1");
    evaluateByHand(kLanding);
    expectOneRow(kLongTitle, kLanding, ClaimResultTexts::offerExhausted());
    EXPECT_EQ(feedPages, QStringList{QString()}) << "a page opened by hand comes from no feed page";
    EXPECT_EQ(recordsByHand, 1) << "monitoring starts with a page evaluated by hand";
}

TEST_F(ClaimTest, LoadsByHandThatCannotBeReadChangeNothing) {
    showPage(kLongTitle);
    struct Case {
        const char* what;
        QString finished;  // what the view shows when the evaluation's turn comes
        QString address;   // the load evaluated
        LoadResult result;
    };
    const Case cases[] = {
        {"outside the landing host", QStringLiteral("https://i.taobao.com/my_taobao.htm"),
         QStringLiteral("https://i.taobao.com/my_taobao.htm"), LoadResult::Succeeded},
        {"a foreign host naming the landing host",
         QStringLiteral("https://uland.example.net/?u=https://uland.taobao.com"),
         QStringLiteral("https://uland.example.net/?u=https://uland.taobao.com"), LoadResult::Succeeded},
        {"plain http", QStringLiteral("http://uland.taobao.com/coupon"),
         QStringLiteral("http://uland.taobao.com/coupon"), LoadResult::Succeeded},
        {"a network failure", kLanding, kLanding, LoadResult::NetworkFailure},
        {"an aborted load", kLanding, kLanding, LoadResult::Aborted},
        {"a refused certificate", kLanding, kLanding, LoadResult::OtherFailure},
        {"a page the view no longer shows", kOtherLanding, kLanding, LoadResult::Succeeded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.finishLoading(c.address, c.result);
        if (c.finished != c.address) view.setAddress(c.finished);
        view.scripts.clear();
        byHand.runAll();
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(recordsByHand, 0);
        EXPECT_TRUE(view.scripts.isEmpty());
    }
}

TEST_F(ClaimTest, AnHttpErrorPageIsReadByItsContent) {
    showPage(kTypeError);
    startClaim(kLanding);
    view.finishLoading(kLanding, LoadResult::HttpError, 404);
    ASSERT_TRUE(claimEnds());
    expectOneRow("", kLanding, ClaimResultTexts::refreshedTooOften());
}

// A probe without an answer decides nothing: the page is hung, its render process is ended.
TEST_F(ClaimTest, AnUnansweredProbeGivesThePageUnresponsiveRowWithoutPressOrAlert) {
    struct Case {
        const char* what;
        std::string title;
        QLatin1StringView unanswered;
    };
    const Case cases[] = {
        {"content check", kLongTitle, scripts::kContentShown},
        {"title", kLongTitle, scripts::kTitle},
        {"exhausted marks", kLongTitle, scripts::kNoMore},
        // Read as an answer, the login probe made every hung page a login page.
        {"login form", kTypeError, scripts::kLoginForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBrowserView page;
        lc::testing::HandTurns pageTurns;
        lc::ClaimEvaluator pageEvaluator(page, "https://uland.taobao.com", pageTurns.runInTurn(),
                                         kQuickBounds);
        record(pageEvaluator);
        page.answers[scripts::kContentShown] = "true";
        page.answers[scripts::kTitle] = c.title;
        page.answers[scripts::kNoMore] = "0";
        page.answers[scripts::kLoginForm] = "1";
        page.answers[QString(c.unanswered)] = std::nullopt;
        rows.clear();
        page.finishLoading(kLanding);
        pageTurns.runAll();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].title, "");
        EXPECT_EQ(rows[0].result, ClaimResultTexts::pageUnresponsive());
        EXPECT_TRUE(page.clicks.isEmpty());
        EXPECT_EQ(playbacks, 0);
        EXPECT_EQ(page.endedRenderProcesses, 1);
    }
}

// The row waits for the hung page's render process to be reported ended: a next claim's load
// started before then would land in the dying process.
TEST_F(ClaimTest, AHungPagesClaimEndsOnceItsRenderProcessIsReportedEnded) {
    showPage(kLongTitle);
    view.answers[scripts::kTitle] = std::nullopt;
    view.reportsEndAtOnce = false;
    startClaim(kLanding);
    view.finishLoading(kLanding);
    ASSERT_TRUE(waitUntil([this] { return view.endedRenderProcesses == 1; }, 5s));
    EXPECT_FALSE(waitUntil([this] { return claimEnded; }, 100ms));
    view.reportRenderProcessEnd();
    ASSERT_TRUE(claimEnds());
    expectOneRow("", kLanding, ClaimResultTexts::pageUnresponsive());
}

// The link is opened again within the same claim after a load that failed for a network reason,
// and after a crash before its page was shown: the engine then reloads the page it showed before.
TEST_F(ClaimTest, TheLinkIsOpenedAgainAsTheSameClaimAfterANetworkFailureOrACrashWhileItLoads) {
    const QString before = QStringLiteral("https://i.taobao.com/my_taobao.htm");
    const struct {
        const char* what;
        std::function<void()> firstLoadEnds;
    } cases[] = {
        {"a network failure", [this] { view.finishLoading(kLanding, LoadResult::NetworkFailure, 0); }},
        {"a crash",
         [this, &before] {
             emit view.renderProcessEnded(true);
             view.finishLoading(before);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        evaluator = makeEvaluator(kQuickBounds);
        rows.clear();
        playbacks = 0;
        view.clicks.clear();
        view.finishLoading(before);
        byHand.runAll();
        view.navigations.clear();
        const int queuedBefore = byHand.queued;
        showPage(kLongTitle);
        startClaim(kLanding);
        c.firstLoadEnds();
        ASSERT_TRUE(waitUntil([this] { return view.navigations.size() == 2; }, 5s));
        EXPECT_TRUE(rows.empty());
        view.finishLoading(kLanding);
        ASSERT_TRUE(claimEnds());
        EXPECT_EQ(view.navigations, (QStringList{kLanding, kLanding}));
        expectOneRow(kLongTitle, kLanding, ClaimResultTexts::success());
        EXPECT_EQ(view.clicks.size(), 1);
        EXPECT_EQ(playbacks, 1);
        EXPECT_EQ(byHand.queued, queuedBefore) << "every load was the claim's";
    }
}

TEST_F(ClaimTest, WhenEveryTryFailsTheRowSaysNetworkErrorAndNoProbeDecides) {
    showPage(kLongTitle);
    view.answers[scripts::kTitle] = kTypeError;  // the engine's error page has no title
    startClaim(kLanding);
    for (int tries = 1; tries <= 1 + kQuickBounds.retries; ++tries) {
        ASSERT_TRUE(waitUntil([&] { return view.navigations.size() == tries; }, 5s));
        view.finishLoading(kLanding, LoadResult::NetworkFailure, 0);
    }
    ASSERT_TRUE(claimEnds());
    EXPECT_EQ(view.navigations.size(), 4);
    expectOneRow("", kLanding, ClaimResultTexts::networkError());
    EXPECT_EQ(view.scripts.count(), view.scripts.count(scripts::kTitle)) << "only the row's title was read";
    EXPECT_TRUE(view.clicks.isEmpty());
    EXPECT_EQ(playbacks, 0);
}

TEST_F(ClaimTest, FailuresOtherThanTheNetworkAreNotTriedAgain) {
    showPage(kLongTitle);
    claimLoading(kLanding, LoadResult::OtherFailure);
    EXPECT_EQ(view.navigations.size(), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, ClaimResultTexts::networkError());
    EXPECT_TRUE(view.clicks.isEmpty());
}

// A load that has not finished within its bound: what the view still shows tells a server that
// never answered from a page that hangs.
TEST_F(ClaimTest, ALoadThatDoesNotFinishInTimeEndsTheClaimWithTheOpenedLinksRow) {
    struct Case {
        const char* what;
        std::optional<std::string> loadingAddress;
        std::string result;
        int stopped;
        int ended;
    };
    const Case cases[] = {
        {"the page from before, loaded", "", ClaimResultTexts::networkError(), 1, 0},
        {"a document from elsewhere still loading", "chrome-error://chromewebdata/",
         ClaimResultTexts::networkError(), 1, 0},
        {"the landing page still loading", kLanding.toStdString() + "#x",
         ClaimResultTexts::pageUnresponsive(), 0, 1},
        {"no answer", std::nullopt, ClaimResultTexts::pageUnresponsive(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows.clear();
        view.stoppedLoads = 0;
        view.endedRenderProcesses = 0;
        showPage(kLongTitle);
        view.answers[scripts::kLoadingAddress] = c.loadingAddress;
        startClaim(kLanding);
        ASSERT_TRUE(waitUntil([&] { return view.stoppedLoads + view.endedRenderProcesses > 0; }, 5s));
        // The ended load's own event still belongs to the claim.
        view.finishLoading(kLanding, c.stopped ? LoadResult::Aborted : LoadResult::OtherFailure, 0);
        ASSERT_TRUE(claimEnds());
        expectOneRow("", kLanding, c.result);
        EXPECT_EQ(view.stoppedLoads, c.stopped);
        EXPECT_EQ(view.endedRenderProcesses, c.ended);
        EXPECT_TRUE(view.clicks.isEmpty());
        EXPECT_EQ(byHand.queued, 0);
    }
}

TEST_F(ClaimTest, ALinkThatLeadsOffTheLandingHostEndsWithARowForTheOpenedLinkAndNoPress) {
    struct Case {
        const char* what;
        std::string loginButtons;
        std::string result;
    };
    const Case cases[] = {{"a login page", "1", ClaimResultTexts::loginExpired()},
                          {"any other page", "0", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rows.clear();
        showPage(kLongTitle, "0", c.loginButtons);  // a page there that looks claimable is not pressed
        startClaim(kLanding);
        view.finishLoading(kLoginHost);
        ASSERT_TRUE(claimEnds());
        expectOneRow(kLongTitle, kLanding, c.result);
        EXPECT_TRUE(view.clicks.isEmpty());
        EXPECT_EQ(view.scripts.count(scripts::kNoMore), 0);
    }
}

TEST_F(ClaimTest, ContentThatNeverShowsIsProbedAfterTheContentBound) {
    showPage(kLongTitle, "1");
    view.answers[scripts::kContentShown] = "false";
    claimLoading(kLanding);
    expectOneRow(kLongTitle, kLanding, ClaimResultTexts::offerExhausted());
    EXPECT_GT(view.scripts.count(scripts::kContentShown), 1);
}

TEST_F(ClaimTest, TheWholeBoundCutsAWaitThatWouldOutlastIt) {
    evaluator = makeEvaluator({.whole = 300ms, .load = 200ms, .content = 60s, .script = 100ms});
    showPage(kLongTitle, "1");
    view.answers[scripts::kContentShown] = "false";
    startClaim(kLanding);
    view.finishLoading(kLanding);
    ASSERT_TRUE(claimEnds()) << "the content wait outlasted the claim's bound";
    expectOneRow(kLongTitle, kLanding, ClaimResultTexts::offerExhausted());
}

// A link is pressed at most once in a run, whatever reloads it afterwards.
TEST_F(ClaimTest, AReloadOfAPressedPageIsNotEvaluatedAgain) {
    showPage(kLongTitle);
    claimLoading(kLanding);
    ASSERT_EQ(view.clicks.size(), 1);

    view.crashAndReload();
    ASSERT_EQ(byHand.queued, 1);
    byHand.runAll();
    evaluateByHand(kLanding);  // a reload by the page itself or by the user
    EXPECT_EQ(view.clicks.size(), 1);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(playbacks, 1);
}

// A press the page never answered may still have reached it: it is not forgotten, so the reload
// after the hung page's process end is not pressed again.
TEST_F(ClaimTest, APressWithoutAnswerCountsAsPressedForTheReload) {
    showPage(kLongTitle);
    view.clickOutcome = lc::ClickOutcome::NoAnswer;
    claimLoading(kLanding);
    expectOneRow("", kLanding, ClaimResultTexts::pageUnresponsive());
    EXPECT_EQ(view.endedRenderProcesses, 1);
    EXPECT_EQ(playbacks, 0);

    view.clickOutcome = lc::ClickOutcome::Clicked;
    evaluateByHand(kLanding);  // the reload after the process end
    EXPECT_EQ(view.clicks.size(), 1);
    EXPECT_EQ(rows.size(), 1u);
}
// A click that takes longer than one script may (a page that paints late, a press reported late) is
// awaited to its end within the claim: the press that landed is a success, and its page is left alone.
TEST_F(ClaimTest, AClickThatTakesLongerThanAScriptIsAwaitedWithinTheClaim) {
    showPage(kLongTitle);
    view.clickTakes = kQuickBounds.script * 3;
    claimLoading(kLanding);
    expectOneRow(kLongTitle, kLanding, ClaimResultTexts::success());
    EXPECT_EQ(view.endedRenderProcesses, 0);
    EXPECT_EQ(playbacks, 1);
}

TEST_F(ClaimTest, AReloadOfAPageNotPressedIsEvaluatedAgain) {
    for (const bool buttonThere : {true, false}) {
        SCOPED_TRACE(buttonThere ? "exhausted" : "no button");
        rows.clear();
        showPage(kLongTitle, buttonThere ? "1" : "0");
        view.clickOutcome = buttonThere ? lc::ClickOutcome::Clicked : lc::ClickOutcome::NothingToClick;
        claimLoading(buttonThere ? kLanding : kOtherLanding);
        view.crashAndReload();
        byHand.runAll();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].result, rows[0].result);
        EXPECT_EQ(playbacks, 0);
    }
}

TEST_F(ClaimTest, AClaimWhosePageCrashesBeforeThePressReadsTheReloadedPage) {
    showPage(kLongTitle);
    view.beforeAnswer = [this](const QString& script) {
        if (script != scripts::kNoMore) return;
        if (view.scripts.count(scripts::kNoMore) == 1) {
            view.answers[scripts::kNoMore] = std::nullopt;
            view.crashAndReload();
        } else {
            view.answers[scripts::kNoMore] = "0";
        }
    };
    claimLoading(kLanding);
    expectOneRow(kLongTitle, kLanding, ClaimResultTexts::success());
    EXPECT_EQ(view.clicks.size(), 1);
    EXPECT_EQ(view.endedRenderProcesses, 0);
    EXPECT_EQ(byHand.queued, 0);
}

TEST_F(ClaimTest, AByHandPageThatCrashesBeforeItsResultLeavesItToItsReload) {
    showPage(kLongTitle);
    view.answers[scripts::kNoMore] = std::nullopt;
    view.beforeAnswer = [this](const QString& script) {
        if (script == scripts::kNoMore) view.crashAndReload();
    };
    evaluateByHand(kLanding);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(byHand.queued, 2) << "the load and its reload";
}

// That page has its row already: the claim has nothing to tell.
TEST_F(ClaimTest, AClaimThatLandsOnAnAddressAlreadyPressedPressesNothingAndWritesNoRow) {
    showPage(kLongTitle);
    claimLoading(kLanding);
    startClaim(kOtherLanding);
    view.finishLoading(kLanding);  // the second link leads to the first one's page
    ASSERT_TRUE(claimEnds());
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(view.clicks.size(), 1);
}

// The evaluator may be destroyed at any point of a claim (the program ends): nothing of it is
// touched afterwards, and the claim's coroutines end. Each page is claimed once with the evaluator
// destroyed as its n-th script or press is answered, for every n the claim reaches.
TEST_F(ClaimTest, DestroyingTheEvaluatorAtAnyStepOfAClaimEndsItQuietly) {
    struct Page {
        const char* what;
        std::string title, noMore, login;
    };
    const Page pages[] = {{"claimable", kLongTitle, "0", "0"},
                          {"exhausted", kLongTitle, "1", "0"},
                          {"login page", kTypeError, "0", "1"},
                          {"rate-limited page", kTypeError, "0", "0"}};
    for (const Page& page : pages) {
        showPage(page.title, page.noMore, page.login);
        int steps = 0;
        view.beforeAnswer = [&steps](const QString&) { ++steps; };
        claimLoading(kLanding);
        ASSERT_FALSE(rows.empty());
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(page.what) + ", step " + std::to_string(step));
            evaluator = makeEvaluator(kQuickBounds);
            rows.clear();
            int answered = 0;
            view.beforeAnswer = [&, step](const QString&) {
                if (++answered == step) evaluator.reset();
            };
            startClaim(kLanding);
            view.finishLoading(kLanding);
            ASSERT_TRUE(claimEnds());
            EXPECT_TRUE(rows.empty());
        }
        view.beforeAnswer = nullptr;
        evaluator = makeEvaluator(kQuickBounds);
        rows.clear();
    }
    // Waiting for its load.
    startClaim(kLanding);
    evaluator.reset();
    ASSERT_TRUE(claimEnds());
    EXPECT_TRUE(rows.empty());
}

QCoro::Task<> noteEnd(QCoro::Task<> claim, bool& ended) {
    co_await std::move(claim);
    ended = true;
}

// The account (its evaluator) or the view goes while the claim waits on the page: the claim ends at
// once, well before any bound could have ended its wait (the shortest, the patience for a render
// process's end, is 3 s), writes no row and asks nothing more of a view that stays.
TEST(ClaimCancelled, AClaimWhoseEvaluatorOrViewGoesEndsAtOnceWithoutARowAtEachOfItsWaits) {
    enum class Wait { Load, Probe, Press, HungPageEnd };
    const struct {
        const char* what;
        Wait wait;
    } waits[] = {{"its load", Wait::Load},
                 {"a probe", Wait::Probe},
                 {"its press", Wait::Press},
                 {"the end of its hung page's render process", Wait::HungPageEnd}};
    const lc::ClaimBounds longBounds{.whole = 60s, .load = 30s, .content = 30s, .script = 30s};
    for (const auto& w : waits) {
        for (const bool viewGoes : {false, true}) {
            SCOPED_TRACE(std::string(w.what) + (viewGoes ? ", the view goes" : ", the evaluator goes"));
            auto page = std::make_unique<FakeBrowserView>();
            lc::testing::HandTurns turns;
            auto evaluator = std::make_unique<lc::ClaimEvaluator>(*page, "https://uland.taobao.com",
                                                                  turns.runInTurn(), longBounds);
            lc::testing::RecordedClaims recorded;
            recorded.record(*evaluator);
            page->answers[scripts::kContentShown] = "true";
            page->answers[scripts::kTitle] = kLongTitle;
            page->answers[scripts::kNoMore] = "0";
            page->reportsEndAtOnce = false;
            if (w.wait == Wait::Probe) page->busyOn = scripts::kNoMore;
            if (w.wait == Wait::Press) page->busyOn = scripts::kClaimButton;
            if (w.wait == Wait::HungPageEnd) page->answers[scripts::kTitle] = std::nullopt;

            bool ended = false;
            noteEnd(evaluator->claimLink(kLanding), ended);
            if (w.wait != Wait::Load) page->finishLoading(kLanding);
            const auto asked = [&page] {
                return page->scripts.size() + page->clicks.size() + page->navigations.size() +
                       page->endedRenderProcesses + page->stoppedLoads;
            };
            ASSERT_TRUE(waitUntil(
                [&] {
                    switch (w.wait) {
                        case Wait::Load:
                            return page->navigations.size() == 1;
                        case Wait::Probe:
                            return page->scripts.contains(scripts::kNoMore);
                        case Wait::Press:
                            return !page->clicks.isEmpty();
                        case Wait::HungPageEnd:
                            return page->endedRenderProcesses == 1;
                    }
                    return false;
                },
                5s));
            ASSERT_FALSE(ended);
            const auto askedBefore = asked();

            if (viewGoes)
                page.reset();
            else
                evaluator.reset();
            EXPECT_TRUE(waitUntil([&] { return ended; }, lc::kRenderProcessEndPatience / 2));
            EXPECT_TRUE(recorded.rows.empty());
            EXPECT_EQ(recorded.playbacks, 0);
            if (page) {
                EXPECT_EQ(asked(), askedBefore);
            }
        }
    }
}

TEST_F(ClaimTest, DestroyingTheEvaluatorDuringAnEvaluationByHandEndsItQuietly) {
    showPage(kLongTitle);
    view.beforeAnswer = [this](const QString& asked) {
        if (asked == scripts::kNoMore) evaluator.reset();
    };
    evaluateByHand(kLanding);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(view.clicks.isEmpty());
}

}  // namespace
