/*
 * Tests RegexWrapper, which compiles a pattern against a GBK-encoded subject in create() and then
 * answers match, group, position and replace queries from the stored result. Case sensitivity,
 * multi-line, global and quote-escape options are passed to create(), and each create() replaces
 * the previous state. Results are GBK byte strings, and positions are byte offsets in the GBK
 * subject. The tests also check the failure paths: an invalid pattern, runaway backtracking and
 * oversized match sets. On each failure every query answers empty.
 */
#include "text/regex_wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "text/encoding.h"

namespace lc {
namespace {

// Source literals are UTF-8, while RegexWrapper's patterns, subjects and results are GBK, so every
// Chinese literal goes through this conversion.
std::string toGbk(const char* utf8) {
    return utf8ToGbk(utf8);
}

TEST(RegexWrapperTest, IgnoresCaseByDefaultAndFollowsCaseSensitive) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create("charset", "CHARSET Charset charset"));
    EXPECT_EQ(regex.matchCount(), 3);
    // Match indexes are one-based, so 1 is the first of the three case variants.
    EXPECT_EQ(regex.matchText(1), "CHARSET");
    ASSERT_TRUE(regex.create("charset", "CHARSET Charset charset", CaseSensitivity::kSensitive));
    EXPECT_EQ(regex.matchCount(), 1);
    EXPECT_EQ(regex.matchText(1), "charset");
}

TEST(RegexWrapperTest, GlobalFindsEveryMatchOtherwiseOnlyTheFirst) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create(R"(a\d)", "a1 a2 a3"));
    EXPECT_EQ(regex.matchCount(), 3);
    EXPECT_EQ(regex.matchText(3), "a3");
    // The fourth argument is multi-line and the fifth is global. With global off only the first
    // match is kept, so match 2 is out of range and gives an empty string.
    ASSERT_TRUE(regex.create(R"(a\d)", "a1 a2 a3", CaseSensitivity::kInsensitive, true, false));
    EXPECT_EQ(regex.matchCount(), 1);
    EXPECT_EQ(regex.matchText(2), "");
}

TEST(RegexWrapperTest, EmptyMatchesAdvanceOneCharacter) {
    RegexWrapper regex;
    // x* matches empty before a, 中 and b and at the end, giving 4 matches. So the two-byte GBK
    // character is stepped over as one character, not two bytes.
    ASSERT_TRUE(regex.create("x*", toGbk("a中b")));
    EXPECT_EQ(regex.matchCount(), 4);
}

TEST(RegexWrapperTest, MultiLineAndDotFollowTheScriptingDialect) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create("^b$", "a\nb\nc"));
    EXPECT_EQ(regex.matchCount(), 1);
    ASSERT_TRUE(regex.create("^b$", "a\nb\nc", CaseSensitivity::kInsensitive, false));
    EXPECT_EQ(regex.matchCount(), 0);
    // Dot does not match a newline by default.
    ASSERT_TRUE(regex.create("a.b", "a\nb"));
    EXPECT_EQ(regex.matchCount(), 0);
    // With multi-line off, $ does not match before a trailing newline.
    ASSERT_TRUE(regex.create("a$", "a\n", CaseSensitivity::kInsensitive, false));
    EXPECT_EQ(regex.matchCount(), 0);
    ASSERT_TRUE(regex.create(R"(\u4E2D)", toGbk("中")));
    EXPECT_EQ(regex.matchCount(), 1);
}

TEST(RegexWrapperTest, GroupsAreOneBasedAndEmptyBeyondTheMatches) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create(R"((\w+)=(\w+)(;)?)", "a=1; b=2"));
    EXPECT_EQ(regex.matchCount(), 2);
    EXPECT_EQ(regex.groupCount(), 3);
    EXPECT_EQ(regex.groupText(1, 1), "a");
    EXPECT_EQ(regex.groupText(1, 3), ";");
    EXPECT_EQ(regex.groupText(2, 1), "b");
    EXPECT_EQ(regex.groupText(2, 2), "2");
    // An optional group that took no part in the match gives an empty string.
    EXPECT_EQ(regex.groupText(2, 3), "");
    // Every pair is out of range: match 0, match 3 beyond the two found, group 0, group 4 beyond
    // the three, and negatives. Each must give empty text and overwrite position with -1.
    for (const auto& [match, group] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 4}, {-1, -1}}) {
        int position = 7;
        EXPECT_EQ(regex.groupText(match, group, &position), "") << match << "," << group;
        EXPECT_EQ(position, -1);
    }
    ASSERT_TRUE(regex.create(R"((\w+)=(\w+))", "nothing here"));
    // With no matches, groupCount is 0 even though the pattern has two groups.
    EXPECT_EQ(regex.groupCount(), 0);
}

TEST(RegexWrapperTest, WorksOnGbkTextThroughItsUtf16Form) {
    RegexWrapper regex;
    const std::string subject = toGbk("<title>标题：优惠券</title>");
    ASSERT_TRUE(regex.create(toGbk("标题：(.+?)<"), subject));
    EXPECT_EQ(regex.groupText(1, 1), toGbk("优惠券"));
}

TEST(RegexWrapperTest, PositionIsTheZeroBasedByteOffsetFoundFromTheMatchIndex) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create(toGbk("中(文)"), toGbk("ab中文cd中文")));
    int position = 0;
    EXPECT_EQ(regex.matchText(1, &position), toGbk("中文"));
    // Positions are GBK byte offsets. ab takes 2 bytes, so the first 中 is at 2. 中文cd adds 4+2
    // bytes, so the second match is at 8 and its group 文 at 10.
    EXPECT_EQ(position, 2);
    EXPECT_EQ(regex.matchText(2, &position), toGbk("中文"));
    EXPECT_EQ(position, 8);
    EXPECT_EQ(regex.groupText(2, 1, &position), toGbk("文"));
    EXPECT_EQ(position, 10);
}

