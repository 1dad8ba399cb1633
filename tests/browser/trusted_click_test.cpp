// clickElement presses an element the way a person's mouse does, so the page sees a trusted click,
// and falls back to a script click where real input cannot reach the element.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "browser_test_support.h"

namespace lc::testing {
namespace {

constexpr std::chrono::milliseconds kClickPatience{5000};

class TrustedClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(web.server.isListening());
        ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/click.html"))));
    }

    bool click(const char* id) {
        return QCoro::waitFor(
            view->clickElement(ClickMode::CssSelector, QLatin1Char('#') + QLatin1String(id), 1));
    }
    // The page's log of presses once it holds a click.
    std::string logOnceClicked() {
        std::string log;
        EXPECT_TRUE(waitUntil(
            [&] {
                log = evaluate(*view, QStringLiteral("document.body.dataset.log || ''")).value_or("");
                return log.find("click") != std::string::npos;
            },
            kClickPatience))
            << log;
        return log;
    }

    WebFixture web;
    std::unique_ptr<WebEngineBrowserView> view = web.makeView();
};

TEST_F(TrustedClickTest, ButtonThatTakesOnlyAPersonsClickIsClaimed) {
    ASSERT_TRUE(click("guarded"));
    EXPECT_EQ(logOnceClicked(), "guarded mousedown,guarded mouseup,guarded click");
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.claimed")), "yes");
}

TEST_F(TrustedClickTest, ButtonBelowTheFoldIsScrolledToAndPressed) {
    ASSERT_EQ(evaluate(*view, QStringLiteral("window.scrollY")), "0");
    ASSERT_TRUE(click("below"));
    EXPECT_EQ(logOnceClicked(), "below mousedown,below mouseup,below click");
    EXPECT_NE(evaluate(*view, QStringLiteral("window.scrollY")), "0");
}

TEST_F(TrustedClickTest, ZoomedPageIsPressedWhereTheButtonIs) {
    view->webView()->page()->setZoomFactor(1.5);
    ASSERT_TRUE(
        waitUntil([&] { return evaluate(*view, QStringLiteral("window.devicePixelRatio >= 1.5")) == "true"; },
                  kClickPatience));
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked(), "plain mousedown,plain mouseup,plain click");
}

TEST(TrustedClick, PageThatPaintsAMomentAfterLoadIsPressedOnceItHasPainted) {
    WebFixture web;
    auto view = web.makeView();
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/shown_late.html"))));
    ASSERT_TRUE(QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QStringLiteral("#late"), 1)));
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.log")), "late click");
}

// Where real input cannot reach the element, the script clicks it, and nothing else is touched.
TEST_F(TrustedClickTest, ButtonUnderAnOverlayIsClickedFromTheScriptOnly) {
    ASSERT_TRUE(click("covered"));
    EXPECT_EQ(logOnceClicked(), "covered click untrusted");
}

TEST_F(TrustedClickTest, ElementWithoutABoxIsClickedFromTheScript) {
    ASSERT_TRUE(click("unboxed"));
    EXPECT_EQ(logOnceClicked(), "unboxed click untrusted");
}

TEST_F(TrustedClickTest, HiddenViewIsClickedFromTheScript) {
    view->setVisible(false);
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked(), "plain click untrusted");
}

TEST_F(TrustedClickTest, MinimisedWindowIsClickedFromTheScript) {
    web.window.showMinimized();
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked(), "plain click untrusted");
}

}  // namespace
}  // namespace lc::testing
