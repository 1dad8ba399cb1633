// The suite's one wait: runs the event loop until a condition holds or a bound has passed, and says
// which. Use it as ASSERT_TRUE(waitUntil(...)) (or EXPECT_TRUE): Qt's QTRY_* and QVERIFY report to
// QTest and return, so GoogleTest would count a failed wait as a pass.
#pragma once

#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <utility>

namespace lc::testing {

template <typename Condition>
[[nodiscard]] bool waitUntil(Condition holds, std::chrono::milliseconds bound) {
    return QTest::qWaitFor(std::move(holds), static_cast<int>(bound.count()));
}

// For a count that must stop where it is expected (the clicks a page saw): waits for it to reach
// expected, then for settle, in which a stray one would come; true when it stays exactly expected.
template <typename Count>
[[nodiscard]] bool settlesAt(Count count, int expected, std::chrono::milliseconds bound,
                             std::chrono::milliseconds settle) {
    const bool reached =
        QTest::qWaitFor([&] { return count() >= expected; }, static_cast<int>(bound.count()));
    QTest::qWait(static_cast<int>(settle.count()));
    return reached && count() == expected;
}

}  // namespace lc::testing
