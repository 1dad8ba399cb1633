// A view that watches its links reports each change batch that can alter them, once, from every
// document it loads; changes without a link in them report nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <csignal>

#include "browser_test_support.h"

namespace lc::testing {
namespace {

using namespace std::chrono_literals;

// Far beyond an event's way from the page to the program (under a millisecond), for the checks
// that no further event comes.
constexpr int kSettleMs = 300;
constexpr std::chrono::milliseconds kEventPatience{5000};

class LinkWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.server.isListening());
        view->watchLinks();
    }

    QString page(const QString& query = {}) const {
        return web.server.url(QStringLiteral("/browser/links.html") + query).toString();
    }
    // Loads the page and waits for the event of its own building (its first links), then forgets it.
    void open(const QString& url) {
        changes.clear();
        ASSERT_TRUE(loadPage(*view, QUrl(url)));
        builtAndReported();
    }
    // A new document's links are reported once the channel to the program is up, however early they
    // came.
    void builtAndReported() {
        ASSERT_TRUE(waitUntil([&] { return !changes.isEmpty(); }, kEventPatience))
            << "the new document's links were not reported";
        changes.clear();
    }
    void press(const char* button) {
        ASSERT_EQ(
            evaluate(*view,
                     QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(button))),
            "undefined");
    }
    // Waits for the count of events to reach count, then for any stray one.
    bool reachesExactly(qsizetype count) {
        const bool reached = waitUntil([&] { return changes.size() >= count; }, kEventPatience);
        QTest::qWait(kSettleMs);
        return reached && changes.size() == count;
    }

    WebFixture web;
    std::unique_ptr<WebEngineBrowserView> view = web.makeView();
    QSignalSpy changes{view.get(), &BrowserView::linksChanged};
};

TEST_F(LinkWatchTest, EachChangeOfTheLinksGivesOneEvent) {
    open(page());
    press("publish");
    EXPECT_TRUE(reachesExactly(1));
    press("publish");
    EXPECT_TRUE(reachesExactly(2));
    press("retarget");
    EXPECT_TRUE(reachesExactly(3));
}

TEST_F(LinkWatchTest, ListRenderedAgainWithTheSameLinksGivesNoEvent) {
    open(page());
    press("rerender");
    EXPECT_TRUE(reachesExactly(0));
}

TEST_F(LinkWatchTest, ThousandChangesInOneTaskGiveOneEvent) {
    open(page());
    press("storm");
    EXPECT_TRUE(reachesExactly(1));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.querySelectorAll('#offers a').length")), "1001");
}

TEST_F(LinkWatchTest, ClockRedrawnEvery100MsGivesNoEvent) {
    open(page());
    press("clock-start");
    ASSERT_TRUE(waitUntil(
        [&] {
            return evaluate(*view, QStringLiteral("Number(document.body.dataset.ticks || 0) >= 10")) ==
                   "true";
        },
        kEventPatience));
    EXPECT_TRUE(reachesExactly(0));
    press("publish");
    EXPECT_TRUE(reachesExactly(1));
}

TEST_F(LinkWatchTest, PageThatReplacesWhatObserversUseInItsOwnWorldIsStillWatched) {
    open(page(QStringLiteral("?hostile")));
    ASSERT_EQ(evaluate(*view, QStringLiteral("document.documentElement.dataset.hostile")), "yes");
    press("publish");
    EXPECT_TRUE(reachesExactly(1));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.qt")), "undefined");
}

TEST_F(LinkWatchTest, EveryDocumentIsWatchedAfterReloadNavigationAndCrash) {
    open(page());

    changes.clear();
    ASSERT_TRUE(evaluate(*view, QStringLiteral("location.reload()")));
    ASSERT_TRUE(QSignalSpy(view.get(), &BrowserView::loadFinished).wait(kLoadPatienceMs));
    builtAndReported();
    press("publish");
    EXPECT_TRUE(reachesExactly(1)) << "after a reload";

    open(page(QStringLiteral("?second")));
    press("publish");
    EXPECT_TRUE(reachesExactly(1)) << "after a navigation";

    // localhost is another site: a new render process.
    open(QStringLiteral("http://localhost:%1/browser/links.html").arg(web.server.port()));
    press("publish");
    EXPECT_TRUE(reachesExactly(1)) << "after a navigation to another site";

    QSignalSpy reloaded(view.get(), &BrowserView::loadFinished);
    changes.clear();
    ::kill(static_cast<pid_t>(view->webView()->page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(reloaded.wait(kLoadPatienceMs));
    builtAndReported();
    press("publish");
    EXPECT_TRUE(reachesExactly(1)) << "after a crash";
}

// The engine now and then creates a document without the scripts given for its creation (after the
// view's render process was ended): once loaded, it still gets its link watch, and its links are
// reported.
TEST_F(LinkWatchTest, ADocumentCreatedWithoutItsScriptsIsWatchedOnceLoaded) {
    QWebEngineScriptCollection& scripts = view->webView()->page()->scripts();
    for (const QWebEngineScript& script : scripts.toList()) scripts.remove(script);
    open(page());
    ASSERT_EQ(evaluate(*view, QStringLiteral("typeof lcPressWatch")), "undefined") << "the scripts ran";
    press("publish");
    EXPECT_TRUE(reachesExactly(1));
    press("retarget");
    EXPECT_TRUE(reachesExactly(2));
}

TEST(LinkWatch, ViewsThatDoNotWatchReportNothing) {
    WebFixture web;
    auto view = web.makeView();
    QSignalSpy changes(view.get(), &BrowserView::linksChanged);
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/links.html"))));
    ASSERT_EQ(evaluate(*view, QStringLiteral("document.getElementById('publish').click()")), "undefined");
    QTest::qWait(kSettleMs);
    EXPECT_TRUE(changes.isEmpty());
}

}  // namespace
}  // namespace lc::testing
