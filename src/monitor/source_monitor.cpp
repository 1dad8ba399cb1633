#include "monitor/source_monitor.h"

#include "browser/page_scripts.h"
#include "monitor/monitor_periods.h"
#include "text/encoding.h"

namespace lc {

SourceMonitor::SourceMonitor(BrowserView& sourceView, BrowserView& claimView, SeenLinkStore& seenLinks,
                             std::function<void(int)> setMonitorPeriod, LandingConfig config, QObject* parent)
    : QObject(parent),
      sourceView_(&sourceView),
      claimView_(&claimView),
      seenLinks_(seenLinks),
      setMonitorPeriod_(std::move(setMonitorPeriod)),
      newLinks_(std::move(config), seenLinks) {}

QCoro::Task<> SourceMonitor::monitorTick() {
    seenLinks_.nameFile();
    if (!sourceView_) co_return;

    QPointer<SourceMonitor> self(this);
    const std::string markup = (co_await sourceView_->runScript(scripts::kMarkup)).value_or(std::string());
    if (!self || !claimView_) co_return;

    newLinks_.look(markup);
    const std::optional<LandingLink> found = newLinks_.take();
    if (!found) co_return;
    seenLinks_.add(found->digest);
    setMonitorPeriod_(kClaimingPeriodMs);
    claimView_->setAddress(QString::fromStdString(gbkToUtf8(found->link)));
    if (newLinks_.waiting()) emit linksWaiting();
}

}  // namespace lc
