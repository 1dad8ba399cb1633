// Presses of the landing pages' claim buttons: per coupon, and per coupon and buyer, the buyer being
// whoever the page says is logged in on the demo account page.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace lc::demo {

struct BuyerClicks {
    QString buyer;
    int clicks = 0;
    int trusted = 0;  // those a person's input made
};

class ClickCounts {
public:
    // Buyer names come from any page: they are cut to this many characters, and a coupon keeps
    // this many buyers apart; the presses of any further buyer count in its totals only.
    static constexpr int kBuyerNameLength = 20;
    static constexpr int kBuyersPerCoupon = 16;

    // The name the demo account page shows when no buyer has logged in.
    static QString defaultBuyer();
    // The name a press of buyer is counted under: trimmed, cut, the default buyer for none.
    static QString buyerName(QStringView buyer);

    // Counts one press and returns the coupon's presses in all.
    int record(int couponId, QStringView buyer, bool trusted);

    int clicks(int couponId) const { return totals_.value(couponId).clicks; }
    int trustedClicks(int couponId) const { return totals_.value(couponId).trusted; }
    int clicks(int couponId, QStringView buyer) const { return ofBuyer(couponId, buyer).clicks; }
    int trustedClicks(int couponId, QStringView buyer) const { return ofBuyer(couponId, buyer).trusted; }
    // The buyers who pressed a coupon's button, the first to press first.
    QList<BuyerClicks> buyers(int couponId) const { return buyers_.value(couponId); }
    // The coupons whose button was pressed.
    QList<int> coupons() const { return totals_.keys(); }

private:
    BuyerClicks ofBuyer(int couponId, QStringView buyer) const;

    QHash<int, BuyerClicks> totals_;
    QHash<int, QList<BuyerClicks>> buyers_;
};

}  // namespace lc::demo