TEST(RegexWrapperTest, QuoteEscapeTurnsThePlaceholderIntoAQuote) {
    const std::string pattern = toGbk(R"(href=#引号(\w+)#引号)");
    RegexWrapper regex;
    // The sixth argument turns each #引号 in the pattern into a double quote before compiling, and
    // pattern() reports the rewritten text.
    ASSERT_TRUE(regex.create(pattern, R"(<a href="abc">)", CaseSensitivity::kInsensitive, true, true, true));
    EXPECT_EQ(regex.pattern(), R"re(href="(\w+)")re");
    EXPECT_EQ(regex.groupText(1, 1), "abc");
    // Without the flag the placeholder stays literal, so nothing in the subject matches.
    ASSERT_TRUE(regex.create(pattern, R"(<a href="abc">)"));
    EXPECT_EQ(regex.pattern(), pattern);
    EXPECT_EQ(regex.matchCount(), 0);
}

TEST(RegexWrapperTest, ReplaceUsesDollarGroupReferences) {
    struct Case {
        const char* pattern;
        const char* replacement;
        bool global;
        const char* expected;
    };
    const Case cases[] = {
        {R"((\w+)@(\w+))", "$2 at $1", true, "b at a, d at c"},
        {R"((\w+)@(\w+))", "$2 at $1", false, "b at a, c@d"},
        {R"((\w+)@(\w+))", "[$&]", true, "[a@b], [c@d]"},
        {R"((\w+)@(\w+))", "$$1 $9 $x $", true, "$1 $9 $x $, $1 $9 $x $"},
        {R"((\w+)@(\w+)(!)?)", "$1$3", true, "a, c"},
        {"zzz", "y", true, "a@b, c@d"},
    };
    for (const Case& c : cases) {
        RegexWrapper regex;
        ASSERT_TRUE(regex.create(c.pattern, "a@b, c@d", CaseSensitivity::kInsensitive, true, c.global));
        EXPECT_EQ(regex.replace(c.replacement), c.expected) << c.replacement;
    }
}

TEST(RegexWrapperTest, ReplaceKeepsChineseText) {
    RegexWrapper regex;
    ASSERT_TRUE(regex.create(toGbk("(优惠)券"), toGbk("一张优惠券")));
    EXPECT_EQ(regex.replace(toGbk("[$1]")), toGbk("一张[优惠]"));
}

TEST(RegexWrapperTest, InvalidPatternGivesEmptyResults) {
    RegexWrapper regex;
    // A failed create still records the pattern but keeps no matches. Replace then gives an empty
    // string, unlike the no-match case, which returns the subject.
    EXPECT_FALSE(regex.create("(unclosed", "unclosed"));
    EXPECT_EQ(regex.pattern(), "(unclosed");
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_EQ(regex.matchText(1), "");
    EXPECT_EQ(regex.groupCount(), 0);
    EXPECT_EQ(regex.replace("x"), "");
}

TEST(RegexWrapperTest, UnusedObjectAnswersEmpty) {
    const RegexWrapper regex;
    EXPECT_EQ(regex.pattern(), "");
    EXPECT_EQ(regex.matchCount(), 0);
    EXPECT_EQ(regex.groupText(1, 1), "");
    EXPECT_EQ(regex.replace("x"), "");
}

TEST(RegexWrapperTest, HostileBacktrackingStopsAtTheMatchLimit) {
    const std::string subject = std::string(5000, 'a') + "!";
    for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(.*a){20}$"}) {
        RegexWrapper regex;
        // Nested or repeated quantifiers against a run of a's ending in ! force heavy
        // backtracking. This must make create fail and leave every query empty.
        EXPECT_FALSE(regex.create(pattern, subject, CaseSensitivity::kInsensitive, false)) << pattern;
        EXPECT_EQ(regex.matchCount(), 0);
        EXPECT_EQ(regex.groupText(1, 1), "");
        EXPECT_EQ(regex.replace("x"), "");
    }
}

TEST(RegexWrapperTest, OversizedMatchCollectionFailsInsteadOfExhaustingMemory) {
    // An empty match with 31 groups at each of 140 000 positions: over 4 million stored spans.
    const std::string subject(140'000, 'a');
    std::string groups;
    for (int i = 0; i < 31; ++i) groups += "()";
    RegexWrapper regex;
    // 31 groups at each of 140 001 empty matches exceed the span limit, so create fails and keeps
    // nothing. A single group on the same subject stays under the limit.
    EXPECT_FALSE(regex.create(groups, subject));
    EXPECT_EQ(regex.matchCount(), 0);
    ASSERT_TRUE(regex.create("()", subject));
    // 140 000 positions plus the empty match at the end.
    EXPECT_EQ(regex.matchCount(), 140'001);
}

TEST(RegexWrapperTest, CopySharesTheMatchesAndKeepsItsOwnSubject) {
    RegexWrapper original;
    ASSERT_TRUE(original.create(R"(\d)", "a1b2"));
    // The copy keeps the old matches and subject after the original is re-created. Assignment
    // later takes over the new state.
    RegexWrapper copy(original);
    ASSERT_TRUE(original.create("x", "xyz"));
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(copy.matchText(2), "2");
    EXPECT_EQ(copy.replace("#"), "a#b#");
    EXPECT_EQ(original.replace("#"), "#yz");
    copy = original;
    EXPECT_EQ(copy.matchText(1), "x");
}

}  // namespace
}  // namespace lc
