// mergeCookies, cookieName and dedupeJoined over arbitrary texts, checked against the merge rules.
// Input: the request cookies, a LF, then the new cookies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/response_processing.h"
#include "text/gbk_text.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

std::vector<std::string> items(std::string_view cookies) {
    return lc::gbk::split(lc::gbk::removeSpaces(cookies), ";");
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What holds for any bytes: the merged parts are distinct, none is deleted, and the result is no
// longer than the items given with one separator each.
void checkShape(const std::vector<std::string>& parts, std::size_t mergedSize, std::size_t givenItems,
                std::size_t givenBytes) {
    check(std::set<std::string>(parts.begin(), parts.end()).size() == parts.size());
    check(std::none_of(parts.begin(), parts.end(),
                       [](const std::string& part) { return lc::gbk::right(part, 8) == "=deleted"; }));
    check(mergedSize <= givenBytes + givenItems);
}

// The naming rules, where items never merge across a separator (a lead byte can swallow one): every
// part is an item given; a name among the new items comes only from new items; any other name
// appears at most once.
void checkNames(const std::vector<std::string>& parts, const std::vector<std::string>& oldItems,
                const std::vector<std::string>& newItems) {
    const std::set<std::string> newSet(newItems.begin(), newItems.end());
    const std::set<std::string> oldSet(oldItems.begin(), oldItems.end());
    std::set<std::string> newNames;
    for (const std::string& item : newItems) newNames.insert(lc::cookieName(item));
    std::map<std::string, int> oldNameCount;
    for (const std::string& part : parts) {
        const std::string name = lc::cookieName(part);
        if (newNames.contains(name)) {
            check(newSet.contains(part));
        } else {
            check(oldSet.contains(part));
            check(++oldNameCount[name] == 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(input.find('\n'), input.size());
    const std::string_view oldText = input.substr(0, split);
    const std::string_view newText = input.substr(std::min(split + 1, input.size()));

    std::string cookies(oldText);
    std::string newCookies(newText);
    lc::cookieName(cookies);
    lc::dedupeJoined(newCookies, "; ");
    const std::string merged = lc::mergeCookies(cookies, newCookies);

    check(merged == cookies);
    check(newCookies == lc::gbk::removeSpaces(newText));
    const std::vector<std::string> oldItems = items(oldText);
    const std::vector<std::string> newItems = items(newText);
    const std::vector<std::string> parts = lc::gbk::split(merged, "; ");
    checkShape(parts, merged.size(), oldItems.size() + newItems.size(),
               lc::gbk::removeSpaces(oldText).size() + lc::gbk::removeSpaces(newText).size());
    if (isAscii(input)) checkNames(parts, oldItems, newItems);
    return 0;
}
