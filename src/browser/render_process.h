// Ending a page's render process as a step the next load can safely follow.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>

#include "browser/browser_view.h"

namespace lc {

// Ends the view's render process and returns once the view has reported the end, or after a while:
// a load started before then lands in the dying process (the same site keeps its process) and fails.
QCoro::Task<> endRenderProcessAndWait(QPointer<BrowserView> view);

}  // namespace lc
