// One coupon of the demo feed: what kind of landing page it has and what the feed shows of it.
#pragma once

#include <QString>
#include <QTime>

namespace lc::demo {

enum class CouponKind {
    Claimable,      // title and claim button
    Exhausted,      // title, claim button and an element of class coupon-nomore
    LoginExpired,   // login form with .am-button-submit, no title
    RateLimited,    // neither title nor login form
    LateRendering,  // the claimable content, inserted by a script 1.5 s after load
};

// Short English name, as in feed.json and the feed page's item classes.
QString kindName(CouponKind kind);
// Chinese label, shown on the feed page.
QString kindLabel(CouponKind kind);

struct DemoCoupon {
    int id = 0;
    CouponKind kind = CouponKind::Claimable;
    QString title;
    QString amount;  // gift money in yuan, "5.00"
    QString price;   // price after the gift money, "19.90"
    QTime publishedAt;
    QString landingUrl;
};

}  // namespace lc::demo
