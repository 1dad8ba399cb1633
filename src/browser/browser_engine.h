// How the program starts the browser engine: the switches it needs and the engine's own texts in
// Chinese. The program and its tests start it the same way.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

namespace lc {

// Hidden views keep their pages' timers at full speed (a feed page polls on its own timers while
// the claim tab is in front), and the engine speaks Chinese (its error pages).
inline constexpr const char* kEngineSwitches[] = {"--disable-background-timer-throttling", "--lang=zh-CN"};

// The switches above, then the ones already in QTWEBENGINE_CHROMIUM_FLAGS, which win where they
// differ.
QByteArray engineFlags(const QByteArray& userFlags);

// Blocks of at least this size are mapped for themselves and given back to the system when freed.
inline constexpr int kLargeBlockBytes = 128 * 1024;

// The frames the engine and the window draw in this process are megabytes each and short-lived.
// glibc raises its mapping threshold to the largest block freed, so after the first frame the later
// ones come from the heap, which keeps their space once they are freed: under a real X server the
// program grew by 0.1-0.2 MB a claim. A fixed threshold (kLargeBlockBytes) ends that.
void giveLargeBlocksBackWhenFreed();

// What the engine needs before the application object exists: QTWEBENGINE_CHROMIUM_FLAGS becomes
// engineFlags(its value), and large blocks are given back when freed. Runs first in
// BrowserApplication.
struct BrowserEngineSetup {
    BrowserEngineSetup();
};

// The application object with the browser engine started the one way the program, its tests and
// its benchmarks start it: the sandbox off for root (Chromium refuses it to root), the switches
// above, shared GL contexts for the views, and the engine's Chinese texts.
class BrowserApplication : private BrowserEngineSetup, public QApplication {
public:
    BrowserApplication(int& argc, char** argv);
};

}  // namespace lc
