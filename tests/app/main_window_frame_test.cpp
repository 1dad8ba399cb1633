// The window's outer size and place under a real window manager, which frames the window only after
// it is shown. Run through with_window_manager.sh; elsewhere there is no frame to measure.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app_test_support.h"
#include "support/wait_until.h"

namespace {

using lc::MainWindow;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

std::string describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

class MainWindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
            qEnvironmentVariableIsEmpty("LC_WINDOW_MANAGER"))
            GTEST_SKIP() << "needs an X display with a window manager (tests/app/with_window_manager.sh)";
        window = std::make_unique<MainWindow>(lc::testing::fakeViewFactory());
    }

    QSize decorations() const { return window->frameGeometry().size() - window->size(); }

    // Shows the window and waits until the window manager has framed it at its designed place.
    void showFramed() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QRect outer = MainWindow::outerGeometryOn(window->screen()->geometry());
        const bool settled =
            waitUntil([&] { return !decorations().isNull() && window->frameGeometry() == outer; }, 5s);
        ASSERT_TRUE(settled) << "frame " << describe(window->frameGeometry()) << ", client "
                             << describe(window->geometry());
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowFrameTest, TheFramedWindowIsTheDesignedOuterSizeCentredOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(showFramed());
    // The controls keep their places in the client area.
    EXPECT_EQ(window->tabs().geometry(), QRect(8, 0, 952, 576));
    EXPECT_EQ(window->startButton().geometry(), QRect(16, 584, 936, 48));
}

TEST_F(MainWindowFrameTest, TheUserCanStillResizeTheFramedWindow) {
    ASSERT_NO_FATAL_FAILURE(showFramed());
    const QSize resized(800, 600);
    window->resize(resized);
    ASSERT_TRUE(waitUntil([&] { return window->size() == resized; }, 5s)) << describe(window->geometry());
    QTest::qWait(100);  // room for a refit that must not come
    EXPECT_EQ(window->size(), resized);
    EXPECT_EQ(window->startButton().geometry(), QRect(16, 584, 936, 48));
}

TEST_F(MainWindowFrameTest, AMaximizedWindowStaysMaximized) {
    ASSERT_NO_FATAL_FAILURE(showFramed());
    window->showMaximized();
    const QRect screen = window->screen()->availableGeometry();
    // The window manager may put the maximized window's borders off the screen.
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().contains(screen); }, 5s))
        << describe(window->frameGeometry());
    QTest::qWait(100);  // room for a refit that must not come
    EXPECT_TRUE(window->frameGeometry().contains(screen)) << describe(window->frameGeometry());
    EXPECT_TRUE(window->isMaximized());
}

}  // namespace
