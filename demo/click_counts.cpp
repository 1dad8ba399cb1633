#include "demo/click_counts.h"

#include <algorithm>

namespace lc::demo {
namespace {

// The first length characters of text, counted as the account page counts them (a character
// outside the Basic Multilingual Plane is one, never cut in halves).
QStringView firstCharacters(QStringView text, int length) {
    qsizetype end = 0;
    for (int n = 0; n < length && end < text.size(); ++n) {
        const bool pair =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.first(end);
}

}  // namespace

QString ClickCounts::defaultBuyer() {
    return QStringLiteral("演示买家");
}

QString ClickCounts::buyerName(QStringView buyer) {
    const QStringView name = firstCharacters(buyer.trimmed(), kBuyerNameLength).trimmed();
    return name.isEmpty() ? defaultBuyer() : name.toString();
}

int ClickCounts::record(int couponId, QStringView buyer, bool trusted) {
    BuyerClicks& total = totals_[couponId];
    ++total.clicks;
    total.trusted += trusted;
    QList<BuyerClicks>& buyers = buyers_[couponId];
    const QString name = buyerName(buyer);
    auto it =
        std::find_if(buyers.begin(), buyers.end(), [&](const BuyerClicks& b) { return b.buyer == name; });
    if (it == buyers.end()) {
        if (buyers.size() >= kBuyersPerCoupon) return total.clicks;
        it = buyers.insert(buyers.end(), BuyerClicks{.buyer = name});
    }
    ++it->clicks;
    it->trusted += trusted;
    return total.clicks;
}

BuyerClicks ClickCounts::ofBuyer(int couponId, QStringView buyer) const {
    const QString name = buyerName(buyer);
    for (const BuyerClicks& counts : buyers_.value(couponId))
        if (counts.buyer == name) return counts;
    return {};
}

}  // namespace lc::demo
