#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>

#include "browser/browser_profile.h"
#include "browser/render_process.h"
#include "browser_test_support.h"
#include "support/recording_server.h"
#include "support/refused_port.h"
#include "support/wait_until.h"

namespace lc::testing {
namespace {

using lc::testing::Connection;
using lc::testing::RecordingServer;
using namespace std::chrono_literals;

const QString kScriptPage = QStringLiteral("/browser/script_page.html");
const QString kMarker = QStringLiteral("document.getElementById('marker').textContent");

class WebEngineBrowserViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.server.isListening());
        ASSERT_TRUE(loadPage(*view, web.server.url(kScriptPage)));
    }

    WebFixture web;
    std::unique_ptr<WebEngineBrowserView> view = web.makeView();
};

TEST_F(WebEngineBrowserViewTest, ScriptAnswersWithTheStringFormOfItsValue) {
    struct Case {
        const char* script;
        std::string answer;
    };
    const Case cases[] = {
        {"6 * 7", "42"},
        {"6 * 7;", "42"},
        {"  6 * 7 ;  \n", "42"},
        {"document.title // the page's title", "script page"},
        {"document.getElementById('marker').textContent", "淘礼金 marker"},
        {"document.getElementsByClassName('pick').length", "3"},
        {"'a' + 'b'", "ab"},
        {"''", ""},
        {"undefined", "undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(evaluate(*view, QString::fromUtf8(c.script)), c.answer);
    }
}

TEST_F(WebEngineBrowserViewTest, ThrownErrorAnswersWithItsStringForm) {
    const std::string missing =
        evaluate(*view, QStringLiteral("document.getElementById('missing').value;")).value_or("no answer");
    EXPECT_EQ(missing.rfind("TypeError", 0), 0u) << missing;
    EXPECT_EQ(evaluate(*view, QStringLiteral("(() => { throw new RangeError('out'); })()")),
              "RangeError: out");
}

TEST_F(WebEngineBrowserViewTest, ScriptsSeeThePageDomButNotItsGlobals) {
    EXPECT_EQ(evaluate(*view, QStringLiteral("typeof pageSecret")), "undefined");
    EXPECT_EQ(evaluate(*view, QStringLiteral("typeof record")), "undefined");
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.querySelector('.pick').textContent")), "a");
}

TEST_F(WebEngineBrowserViewTest, ClickElementClicksTheIndexedMatchInDocumentOrder) {
    struct Case {
        const char* selector;
        int index;
        bool clicked;
        std::string recorded;
    };
    const Case cases[] = {
        {"button.pick", 2, true, "b"},   {"button.pick", 3, true, "c"},      {"button.pick", 1, true, "a"},
        {"button.pick", 0, true, "a"},   {"button.pick", -4, true, "a"},     {"button.pick", 4, false, ""},
        {"button.absent", 1, false, ""}, {"[[not a selector", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.selector << " #" << c.index);
        evaluate(*view, QStringLiteral("document.body.dataset.clicks = ''"));
        EXPECT_EQ(QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QString::fromUtf8(c.selector),
                                                    c.index, kClickBound)),
                  c.clicked ? ClickOutcome::Clicked : ClickOutcome::NothingToClick);
        if (c.clicked) {
            EXPECT_TRUE(waitUntil(
                [&] { return evaluate(*view, QStringLiteral("document.body.dataset.clicks")) != ""; }, 5s));
        }
        EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.clicks")), c.recorded);
    }
}

std::string answerWith(const std::string& request) {
    const auto has = [&](const char* path) {
        return request.rfind(std::string("GET ") + path + " ", 0) == 0;
    };
    if (has("/missing"))
        return "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found";
    if (has("/broken"))
        return "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\nContent-Length: "
               "5\r\n\r\noops!";
    if (has("/busy")) return "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n";
    if (has("/empty")) return "HTTP/1.1 204 No Content\r\n\r\n";
    return okResponse("<p id='marker'>served</p>", "Content-Type: text/html\r\n");
}

