#include "monitor/landing.h"

#include <gtest/gtest.h>

namespace lc {
namespace {

TEST(IsLandingAddress, AcceptsOnlyTheSchemeHostAndPortOfThePrefix) {
    struct Case {
        const char* address;
        bool landing;
    };
    const Case cases[] = {
        {"https://uland.taobao.com/coupon/edetail?e=abc&pid=1", true},
        {"https://uland.taobao.com", true},
        {"https://ULAND.Taobao.COM/coupon", true},
        {"https://uland.taobao.com:443/coupon", true},
        {"HTTPS://uland.taobao.com/coupon", true},
        {"https://uland.taobao.com.evil.net/coupon", false},
        {"https://uland.example.net/?u=https://uland.taobao.com", false},
        {"https://ulandx.taobao.com/coupon", false},
        {"https://uland.taobao.com@evil.net/coupon", false},
        {"https://uland.taobao.com:443@evil.net/coupon", false},
        {"https://evil.net\\@uland.taobao.com/coupon", false},
        {"https://user@uland.taobao.com/coupon", false},
        {"https://uland.taobao.com:8443/coupon", false},
        {"http://uland.taobao.com/coupon", false},
        {"https://uland.taobao.com./coupon", false},
        {"https://uland", false},
        {"https://uland\x80\xff.taobao.com/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isLandingAddress(c.address, "https://uland.taobao.com"), c.landing);
    }
}

TEST(IsLandingAddress, DefaultAndExplicitPortsOfThePrefixAreOne) {
    EXPECT_TRUE(isLandingAddress("https://uland.taobao.com/x", "https://uland.taobao.com:443"));
    EXPECT_TRUE(isLandingAddress("http://127.0.0.1:8080/x", "http://127.0.0.1:8080"));
    EXPECT_FALSE(isLandingAddress("http://127.0.0.1/x", "http://127.0.0.1:8080"));
    EXPECT_FALSE(isLandingAddress("http://127.0.0.1:8081/x", "http://127.0.0.1:8080"));
}

TEST(IsLandingAddress, AnUnusablePrefixAcceptsNothing) {
    EXPECT_FALSE(isLandingAddress("https://uland.taobao.com/x", ""));
    EXPECT_FALSE(isLandingAddress("https://uland.taobao.com/x", "uland.taobao.com"));
}

}  // namespace
}  // namespace lc
