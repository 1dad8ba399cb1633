// A hidden view's page keeps its own timer cadence: the source view is hidden whenever another tab
// is in front, and a feed page polls on its own timers.
#include <gtest/gtest.h>

#include <QTest>

#include "browser/browser_engine.h"
#include "browser_test_support.h"

namespace lc::testing {
namespace {

using namespace std::chrono_literals;

int ticks(BrowserView& view, const char* log) {
    return QString::fromStdString(
               evaluate(view, QStringLiteral("document.body.dataset.%1Ticks || 0").arg(QLatin1String(log)))
                   .value_or("0"))
        .toInt();
}

// The page's own gaps (ms) between its last ticks.
QList<int> gaps(BrowserView& view, const char* log) {
    QList<int> values;
    const std::string text =
        evaluate(view, QStringLiteral("document.body.dataset.%1Gaps || ''").arg(QLatin1String(log)))
            .value_or("");
    for (const QString& gap : QString::fromStdString(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.append(gap.toInt());
    return values;
}

TEST(HiddenView, PageKeepsItsOwnTimerCadenceWhileHidden) {
    WebFixture web;
    auto view = web.makeView();
    ASSERT_TRUE(loadPage(*view, web.server.url(QStringLiteral("/browser/timers.html"))));
    view->setVisible(false);

    for (const char* log : {"chain", "interval"}) {
        SCOPED_TRACE(log);
        // Ten ticks every 200 ms take 2 s; throttled to one a second (within a second of hiding,
        // without the engine switch), they would take 10 s.
        const int hiddenAt = ticks(*view, log);
        ASSERT_TRUE(waitUntil([&] { return ticks(*view, log) >= hiddenAt + 10; }, 5s))
            << ::testing::PrintToString(gaps(*view, log));
        for (const int gap : gaps(*view, log)) EXPECT_LT(gap, 500);
    }
}

// A switch the user set comes after the program's, so it wins where the two differ.
TEST(BrowserEngine, SwitchesTheUserSetAreKeptAfterTheProgramsOwn) {
    EXPECT_EQ(engineFlags(""), "--disable-background-timer-throttling --lang=zh-CN");
    EXPECT_EQ(engineFlags("--lang=en-US --disable-gpu"),
              "--disable-background-timer-throttling --lang=zh-CN --lang=en-US --disable-gpu");
}

}  // namespace
}  // namespace lc::testing