TEST(WebEngineBrowserViewLoads, LoadFinishedSaysHowTheLoadEnded) {
    WebFixture web;
    auto view = web.makeView();
    RecordingServer server(answerWith);
    const RefusedPort refused;
    RecordingServer dropping(
        RecordingServer::Handler([](Connection& connection) { connection.readRequest(); }));
    const auto at = [&](const char* path) { return QString::fromStdString(server.url(path)); };

    struct Case {
        const char* what;
        QString url;
        LoadResult result;
        int httpStatus;
    };
    const Case cases[] = {
        {"served", at("/page"), LoadResult::Succeeded, 200},
        {"not found, with its own page", at("/missing"), LoadResult::HttpError, 404},
        {"server error", at("/broken"), LoadResult::HttpError, 500},
        {"unavailable, empty", at("/busy"), LoadResult::HttpError, 503},
        {"connection closed unanswered", QString::fromStdString(dropping.url("/")),
         LoadResult::NetworkFailure, 0},
        {"connection refused", QString::fromStdString(refused.url()), LoadResult::NetworkFailure, 0},
        {"name not resolved", QStringLiteral("http://lijin-claimer.invalid/"), LoadResult::NetworkFailure, 0},
        {"port the engine refuses", QStringLiteral("http://127.0.0.1:1/"), LoadResult::OtherFailure, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Finished> finished = load(*view, c.url);
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->address, c.url);
        EXPECT_EQ(finished->result, c.result);
        EXPECT_EQ(finished->httpStatus, c.httpStatus);
    }
    // An error status still shows the server's own page.
    ASSERT_TRUE(load(*view, at("/missing")));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.textContent")), "not found");
}

TEST(WebEngineBrowserViewLoads, EmptyAnswerAbortsTheLoadAndTheShownPageStays) {
    WebFixture web;
    auto view = web.makeView();
    RecordingServer server(answerWith);
    const QString page = QString::fromStdString(server.url("/page"));
    ASSERT_TRUE(load(*view, page));

    const QString empty = QString::fromStdString(server.url("/empty"));
    const std::optional<Finished> finished = load(*view, empty);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->address, empty);
    EXPECT_EQ(finished->result, LoadResult::Aborted);
    EXPECT_TRUE(waitUntil([&] { return view->address() == page; }, 5s)) << view->address().toStdString();
    EXPECT_EQ(evaluate(*view, kMarker), "served");
}

TEST(WebEngineBrowserViewLoads, AddressIsWhatLoadedFullyEncodedAfterARedirectToAnotherHost) {
    WebFixture web;
    auto view = web.makeView();
    // localhost is another host (and site) than 127.0.0.1.
    const QString target = QStringLiteral("http://localhost:%1/browser/script_page.html?q=%E6%B7%98%20a%20b")
                               .arg(web.server.port());
    RecordingServer redirecting([&](const std::string&) {
        return "HTTP/1.1 302 Found\r\nLocation: " + target.toStdString() + "\r\nContent-Length: 0\r\n\r\n";
    });
    const std::optional<Finished> finished = load(*view, QString::fromStdString(redirecting.url("/coupon")));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->address, target);
    EXPECT_EQ(finished->result, LoadResult::Succeeded);
    EXPECT_EQ(view->address(), target);
}

TEST(WebEngineBrowserViewLoads, AddressKeepsPercentEscapesAndEncodesWhatWasTyped) {
    WebFixture web;
    auto view = web.makeView();
    const QString typed = web.server.url(kScriptPage).toString() + QStringLiteral("?q=淘 a%20b");
    const QString encoded = web.server.url(kScriptPage).toString() + QStringLiteral("?q=%E6%B7%98%20a%20b");
    const std::optional<Finished> finished = load(*view, typed);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->address, encoded);
    EXPECT_EQ(view->address(), encoded);
}

