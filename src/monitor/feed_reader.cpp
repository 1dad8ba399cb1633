#include "monitor/feed_reader.h"

#include "browser/page_scripts.h"
#include "browser/render_process.h"

namespace lc {

FeedReader::FeedReader(BrowserView& view, QString feedPage, LandingConfig config, SeenLinkStore& seenLinks,
                       LinkBacklog& backlog, QObject* parent)
    : QObject(parent),
      view_(&view),
      feedPage_(std::move(feedPage)),
      links_(std::move(config), seenLinks, feedPage_),
      backlog_(backlog) {
    connect(&view, &BrowserView::renderProcessEnded, this, [this] { ++renderProcessEnds_; });
}

void FeedReader::look() {
    if (looking_) {
        askedAgain_ = true;
        return;
    }
    lookWhileAsked();
}

bool FeedReader::lookedWithin(std::chrono::milliseconds period) const {
    return sinceLook_.isValid() && !sinceLook_.hasExpired(period.count());
}

QCoro::Task<> FeedReader::lookWhileAsked() {
    QPointer<FeedReader> self(this);
    looking_ = true;
    do {
        askedAgain_ = false;
        sinceLook_.start();
        if (!view_) break;
        const int endsBefore = renderProcessEnds_;
        const std::optional<std::string> answer = co_await view_->runScript(scripts::kMarkup);
        if (!self) co_return;
        if (!answer && renderProcessEnds_ != endsBefore) continue;
        if (!answer) {
            co_await onNoAnswer();
            if (!self) co_return;
            break;
        }
        unansweredInARow_ = 0;
        const std::vector<LandingLink> fresh = links_.look(*answer);
        if (fresh.empty()) continue;
        backlog_.add(fresh);
        emit linksQueued();
        if (!self) co_return;
    } while (askedAgain_);
    looking_ = false;
}

// A hung page costs the look its script bound. The first look without answer has the page loaded
// afresh. A hung page keeps its render process busy, and the same site loaded afresh lands in that
// same process, so the next one ends the process first; the look after that leaves the page to load
// in its new process.
QCoro::Task<> FeedReader::onNoAnswer() {
    const int unanswered = ++unansweredInARow_;
    if (unanswered > 1 && unanswered % 2 == 1) co_return;
    QPointer<FeedReader> self(this);
    if (unanswered > 1) {
        co_await endRenderProcessAndWait(view_);
        if (!self) co_return;
    }
    emit this->unanswered();
}

}  // namespace lc
