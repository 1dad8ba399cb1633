#include "monitor/page_links.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace lc {
namespace {

const LandingConfig kLanding{"https://uland", "https://uland.taobao.com"};

TEST(HrefTails, EveryValueAfterTheMarkerInDocumentOrderAsGbk) {
    struct Case {
        const char* what;
        std::string markupUtf8;
        std::vector<std::string> tails;  // GBK
    };
    const std::string gift = utf8ToGbk("淘礼金");
    const Case cases[] = {
        {"none", "<a href=\"https://shop.example/\">", {}},
        {"in order, other hrefs between",
         "<a href=\"https://uland.taobao.com/a\"></a><a href=\"https://shop/\"></a><a "
         "href=\"https://uland.x/b\">",
         {".taobao.com/a", ".x/b"}},
        {"the stem alone and an empty value", "href=\"https://uland\" href=\"https://uland", {"", ""}},
        {"a later marker inside an unquoted rest",
         "href=\"https://ulandxhref=\"https://uland.t/c\"",
         {"xhref=", ".t/c"}},
        {"single quotes and other case are not the marker",
         "href='https://uland.t/' HREF=\"https://uland.t/\"",
         {}},
        {"Chinese text around and inside",
         "淘礼金<a href=\"https://uland.t/?t=淘礼金\">淘礼金</a>",
         {".t/?t=" + gift}},
        {"nothing after a zero byte",
         std::string("href=\"https://uland.t/a\"\0href=\"https://uland.t/b\"", 49),
         {".t/a"}},
        {"a character GBK lacks becomes ?", "href=\"https://uland.t/\xF0\x9F\x98\x80\"", {".t/?"}},
        {"invalid UTF-8 becomes ?", "href=\"https://uland.t/\xFF\xC3\"", {".t/??"}},
        // The euro sign is one byte in GBK, and a search by characters takes it with the byte after it.
        {"after a euro sign the marker's first letter is swallowed",
         "\xE2\x82\xAChref=\"https://uland.t/a\" href=\"https://uland.t/b\"",
         {".t/b"}},
        {"a euro sign before a value's quote swallows it",
         "href=\"https://uland.t/\xE2\x82\xAC\" x\" href=\"https://uland.t/b\"",
         {".t/\x80\" x", ".t/b"}},
        // Tag characters have no GBK form at all: the text on both sides joins.
        {"a tag character inside the marker",
         "hr\xF3\xA0\x80\x81"
         "ef=\"https://uland.t/a\"",
         {".t/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hrefTails(c.markupUtf8, kLanding.stem), c.tails);
    }
}

TEST(HrefTails, AStemOutsideAsciiIsSearchedByCharacters) {
    const std::string stem = utf8ToGbk("https://淘");
    EXPECT_EQ(hrefTails("<a href=\"https://淘宝/x\">", stem), std::vector<std::string>{utf8ToGbk("宝/x")});
}

TEST(PageLinkReader, DecodesTellsLandingLinksAndReadsEachMarkupAfresh) {
    PageLinkReader reader(kLanding);
    const std::string page1 =
        "<a href=\"https://uland.taobao.com/c?id=1&amp;s=2\"></a><a href=\"https://uland\"></a>"
        "<a href=\"https://ulandx.example/\"></a>";
    for (int look = 0; look < 2; ++look) {
        const std::vector<PageLink> links = reader.read(page1);
        ASSERT_EQ(links.size(), 3u);
        EXPECT_EQ(links[0].link, "https://uland.taobao.com/c?id=1&s=2");
        EXPECT_EQ(links[0].digest, "fec1336904d69a8d1d4717eae0b5d48d");
        EXPECT_TRUE(links[0].landing);
        EXPECT_EQ(links[1].link, "https://uland");
        EXPECT_FALSE(links[1].landing);
        EXPECT_EQ(links[2].link, "https://ulandx.example/");
        EXPECT_FALSE(links[2].landing);
    }
    const std::vector<PageLink> links = reader.read("<a href=\"https://uland.taobao.com/c?id=3\">");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].link, "https://uland.taobao.com/c?id=3");
    EXPECT_TRUE(links[0].landing);
}

}  // namespace
}  // namespace lc
