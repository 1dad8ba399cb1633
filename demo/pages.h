// The demo site's HTML, filled in from the templates in pages/.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "demo/click_counts.h"
#include "demo/coupon.h"

namespace lc::demo::pages {

struct FeedState {
    FeedPages page = FeedPages::A;
    QString path;               // the page's own, "/", "/b/" or "/c/"
    QList<DemoCoupon> coupons;  // newest first
    ClickCounts clicks;
    int intervalMs = 0;
    int published = 0;  // on this page
    int version = 0;
};

QByteArray feedPage(const FeedState& state);
QByteArray landingPage(const DemoCoupon& coupon);
QByteArray missingCouponPage();
QByteArray accountPage();

}  // namespace lc::demo::pages
