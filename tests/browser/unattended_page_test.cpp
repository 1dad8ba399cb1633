// Pages that ask a person something never stall the view: real pages in a real view, and the
// engine speaks Chinese.
#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser/browser_profile.h"
#include "browser_test_support.h"
#include "support/recording_server.h"

namespace lc::testing {
namespace {

using lc::testing::RecordingServer;
using namespace std::chrono_literals;

// Long enough for a stray load or window to show itself after the last event.
constexpr int kSettleMs = 300;
constexpr std::chrono::milliseconds kAnswerPatience{5000};

class UnattendedPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(web.server.isListening()); }

    QString page(const char* name) const {
        return web.server.url(QStringLiteral("/browser/") + QLatin1String(name)).toString();
    }
    bool pageSets(const QString& script, const std::string& answer) {
        return waitUntil([&] { return evaluate(*view, script) == answer; }, kAnswerPatience);
    }

    WebFixture web;
    std::unique_ptr<WebEngineBrowserView> view = web.makeView(2s);
};

TEST_F(UnattendedPageTest, DialogsAndPrintBeforeTheContentAreAnsweredAtOnceAsDismissed) {
    ASSERT_TRUE(loadPage(*view, QUrl(page("dialogs.html"))));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.answers")), "undefined,false,null");
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.getElementById('offer').textContent")), "offer");
}

TEST_F(UnattendedPageTest, NewWindowsAreRefusedAndTheViewStays) {
    ASSERT_TRUE(loadPage(*view, QUrl(page("windows.html"))));
    // The page gets a window object, but no window ever loads.
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.opened")), "[object Window]");

    QSignalSpy finished(view.get(), &BrowserView::loadFinished);
    ASSERT_EQ(QCoro::waitFor(
                  view->clickElement(ClickMode::CssSelector, QStringLiteral("#elsewhere"), 1, kClickBound)),
              ClickOutcome::Clicked);
    QTest::qWait(kSettleMs);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(view->address(), page("windows.html"));
    for (const QString& request : web.server.requests())
        EXPECT_FALSE(request.contains(QLatin1String("script_page"))) << request.toStdString();
}

TEST_F(UnattendedPageTest, PermissionRequestsAreDenied) {
    ASSERT_TRUE(loadPage(*view, QUrl(page("permissions.html"))));
    EXPECT_TRUE(pageSets(QStringLiteral("document.body.dataset.notifications"), "denied"));
    EXPECT_TRUE(pageSets(QStringLiteral("document.body.dataset.location"), "error 1"));  // PERMISSION_DENIED
    EXPECT_TRUE(pageSets(QStringLiteral("document.body.dataset.clipboard"), "NotAllowedError"));
}

TEST_F(UnattendedPageTest, FileChooserChoosesNothing) {
    ASSERT_TRUE(loadPage(*view, QUrl(page("file_input.html"))));
    ASSERT_EQ(
        QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QStringLiteral("#file"), 1, kClickBound)),
        ClickOutcome::Clicked);
    ASSERT_TRUE(pageSets(QStringLiteral("document.body.dataset.trusted"), "true"));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.getElementById('file').files.length")), "0");
    // The chooser is asked for a moment later; a box waiting for a person would hold this load.
    EXPECT_TRUE(load(*view, page("script_page.html")));
}

TEST_F(UnattendedPageTest, PageThatAsksToStayIsLeftWhenTheProgramLoadsAnother) {
    ASSERT_TRUE(loadPage(*view, QUrl(page("leave.html"))));
    // Only a page a person touched may ask.
    ASSERT_EQ(
        QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QStringLiteral("#touch"), 1, kClickBound)),
        ClickOutcome::Clicked);
    ASSERT_TRUE(pageSets(QStringLiteral("document.body.dataset.trusted"), "true"));

    const std::optional<Finished> next = load(*view, page("script_page.html"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->address, page("script_page.html"));
    EXPECT_EQ(next->result, LoadResult::Succeeded);
}

TEST_F(UnattendedPageTest, BadCertificateIsRefused) {
    RecordingServer server([](const std::string&) { return lc::testing::okResponse("secret offer"); },
                           lc::testing::TlsIdentity::selfSigned());
    const std::optional<Finished> finished = load(*view, QString::fromStdString(server.url("/")));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->result, LoadResult::OtherFailure);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UnattendedPageTest, LoginRequestIsCancelledAfterOneAsk) {
    RecordingServer server([](const std::string&) {
        return std::string(
            "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"shop\"\r\n"
            "Content-Type: text/html\r\nContent-Length: 12\r\n\r\nplease login");
    });
    const std::optional<Finished> finished = load(*view, QString::fromStdString(server.url("/")));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->result, LoadResult::HttpError);
    EXPECT_EQ(finished->httpStatus, 401);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.textContent")), "please login");
}

TEST_F(UnattendedPageTest, EngineErrorPageIsChinese) {
    const std::optional<Finished> finished = load(*view, QStringLiteral("http://lijin-claimer.invalid/"));
    ASSERT_TRUE(finished);
    ASSERT_EQ(finished->result, LoadResult::NetworkFailure);
    // The engine's answer may come after the test: it writes where the test no longer looks.
    auto text = std::make_shared<QString>();
    ASSERT_TRUE(waitUntil(
        [&] {
            view->webView()->page()->toPlainText([text](const QString& plain) { *text = plain; });
            return text->contains(QStringLiteral("无法访问此网站"));
        },
        kAnswerPatience))
        << text->toStdString();
}

TEST_F(UnattendedPageTest, ContextMenuTextsAreChinese) {
    EXPECT_EQ(view->webView()->page()->action(QWebEnginePage::Back)->text(), QStringLiteral("后退"));
    EXPECT_EQ(view->webView()->page()->action(QWebEnginePage::Reload)->text(), QStringLiteral("重新加载"));
}

TEST(BrowserProfileLanguage, ProgramsProfileAsksForChinese) {
    QTemporaryDir storage;
    ASSERT_TRUE(storage.isValid());
    RecordingServer server([](const std::string&) { return lc::testing::okResponse("ok"); });
    QWidget window;
    QWebEngineProfile* profile =
        createPersistentProfile(QStringLiteral("lc-language-test"), storage.path(), nullptr);
    {
        WebEngineBrowserView view(profile, &window);
        ASSERT_TRUE(load(view, QString::fromStdString(server.url("/"))));
    }
    QTest::qWait(200);
    delete profile;
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests().front().find("\r\nAccept-Language: zh-CN"), std::string::npos)
        << server.requests().front();
}

}  // namespace
}  // namespace lc::testing
