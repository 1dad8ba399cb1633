// clickElement presses an element the way a person's mouse does, so the page sees a trusted click,
// and falls back to a script click where real input cannot reach the element.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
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
                                                 1, kClickBound)) == ClickOutcome::Clicked;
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

    // A person's click at the centre of the element with this id.
    void personClicks(const char* id) {
        const std::optional<std::string> centre = evaluate(
            *view, QStringLiteral("(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                  " return (r.left + r.right) / 2 + ',' + (r.top + r.bottom) / 2; })()")
                       .arg(QLatin1String(id)));
        const QStringList xy = QString::fromStdString(centre.value_or("")).split(QLatin1Char(','));
        ASSERT_EQ(xy.size(), 2) << centre.value_or("no answer");
        QTest::mouseClick(view->webView()->focusProxy(), Qt::LeftButton, {},
                          QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble())));
    }
    // The page's log once it shows a click of the element with this id.
    std::string logOnceClicked(const char* id) {
        const std::string clickOf = std::string(id) + " click";
        std::string log;
        EXPECT_TRUE(waitUntil(
            [&] {
                log = evaluate(*view, QStringLiteral("document.body.dataset.log || ''")).value_or("");
                return log.find(clickOf) != std::string::npos;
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
    ASSERT_EQ(
        QCoro::waitFor(view->clickElement(ClickMode::CssSelector, QStringLiteral("#late"), 1, kClickBound)),
        ClickOutcome::Clicked);
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.log")), "late click");
}

// A click waiting for the page to paint ends when its view goes, at once: nothing it awaits is left
// to wake it otherwise, and the claim that awaits the click would wait for ever.
TEST(TrustedClick, ClickEndsAtOnceWhenItsViewIsDestroyedWhileItWaits) {
    WebFixture web;
    auto view = web.makeView();
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/never_shown.html"))));
    std::optional<ClickOutcome> outcome;
    const auto follow = [&outcome](QCoro::Task<ClickOutcome> click) -> QCoro::Task<> {
        outcome = co_await std::move(click);
    };
    follow(view->clickElement(ClickMode::CssSelector, QStringLiteral("#hidden"), 1, kClickBound));
    QTest::qWait(300);
    ASSERT_FALSE(outcome.has_value());
    view.reset();
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(outcome, ClickOutcome::NoAnswer);
}

// A press that reaches the page after the view stopped waiting for it: the page gets one click,
// the press or the script's, never both.
TEST_F(TrustedClickTest, PressThatReachesABusyPageLateGivesOneClick) {
    ASSERT_TRUE(click("slow"));
    logOnceClicked();
    ASSERT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.busy")), "done");
    // Input reaches the page in order: once a person's later click shows, so has the late press.
    personClicks("guarded");
    const std::string settled = logOnceClicked("guarded");
    const std::string guarded = ",guarded mousedown,guarded mouseup,guarded click";
    // Which came first is the page's race; the click the view reports is the one the page got.
    if (view->scriptClicks() == 0)
        EXPECT_EQ(settled, "slow mousedown,slow mouseup,slow click" + guarded);
    else
        EXPECT_EQ(settled, "slow click untrusted" + guarded);
    EXPECT_EQ(made(), view->scriptClicks() == 0 ? "1/0" : "1/1");
}

// The other order: the script clicked first, and the press that comes after it is kept from the page,
// as is every later press on the element the program clicked; a person's click elsewhere goes through.
TEST_F(TrustedClickTest, PressThatComesAfterTheScriptClickIsKeptFromThePage) {
    const auto call = [](const char* file, const QString& arguments) -> QString {
        QFile script(QStringLiteral(":/lc/browser/") + QLatin1String(file));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly));
        return QStringLiteral("(") + QString::fromUtf8(script.readAll()) + QStringLiteral(")(") + arguments +
               QStringLiteral(")");
    };
    // A page not painted yet has no point to give: asked again until it has.
    std::string point;
    ASSERT_TRUE(waitUntil(
        [&] {
            point =
                evaluate(*view, call("press_point.js", QStringLiteral("'#plain', 1, true, 7"))).value_or("");
            return QString::fromStdString(point).split(QLatin1Char(',')).size() == 2;
        },
        std::chrono::milliseconds(5000)))
        << point;
    ASSERT_EQ(evaluate(*view, call("press_fallback.js", QStringLiteral("'#plain', 1, 7"))), "clicked");

    personClicks("plain");
    personClicks("plain");
    personClicks("guarded");
    EXPECT_EQ(logOnceClicked("guarded"),
              "plain click untrusted,guarded mousedown,guarded mouseup,guarded click");
}

// Whatever brings more input to the element the program pressed, it gets one click.
TEST_F(TrustedClickTest, LaterPressesOnThePressedElementNeverReachThePage) {
    ASSERT_TRUE(click("plain"));
    personClicks("plain");
    personClicks("plain");
    personClicks("guarded");
    EXPECT_EQ(logOnceClicked("guarded"),
              "plain mousedown,plain mouseup,plain click,guarded mousedown,guarded mouseup,guarded click");
    EXPECT_EQ(made(), "1/0");
}

// The press leaves the keyboard focus where it was: Enter on a focused claim button would click it
// again, and a person's Enter goes to the window the claim view is in.
TEST_F(TrustedClickTest, EnterAfterThePressClicksNothing) {
    ASSERT_TRUE(click("plain"));
    logOnceClicked("plain");
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.activeElement === document.getElementById('plain')")),
              "false");
    QWidget* input = view->webView()->focusProxy();
    input->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(input, Qt::Key_Return);
    personClicks("guarded");
    EXPECT_EQ(logOnceClicked("guarded"),
              "plain mousedown,plain mouseup,plain click,guarded mousedown,guarded mouseup,guarded click");
}

