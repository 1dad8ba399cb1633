#include "demo/coupon.h"

#include <algorithm>
#include <iterator>

namespace lc::demo {
namespace {

struct KindTexts {
    CouponKind kind;
    const char* name;
    const char* label;
};

constexpr KindTexts kKindTexts[] = {
    {CouponKind::Claimable, "claimable", "可领取"},
    {CouponKind::Exhausted, "exhausted", "已发完"},
    {CouponKind::LoginExpired, "login", "需登录"},
    {CouponKind::RateLimited, "rate-limited", "刷新频繁"},
    {CouponKind::LateRendering, "late", "延迟加载"},
    {CouponKind::DialogsFirst, "dialogs", "弹窗"},
    {CouponKind::Hung, "hung", "卡死"},
    {CouponKind::Frozen, "frozen", "显示后卡死"},
    {CouponKind::DropsFirstLoad, "flaky", "首次断开"},
};

struct FeedPagesName {
    FeedPages pages;
    const char* name;
};

constexpr FeedPagesName kFeedPagesNames[] = {
    {FeedPages::A, "a"},
    {FeedPages::B, "b"},
    {FeedPages::Both, "both"},
    {FeedPages::C, "c"},
};

const KindTexts& textsOf(CouponKind kind) {
    return *std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                         [kind](const KindTexts& texts) { return texts.kind == kind; });
}

}  // namespace

QString kindName(CouponKind kind) {
    return QString::fromUtf8(textsOf(kind).name);
}

QString kindLabel(CouponKind kind) {
    return QString::fromUtf8(textsOf(kind).label);
}

std::optional<CouponKind> kindNamed(QStringView name) {
    const auto* found =
        std::find_if(std::begin(kKindTexts), std::end(kKindTexts),
                     [name](const KindTexts& texts) { return name == QLatin1String(texts.name); });
    if (found == std::end(kKindTexts)) return std::nullopt;
    return found->kind;
}

QString feedPagesName(FeedPages pages) {
    return QString::fromLatin1(
        std::find_if(std::begin(kFeedPagesNames), std::end(kFeedPagesNames),
                     [pages](const FeedPagesName& entry) { return entry.pages == pages; })
            ->name);
}

std::optional<FeedPages> feedPagesNamed(QStringView name) {
    const auto* found =
        std::find_if(std::begin(kFeedPagesNames), std::end(kFeedPagesNames),
                     [name](const FeedPagesName& entry) { return name == QLatin1String(entry.name); });
    if (found == std::end(kFeedPagesNames)) return std::nullopt;
    return found->pages;
}

}  // namespace lc::demo
