// A coupon-feed site to try the program offline: a live feed page, landing pages of every kind the
// program tells apart, a demo account page and the notice files, all on 127.0.0.1.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

#include "demo/click_counts.h"
#include "demo/coupon.h"
#include "demo/http_server.h"

namespace lc::demo {

// Automatic publishing walks this order and starts again: seven of ten coupons can be claimed.
inline constexpr std::array<CouponKind, 10> kPublishingCycle = {
    CouponKind::Claimable,     CouponKind::Claimable, CouponKind::Exhausted,    CouponKind::Claimable,
    CouponKind::LateRendering, CouponKind::Claimable, CouponKind::LoginExpired, CouponKind::Claimable,
    CouponKind::RateLimited,   CouponKind::Claimable,
};

// The feed pages of the automatic coupons, in turn: some on A only, some on B only, some on both.
inline constexpr std::array<FeedPages, 3> kFeedPagesCycle = {FeedPages::A, FeedPages::B, FeedPages::Both};

class DemoFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int kFeedLength = 20;

    // landingHost is the host of the landing links; it has to resolve to 127.0.0.1.
    explicit DemoFeed(QString landingHost = QStringLiteral("uland.taobao.localhost"),
                      QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one.
    bool listen(quint16 port = 0);
    quint16 port() const { return server_.port(); }
    QString errorString() const { return server_.errorString(); }

    // http://127.0.0.1:PORT, feed page A (with "/") and the notice files.
    QString baseUrl() const;
    // Feed page A (baseUrl() and "/"), B (baseUrl() and "/b/") or C (baseUrl() and "/c/").
    QString feedPageUrl(FeedPages page) const;
    // "http://" and the first label of the landing host.
    QString landingStem() const;
    // "http://", the landing host and ":PORT".
    QString landingPrefix() const;
    // The demo account page, on a host apart from the landing host.
    QString accountUrl() const;

    // Publishes a coupon every intervalMs, its kind in the order of kPublishingCycle and its pages in
    // that of kFeedPagesCycle; 0 or less stops.
    void setInterval(int intervalMs);
    // On feed page A.
    DemoCoupon publish(CouponKind kind);
    DemoCoupon publish(CouponKind kind, FeedPages pages);

    // Feed page A's coupons, or with a page, that page's: newest first, at most kFeedLength.
    QList<DemoCoupon> feed() const;
    QList<DemoCoupon> feed(FeedPages page) const;
    // Presses of the claim button of one coupon's landing page, and those of them a person's input
    // made (isTrusted), as the page saw them: in all, or those of one buyer (the empty name and
    // ClickCounts::defaultBuyer() both meaning the default buyer).
    int clickCount(int couponId) const { return clicks_.clicks(couponId); }
    int trustedClickCount(int couponId) const { return clicks_.trustedClicks(couponId); }
    int clickCount(int couponId, const QString& buyer) const { return clicks_.clicks(couponId, buyer); }
    int trustedClickCount(int couponId, const QString& buyer) const {
        return clicks_.trustedClicks(couponId, buyer);
    }

signals:
    // After the feed page's event stream has been sent the new feed.
    void published(const lc::demo::DemoCoupon& coupon);
    void landingServed(int couponId);
    void clicked(int couponId, int count);

private:
    HttpResponse handle(const HttpRequest& request);
    HttpResponse landingPage(QByteArrayView id);
    HttpResponse publishOnRequest(const QByteArray& query);
    HttpResponse recordClick(QByteArrayView id, const QByteArray& query);
    HttpResponse noticeFile(QByteArrayView name) const;
    HttpResponse feedPage(FeedPages page) const;
    QByteArray feedJson(FeedPages page) const;
    void pushFeeds(FeedPages pages);
    QByteArray clicksJson() const;
    void publishNextInCycle();
    const DemoCoupon* find(QByteArrayView id) const;

    HttpServer server_;
    QString landingHost_;
    QString runTag_;
    QTimer publishTimer_;
    int intervalMs_ = 0;
    int nextId_ = 1;
    int version_ = 0;  // grows with every change a feed page shows
    QMap<int, DemoCoupon> coupons_;
    QMap<FeedPages, int> publishedOn_;  // coupons ever published on each page
    ClickCounts clicks_;
    QHash<int, int> landingLoads_;  // requests for each coupon's landing page
};

}  // namespace lc::demo
