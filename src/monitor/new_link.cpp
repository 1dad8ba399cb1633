#include "monitor/new_link.h"

#include <algorithm>

namespace lc {

std::vector<LandingLink> FeedLinks::look(std::string_view markupUtf8) {
    const std::vector<PageLink> links = reader_.read(markupUtf8);
    if (!looked_) return firstLook(links);
    std::vector<LandingLink> fresh;
    for (const PageLink& link : links)
        if (link.landing && !knownBefore(link) && !seenLinks_.isSeen(link.digest))
            fresh.push_back(landingLink(link));
    return fresh;
}

// A page shown before monitoring began lists coupons that are not new: of them, only the first link
// is taken, and only when it is a landing link.
std::vector<LandingLink> FeedLinks::firstLook(const std::vector<PageLink>& links) {
    if (std::none_of(links.begin(), links.end(), [](const PageLink& link) { return link.landing; }))
        return {};
    looked_ = true;
    for (const PageLink& link : links)
        if (link.landing) knownBefore(link);
    const PageLink& first = links.front();
    if (first.landing && !seenLinks_.isSeen(first.digest)) return {landingLink(first)};
    return {};
}

// Whether an earlier look (or this one, further up) found link; from now on it is known.
bool FeedLinks::knownBefore(const PageLink& link) {
    return !known_.insert(link.digest).second;
}

void LinkBacklog::add(const std::vector<LandingLink>& newestFirst) {
    std::vector<LandingLink> fresh;
    for (const LandingLink& link : newestFirst) {
        const auto sameLink = [&link](const LandingLink& other) { return other.digest == link.digest; };
        if (std::none_of(links_.begin(), links_.end(), sameLink) &&
            std::none_of(fresh.begin(), fresh.end(), sameLink))
            fresh.push_back(link);
    }
    links_.insert(links_.begin(), fresh.begin(), fresh.end());
    if (links_.size() > kLimit) links_.resize(kLimit);
}

std::optional<LandingLink> LinkBacklog::take() {
    while (!links_.empty()) {
        LandingLink next = std::move(links_.front());
        links_.pop_front();
        if (!seenLinks_.isSeen(next.digest)) return next;
    }
    return std::nullopt;
}

}  // namespace lc
