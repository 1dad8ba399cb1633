#include "monitor/page_links.h"

#include <algorithm>
#include <functional>

#include "monitor/character_references.h"
#include "text/encoding.h"
#include "text/gbk_text.h"
#include "text/link_digest.h"

namespace lc {

namespace {

constexpr CaseSensitivity kSensitive = CaseSensitivity::kSensitive;

// UTF-8 of the characters whose GBK form is not two bytes: the euro sign is the one byte 0x80, which
// a character-wise search of GBK text takes for the first of two; the tag characters U+E0000 to
// U+E007F vanish, joining the text around them.
constexpr std::string_view kUnevenInGbk[] = {"\xE2\x82\xAC", "\xF3\xA0\x80", "\xF3\xA0\x81"};

std::string markerOf(std::string_view stem) {
    return "href=\"" + std::string(stem);
}

// The search on the GBK text itself, one character after the other.
std::vector<std::string> tailsInGbk(std::string_view gbk, const std::string& marker) {
    const std::string expanded = gbk::expandQuotePlaceholder(marker);
    const int length = static_cast<int>(expanded.size());
    std::vector<std::string> tails;
    for (int at = gbk::find(gbk, expanded, 1, kSensitive); at != -1;
         at = gbk::find(gbk, expanded, at + length, kSensitive))
        tails.push_back(gbk::textBetween(gbk, marker, "\"", at, kSensitive));
    return tails;
}

// Every other character has a two-byte GBK form whose bytes are 0x80 and up, and so does every
// non-ASCII character of UTF-8, or it becomes "?": an ASCII marker without "?" and the quote after it
// are found at the same places in both, and only the values need converting.
bool searchableAsUtf8(std::string_view markup, std::string_view marker) {
    const bool plainMarker = std::all_of(marker.begin(), marker.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '?';
    });
    return plainMarker &&
           std::none_of(std::begin(kUnevenInGbk), std::end(kUnevenInGbk), [&](std::string_view uneven) {
               return markup.find(uneven) != std::string_view::npos;
           });
}

std::vector<std::string> tailsInUtf8(std::string_view markup, const std::string& marker) {
    const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
    std::vector<std::string> tails;
    for (auto at = std::search(markup.begin(), markup.end(), searcher); at != markup.end();
         at = std::search(at + static_cast<std::ptrdiff_t>(marker.size()), markup.end(), searcher)) {
        const auto valueStart = static_cast<std::size_t>(at - markup.begin()) + marker.size();
        const std::size_t quote = markup.find('"', valueStart);
        tails.push_back(quote == std::string_view::npos
                            ? std::string()
                            : utf8ToGbk(markup.substr(valueStart, quote - valueStart)));
    }
    return tails;
}

}  // namespace

std::vector<std::string> hrefTails(std::string_view markupUtf8, std::string_view stem) {
    const std::string marker = markerOf(stem);
    // The conversion ends at the first zero byte.
    const std::string_view markup = markupUtf8.substr(0, markupUtf8.find('\0'));
    if (searchableAsUtf8(markup, marker)) return tailsInUtf8(markup, marker);
    return tailsInGbk(utf8ToGbk(markup), marker);
}

std::vector<PageLink> PageLinkReader::read(std::string_view markupUtf8) {
    std::unordered_map<std::string, PageLink> byTail;
    std::vector<PageLink> links;
    for (std::string& tail : hrefTails(markupUtf8, config_.stem)) {
        auto known = byTail_.find(tail);
        const PageLink link = known != byTail_.end() ? known->second : linkOf(tail);
        byTail.try_emplace(std::move(tail), link);
        links.push_back(link);
    }
    byTail_ = std::move(byTail);
    return links;
}

PageLink PageLinkReader::linkOf(const std::string& tail) const {
    // The markup is the page's serialized DOM, which writes "&" in attribute values as "&amp;".
    std::string link = config_.stem + decodeCharacterReferences(tail);
    std::string digest = linkDigest(link);
    const bool landing = !gbk::equal(link, config_.stem) && isLandingAddress(gbkToUtf8(link), config_.prefix);
    return {std::move(link), std::move(digest), landing};
}

}  // namespace lc
