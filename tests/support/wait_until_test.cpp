#include "support/wait_until.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>

namespace {

using lc::testing::waitUntil;
using namespace std::chrono_literals;

TEST(WaitUntil, RunsTheEventLoopUntilTheConditionHolds) {
    QTimer later;
    later.setSingleShot(true);
    later.start(20);
    EXPECT_TRUE(waitUntil([&] { return !later.isActive(); }, 5s));
}

TEST(WaitUntil, AConditionThatNeverHoldsFailsTheTest) {
    EXPECT_FATAL_FAILURE(ASSERT_TRUE(waitUntil([] { return false; }, 20ms)), "waitUntil");
}

}  // namespace
