/*
 * Checks how processResponse turns raw header text and a body into fields of an HttpRequest: the
 * status text, the Set-Cookie items and their merge into the caller's cookies, the location, and
 * the body re-decoded by its declared charset. It also checks the helpers mergeCookies, cookieName
 * and dedupeJoined, and the kCharsetPattern regex. Each call starts from a fresh HttpRequest, so
 * only the fields a test sets beforehand are seen by processResponse.
 */
#include "http/response_processing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/regex_wrapper.h"

namespace lc {
namespace {

// Expected bodies are built with the same UTF-8 to GBK conversion, so the checks compare GBK
// bytes.
std::string toGbk(std::string_view utf8) {
    return utf8ToGbk(utf8);
}

struct StatusCase {
    std::string headers;
    std::string statusText;
};

class StatusTextTest : public ::testing::TestWithParam<StatusCase> {};

// The text starts at index 9, just past "HTTP/1.1 ", and runs to the next CR LF. With no CR LF, or
// under ten bytes, it becomes empty, so "stale" shows the field is always overwritten. In
// "HTTP/1.1\r\nX: 1", index 9 is the '\n', so the text runs to the following CR LF.
TEST_P(StatusTextTest, IsTheFirstLineFromItsTenthByte) {
    HttpRequest request;
    request.statusText = "stale";
    processResponse(GetParam().headers, "", request);
    EXPECT_EQ(request.statusText, GetParam().statusText);
}

INSTANTIATE_TEST_SUITE_P(
    StatusLines, StatusTextTest,
    ::testing::Values(StatusCase{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "200 OK"},
                      StatusCase{"HTTP/1.0 404 Not Found\r\n\r\n", "404 Not Found"},
                      StatusCase{"HTTP/1.1 204\r\n\r\n", "204"},
                      StatusCase{"HTTP/1.1 2", ""},                      // shorter than ten bytes
                      StatusCase{"HTTP/1.1 200 OK", ""},                 // no line end at all
                      StatusCase{"HTTP/1.1\r\nX: 1\r\n\r\n", "\nX: 1"},  // the next line end counts
                      StatusCase{"", ""}));

// Only each line's first item is kept, so Path and HttpOnly go. returnedHeaders respells the name
// as "Set-Cookie" but keeps the rest of the line, including the missing space after the colon.
TEST(ResponseCookies, SetCookieLinesInAnyCaseGiveTheirItemsInHeaderOrder) {
    HttpRequest request;
    processResponse(
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nset-cookie: b=2\r\nSET-COOKIE:c=3;\r\n\r\n",
        "", request);
    EXPECT_EQ(request.returnedCookies, "a=1; b=2; c=3");
    EXPECT_EQ(
        request.returnedHeaders,
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\nSet-Cookie: b=2\r\nSet-Cookie:c=3;\r\n\r\n");
}

TEST(ResponseCookies, NoSetCookieLeavesReturnedCookiesEmpty) {
    HttpRequest request;
    request.cookies.emplace("a=1");
    request.autoMerge = false;
    // With autoMerge off and no Set-Cookie line, the supplied cookies are left as they were.
    processResponse("HTTP/1.1 200 OK\r\n\r\n", "", request);
    EXPECT_EQ(request.returnedCookies, "");
    EXPECT_EQ(request.cookies, "a=1");
}

// The response's items are appended to what the caller passed; only their own final "; " goes.
TEST(ResponseCookies, TextTheCallerPassedIsKeptWhole) {
    const struct {
        std::string headers, returnedCookies;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", "caller=12"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\n\r\n", "caller=12s=1"},
    };
    // "caller=12s=1" shows that no separator is put between the caller's text and the first item.
    for (const auto& c : cases) {
        HttpRequest request;
        request.returnedCookies = "caller=12";
        processResponse(c.headers, "", request);
        EXPECT_EQ(request.returnedCookies, c.returnedCookies) << c.headers;
    }
}

// Trace: the new b=3 goes first and replaces the old b=2, and a=1 follows, giving "b=3; a=1" in
// both fields. Merging needs cookies to hold a value and autoMerge to be on. autoMerge is on by
// default, since the omitted case sets nothing.
TEST(ResponseCookies, AreMergedIntoSuppliedCookiesUnlessAutoMergeIsOff) {
    const std::string headers = "HTTP/1.1 200 OK\r\nSet-Cookie: b=3; path=/\r\n\r\n";
    HttpRequest merged;
    merged.cookies.emplace("a=1; b=2");
    processResponse(headers, "", merged);
    EXPECT_EQ(merged.returnedCookies, "b=3; a=1");
    EXPECT_EQ(merged.cookies, "b=3; a=1");

    HttpRequest unmerged;
    unmerged.cookies.emplace("a=1; b=2");
    unmerged.autoMerge = false;
    processResponse(headers, "", unmerged);
    EXPECT_EQ(unmerged.returnedCookies, "b=3");
    EXPECT_EQ(unmerged.cookies, "a=1; b=2");

    HttpRequest omitted;
    processResponse(headers, "", omitted);
    EXPECT_EQ(omitted.returnedCookies, "b=3");
    EXPECT_FALSE(omitted.cookies.has_value());
}

// A supplied but empty value still merges. An item whose value is "deleted" is dropped from both
// fields.
TEST(ResponseCookies, SuppliedEmptyCookiesStillMerge) {
    HttpRequest request;
    request.cookies.emplace("");
    processResponse("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: gone=deleted\r\n\r\n", "", request);
    EXPECT_EQ(request.returnedCookies, "a=1");
    EXPECT_EQ(request.cookies, "a=1");
}

// The header name must be exactly "location" in some case, so Content-Location is ignored. When no
// such line is present, the old value is kept.
TEST(ResponseLocation, AnyCaseSetsLocationAndTheLastLineWins) {
    HttpRequest request;
    request.location = "untouched";
    processResponse("HTTP/1.1 302 Found\r\nlocation: /first\r\nLOCATION: http://h/second?x=1\r\n\r\n", "",
                    request);
    EXPECT_EQ(request.location, "http://h/second?x=1");

    HttpRequest none;
    none.location = "untouched";
    processResponse("HTTP/1.1 200 OK\r\nContent-Location: /x\r\n\r\n", "", none);
    EXPECT_EQ(none.location, "untouched");
}

struct MergeCase {
    std::string cookies;
    std::string newCookies;
    std::string merged;
};

class MergeCookiesTest : public ::testing::TestWithParam<MergeCase> {};

// mergeCookies both returns the merged text and writes it back into its first argument.
TEST_P(MergeCookiesTest, MergesNewItemsFirstAndStoresTheResult) {
    std::string cookies = GetParam().cookies;
    std::string newCookies = GetParam().newCookies;
    EXPECT_EQ(mergeCookies(cookies, newCookies), GetParam().merged);
    EXPECT_EQ(cookies, GetParam().merged);
}

// New items come first, then old items with their spaces removed. A name appears once, keeping its
// first old item. Items without "=" are compared by their whole text.
INSTANTIATE_TEST_SUITE_P(Cases, MergeCookiesTest,
                         ::testing::Values(MergeCase{"a=1; b=2", "b=3", "b=3; a=1"},
                                           MergeCase{"a=1; b=2", "b=deleted",
                                                     "a=1"},                  // deletes the old item too
                                           MergeCase{"a=1; a=2", "", "a=1"},  // first old item of a name
                                           MergeCase{"", "c=1; c=1", "c=1"},  // repeated items once
                                           MergeCase{"a = 1 ;b=2", "x=9", "x=9; a=1; b=2"},  // spaces removed
                                           MergeCase{"flag; a=1", "flag", "flag; a=1"},  // items without "="
                                           MergeCase{"", "", ""}));

// Spaces are stripped from newCookies in place, but its items keep a bare ";" between them.
TEST(MergeCookies, LeavesNewCookiesWithoutSpaces) {
    std::string cookies = "a=1";
    std::string newCookies = "b = 2; c=3";
    mergeCookies(cookies, newCookies);
    EXPECT_EQ(newCookies, "b=2;c=3");
}

// With no "=", the whole trimmed text is the name. A leading "=" gives an empty name.
TEST(CookieName, IsTheTrimmedTextBeforeTheFirstEquals) {
    EXPECT_EQ(cookieName(" a =1=2"), "a");
    EXPECT_EQ(cookieName(" flag "), "flag");
    EXPECT_EQ(cookieName("=v"), "");
}

// Parts are kept in first-seen order. An empty input gives an empty result.
TEST(DedupeJoined, KeepsTheFirstOfEachPart) {
    EXPECT_EQ(dedupeJoined("x|y|x|z|y", "|"), "x|y|z");
    EXPECT_EQ(dedupeJoined("a=1; a=1", "; "), "a=1");
    EXPECT_EQ(dedupeJoined("", "; "), "");
}

// The pattern reads both the charset attribute and the charset inside a content value, quoted or
// bare.
TEST(CharsetPattern, ReadsTheDeclaredName) {
    struct Case {
        std::string subject, charset;
    };
    const Case cases[] = {
        {"<html><head><title>x</title></head><body>no meta</body></html>", ""},
        {R"(<head><meta charset="utf-8"></head>)", "utf-8"},
        {R"(<META http-equiv="Content-Type" content="text/html; charset=gb2312" />)", "gb2312"},
        {R"(<meta http-equiv=Content-Type content="text/html;charset=Shift_JIS">)", "Shift_JIS"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RegexWrapper regex;
        // create succeeds even when nothing matches. groupText(1, 1) is then empty.
        EXPECT_TRUE(regex.create(kCharsetPattern, c.subject)) << c.subject;
        EXPECT_EQ(regex.groupText(1, 1), c.charset) << c.subject;
    }
}

struct CharsetCase {
    std::string name;
    std::string body;
    std::string result;
};

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, ReDecodesTheBodyFromItsDeclaredCharset) {
    HttpRequest request;
    // bodyBytes always holds the raw body, whatever the returned text becomes.
    EXPECT_EQ(processResponse("HTTP/1.1 200 OK\r\n\r\n", GetParam().body, request), GetParam().result);
    EXPECT_EQ(request.bodyBytes, GetParam().body);
}

const std::string kUtf8Page = "<html><meta charset=\"utf-8\">优惠券</html>";
const std::string kGbkPage = toGbk("<meta http-equiv=Content-Type content=\"text/html; charset=gbk\">优惠券");
// 1024 spaces push a meta tag past the part of the body that is searched for a charset.
const std::string kPadding(1024, ' ');

// A utf-8 name in any case makes the body converted to GBK. GBK, gb2312, unknown names, no meta at
// all, and a meta past 1024 bytes all leave the bytes as read. The lambda names each case.
INSTANTIATE_TEST_SUITE_P(
    Pages, CharsetTest,
    ::testing::Values(
        CharsetCase{"Utf8", kUtf8Page, toGbk(kUtf8Page)},
        CharsetCase{"Utf8UpperCaseMeta", "<META CHARSET=UTF-8>券", toGbk("<META CHARSET=UTF-8>券")},
        CharsetCase{"GbkAsRead", kGbkPage, kGbkPage},
        CharsetCase{"Gb2312AsRead", toGbk("<meta charset=gb2312>券"), toGbk("<meta charset=gb2312>券")},
        CharsetCase{"UpperCaseGbkIsDecodedAsGbk", toGbk("<meta charset=GBK>券"),
                    toGbk("<meta charset=GBK>券")},
        CharsetCase{"UnknownNameAsRead", "<meta charset=x-no-such-set>\xE5\x88\xB8",
                    "<meta charset=x-no-such-set>\xE5\x88\xB8"},
        CharsetCase{"NoMetaAsRead", "<p>\xE5\x88\xB8</p>", "<p>\xE5\x88\xB8</p>"},
        CharsetCase{"MetaBeyond1024BytesIgnored", kPadding + "<meta charset=utf-8>\xE5\x88\xB8",
                    kPadding + "<meta charset=utf-8>\xE5\x88\xB8"}),
    [](const ::testing::TestParamInfo<CharsetCase>& testCase) { return testCase.param.name; });

TEST(ResponseBody, ResultStopsAtAZeroByteWhileBodyBytesKeepsAll) {
    HttpRequest request;
    const std::string body("ab\0cd", 5);
    // The returned text ends at the first zero byte, while bodyBytes keeps all five bytes.
    EXPECT_EQ(processResponse("HTTP/1.1 200 OK\r\n\r\n", body, request), "ab");
    EXPECT_EQ(request.bodyBytes, body);
}

TEST(ResponseBody, InvalidUtf8UnderAUtf8MetaKeepsTheValidText) {
    HttpRequest request;
    // The checks only look for the valid pieces, so the conversion goes on past invalid bytes
    // instead of giving up.
    const std::string body = "<meta charset=utf-8>\xFF\xFE ok \xC3 \xE5\x88\xB8";
    const std::string result = processResponse("HTTP/1.1 200 OK\r\n\r\n", body, request);
    EXPECT_EQ(result.substr(0, 20), "<meta charset=utf-8>");
    EXPECT_NE(result.find(" ok "), std::string::npos);
    EXPECT_NE(result.find(toGbk("券")), std::string::npos);
}

TEST(ResponseHeaders, AMegabyteOfHeadersIsReadLineByLine) {
    std::string headers = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 20000; ++i)
        headers += "Set-Cookie: k" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
    headers += "\r\n";
    ASSERT_GT(headers.size(), 1'000'000u);
    HttpRequest request;
    processResponse(headers, "", request);
    EXPECT_EQ(request.statusText, "200 OK");
    EXPECT_TRUE(request.returnedCookies.starts_with("k0=" + std::string(40, 'v') + "; k1="));
    EXPECT_TRUE(request.returnedCookies.ends_with("; k19999=" + std::string(40, 'v')));
}

TEST(ResponseHeaders, ZeroByteEndsTheHeaderText) {
    HttpRequest request;
    // The length is passed explicitly so the zero byte stays in the input. The header text is cut
    // there, so nothing after "X: a" appears, not even a CR LF.
    processResponse(std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 26), "", request);
    EXPECT_EQ(request.returnedHeaders, "HTTP/1.1 200 OK\r\nX: a");
}

TEST(ResponseEvents, RunAfterEachHeaderLineAndAfterTheCharsetCheck) {
    int runs = 0;
    HttpRequest request;
    request.processEvents = [&] { ++runs; };
    // The lines seen are the status line, "A: 1", "B: 2" and the blank line. The extra run comes
    // after the body's charset check.
    processResponse("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\n\r\n", "<p>x</p>", request);
    // Four lines (the blank line before the final CR LF among them), then the charset check.
    EXPECT_EQ(runs, 4 + 1);
}

}  // namespace
}  // namespace lc