// A load replaced before it finished ends with no event of its own: only the newer one finishes,
// under its own address.
TEST(WebEngineBrowserViewLoads, ReplacedLoadFinishesOnlyAsTheNewerOne) {
    WebFixture web;
    auto view = web.makeView();
    const QString slow = QStringLiteral("/browser/busy_after_load.html");
    web.server.setDelay(slow, 5s);
    QSignalSpy finished(view.get(), &BrowserView::loadFinished);

    view->setAddress(web.server.url(slow).toString());
    ASSERT_TRUE(waitUntil([&] { return web.server.requests().contains(slow); }, kLoadPatience));
    const QString newer = web.server.url(kScriptPage).toString();
    view->setAddress(newer);
    ASSERT_TRUE(finished.wait(kLoadPatienceMs));
    EXPECT_EQ(finishedAt(finished, 0).address, newer);
    EXPECT_EQ(finishedAt(finished, 0).result, LoadResult::Succeeded);

    // The page's own navigation, replaced by the program's.
    ASSERT_TRUE(evaluate(*view, QStringLiteral("location.href = '%1'").arg(web.server.url(slow).toString())));
    ASSERT_TRUE(waitUntil([&] { return web.server.requests().count(slow) == 2; }, kLoadPatience));
    const QString newest = newer + QStringLiteral("?newest");
    view->setAddress(newest);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }, kLoadPatience));
    EXPECT_EQ(finishedAt(finished, 1).address, newest);
    EXPECT_EQ(finishedAt(finished, 1).result, LoadResult::Succeeded);

    // Nothing else finished before the next load.
    const QString last = newer + QStringLiteral("?last");
    ASSERT_TRUE(load(*view, last));
    ASSERT_EQ(finished.size(), 3);
    EXPECT_EQ(finishedAt(finished, 2).address, last);
}

TEST(WebEngineBrowserViewBounds, ScriptWithoutAnswerInTimeIsNoAnswerAndLaterScriptsStillAnswer) {
    WebFixture web;
    auto view = web.makeView(300ms);
    ASSERT_TRUE(loadPage(*view, web.server.url(kScriptPage)));

    const QString busy =
        QStringLiteral("(() => { const end = Date.now() + 1500; while (Date.now() < end); return 1; })()");
    EXPECT_EQ(evaluate(*view, busy), std::nullopt);
    // Once the page is free again, the next answer is its own: the busy script's late one went nowhere.
    std::optional<std::string> answer;
    ASSERT_TRUE(waitUntil(
        [&] {
            answer = evaluate(*view, QStringLiteral("2 + 2"));
            return answer.has_value();
        },
        20s));
    EXPECT_EQ(answer, "4");
}

// A script awaited with a bound far beyond the test's patience: only the guards can end it.
class PendingScript {
public:
    PendingScript(BrowserView& view, const QString& script) { run(view, script); }
    bool finishes() {
        return waitUntil([this] { return finished_; }, 10s);
    }
    std::optional<std::string> answer() const { return answer_; }

private:
    QCoro::Task<> run(BrowserView& view, QString script) {
        answer_ = co_await view.runScript(std::move(script));
        finished_ = true;
    }
    bool finished_ = false;
    std::optional<std::string> answer_ = "unanswered";
};

const QString kNeverAnswers = QStringLiteral("(() => { for (;;); })()");

TEST(WebEngineBrowserViewGuards, DestroyingTheViewEndsItsPendingScripts) {
    WebFixture web;
    auto view = web.makeView(10min);
    ASSERT_TRUE(loadPage(*view, web.server.url(kScriptPage)));
    PendingScript pending(*view, kNeverAnswers);
    QTest::qWait(100);
    view.reset();
    EXPECT_TRUE(pending.finishes());
    EXPECT_EQ(pending.answer(), std::nullopt);
}

