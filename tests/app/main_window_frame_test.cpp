// The window under a real window manager, which frames the window only after it is shown: its outer
// size and place, and what the window manager is told about the frame. Run through
// tests/support/on_virtual_display.sh; elsewhere there is no frame to measure.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

xcb_connection_t* x11Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* connection = x11Connection();
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A window property of 32-bit items as the X server holds it; empty when the window has none.
std::vector<std::uint32_t> property(WId window, const char* name) {
    xcb_connection_t* connection = x11Connection();
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window), atom(name), XCB_ATOM_ANY, 0, 64);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

bool holds(const std::vector<std::uint32_t>& atoms, const char* name) {
    return std::find(atoms.begin(), atoms.end(), atom(name)) != atoms.end();
}

// The Motif window-manager hints: which fields count, then the window's functions and decorations.
enum MotifFlag : std::uint32_t { kFunctionsSet = 1, kDecorationsSet = 2 };
enum MotifFunction : std::uint32_t { kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32 };
enum MotifDecoration : std::uint32_t {
    kBorder = 2,
    kResizeHandles = 4,
    kTitle = 8,
    kMenu = 16,
    kMinimizeBox = 32,
    kMaximizeBox = 64,
};

class MainWindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
            qgetenv("LC_WINDOW_MANAGER") != "openbox")
            GTEST_SKIP() << "needs an X display with a window manager (tests/support/on_virtual_display.sh)";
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

// What the design asks of the title bar, as the window manager reads it: a sizable, movable frame
// with a title, a system menu, a minimize box and a close box, and no maximize box; a normal window,
// shown in the taskbar and not kept on top. (The functions and decorations are listed exactly: a
// set "all" bit would turn either list into the ones left out.)
TEST_F(MainWindowFrameTest, TheWindowManagerIsToldOfAFrameWithoutMaximizeBox) {
    ASSERT_NO_FATAL_FAILURE(showFramed());
    const std::vector<std::uint32_t> motif = property(window->winId(), "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3U);
    EXPECT_EQ(motif[0] & (kFunctionsSet | kDecorationsSet), kFunctionsSet | kDecorationsSet);
    EXPECT_EQ(motif[1], kResize | kMove | kMinimize | kClose) << "functions 0x" << std::hex << motif[1];
    EXPECT_EQ(motif[2], kBorder | kResizeHandles | kTitle | kMenu | kMinimizeBox)
        << "decorations 0x" << std::hex << motif[2];

    const std::vector<std::uint32_t> types = property(window->winId(), "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), atom("_NET_WM_WINDOW_TYPE_NORMAL"));
    const std::vector<std::uint32_t> states = property(window->winId(), "_NET_WM_STATE");
    EXPECT_FALSE(holds(states, "_NET_WM_STATE_ABOVE"));
    EXPECT_FALSE(holds(states, "_NET_WM_STATE_SKIP_TASKBAR"));
}

}  // namespace
