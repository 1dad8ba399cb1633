// What a monitor tick reads from the source page, over arbitrary markup: the landing link values,
// their character references and the landing host check. The values found in the UTF-8 markup must
// be those the search of the whole markup converted to GBK finds, and the reader that keeps the
// values of its last markup must read any markup as a fresh reader does.
// Input: one byte choosing the stem, then two markups separated by a zero byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/character_references.h"
#include "monitor/page_links.h"
#include "text/encoding.h"
#include "text/gbk_text.h"

namespace {

constexpr lc::CaseSensitivity kSensitive = lc::CaseSensitivity::kSensitive;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

lc::LandingConfig config(std::uint8_t choice) {
    switch (choice % 4) {
        case 0:
            return {"https://uland", "https://uland.taobao.com"};
        case 1:
            return {"h", "http://x"};
        case 2:  // "?" stands for any character GBK lacks
            return {"https://u?", "https://u?.example"};
        default:
            return {lc::utf8ToGbk("https://淘"), lc::utf8ToGbk("https://淘宝.example")};
    }
}

// The search for the first link, repeated from the end of each marker found.
std::vector<std::string> tailsOfTheWholeMarkup(std::string_view markupUtf8, std::string_view stem) {
    const std::string gbk = lc::utf8ToGbk(markupUtf8);
    const std::string marker = "href=\"" + std::string(stem);
    const std::string found = lc::gbk::expandQuotePlaceholder(marker);
    std::vector<std::string> tails;
    for (int at = lc::gbk::find(gbk, found, 1, kSensitive); at != -1;
         at = lc::gbk::find(gbk, found, at + static_cast<int>(found.size()), kSensitive))
        tails.push_back(lc::gbk::textBetween(gbk, marker, "\"", at, kSensitive));
    return tails;
}

bool sameLinks(const std::vector<lc::PageLink>& a, const std::vector<lc::PageLink>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const lc::PageLink& x, const lc::PageLink& y) {
                          return x.link == y.link && x.digest == y.digest && x.landing == y.landing;
                      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const lc::LandingConfig landing = config(data[0]);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view before = input.substr(0, split);
    const std::string_view markup = input.substr(std::min(split + 1, input.size()));

    const std::vector<std::string> tails = lc::hrefTails(markup, landing.stem);
    check(tails == tailsOfTheWholeMarkup(markup, landing.stem));
    // The first of them is the one link a first look considers.
    const std::string first =
        lc::gbk::textBetween(lc::utf8ToGbk(markup), "href=\"" + landing.stem, "\"", 0, kSensitive);
    check(tails.empty() ? first.empty() : tails.front() == first);
    for (const std::string& tail : tails) check(lc::decodeCharacterReferences(tail).size() <= tail.size());

    lc::PageLinkReader reader(landing);
    reader.read(before);
    const std::vector<lc::PageLink> links = reader.read(markup);
    check(links.size() == tails.size());
    check(sameLinks(links, lc::PageLinkReader(landing).read(markup)));
    return 0;
}
