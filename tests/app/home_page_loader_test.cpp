#include "app/home_page_loader.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/fake_browser_view.h"

namespace {

using lc::HomePageLoader;
using lc::LoadResult;
using lc::testing::FakeBrowserView;
using ServerErrors = HomePageLoader::ServerErrors;

const QString kHome = QStringLiteral("http://127.0.0.1:1/feed");
const QString kLanding = QStringLiteral("https://uland.example/coupon?e=1");

// A loader whose jobs wait in a queue the test runs, as the handler queue would.
class HomePageLoaderTest : public ::testing::Test {
protected:
    FakeBrowserView view;
    std::deque<std::function<void()>> queued;
    std::unique_ptr<HomePageLoader> loader = makeLoader(ServerErrors::TriedAgain);

    std::unique_ptr<HomePageLoader> makeLoader(ServerErrors serverErrors, QString home = kHome) {
        return std::make_unique<HomePageLoader>(view, std::move(home), serverErrors,
                                                [this](std::function<void()> job) { queued.push_back(job); });
    }
    lc::PeriodTimer& timer() { return loader->retryTimer(); }
    void failHome() { view.finishLoading(kHome, LoadResult::NetworkFailure, 0); }
    void runQueued() {
        while (!queued.empty()) {
            std::function<void()> job = std::move(queued.front());
            queued.pop_front();
            job();
        }
    }
    // The retry falls due and has its turn.
    void retryNow() {
        emit timer().elapsed();
        runQueued();
    }
};

TEST_F(HomePageLoaderTest, FailedLoadsAreTriedAgainBackingOffUntilOneLoads) {
    loader->load();
    ASSERT_EQ(view.navigations, QStringList{kHome});
    EXPECT_EQ(timer().period(), 0);

    const QList<int> delays = {1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (qsizetype i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        failHome();
        EXPECT_EQ(timer().period(), delays[i]);
        retryNow();
        EXPECT_EQ(view.navigations.size(), i + 2);
        EXPECT_EQ(view.navigations.last(), kHome);
        EXPECT_EQ(timer().period(), 0) << "no second try while one is loading";
    }

    view.finishLoading(kHome);
    EXPECT_EQ(timer().period(), 0);
    // A later blip starts quickly again.
    failHome();
    EXPECT_EQ(timer().period(), 1000);
}

TEST_F(HomePageLoaderTest, OnlyNoAnswerAndWhereAskedServerErrorsOfTheHomePageCountAsFailed) {
    struct Case {
        const char* what;
        ServerErrors serverErrors;
        QString address;
        LoadResult result;
        int status;
        bool triedAgain;
    };
    const Case cases[] = {
        {"no answer", ServerErrors::Shown, kHome, LoadResult::NetworkFailure, 0, true},
        {"503 where server errors are tried again", ServerErrors::TriedAgain, kHome, LoadResult::HttpError,
         503, true},
        {"500 where they are shown", ServerErrors::Shown, kHome, LoadResult::HttpError, 500, false},
        {"404", ServerErrors::TriedAgain, kHome, LoadResult::HttpError, 404, false},
        {"a page the program does not recognise", ServerErrors::TriedAgain, kHome, LoadResult::Succeeded, 200,
         false},
        {"stopped", ServerErrors::TriedAgain, kHome, LoadResult::Aborted, 0, false},
        {"refused certificate", ServerErrors::TriedAgain, kHome, LoadResult::OtherFailure, 0, false},
        {"another page without answer", ServerErrors::TriedAgain, kLanding, LoadResult::NetworkFailure, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loader = makeLoader(c.serverErrors);
        view.navigations.clear();
        view.finishLoading(c.address, c.result, c.status);
        retryNow();
        EXPECT_EQ(view.navigations, c.triedAgain ? QStringList{kHome} : QStringList{});
    }
}

// The engine reports the address as it loaded: with the path "/" and without a default port.
TEST_F(HomePageLoaderTest, TheHomePageIsKnownByTheAddressTheEngineReports) {
    for (const QString& home :
         {QStringLiteral("http://feed.example"), QStringLiteral("http://feed.example:80/")}) {
        SCOPED_TRACE(home.toStdString());
        loader = makeLoader(ServerErrors::TriedAgain, home);
        view.navigations.clear();
        view.finishLoading(QStringLiteral("http://feed.example/"), LoadResult::NetworkFailure, 0);
        retryNow();
        EXPECT_EQ(view.navigations, QStringList{home});
    }
}

TEST_F(HomePageLoaderTest, ARetryNeverTakesTheViewFromAPageItWasSentToMeanwhile) {
    loader->load();
    // Sent to a landing page while the retry waits for its turn: the retry is void.
    failHome();
    emit timer().elapsed();
    view.setAddress(kLanding);
    runQueued();
    EXPECT_EQ(view.navigations, (QStringList{kHome, kLanding}));

    // The landing page has loaded before the retry fell due: nothing is due any more.
    view.finishLoading(kHome, LoadResult::NetworkFailure, 0);
    view.setAddress(kLanding);
    view.finishLoading(kLanding);
    EXPECT_EQ(timer().period(), 0);
    retryNow();
    EXPECT_EQ(view.navigations, (QStringList{kHome, kLanding, kLanding}));

    // A newer load (the heartbeat) while the retry waits for its turn: only the newer one navigates.
    failHome();
    emit timer().elapsed();
    loader->load();
    runQueued();
    EXPECT_EQ(view.navigations, (QStringList{kHome, kLanding, kLanding, kHome}));
    EXPECT_EQ(timer().period(), 0);
}

}  // namespace
