// Shared main of the Qt tests: a QApplication on the offscreen platform with the
// program's browser engine start-up and the sandbox off, tests run from
// inside the event loop.
// Tests never touch the desktop (its screen, clipboard or sound) unless LC_TEST_ON_SCREEN is set
// by someone who wants to watch them; the platform of the environment is used then.
// Each test process has a home of its own for what the program keeps in the user's folders
// (settings, browser profiles, the history), so tests that run at the same time share none of it
// and none touches the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "browser/browser_engine.h"

namespace {

void useHomeOfItsOwn(const QTemporaryDir& home) {
    // An X display of the user's keeps answering to the credentials in the real home.
    if (qEnvironmentVariableIsEmpty("XAUTHORITY"))
        qputenv("XAUTHORITY", QDir::home().filePath(QStringLiteral(".Xauthority")).toLocal8Bit());
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(folder);
}

}  // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    if (!home.isValid()) return 1;
    useHomeOfItsOwn(home);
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
