#include "monitor/source_monitor.h"

#include "browser/page_scripts.h"
#include "browser/render_process.h"
#include "monitor/monitor_periods.h"
#include "text/encoding.h"

namespace lc {

SourceMonitor::SourceMonitor(BrowserView& sourceView, ClaimLink claimLink, SeenLinkStore& seenLinks,
                             std::function<void(int)> setMonitorPeriod, LandingConfig config, QObject* parent)
    : QObject(parent),
      sourceView_(&sourceView),
      claimLink_(std::move(claimLink)),
      seenLinks_(seenLinks),
      setMonitorPeriod_(std::move(setMonitorPeriod)),
      newLinks_(std::move(config), seenLinks) {
    connect(&sourceView, &BrowserView::linksChanged, this, [this] {
        if (monitoring_) emit tickWanted();
    });
}

void SourceMonitor::watch() {
    monitoring_ = true;
    setMonitorPeriod_(kWatchingPeriodMs);
}

QCoro::Task<> SourceMonitor::monitorTick() {
    seenLinks_.nameFile();
    if (!sourceView_) co_return;

    QPointer<SourceMonitor> self(this);
    const std::optional<std::string> answer = co_await sourceView_->runScript(scripts::kMarkup);
    if (!self) co_return;
    // A hung page costs the tick its script bound. The first tick without answer has the page loaded
    // afresh. A hung page keeps its render process busy, and the same site loaded afresh lands in
    // that same process, so the next one ends the process first; the tick after that leaves the page
    // to load in its new process.
    if (!answer) {
        const int unanswered = ++unansweredInARow_;
        if (unanswered > 1 && unanswered % 2 == 1) co_return;
        if (unanswered > 1) {
            co_await endRenderProcessAndWait(sourceView_);
            if (!self) co_return;
        }
        emit sourceUnanswered();
        co_return;
    }
    unansweredInARow_ = 0;
    const std::string& markup = *answer;

    newLinks_.look(markup);
    const std::optional<LandingLink> found = newLinks_.take();
    if (!found) co_return;
    seenLinks_.add(found->digest);
    setMonitorPeriod_(kClaimingPeriodMs);
    co_await claimLink_(QString::fromStdString(gbkToUtf8(found->link)));
    if (!self) co_return;
    watch();
    if (newLinks_.waiting()) emit tickWanted();
}

}  // namespace lc
