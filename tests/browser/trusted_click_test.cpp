// clickElement presses an element the way a person's mouse does, so the page sees a trusted click,
// and falls back to a script click where real input cannot reach the element.
#include <gtest/gtest.h>

#include <QFile>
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
        return QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QLatin1Char('#') + QLatin1String(id),
                                                 1)) == ClickOutcome::Clicked;
    }
    // Presses and script clicks the view made, as "presses/script clicks".
    std::string made() const {
        return std::to_string(view->realPresses()) + "/" + std::to_string(view->scriptClicks());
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
    EXPECT_EQ(made(), "1/0");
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
    ASSERT_EQ(QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QStringLiteral("#late"), 1)),
              ClickOutcome::Clicked);
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.log")), "late click");
}

// A press that reaches the page after the view stopped waiting for it: the page gets one click,
// the press or the script's, never both.
TEST_F(TrustedClickTest, PressThatReachesABusyPageLateGivesOneClick) {
    ASSERT_TRUE(click("slow"));
    logOnceClicked();
    ASSERT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.busy")), "done");
    QTest::qWait(1000);  // room for a second click to arrive
    const std::string settled = evaluate(*view, QStringLiteral("document.body.dataset.log")).value_or("");
    EXPECT_TRUE(settled == "slow mousedown,slow mouseup,slow click" || settled == "slow click untrusted")
        << settled;
    EXPECT_EQ(view->realPresses(), 1);
}

// The other order: the script clicked first, and the press that comes after it is kept from the page,
// once; a person's later click goes through.
TEST_F(TrustedClickTest, PressThatComesAfterTheScriptClickIsKeptFromThePage) {
    const auto call = [](const char* file, const QString& arguments) -> QString {
        QFile script(QStringLiteral(":/lc/browser/") + QLatin1String(file));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly));
        return QStringLiteral("(") + QString::fromUtf8(script.readAll()) + QStringLiteral(")(") + arguments +
               QStringLiteral(")");
    };
    const std::string point =
        evaluate(*view, call("press_point.js", QStringLiteral("'#plain', 1, true, 7"))).value_or("");
    const QStringList xy = QString::fromStdString(point).split(QLatin1Char(','));
    ASSERT_EQ(xy.size(), 2) << point;
    ASSERT_EQ(evaluate(*view, call("press_fallback.js", QStringLiteral("'#plain', 1, 7"))), "clicked");

    QWidget* input = view->webView()->focusProxy();
    const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    std::string log;
    EXPECT_TRUE(waitUntil(
        [&] {
            log = evaluate(*view, QStringLiteral("document.body.dataset.log || ''")).value_or("");
            return log.find("mouseup") != std::string::npos;
        },
        kClickPatience));
    EXPECT_EQ(log, "plain click untrusted,plain mousedown,plain mouseup,plain click");
}

// Where real input cannot reach the element, the script clicks it, and nothing else is touched.
TEST_F(TrustedClickTest, ButtonUnderAnOverlayIsClickedFromTheScriptOnly) {
    ASSERT_TRUE(click("covered"));
    EXPECT_EQ(logOnceClicked(), "covered click untrusted");
    EXPECT_EQ(made(), "0/1");
}

TEST_F(TrustedClickTest, ElementWithoutABoxIsClickedFromTheScript) {
    ASSERT_TRUE(click("unboxed"));
    EXPECT_EQ(logOnceClicked(), "unboxed click untrusted");
}

TEST_F(TrustedClickTest, HiddenViewIsClickedFromTheScript) {
    view->setVisible(false);
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked(), "plain click untrusted");
    EXPECT_EQ(made(), "0/1");
}

TEST_F(TrustedClickTest, MinimisedWindowIsClickedFromTheScript) {
    web.window.showMinimized();
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked(), "plain click untrusted");
}

}  // namespace
}  // namespace lc::testing
