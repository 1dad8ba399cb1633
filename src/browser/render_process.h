// Ending a page's render process as a step the next load can safely follow.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <chrono>

#include "browser/browser_view.h"

namespace lc {

// How long the end of a render process is waited for.
inline constexpr std::chrono::milliseconds kRenderProcessEndPatience(3000);

// Ends the view's render process and returns once the view has reported the end (true), or after
// kRenderProcessEndPatience or at once when the view is destroyed first (false): a load started
// before then lands in the dying process (the same site keeps its process) and fails.
QCoro::Task<bool> endRenderProcessAndWait(QPointer<BrowserView> view);

}  // namespace lc
