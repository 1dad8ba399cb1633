#include "monitor/claim_evaluator.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include "browser/page_scripts.h"
#include "monitor/monitor_periods.h"
#include "support/fake_browser_view.h"
#include "text/encoding.h"

namespace {

using lc::ClaimResultTexts;
using lc::testing::FakeBrowserView;
namespace scripts = lc::scripts;

const QString kClaimClick = QStringLiteral("%1|1").arg(lc::scripts::kClaimButton);
const QString kLanding = QStringLiteral("https://uland.taobao.com/coupon/edetail?e=abc&pid=1");
const std::string kTypeError = "TypeError: Cannot read properties of undefined (reading 'innerHTML')";

struct Row {
    std::string title, address, result;
};

struct Outcome {
    std::vector<Row> rows;
    std::vector<int> periods;
    int playbacks = 0;
};

Outcome evaluate(FakeBrowserView& view, const QString& address) {
    Outcome outcome;
    lc::ClaimHooks hooks{[&](const std::string& t, const std::string& a, const std::string& r) {
                             outcome.rows.push_back({t, a, r});
                         },
                         [&] { ++outcome.playbacks; },
                         [&](int period) { outcome.periods.push_back(period); }};
    lc::ClaimEvaluator evaluator(view, "https://uland.taobao.com", hooks, std::chrono::milliseconds(50));
    QCoro::waitFor(evaluator.onClaimViewLoaded(address));
    return outcome;
}

struct PageCase {
    const char* name;
    std::string title;          // UTF-8 answer of the title script
    std::string noMore;         // coupon-nomore count
    std::string login;          // am-button-submit count
    std::string expectedTitle;  // GBK
    std::string expectedResult;
    bool clicked;
};

void PrintTo(const PageCase& c, std::ostream* out) {
    *out << c.name;
}

class ClaimPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(ClaimPages, ClassifiesRecordsAndRestoresThePeriod) {
    const PageCase& c = GetParam();
    FakeBrowserView view;
    view.answers[scripts::kTitle] = c.title;
    view.answers[scripts::kNoMore] = c.noMore;
    view.answers[scripts::kLoginForm] = c.login;

    const Outcome outcome = evaluate(view, kLanding);

    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].title, c.expectedTitle);
    EXPECT_EQ(outcome.rows[0].address, kLanding.toStdString());
    EXPECT_EQ(outcome.rows[0].result, c.expectedResult);
    EXPECT_EQ(view.clicks, c.clicked ? QStringList{kClaimClick} : QStringList{});
    EXPECT_EQ(outcome.playbacks, c.clicked ? 1 : 0);
    EXPECT_EQ(outcome.periods, std::vector<int>{lc::kWatchingPeriodMs});
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClaimPages,
    ::testing::Values(
        PageCase{"Claimable", "Apple iPhone 16", "0", "0", "Apple iPhone 16", ClaimResultTexts::success(),
                 true},
        PageCase{"ThreeChineseCharactersAreSixBytes", "苹果机", "0", "0", lc::utf8ToGbk("苹果机"),
                 ClaimResultTexts::success(), true},
        PageCase{"Exhausted", "Apple iPhone 16", "1", "0", "Apple iPhone 16",
                 ClaimResultTexts::offerExhausted(), false},
        PageCase{"LoginPage", kTypeError, "0", "1", "", ClaimResultTexts::loginExpired(), false},
        PageCase{"RateLimited", kTypeError, "0", "0", "", ClaimResultTexts::refreshedTooOften(), false},
        PageCase{"FiveByteTitleMatchesNothing", "abcde", "0", "0", "abcde", "", false},
        PageCase{"ShortTitleWithoutLoginForm", "abc", "0", "0", "abc", ClaimResultTexts::refreshedTooOften(),
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClaimEvaluator, IgnoresAddressesOutsideTheLandingHost) {
    for (const QString& address : {QStringLiteral("https://i.taobao.com/my_taobao.htm"),
                                   QStringLiteral("https://uland.example.net/?u=https://uland.taobao.com"),
                                   QStringLiteral("http://uland.taobao.com/coupon")}) {
        FakeBrowserView view;
        view.answers[scripts::kTitle] = "Apple iPhone 16";
        view.answers[scripts::kNoMore] = "0";
        const Outcome outcome = evaluate(view, address);
        EXPECT_TRUE(outcome.rows.empty()) << address.toStdString();
        EXPECT_TRUE(outcome.periods.empty()) << address.toStdString();
        EXPECT_TRUE(view.scripts.isEmpty()) << address.toStdString();
    }
}

TEST(ClaimEvaluator, AnExhaustedPageRunsFiveTitleProbesAndOneAvailabilityProbe) {
    // Case 1 probes title + availability, cases 2 to 4 one title each, then the row's title.
    FakeBrowserView view;
    view.answers[scripts::kTitle] = "Apple iPhone 16";
    view.answers[scripts::kNoMore] = "2";
    evaluate(view, kLanding);
    EXPECT_EQ(view.scripts.count(scripts::kTitle), 2 * 5);
    EXPECT_EQ(view.scripts.count(scripts::kNoMore), 1);
}

TEST(ClaimEvaluator, EveryCaseProbesTheTitleAfresh) {
    // An exhausted offer that turns into a login page once its first title probe (two reads) is done:
    // a title kept from that probe would give the exhausted text and the offer's title.
    FakeBrowserView view;
    view.answers[scripts::kTitle] = "Apple iPhone 16";
    view.answers[scripts::kNoMore] = "1";
    view.answers[scripts::kLoginForm] = "1";
    view.beforeAnswer = [&view](const QString& script) {
        if (script == scripts::kTitle && view.scripts.count(scripts::kTitle) == 3)
            view.answers[scripts::kTitle] = kTypeError;
    };

    const Outcome outcome = evaluate(view, kLanding);

    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].result, ClaimResultTexts::loginExpired());
    EXPECT_EQ(outcome.rows[0].title, "");
    EXPECT_TRUE(view.clicks.isEmpty());
}

}  // namespace
