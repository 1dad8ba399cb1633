#include "browser/render_process.h"

#include <QCoro/QCoroSignal>
#include <chrono>

namespace lc {

namespace {
constexpr std::chrono::milliseconds kRenderProcessEndPatience(3000);
}

QCoro::Task<> endRenderProcessAndWait(QPointer<BrowserView> view) {
    if (!view) co_return;
    bool ended = false;
    const QMetaObject::Connection seen =
        QObject::connect(view, &BrowserView::renderProcessEnded, view, [&ended] { ended = true; });
    view->endRenderProcess();
    if (!ended && view)
        co_await qCoro(view.data(), &BrowserView::renderProcessEnded, kRenderProcessEndPatience);
    QObject::disconnect(seen);
}

}  // namespace lc
