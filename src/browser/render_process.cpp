#include "browser/render_process.h"

#include <memory>

#include "browser/wakeup.h"

namespace lc {

// The end may be reported before the wait begins (as it is said), so it is noted from the start.
QCoro::Task<bool> endRenderProcessAndWait(QPointer<BrowserView> view) {
    if (!view) co_return false;
    bool ended = false;
    const auto noting = std::make_unique<QObject>();
    QObject::connect(view, &BrowserView::renderProcessEnded, noting.get(), [&ended] { ended = true; });
    view->endRenderProcess();
    if (!ended) co_await signalOrEnd(view, &BrowserView::renderProcessEnded, kRenderProcessEndPatience);
    co_return ended;
}

}  // namespace lc