// Presses on the same spot of pages one after the other are single clicks, not a double click.
TEST_F(TrustedClickTest, PressesOnTheSameSpotOfTwoPagesAreSingleClicks) {
    ASSERT_TRUE(click("plain"));
    logOnceClicked("plain");
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/click.html"))));
    ASSERT_TRUE(click("plain"));
    EXPECT_EQ(logOnceClicked("plain"), "plain mousedown,plain mouseup,plain click");
    EXPECT_EQ(evaluate(*view, QStringLiteral("document.body.dataset.details")), "1");
}

// The engine now and then makes a document without the scripts it was given for every document: the
// press then brings the watch along, and the page still gets one click, the press's.
TEST_F(TrustedClickTest, DocumentMadeWithoutTheWatchGetsItAndOnePress) {
    view->webView()->page()->scripts().clear();
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/click.html"))));
    ASSERT_EQ(evaluate(*view, QStringLiteral("typeof lcPressWatch")), "undefined");
    ASSERT_TRUE(click("guarded"));
    personClicks("guarded");
    personClicks("plain");
    EXPECT_EQ(logOnceClicked("plain"),
              "guarded mousedown,guarded mouseup,guarded click,plain mousedown,plain mouseup,plain click");
    EXPECT_EQ(made(), "1/0");
}

// Where real input cannot reach the element, the script clicks it, and nothing else is touched.
TEST_F(TrustedClickTest, ButtonUnderAnOverlayIsClickedFromTheScriptOnly) {
    ASSERT_TRUE(click("covered"));
    EXPECT_EQ(logOnceClicked(), "covered click untrusted");
    EXPECT_EQ(made(), "0/1");
}

// A press counts only where it lands: on the element or inside it. The page may take it elsewhere
// between the look for the press point and the press (a layer shown over everything as the pointer
// arrives): that is no click of the element, which the script then clicks once, if it is still there.
TEST(TrustedClick, APressCountsOnlyWhereItLandsOnTheElementOrInsideIt) {
    struct Case {
        const char* id;
        ClickOutcome outcome;
        std::string log;   // what the page saw
        std::string made;  // presses/script clicks
    };
    const Case cases[] = {
        {"covered", ClickOutcome::Clicked,
         "layer mousedown,layer mouseup,layer click,covered click untrusted", "1/1"},
        {"replaced", ClickOutcome::NothingToClick, "layer mousedown,layer mouseup,layer click", "1/0"},
        {"labelled", ClickOutcome::Clicked, "label mousedown,label mouseup,label click", "1/0"},
    };
    WebFixture web;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto view = web.makeView();
        ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/layered.html"))));
        EXPECT_EQ(QCoro::waitFor(view->clickElement(ClickMode::CssSelector,
                                                    QLatin1Char('#') + QLatin1String(c.id), 1, kClickBound)),
                  c.outcome);
        std::string log;
        EXPECT_TRUE(waitUntil(
            [&] {
                log = evaluate(*view, QStringLiteral("document.body.dataset.log || ''")).value_or("");
                return log == c.log;
            },
            kClickPatience))
            << log;
        EXPECT_EQ(std::to_string(view->realPresses()) + "/" + std::to_string(view->scriptClicks()), c.made);
    }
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