TEST(WebEngineBrowserViewGuards, CrashEndsPendingScriptsAndTheViewReloadsThePage) {
    WebFixture web;
    auto view = web.makeView(10min);
    ASSERT_TRUE(loadPage(*view, web.server.url(kScriptPage)));
    PendingScript pending(*view, kNeverAnswers);
    QTest::qWait(100);

    QSignalSpy ended(view.get(), &BrowserView::renderProcessEnded);
    QSignalSpy reloaded(view.get(), &BrowserView::loadFinished);
    const qint64 renderer = view->webView()->page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ::kill(static_cast<pid_t>(renderer), SIGKILL);

    EXPECT_TRUE(pending.finishes());
    EXPECT_EQ(pending.answer(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !reloaded.isEmpty(); }, kLoadPatience));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(finishedAt(reloaded, 0).address, web.server.url(kScriptPage).toString());
    EXPECT_EQ(evaluate(*view, kMarker), "淘礼金 marker");
}

TEST(WebEngineBrowserViewGuards, EndingAHungPagesProcessFreesTheViewWithoutAReload) {
    WebFixture web;
    auto view = web.makeView(300ms);
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/busy_after_load.html"))));
    // The page starts its busy loop just after load.
    ASSERT_TRUE(waitUntil([&] { return !evaluate(*view, QStringLiteral("1 + 1")); }, kLoadPatience));

    QSignalSpy ended(view.get(), &BrowserView::renderProcessEnded);
    QSignalSpy finished(view.get(), &BrowserView::loadFinished);
    view->endRenderProcess();
    ASSERT_TRUE(ended.wait(kLoadPatienceMs));
    EXPECT_FALSE(ended.at(0).at(0).toBool());

    const QString next = web.server.url(kScriptPage).toString();
    view->setAddress(next);
    const auto finishedWith = [&](const QString& address) {
        for (qsizetype i = 0; i < finished.size(); ++i)
            if (finishedAt(finished, i).address == address) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return finishedWith(next); }, kLoadPatience));
    EXPECT_FALSE(finishedWith(web.server.url(QStringLiteral("/browser/busy_after_load.html")).toString()));
    EXPECT_EQ(evaluate(*view, kMarker), "淘礼金 marker");
    EXPECT_EQ(ended.size(), 1);
}

QCoro::Task<> awaitEndOfRenderProcess(QPointer<BrowserView> view, std::optional<bool>& reported) {
    reported = co_await endRenderProcessAndWait(view);
}

// The view goes before its render process's end could be reported: the wait ends with the view,
// well within its patience, where a wait on the view's own report would never end.
TEST_F(WebEngineBrowserViewTest, AWaitForTheEndOfTheRenderProcessEndsWhenTheViewGoes) {
    std::optional<bool> reported;
    awaitEndOfRenderProcess(view.get(), reported);
    ASSERT_FALSE(reported.has_value()) << "the end is reported from the event loop";
    view.reset();
    EXPECT_TRUE(waitUntil([&] { return reported.has_value(); }, kRenderProcessEndPatience / 2));
}

TEST(BrowserProfile, SessionCookiesSurviveARestartOfTheProfile) {
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    FixtureServer server{QStringLiteral(LC_FIXTURES_DIR)};
    QWidget window;
    const QString name = QStringLiteral("lc-profile-test");

    auto visitWith = [&](const QString& script) {
        const std::unique_ptr<QWebEngineProfile> profile(
            createPersistentProfile(name, storage.path(), nullptr));
        WebEngineBrowserView view(profile.get(), &window);
        EXPECT_TRUE(loadPage(view, server.url(kScriptPage)));
        return evaluate(view, script);
    };

    visitWith(QStringLiteral("document.cookie = 'login=kept'"));
    // The engine stores cookies in the background after a profile ends: each restart until then
    // finds none, so restarts go on until one finds the cookie.
    std::optional<std::string> cookie;
    EXPECT_TRUE(waitUntil(
        [&] {
            cookie = visitWith(QStringLiteral("document.cookie"));
            return cookie == "login=kept";
        },
        20s))
        << cookie.value_or("(no answer)");
}

}  // namespace
}  // namespace lc::testing
