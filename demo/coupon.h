// One coupon of the demo feed: what kind of landing page it has and what the feed shows of it.
#pragma once

#include <QString>
#include <QTime>
#include <optional>

namespace lc::demo {

enum class CouponKind {
    Claimable,      // title and claim button
    Exhausted,      // title, claim button and an element of class coupon-nomore
    LoginExpired,   // login form with .am-button-submit, no title
    RateLimited,    // neither title nor login form
    LateRendering,  // the claimable content, inserted by a script 1.5 s after load
    // Published on request only, never by the automatic cycle:
    DialogsFirst,    // an alert and a confirm, then the claimable content
    Hung,            // a script that never yields once the page has loaded; no offer ever shows
    Frozen,          // the claimable offer, then a script that never yields once the page has loaded
    DropsFirstLoad,  // the first request for the page is closed unanswered, later ones get the offer
};

// The feed pages a coupon is shown on: A at "/", B at "/b/", both, or C at "/c/" (never by the
// automatic cycle: for watching three pages).
enum class FeedPages { A = 1, B = 2, Both = A | B, C = 4 };

// Whether a coupon on pages is shown on page (A, B or C).
constexpr bool showsOn(FeedPages pages, FeedPages page) {
    return (static_cast<int>(pages) & static_cast<int>(page)) != 0;
}
// "a", "b", "both" or "c", as /publish takes them.
QString feedPagesName(FeedPages pages);
// The pages of such a name; none for any other name.
std::optional<FeedPages> feedPagesNamed(QStringView name);

// Short English name, as in feed.json and the feed page's item classes.
QString kindName(CouponKind kind);
// Chinese label, shown on the feed page.
QString kindLabel(CouponKind kind);
// The kind of a short English name; none for a name no kind has.
std::optional<CouponKind> kindNamed(QStringView name);

struct DemoCoupon {
    int id = 0;
    CouponKind kind = CouponKind::Claimable;
    QString title;
    QString amount;  // gift money in yuan, "5.00"
    QString price;   // price after the gift money, "19.90"
    QTime publishedAt;
    QString landingUrl;  // the same on both pages
    FeedPages pages = FeedPages::A;
};

}  // namespace lc::demo
