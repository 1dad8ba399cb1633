#include "app/period_timer.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "support/wait_until.h"

namespace {

using lc::testing::waitUntil;
using namespace std::chrono_literals;

class PeriodTimerTest : public ::testing::Test {
protected:
    PeriodTimerTest() {
        QObject::connect(&timer, &lc::PeriodTimer::elapsed, [this] { ++ticks; });
    }

    lc::PeriodTimer timer;
    int ticks = 0;
};

TEST_F(PeriodTimerTest, ARunningTimerSetToAShorterPeriodFiresByTheShorterOne) {
    // The monitor relies on this: from 10000 ms back to 3000 ms after a claim.
    timer.setPeriod(600000);
    timer.setPeriod(20);
    EXPECT_EQ(timer.period(), 20);
    EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, 5s));
}

TEST_F(PeriodTimerTest, SettingTheSamePeriodAgainKeepsTheCountRunning) {
    // Written again and again well within its period, a timer that restarted would never fire.
    timer.setPeriod(300);
    QTimer rewrite;
    QObject::connect(&rewrite, &QTimer::timeout, [this] { timer.setPeriod(300); });
    rewrite.start(5);
    EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, 5s));
    EXPECT_EQ(timer.period(), 300);
}

TEST_F(PeriodTimerTest, ZeroOrNegativeStops) {
    timer.setPeriod(20);
    timer.setPeriod(-5);
    EXPECT_EQ(timer.period(), 0);
    EXPECT_FALSE(timer.findChild<QTimer*>()->isActive());
    timer.setPeriod(10);
    EXPECT_TRUE(waitUntil([&] { return ticks > 0; }, 2s));
}

}  // namespace
