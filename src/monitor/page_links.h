// The links a look at the source page finds: every double-quoted href value that begins with the
// landing stem, in document order (newest first on a feed page).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/landing.h"

namespace lc {

struct PageLink {
    std::string link;    // GBK: the stem and the rest of the href value, character references decoded
    std::string digest;  // link digest of link
    bool landing;        // more than the stem alone, and on the landing host
};

// The rest of every href value of markupUtf8 (as the page script answers) that begins with stem, up to
// its closing quote, as GBK text: what searching the whole markup converted to GBK for `href="` and
// stem, one occurrence after the other, gives; a value without a closing quote gives "".
std::vector<std::string> hrefTails(std::string_view markupUtf8, std::string_view stem);

// Reads the page links of one markup after the other. A page mostly shows the links of the look
// before, so each distinct href value is worked out once and kept while the page still shows it.
class PageLinkReader {
public:
    explicit PageLinkReader(LandingConfig config) : config_(std::move(config)) {}

    std::vector<PageLink> read(std::string_view markupUtf8);

private:
    PageLink linkOf(const std::string& tail) const;

    LandingConfig config_;
    std::unordered_map<std::string, PageLink> byTail_;  // the href values of the last markup read
};

}  // namespace lc
