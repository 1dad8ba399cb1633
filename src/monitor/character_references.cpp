/*
 * Replaces the five named references and decimal or hex numeric references in GBK text with the
 * characters they name, converted to UTF-8 and then to GBK. The scan copies the text between '&'
 * characters unchanged. An '&' that does not begin a valid reference within kMaxReferenceLength
 * bytes is kept, and the scan resumes right after it.
 */
#include "monitor/character_references.h"

#include <charconv>
#include <optional>

#include "text/encoding.h"

namespace lc {

namespace {

// Longest reference decoded: "&#x10FFFF;" and "&#1114111;".
constexpr std::size_t kMaxReferenceLength = 10;

std::optional<char32_t> namedReference(std::string_view name) {
    if (name == "amp") return U'&';
    if (name == "lt") return U'<';
    if (name == "gt") return U'>';
    if (name == "quot") return U'"';
    if (name == "apos") return U'\'';
    return std::nullopt;
}

// from_chars rejects signs, empty digits and values beyond 32 bits; "#x41" gives 0x41 and "#65"
// gives 65.
std::optional<char32_t> numericReference(std::string_view body) {
    int base = 10;
    if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value, base);
    if (body.empty() || error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    // Zero, values above the Unicode range and surrogates decode to nothing, so utf8Of only
    // receives scalar values.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// name: the text between "&" and ";".
std::optional<char32_t> referencedCharacter(std::string_view name) {
    if (!name.empty() && name.front() == '#') return numericReference(name.substr(1));
    return namedReference(name);
}

// c is a scalar value: at most 0x10FFFF and no surrogate.
std::string utf8Of(char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    // Example: U+00E9 takes the two-byte branch, giving 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
    if (c < 0x80) return {byte(c)};
    if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
    if (c < 0x10000) return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
    return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)), byte(0x80 | ((c >> 6) & 0x3F)),
            byte(0x80 | (c & 0x3F))};
}

}  // namespace

std::string decodeCharacterReferences(std::string_view gbk) {
    // '&', '#' and ';' never occur as the second byte of a GBK character, so a byte scan is safe.
    std::string out;
    out.reserve(gbk.size());
    std::size_t pos = 0;
    while (pos < gbk.size()) {
        const std::size_t amp = gbk.find('&', pos);
        if (amp == std::string_view::npos) break;
        out.append(gbk.substr(pos, amp - pos));
        // The semicolon's offset is counted from the '&'. For "&amp;" it is 4, and the name passed
        // on is the 3 bytes "amp".
        const std::size_t semicolon = gbk.substr(amp, kMaxReferenceLength + 1).find(';');
        const auto character = semicolon == std::string_view::npos
                                   ? std::nullopt
                                   : referencedCharacter(gbk.substr(amp + 1, semicolon - 1));
        // Emitting just the '&' and moving one byte on means "&&amp;" still decodes its second
        // reference.
        if (!character) {
            out += '&';
            pos = amp + 1;
            continue;
        }
        out += utf8ToGbk(utf8Of(*character));
        pos = amp + semicolon + 1;
    }
    out.append(gbk.substr(pos));
    return out;
}

}  // namespace lc
