/*
 * Fills the request's out-values from a raw response. processResponse stores the header block,
 * takes the status text from its first line and gives every "Set-Cookie" spelling one form. It
 * then collects cookie items and the Location value line by line, merges cookies when asked, and
 * returns the body as GBK text, re-decoded when its first part declares another charset. In the
 * merge, newer items win by name.
 */
#include "http/response_processing.h"

#include <unordered_set>
#include <vector>

#include "text/encoding.h"
#include "text/gbk_text.h"
#include "text/regex_wrapper.h"

namespace lc {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kCookieSeparator = "; ";
constexpr int kCharsetWindow = 1024;

void runEvents(const HttpRequest& request) {
    if (request.processEvents) request.processEvents();
}

// The first line from its tenth byte: code and reason of "HTTP/1.1 200 OK".
std::string statusTextOf(std::string_view headers) {
    // For "HTTP/1.1 200 OK\r\n" the CR is at 16, so the text from 10 for 6 bytes is "200 OK".
    const int lineEnd = gbk::find(headers, kCrLf, 10, CaseSensitivity::kSensitive);
    return gbk::mid(headers, 10, lineEnd - 10);
}

// name=value of a Set-Cookie line, without the cookie's attributes.
std::string setCookieItem(std::string_view line) {
    // "Set-Cookie: a=1; Path=/" gives "a=1"; without any ";", the whole line less its key is the
    // item.
    if (gbk::find(line, ";", 1, CaseSensitivity::kSensitive) == -1) {
        return gbk::trim(gbk::replace(line, "Set-Cookie:", "", CaseSensitivity::kInsensitive));
    }
    return gbk::trim(gbk::textBetween(line, "Set-Cookie:", ";", 0, CaseSensitivity::kSensitive));
}

bool isLocationLine(std::string_view line) {
    return gbk::equalIgnoringCase(gbk::left(line, 10), "Location: ");
}

// True when a Set-Cookie line added an item (and its separator) to returnedCookies.
bool readHeaderLines(HttpRequest& request) {
    bool addedCookies = false;
    for (const std::string& line : gbk::split(request.returnedHeaders, kCrLf)) {
        if (gbk::find(line, "Set-Cookie", 1, CaseSensitivity::kSensitive) != -1) {
            request.returnedCookies += setCookieItem(line);
            request.returnedCookies += kCookieSeparator;
            addedCookies = true;
        }
        // The value starts at the eleventh character, after "Location: ", and a later Location
        // line overwrites an earlier one: "Location: /x" gives "/x".
        if (isLocationLine(line)) request.location = gbk::mid(line, 11, static_cast<int>(line.size()) - 10);
        runEvents(request);
    }
    return addedCookies;
}

void dropFinalSeparator(std::string& cookies) {
    cookies =
        gbk::left(cookies, static_cast<int>(cookies.size()) - static_cast<int>(kCookieSeparator.size()));
}

// The body re-decoded from the charset its markup declares, when that is not GBK by name.
std::string decodeDeclaredCharset(std::string_view body, std::string text, const HttpRequest& request) {
    RegexWrapper charset;
    // Only the first 1024 characters are searched; no match leaves the text as it is, without
    // running events.
    if (!charset.create(kCharsetPattern, gbk::left(text, kCharsetWindow))) return text;
    runEvents(request);
    const std::string name = charset.groupText(1, 1);
    if (name.empty() || name == "gbk" || name == "gb2312") return text;
    // Decoding starts from the raw bytes, not the GBK text; if charsetToGbk fails, the GBK text is
    // kept.
    if (std::optional<std::string> decoded = charsetToGbk(body, name)) return gbk::toText(*decoded);
    return text;
}

}  // namespace

std::string processResponse(std::string_view headerBlock, std::string_view body, HttpRequest& request) {
    request.returnedHeaders = gbk::toText(headerBlock);
    request.statusText = statusTextOf(request.returnedHeaders);
    // Replacing "Set-Cookie" with itself in any case gives every spelling one form, so the
    // case-sensitive searches in readHeaderLines and setCookieItem find it.
    request.returnedHeaders =
        gbk::replace(request.returnedHeaders, "Set-Cookie", "Set-Cookie", CaseSensitivity::kInsensitive);
    // What the caller passed in returnedCookies is kept whole.
    if (readHeaderLines(request)) dropFinalSeparator(request.returnedCookies);
    // mergeCookies also writes the merged list into request.cookies and strips spaces from
    // returnedCookies in place.
    if (request.autoMerge.value_or(true) && request.cookies) {
        request.returnedCookies = mergeCookies(*request.cookies, request.returnedCookies);
    }
    request.bodyBytes = std::string(body);
    return decodeDeclaredCharset(body, gbk::toText(body), request);
}

std::string cookieName(std::string_view item) {
    const int equals = gbk::find(item, "=", 1, CaseSensitivity::kSensitive);
    if (equals == -1) return gbk::trim(item);
    // In "a=1" the "=" is at 2, so the name is the first character, "a".
    return gbk::trim(gbk::left(item, equals - 1));
}

std::string mergeCookies(std::string& cookies, std::string& newCookies) {
    cookies = gbk::removeSpaces(cookies);
    newCookies = gbk::removeSpaces(newCookies);
    // Cookies "a=1; b=2" and new "b=3; c=deleted" give the list b=3, c=deleted. Old a=1 joins and
    // b=2 is dropped, then c=deleted is skipped, so the result is "b=3; a=1".
    std::vector<std::string> list = gbk::split(newCookies, ";");
    // The names in the list so far: an old item joins only under a name the list does not hold yet.
    std::unordered_set<std::string> names;
    for (const std::string& item : list) names.insert(cookieName(item));
    for (std::string& old : gbk::split(cookies, ";")) {
        if (names.insert(cookieName(old)).second) list.push_back(std::move(old));
    }
    std::string joined;
    for (const std::string& item : list) {
        if (gbk::right(item, 8) == "=deleted") continue;
        joined += item;
        joined += kCookieSeparator;
    }
    dropFinalSeparator(joined);
    cookies = dedupeJoined(joined, kCookieSeparator);
    return cookies;
}

std::string dedupeJoined(std::string_view text, std::string_view separator) {
    std::unordered_set<std::string> kept;
    std::string out;
    for (std::string& part : gbk::split(text, separator)) {
        // The first of each identical part is kept: "a=1; b=2; a=1" becomes "a=1; b=2".
        if (kept.contains(part)) continue;
        out += part;
        out += separator;
        kept.insert(std::move(part));
    }
    return gbk::left(out, static_cast<int>(out.size()) - static_cast<int>(separator.size()));
}

}  // namespace lc
