#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "text/encoding.h"

namespace lc {
namespace {

std::string toGbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

constexpr CaseSensitivity kSensitive = CaseSensitivity::kSensitive;
constexpr CaseSensitivity kInsensitive = CaseSensitivity::kInsensitive;

// 癆 is B0 41 and 癮 is B0 61 in GBK: two-byte characters whose second byte is an ASCII letter.
const std::string kTrailA = "\xB0\x41";
const std::string kTrailLowerA = "\xB0\x61";
// 中 is D6 D0.
const std::string kZhong = "\xD6\xD0";

struct FindCase {
    std::string text;
    std::string pattern;
    int start;
    CaseSensitivity sensitivity;
    int expected;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text) << " / " << testing::PrintToString(c.pattern) << " from " << c.start
        << (c.sensitivity == kInsensitive ? " ignoring case" : "");
}

class FindTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindTest, ReportsFirstOccurrenceOnCharacterBoundary) {
    const FindCase& c = GetParam();
    EXPECT_EQ(gbk::find(c.text, c.pattern, c.start, c.sensitivity), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    testing::Values(FindCase{"a" + kZhong + "b", "b", 1, kSensitive, 4},
                    FindCase{"a" + kZhong + "b", "\xD0", 1, kSensitive, -1},
                    FindCase{"x" + kTrailA, "A", 1, kSensitive, -1},
                    FindCase{"x" + kTrailA, "a", 1, kInsensitive, -1},
                    FindCase{"x" + kTrailA + "A", "a", 1, kInsensitive, 4},
                    FindCase{kTrailA, kTrailLowerA, 1, kInsensitive, 1},
                    FindCase{kTrailA, kTrailLowerA, 1, kSensitive, -1},
                    // Characters are counted from start, so a start on a second byte is taken as is.
                    FindCase{kZhong + "a",
                             "\xD0"
                             "a",
                             2, kSensitive, 2},
                    FindCase{"ABCabc", "abc", 1, kSensitive, 4},
                    FindCase{"ABCabc", "abc", 1, kInsensitive, 1},
                    FindCase{"abcabc", "abc", 2, kSensitive, 4}, FindCase{"abc", "a", 0, kSensitive, 1},
                    FindCase{"abc", "a", -5, kSensitive, 1}, FindCase{"abc", "c", 4, kSensitive, -1},
                    FindCase{"abc", "abcd", 1, kSensitive, -1}, FindCase{"abc", "", 3, kSensitive, 1},
                    FindCase{"abc", "", 4, kSensitive, -1}, FindCase{"", "", 1, kSensitive, -1},
                    FindCase{"Set-Cookie", "set-cookie", 1, kInsensitive, 1}));

// The plain definition: try every character start from `start`, compare bytes.
int findByCharacters(const std::string& text, const std::string& pattern, int start) {
    for (std::size_t pos = static_cast<std::size_t>(start) - 1; pos + pattern.size() <= text.size();
         pos += static_cast<unsigned char>(text[pos]) >= 0x80 ? 2 : 1) {
        if (text.compare(pos, pattern.size(), pattern) == 0) return static_cast<int>(pos) + 1;
    }
    return -1;
}

TEST(GbkTextTest, FindAgreesWithACharacterByCharacterSearch) {
    // Lead bytes and ASCII letters that also occur as second bytes, so boundaries decide most matches.
    const std::string alphabet = "aA;\xB0\xD6";
    std::mt19937 random(1234);
    const auto randomText = [&](std::size_t maxLength) {
        std::string text(random() % (maxLength + 1), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(24);
        const std::string pattern = randomText(3);
        if (pattern.empty() || text.empty()) continue;
        const int start = 1 + static_cast<int>(random() % text.size());
        ASSERT_EQ(gbk::find(text, pattern, start, kSensitive), findByCharacters(text, pattern, start))
            << testing::PrintToString(text) << " / " << testing::PrintToString(pattern) << " from " << start;
    }
}

TEST(GbkTextTest, LeftRightMidClampTheirBounds) {
    const std::string t = "abcdef";
    EXPECT_EQ(gbk::left(t, 2), "ab");
    EXPECT_EQ(gbk::left(t, 0), "");
    EXPECT_EQ(gbk::left(t, -1), "");
    EXPECT_EQ(gbk::left(t, 99), t);
    EXPECT_EQ(gbk::right(t, 2), "ef");
    EXPECT_EQ(gbk::right(t, -3), "");
    EXPECT_EQ(gbk::right(t, 99), t);
    EXPECT_EQ(gbk::mid(t, 2, 3), "bcd");
    EXPECT_EQ(gbk::mid(t, 5, 99), "ef");
    EXPECT_EQ(gbk::mid(t, 0, 2), "");
    EXPECT_EQ(gbk::mid(t, 7, 1), "");
    EXPECT_EQ(gbk::mid(t, 6, 1), "f");
    EXPECT_EQ(gbk::mid(t, 2, 0), "");
}

TEST(GbkTextTest, ReplaceScansWholeCharactersAndContinuesAfterEachReplacement) {
    struct Case {
        std::string text, from, to;
        CaseSensitivity sensitivity;
        std::string expected;
    };
    const Case cases[] = {
        {"a" + kZhong + "b", "\xD0", "x", kSensitive, "a" + kZhong + "b"},
        {"x" + kTrailA + "A", "a", "b", kInsensitive, "x" + kTrailA + "b"},
        {"aAa", "a", "b", kInsensitive, "bbb"},
        {"aAa", "a", "b", kSensitive, "bAb"},
        {"aaa", "aa", "b", kSensitive, "ba"},
        {"aaa", "a", "aa", kSensitive, "aaaaaa"},
        {"set-cookie: x\r\nSET-COOKIE: y", "Set-Cookie", "Set-Cookie", kInsensitive,
         "Set-Cookie: x\r\nSet-Cookie: y"},
        {"abc", "", "x", kSensitive, "abc"},
        {"", "a", "x", kSensitive, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbk::replace(c.text, c.from, c.to, c.sensitivity), c.expected) << c.text << " / " << c.from;
    }
}

TEST(GbkTextTest, SplitKeepsInnerAndLeadingEmptyPartsButNoTrailingOne) {
    struct Case {
        std::string text, separator;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a;;b;", ";", {"a", "", "b"}},
        {"", ";", {}},
        {";a", ";", {"", "a"}},
        {"a", ";", {"a"}},
        {";", ";", {""}},
        {"h1\r\nh2\r\n\r\n", "\r\n", {"h1", "h2", ""}},
        {"a; b; a", "; ", {"a", "b", "a"}},
        // The separator byte inside 癆 is no separator.
        {kTrailA + "A" + kTrailA, "A", {kTrailA, kTrailA}},
    };
    for (const Case& c : cases) EXPECT_EQ(gbk::split(c.text, c.separator), c.expected) << c.text;
}

TEST(GbkTextTest, TrimAndRemoveSpacesKnowTheFullWidthSpace) {
    const std::string fullWidth = toGbk("\u3000");
    ASSERT_EQ(fullWidth, "\xA1\xA1");
    EXPECT_EQ(gbk::trim(fullWidth + " a b " + fullWidth + " "), "a b");
    EXPECT_EQ(gbk::trim("  \t a\t "), "\t a\t");
    EXPECT_EQ(gbk::trim(fullWidth + " "), "");
    // 啊 is B0 A1: its second byte and a following full-width space are not a space pair to split.
    EXPECT_EQ(gbk::trim(toGbk("啊\u3000")), toGbk("啊"));
    EXPECT_EQ(gbk::removeSpaces("a b\t" + fullWidth + "c "), "ab\tc");
    EXPECT_EQ(gbk::removeSpaces(toGbk("啊\u3000啊")), toGbk("啊啊"));
}

TEST(GbkTextTest, EqualityIgnoresCaseOfAsciiLettersOnly) {
    EXPECT_TRUE(gbk::equal("abc", "abc"));
    EXPECT_FALSE(gbk::equal("abc", "ABC"));
    EXPECT_TRUE(gbk::equalIgnoringCase("Location: ", "LOCATION: "));
    EXPECT_FALSE(gbk::equalIgnoringCase(kTrailA, kTrailLowerA));
    EXPECT_FALSE(gbk::equalIgnoringCase("abc", "abcd"));
}

TEST(GbkTextTest, ToTextStopsAtTheFirstZeroByte) {
    EXPECT_EQ(gbk::toText(std::string("ab\0cd", 5)), "ab");
    EXPECT_EQ(gbk::toText(std::string("\0", 1)), "");
    EXPECT_EQ(gbk::toText("abc"), "abc");
}

TEST(TextBetweenTest, TakesTheTextAfterTheFirstStartMarker) {
    struct Case {
        std::string text, startMarker, endMarker;
        int start;
        CaseSensitivity sensitivity;
        std::string expected;
    };
    const Case cases[] = {
        {"<b>x</b>", "<b>", "</b>", 0, kSensitive, "x"},
        {"no marker here", "<b>", "</b>", 0, kSensitive, ""},
        {"<b></b>", "<b>", "</b>", 0, kSensitive, ""},
        {"<b>x", "<b>", "</b>", 0, kSensitive, ""},
        {"<b>1</b><b>2</b>", "<b>", "</b>", 0, kSensitive, "1"},
        {"<b>1</b><b>2</b>", "<b>", "</b>", 2, kSensitive, "2"},
        {"<B>1</B>", "<b>", "</b>", 0, kInsensitive, "1"},
        {"<B>1</B>", "<b>", "</b>", 0, kSensitive, ""},
        {"<b>", "<b>", "", 0, kSensitive, ""},
        {"a href=\"https://uland.x/y?id=1\" b", toGbk("href=#引号https://uland"), toGbk("#引号"), 0,
         kSensitive, ".x/y?id=1"},
        {toGbk("标题：优惠券<"), toGbk("标题："), "<", 1, kSensitive, toGbk("优惠券")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbk::textBetween(c.text, c.startMarker, c.endMarker, c.start, c.sensitivity), c.expected)
            << c.text;
    }
}

TEST(TextBetweenTest, PlaceholderIsTheGbkFormOfTheWord) {
    EXPECT_EQ(gbk::expandQuotePlaceholder(toGbk("a#引号b#引号")), "a\"b\"");
    EXPECT_EQ(gbk::expandQuotePlaceholder("#quote"), "#quote");
}

}  // namespace
}  // namespace lc
