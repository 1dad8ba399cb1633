// How the program starts the browser engine: the switches it needs and the engine's own texts in
// Chinese. The program and its tests start it the same way.
#pragma once

#include <QByteArray>
#include <QString>

class QCoreApplication;

namespace lc {

// Hidden views keep their pages' timers at full speed (a feed page polls on its own timers while
// the claim tab is in front), and the engine speaks Chinese (its error pages).
inline constexpr const char* kEngineSwitches[] = {"--disable-background-timer-throttling", "--lang=zh-CN"};

// The switches above, then the ones already in QTWEBENGINE_CHROMIUM_FLAGS, which win where they
// differ.
QByteArray engineFlags(const QByteArray& userFlags);

// Sets QTWEBENGINE_CHROMIUM_FLAGS to engineFlags(its value); call before the QApplication exists.
void prepareBrowserEngine();

// Loads the engine's Chinese catalog (its context menus) into app; false when it is not installed.
bool installBrowserTranslation(QCoreApplication& app);

}  // namespace lc
