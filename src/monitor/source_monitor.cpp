#include "monitor/source_monitor.h"

#include "browser/page_scripts.h"
#include "monitor/monitor_periods.h"
#include "monitor/new_link.h"
#include "text/encoding.h"

namespace lc {

SourceMonitor::SourceMonitor(BrowserView& sourceView, ClaimLink claimLink, SeenLinkStore& seenLinks,
                             std::function<void(int)> setMonitorPeriod, LandingConfig config, QObject* parent)
    : QObject(parent),
      sourceView_(&sourceView),
      claimLink_(std::move(claimLink)),
      seenLinks_(seenLinks),
      setMonitorPeriod_(std::move(setMonitorPeriod)),
      config_(std::move(config)) {}

QCoro::Task<> SourceMonitor::monitorTick() {
    seenLinks_.nameFile();
    if (!sourceView_) co_return;

    QPointer<SourceMonitor> self(this);
    const std::string markup = (co_await sourceView_->runScript(scripts::kMarkup)).value_or(std::string());
    if (!self) co_return;

    const auto found = findNewLink(markup, seenLinks_.fileText(), seenLinks_.handledDigests(), config_);
    if (!found) co_return;
    seenLinks_.add(found->digest);
    setMonitorPeriod_(kClaimingPeriodMs);
    co_await claimLink_(QString::fromStdString(gbkToUtf8(found->link)));
}

}  // namespace lc
