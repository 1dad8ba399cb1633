#include "demo/demo_feed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "demo/pages.h"

namespace lc::demo {
namespace {

// Landing pages stay reachable for this many coupons after they leave the feed.
constexpr int kKeptCoupons = 500;

struct Goods {
    const char* title;
    const char* amount;
    const char* price;
};

constexpr Goods kGoods[] = {
    {"原木纯品抽纸 3层120抽×6包 家庭装", "5.00", "9.90"},
    {"不锈钢真空保温杯 500ml 男女学生水杯", "8.00", "19.90"},
    {"纯棉短袖T恤 男款宽松圆领 夏季新款", "10.00", "29.00"},
    {"无线蓝牙耳机 主动降噪 超长续航", "20.00", "69.00"},
    {"有机燕麦片 1kg 罐装 即食早餐", "6.00", "15.80"},
    {"儿童益智拼图 100片 木质卡通款", "4.00", "12.90"},
    {"厨房双层收纳置物架 免打孔", "7.00", "22.50"},
    {"速干运动毛巾 加大加厚 健身专用", "3.00", "8.80"},
    {"护手霜礼盒 3支装 滋润保湿", "5.00", "16.90"},
    {"LED护眼台灯 充电款 三档调光", "15.00", "39.00"},
    {"手冲咖啡滤杯套装 陶瓷 新手入门", "9.00", "28.00"},
    {"加厚珊瑚绒毛毯 150×200cm 午睡毯", "12.00", "35.00"},
};

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

HttpResponse jsonResponse(QByteArray body) {
    return HttpResponse::ok(std::move(body), "application/json; charset=utf-8");
}

HttpResponse htmlResponse(QByteArray body, int status = 200) {
    HttpResponse response = HttpResponse::ok(std::move(body), "text/html; charset=utf-8");
    response.status = status;
    return response;
}

HttpResponse methodNotAllowed(QByteArray allowed) {
    HttpResponse response = HttpResponse::error(405);
    response.extraHeaders.append({"Allow", std::move(allowed)});
    return response;
}

HttpResponse redirect(QByteArray location) {
    HttpResponse response = HttpResponse::error(301);
    response.extraHeaders.append({"Location", std::move(location)});
    return response;
}

constexpr FeedPages kEachPage[] = {FeedPages::A, FeedPages::B, FeedPages::C};

QString pathOf(FeedPages page) {
    if (page == FeedPages::B) return QStringLiteral("/b/");
    if (page == FeedPages::C) return QStringLiteral("/c/");
    return QStringLiteral("/");
}

// Pages B and C have the paths of page A (the page, /feed.json, /events) under /b and /c: the page
// a path is for, and the path as page A has it.
std::pair<FeedPages, QByteArrayView> feedPageOf(QByteArrayView path) {
    if (path.startsWith("/b/")) return {FeedPages::B, path.sliced(2)};
    if (path.startsWith("/c/")) return {FeedPages::C, path.sliced(2)};
    return {FeedPages::A, path};
}

QByteArray streamOf(FeedPages page) {
    return feedPagesName(page).toLatin1();
}

// A coupon's buyers for feed.json, in the order they first pressed its button.
QJsonArray buyersJson(const QList<BuyerClicks>& buyers) {
    QJsonArray array;
    for (const BuyerClicks& buyer : buyers)
        array.append(
            QJsonObject{{QStringLiteral("name"), buyer.buyer}, {QStringLiteral("clicks"), buyer.clicks}});
    return array;
}

}  // namespace

DemoFeed::DemoFeed(QString landingHost, QObject* parent)
    : QObject(parent),
      server_([this](const HttpRequest& request) { return handle(request); }),
      landingHost_(std::move(landingHost)),
      runTag_(QString::number(QRandomGenerator::global()->bounded(0x100000, 0x1000000), 16)) {
    connect(&publishTimer_, &QTimer::timeout, this, &DemoFeed::publishNextInCycle);
}

bool DemoFeed::listen(quint16 port) {
    return server_.listen(port);
}

QString DemoFeed::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString DemoFeed::feedPageUrl(FeedPages page) const {
    return baseUrl() + pathOf(page);
}

QString DemoFeed::landingStem() const {
    return QStringLiteral("http://") + landingHost_.section(u'.', 0, 0);
}

QString DemoFeed::landingPrefix() const {
    return QStringLiteral("http://%1:%2").arg(landingHost_).arg(port());
}

QString DemoFeed::accountUrl() const {
    return QStringLiteral("http://i.taobao.localhost:%1/my_taobao.htm?spm=demo.account.0.0").arg(port());
}

void DemoFeed::setInterval(int intervalMs) {
    intervalMs_ = std::max(intervalMs, 0);
    if (intervalMs_ == 0) {
        publishTimer_.stop();
        return;
    }
    publishTimer_.start(intervalMs_);
}

DemoCoupon DemoFeed::publish(CouponKind kind) {
    return publish(kind, FeedPages::A);
}

DemoCoupon DemoFeed::publish(CouponKind kind, FeedPages pages) {
    const int id = nextId_++;
    const Goods& goods = kGoods[(id - 1) % std::size(kGoods)];
    // The run tag keeps the links of a restarted feed apart from links the program has already seen.
    const DemoCoupon coupon{
        .id = id,
        .kind = kind,
        .title = QString::fromUtf8(goods.title),
        .amount = QString::fromLatin1(goods.amount),
        .price = QString::fromLatin1(goods.price),
        .publishedAt = QTime::currentTime(),
        .landingUrl = QStringLiteral("%1/coupon/%2?run=%3").arg(landingPrefix()).arg(id).arg(runTag_),
        .pages = pages,
    };
    coupons_.insert(id, coupon);
    while (coupons_.size() > kKeptCoupons) coupons_.erase(coupons_.begin());
    for (const FeedPages page : kEachPage)
        if (showsOn(pages, page)) ++publishedOn_[page];
    ++version_;
    pushFeeds(pages);
    emit published(coupon);
    return coupon;
}

void DemoFeed::publishNextInCycle() {
    const int index = nextId_ - 1;
    publish(kPublishingCycle[index % kPublishingCycle.size()],
            kFeedPagesCycle[index % kFeedPagesCycle.size()]);
}

// Sends each of these pages its feed on its event stream.
void DemoFeed::pushFeeds(FeedPages pages) {
    for (const FeedPages page : kEachPage)
        if (showsOn(pages, page)) server_.sendEvent(feedJson(page), streamOf(page));
}

QList<DemoCoupon> DemoFeed::feed() const {
    return feed(FeedPages::A);
}

QList<DemoCoupon> DemoFeed::feed(FeedPages page) const {
    QList<DemoCoupon> newestFirst;
    for (auto it = coupons_.cend(); it != coupons_.cbegin() && newestFirst.size() < kFeedLength;) {
        --it;
        if (showsOn(it->pages, page)) newestFirst.append(*it);
    }
    return newestFirst;
}

HttpResponse DemoFeed::handle(const HttpRequest& request) {
    const QByteArray& path = request.path;
    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (path.startsWith("/claim/")) {
        if (request.method != "POST") return methodNotAllowed("POST");
        return recordClick(QByteArrayView(path).sliced(7), request.query);
    }
    if (path == "/publish") {
        if (request.method != "POST") return methodNotAllowed("POST");
        return publishOnRequest(request.query);
    }
    if (!isRead) return methodNotAllowed("GET, HEAD");
    if (path == "/b") return redirect("/b/");
    if (path == "/c") return redirect("/c/");
    const auto [page, feedPath] = feedPageOf(path);
    if (feedPath == "/") return feedPage(page);
    if (feedPath == "/feed.json") return jsonResponse(feedJson(page));
    if (feedPath == "/events") return HttpResponse::events(streamOf(page));
    if (path == "/clicks.json") return jsonResponse(clicksJson());
    if (path == "/my_taobao.htm") return htmlResponse(pages::accountPage());
    if (path.startsWith("/coupon/")) return landingPage(QByteArrayView(path).sliced(8));
    if (path.startsWith("/others/quenmar/")) return noticeFile(QByteArrayView(path).sliced(16));
    return HttpResponse::error(404);
}

const DemoCoupon* DemoFeed::find(QByteArrayView id) const {
    bool ok = false;
    const int number = id.toInt(&ok);
    const auto it = ok ? coupons_.constFind(number) : coupons_.constEnd();
    return it == coupons_.constEnd() ? nullptr : &*it;
}

HttpResponse DemoFeed::landingPage(QByteArrayView id) {
    const DemoCoupon* coupon = find(id);
    if (!coupon) return htmlResponse(pages::missingCouponPage(), 404);
    const int loads = ++landingLoads_[coupon->id];
    if (coupon->kind == CouponKind::DropsFirstLoad && loads == 1) return HttpResponse::none();
    emit landingServed(coupon->id);
    return htmlResponse(pages::landingPage(*coupon));
}

HttpResponse DemoFeed::feedPage(FeedPages page) const {
    return htmlResponse(pages::feedPage({.page = page,
                                         .path = pathOf(page),
                                         .coupons = feed(page),
                                         .clicks = clicks_,
                                         .intervalMs = intervalMs_,
                                         .published = publishedOn_.value(page),
                                         .version = version_}));
}

// POST /publish?kind=NAME&feed=a|b|both|c: a coupon of any kind at once, beside the automatic cycle,
// on page A unless feed names others.
HttpResponse DemoFeed::publishOnRequest(const QByteArray& query) {
    const QUrlQuery items(QString::fromUtf8(query));
    const std::optional<CouponKind> kind = kindNamed(items.queryItemValue(QStringLiteral("kind")));
    const std::optional<FeedPages> pages = items.hasQueryItem(QStringLiteral("feed"))
                                               ? feedPagesNamed(items.queryItemValue(QStringLiteral("feed")))
                                               : FeedPages::A;
    if (!kind || !pages) return HttpResponse::error(400);
    const DemoCoupon coupon = publish(*kind, *pages);
    return jsonResponse(json({{QStringLiteral("id"), coupon.id},
                              {QStringLiteral("kind"), kindName(coupon.kind)},
                              {QStringLiteral("feed"), feedPagesName(coupon.pages)},
                              {QStringLiteral("url"), coupon.landingUrl}}));
}

HttpResponse DemoFeed::recordClick(QByteArrayView id, const QByteArray& query) {
    const DemoCoupon* coupon = find(id);
    if (!coupon) return HttpResponse::error(404);
    const QUrlQuery items(QString::fromUtf8(query));
    const int count =
        clicks_.record(coupon->id, items.queryItemValue(QStringLiteral("buyer"), QUrl::FullyDecoded),
                       items.queryItemValue(QStringLiteral("trusted")) == u"true");
    ++version_;
    pushFeeds(coupon->pages);
    emit clicked(coupon->id, count);
    return jsonResponse(json({{QStringLiteral("id"), coupon->id}, {QStringLiteral("clicks"), count}}));
}

HttpResponse DemoFeed::noticeFile(QByteArrayView name) const {
    // Anything but the exact text "open" in 1.txt lets the program start.
    if (name == "1.txt") return HttpResponse::ok("close");
    if (name == "2.txt") return HttpResponse::ok("演示源通知：程序照常运行。");
    if (name == "3.txt") return HttpResponse::ok(baseUrl().toUtf8() + '/');
    return HttpResponse::error(404);
}

QByteArray DemoFeed::feedJson(FeedPages page) const {
    QJsonArray coupons;
    for (const DemoCoupon& coupon : feed(page)) {
        coupons.append(QJsonObject{
            {QStringLiteral("id"), coupon.id},
            {QStringLiteral("kind"), kindName(coupon.kind)},
            {QStringLiteral("kindLabel"), kindLabel(coupon.kind)},
            {QStringLiteral("title"), coupon.title},
            {QStringLiteral("amount"), coupon.amount},
            {QStringLiteral("time"), coupon.publishedAt.toString(QStringLiteral("HH:mm:ss"))},
            {QStringLiteral("url"), coupon.landingUrl},
            {QStringLiteral("clicks"), clicks_.clicks(coupon.id)},
            {QStringLiteral("buyers"), buyersJson(clicks_.buyers(coupon.id))},
        });
    }
    return json({{QStringLiteral("version"), version_},
                 {QStringLiteral("published"), publishedOn_.value(page)},
                 {QStringLiteral("coupons"), coupons}});
}

QByteArray DemoFeed::clicksJson() const {
    QJsonObject byCoupon;
    QJsonObject trustedByCoupon;
    QJsonObject buyersByCoupon;
    int total = 0;
    for (const int id : clicks_.coupons()) {
        const QString key = QString::number(id);
        byCoupon.insert(key, clicks_.clicks(id));
        trustedByCoupon.insert(key, clicks_.trustedClicks(id));
        QJsonObject byBuyer;
        for (const BuyerClicks& buyer : clicks_.buyers(id))
            byBuyer.insert(buyer.buyer, QJsonObject{{QStringLiteral("clicks"), buyer.clicks},
                                                    {QStringLiteral("trusted"), buyer.trusted}});
        buyersByCoupon.insert(key, byBuyer);
        total += clicks_.clicks(id);
    }
    return json({{QStringLiteral("total"), total},
                 {QStringLiteral("coupons"), byCoupon},
                 {QStringLiteral("trusted"), trustedByCoupon},
                 {QStringLiteral("buyers"), buyersByCoupon}});
}

}  // namespace lc::demo
