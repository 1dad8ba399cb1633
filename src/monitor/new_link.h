// Which links of the source page are new coupons, and in which order they are opened.
//
// At the first look that finds a landing link only the page's first link counts, as it always did;
// every later look adds the landing links no earlier look found, newest first, to a backlog that is
// opened one link after the other. A link opens at most once per run, and the links the first look
// found besides its first are never opened.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "monitor/landing.h"
#include "monitor/page_links.h"
#include "monitor/seen_link_store.h"

namespace lc {

struct LandingLink {
    std::string link;    // GBK
    std::string digest;  // link digest of link
};

class NewLinks {
public:
    // Links waiting beyond this many are dropped, the oldest first.
    static constexpr std::size_t kBacklogLimit = 20;

    // seenLinks must outlive this.
    NewLinks(LandingConfig config, SeenLinkStore& seenLinks)
        : reader_(std::move(config)), seenLinks_(seenLinks) {}

    // One look at the page's markup (UTF-8, as the page script answers).
    void look(std::string_view markupUtf8);
    // The newest waiting link that has not been seen, taken from the backlog.
    std::optional<LandingLink> take();
    bool waiting() const { return !backlog_.empty(); }

private:
    void firstLook(const std::vector<PageLink>& links);
    bool knownBefore(const PageLink& link);

    PageLinkReader reader_;
    SeenLinkStore& seenLinks_;
    bool looked_ = false;                    // a look has found a landing link
    std::unordered_set<std::string> known_;  // digests of the landing links every look found
    std::deque<LandingLink> backlog_;        // newest first
};

}  // namespace lc
