// Claim-button presses per coupon and buyer, the buyer's name being whatever a page sent.
#include "demo/click_counts.h"

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace lc::demo {
namespace {

TEST(ClickCounts, ABuyersNameIsTrimmedCutToTwentyCharactersAndDefaultsToTheDemoBuyer) {
    const QString twentyHan(ClickCounts::kBuyerNameLength, u'买');
    const QString grin = QStringLiteral("😀");  // two UTF-16 units, one character
    const QString twentyGrins = grin.repeated(ClickCounts::kBuyerNameLength);
    const struct {
        QString sent;
        QString countedAs;
    } cases[] = {
        {{}, QStringLiteral("演示买家")},
        {QStringLiteral(" \t\n "), QStringLiteral("演示买家")},
        {QStringLiteral(" 妈妈 "), QStringLiteral("妈妈")},
        {QStringLiteral("演示买家"), QStringLiteral("演示买家")},
        {twentyHan, twentyHan},
        {twentyHan + u'多', twentyHan},
        {twentyGrins + grin, twentyGrins},
        {QStringLiteral("ab") + QString(18, u' ') + QStringLiteral("cd"), QStringLiteral("ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        EXPECT_EQ(ClickCounts::buyerName(c.sent), c.countedAs);
        ClickCounts counts;
        counts.record(1, c.sent, false);
        ASSERT_EQ(counts.buyers(1).size(), 1);
        EXPECT_EQ(counts.buyers(1).first().buyer, c.countedAs);
        EXPECT_EQ(counts.clicks(1, c.countedAs), 1);
    }
}

TEST(ClickCounts, ACouponKeepsSixteenBuyersApartAndCountsEveryPressInItsTotals) {
    ClickCounts counts;
    for (int i = 0; i <= ClickCounts::kBuyersPerCoupon; ++i)
        counts.record(1, QStringLiteral("买家%1").arg(i), false);
    EXPECT_EQ(counts.record(1, QStringLiteral("买家0"), true), ClickCounts::kBuyersPerCoupon + 2);

    EXPECT_EQ(counts.clicks(1), ClickCounts::kBuyersPerCoupon + 2);
    EXPECT_EQ(counts.trustedClicks(1), 1);
    const QList<BuyerClicks> buyers = counts.buyers(1);
    ASSERT_EQ(buyers.size(), ClickCounts::kBuyersPerCoupon);
    EXPECT_EQ(buyers.first().buyer, QStringLiteral("买家0"));
    EXPECT_EQ(buyers.last().buyer, QStringLiteral("买家15"));
    EXPECT_EQ(counts.clicks(1, QStringLiteral("买家0")), 2);
    EXPECT_EQ(counts.trustedClicks(1, QStringLiteral("买家0")), 1);
    EXPECT_EQ(counts.clicks(1, QStringLiteral("买家16")), 0);

    // Each coupon has buyers of its own.
    counts.record(2, QStringLiteral("买家16"), false);
    EXPECT_EQ(counts.clicks(2, QStringLiteral("买家16")), 1);
    EXPECT_EQ(counts.clicks(2), 1);
    EXPECT_EQ(counts.coupons().size(), 2);
}

}  // namespace
}  // namespace lc::demo
