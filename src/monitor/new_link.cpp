#include "monitor/new_link.h"

#include <algorithm>
#include <vector>

namespace lc {

void NewLinks::look(std::string_view markupUtf8) {
    const std::vector<PageLink> links = reader_.read(markupUtf8);
    if (!looked_) {
        firstLook(links);
        return;
    }
    std::vector<LandingLink> fresh;
    for (const PageLink& link : links)
        if (link.landing && !knownBefore(link) && !seenLinks_.isSeen(link.digest))
            fresh.push_back({link.link, link.digest});
    backlog_.insert(backlog_.begin(), fresh.begin(), fresh.end());
    if (backlog_.size() > kBacklogLimit) backlog_.resize(kBacklogLimit);
}

// A page shown before monitoring began lists coupons that are not new: of them, only the first link
// is taken, and only when it is a landing link.
void NewLinks::firstLook(const std::vector<PageLink>& links) {
    if (std::none_of(links.begin(), links.end(), [](const PageLink& link) { return link.landing; })) return;
    looked_ = true;
    for (const PageLink& link : links)
        if (link.landing) knownBefore(link);
    const PageLink& first = links.front();
    if (first.landing && !seenLinks_.isSeen(first.digest)) backlog_.push_back({first.link, first.digest});
}

// Whether an earlier look (or this one, further up) found link; from now on it is known.
bool NewLinks::knownBefore(const PageLink& link) {
    return !known_.insert(link.digest).second;
}

std::optional<LandingLink> NewLinks::take() {
    while (!backlog_.empty()) {
        LandingLink next = std::move(backlog_.front());
        backlog_.pop_front();
        if (!seenLinks_.isSeen(next.digest)) return next;
    }
    return std::nullopt;
}

}  // namespace lc
