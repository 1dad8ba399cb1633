// Shared main of the Qt tests: a QApplication on the offscreen platform with the
// program's browser engine start-up and the sandbox off, tests run from
// inside the event loop.
// Tests never touch the desktop (its screen, clipboard or sound) unless LC_TEST_ON_SCREEN is set
// by someone who wants to watch them; the platform of the environment is used then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "browser/browser_engine.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("LC_TEST_ON_SCREEN")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-background-networking --disable-component-update --no-first-run");
    lc::BrowserApplication app(argc, argv);
    // Tests close and delete windows: none of that may end the event loop they run in, or every
    // later modal dialog would return at once.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);

    int result = 1;
    QTimer::singleShot(0, &app, [&] {
        result = RUN_ALL_TESTS();
        QCoreApplication::exit(result);
    });
    QApplication::exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
