#include "monitor/source_monitor.h"

#include <algorithm>

#include "monitor/monitor_periods.h"
#include "text/encoding.h"

namespace lc {

SourceMonitor::SourceMonitor(ClaimLink claimLink, SeenLinkStore& seenLinks,
                             std::function<void(int)> setMonitorPeriod, LandingConfig config,
                             HandlerQueue* handlers, QObject* parent)
    : QObject(parent),
      claimLink_(std::move(claimLink)),
      seenLinks_(seenLinks),
      setMonitorPeriod_(std::move(setMonitorPeriod)),
      config_(std::move(config)),
      backlog_(seenLinks) {
    // As a tick: one waits at most, and one asked for while a tick runs comes right after it.
    if (handlers)
        connect(this, &SourceMonitor::tickWanted, handlers, [this, handlers] {
            handlers->enqueueTick(
                [self = QPointer<SourceMonitor>(this)] { return claimWaitingIfAlive(self); });
        });
}

// The queue may run the claim after the monitor has gone, at the program's end.
QCoro::Task<> SourceMonitor::claimWaitingIfAlive(QPointer<SourceMonitor> monitor) {
    if (monitor) co_await monitor->claimWaiting();
}

FeedReader& SourceMonitor::addFeed(BrowserView& view, const QString& feedPage) {
    auto* reader = new FeedReader(view, feedPage, config_, seenLinks_, backlog_, this);
    feeds_.emplace_back(reader);
    connect(&view, &BrowserView::linksChanged, reader, [this, reader] { onLinksChanged(reader); });
    connect(reader, &FeedReader::linksQueued, this, &SourceMonitor::onLinksQueued);
    return *reader;
}

void SourceMonitor::removeFeed(FeedReader& reader) {
    std::erase_if(feeds_, [&reader](const QPointer<FeedReader>& feed) { return feed == &reader || !feed; });
    delete &reader;
}

void SourceMonitor::watch() {
    monitoring_ = true;
    setMonitorPeriod_(kWatchingPeriodMs);
}

// The feed page says its links changed: it is read at once, apart from the tick and any claim.
void SourceMonitor::onLinksChanged(FeedReader* reader) {
    if (monitoring_) reader->look();
}

// A tick takes the links its own looks found; others come in between ticks and ask for one.
void SourceMonitor::onLinksQueued() {
    if (monitoring_ && !ticking_) emit tickWanted();
}

QCoro::Task<> SourceMonitor::monitorTick() {
    seenLinks_.nameFile();
    ticking_ = true;
    for (const QPointer<FeedReader>& feed : std::vector(feeds_))
        if (feed) feed->look();
    ticking_ = false;
    co_await claimWaiting();
}

QCoro::Task<> SourceMonitor::claimWaiting() {
    seenLinks_.nameFile();
    const std::optional<LandingLink> found = backlog_.take();
    if (!found) co_return;
    QPointer<SourceMonitor> self(this);
    seenLinks_.add(found->digest);
    setMonitorPeriod_(kClaimingPeriodMs);
    co_await claimLink_(QString::fromStdString(gbkToUtf8(found->link)), found->feedPage);
    if (!self) co_return;
    watch();
    lookAtQuietFeeds(found->feedPage);
    if (backlog_.waiting()) emit tickWanted();
}

// Every claim restarts the look timer: while other feed pages post, it may never run out. A feed
// page whose links did not change meanwhile (a quiet one, or one that hangs) is read here instead,
// so its looks and its hung-page handling go on.
void SourceMonitor::lookAtQuietFeeds(const QString& claimedFrom) {
    for (const QPointer<FeedReader>& feed : std::vector(feeds_))
        if (feed && feed->feedPage() != claimedFrom &&
            !feed->lookedWithin(std::chrono::milliseconds(kWatchingPeriodMs)))
            feed->look();
}

}  // namespace lc
