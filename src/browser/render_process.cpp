#include "browser/render_process.h"

#include <QCoro/QCoroSignal>
#include <memory>

#include "browser/wakeup.h"

namespace lc {

// The wait is on an object of its own: one on the view's signal would never end once the view is
// destroyed, its bound going with it.
QCoro::Task<bool> endRenderProcessAndWait(QPointer<BrowserView> view) {
    if (!view) co_return false;
    const auto over = std::make_unique<Wakeup>();
    bool ended = false;
    QObject::connect(view, &BrowserView::renderProcessEnded, over.get(), [&ended, wakeup = over.get()] {
        ended = true;
        wakeup->wake();
    });
    QObject::connect(view, &QObject::destroyed, over.get(), &Wakeup::wake);
    view->endRenderProcess();
    if (!ended && view) co_await qCoro(over.get(), &Wakeup::woken, kRenderProcessEndPatience);
    co_return ended;
}

}  // namespace lc
