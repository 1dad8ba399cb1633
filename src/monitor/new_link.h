// Which links of the feed pages are new coupons, and in which order they are opened.
//
// At a feed page's first look that finds a landing link only the page's first link counts, as it
// always did; every later look adds the landing links no earlier look at that page found, newest
// first, to the one backlog of every feed page, which is opened one link after the other. A link
// opens at most once per run, whichever pages show it, and the links a first look found besides
// its first are never opened.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "monitor/landing.h"
#include "monitor/page_links.h"
#include "monitor/seen_link_store.h"

namespace lc {

struct LandingLink {
    std::string link;    // GBK
    std::string digest;  // link digest of link
    QString feedPage;    // the feed page it was found on
};

// The looks at one feed page.
class FeedLinks {
public:
    // seenLinks must outlive this.
    FeedLinks(LandingConfig config, SeenLinkStore& seenLinks, QString feedPage)
        : reader_(std::move(config)), seenLinks_(seenLinks), feedPage_(std::move(feedPage)) {}

    // One look at the page's markup (UTF-8, as the page script answers): its new links, newest first.
    std::vector<LandingLink> look(std::string_view markupUtf8);

private:
    std::vector<LandingLink> firstLook(const std::vector<PageLink>& links);
    bool knownBefore(const PageLink& link);
    LandingLink landingLink(const PageLink& link) const { return {link.link, link.digest, feedPage_}; }

    PageLinkReader reader_;
    SeenLinkStore& seenLinks_;
    QString feedPage_;
    bool looked_ = false;                    // a look has found a landing link
    std::unordered_set<std::string> known_;  // digests of the landing links every look found
};

// The new links of every feed page, waiting to be opened.
class LinkBacklog {
public:
    // Links waiting beyond this many are dropped, the oldest first.
    static constexpr std::size_t kLimit = 20;

    // seenLinks must outlive this.
    explicit LinkBacklog(SeenLinkStore& seenLinks) : seenLinks_(seenLinks) {}

    // Puts links (newest first) before the waiting ones; a link already waiting keeps its place.
    void add(const std::vector<LandingLink>& newestFirst);
    // The newest waiting link that has not been seen meanwhile.
    std::optional<LandingLink> take();
    bool waiting() const { return !links_.empty(); }

private:
    SeenLinkStore& seenLinks_;
    std::deque<LandingLink> links_;  // newest first
};

}  // namespace lc
