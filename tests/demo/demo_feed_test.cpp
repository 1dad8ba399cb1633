// The demo feed over a real loopback socket: feed, landing pages, clicks, notice files, bad requests.
#include "demo/demo_feed.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include "monitor/landing.h"
#include "support/landing_links.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lc::demo {
namespace {

using lc::testing::firstLandingLinkIn;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Sends raw bytes and reads until the server closes the connection.
Reply exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5s)) return {};
    socket.write(request);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10s)) return {};
    received += socket.readAll();
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = received.left(received.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2 || statusLine[0] != "HTTP/1.1") return {};
    return {statusLine[1].toInt(), received.left(headEnd), received.mid(headEnd + 4)};
}

Reply get(quint16 port, const QByteArray& target) {
    return exchange(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

QByteArray pathOf(const QString& url) {
    return QUrl(url).path(QUrl::FullyEncoded).toUtf8();
}

// The landing links of a feed page's markup, in their order.
QStringList landingLinksIn(const QString& markup) {
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*/coupon/[^\"]*)\""));
    QStringList links;
    for (const auto& match : link.globalMatch(markup)) links.append(match.captured(1));
    return links;
}

// An event stream of the feed: the head of its answer, then its events one by one.
class EventStream {
public:
    EventStream(quint16 port, const QByteArray& path) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        socket_.connectToHost(QHostAddress::LocalHost, port);
        if (!waitUntil([&] { return isOpen(); }, 5s)) return;
        socket_.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        if (!waitUntil([&] { return received_.contains("\r\n\r\n"); }, 5s)) return;
        head_ = received_.left(received_.indexOf("\r\n\r\n"));
        received_.remove(0, head_.size() + 4);
    }

    const QByteArray& head() const { return head_; }
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // The next event's data; empty when none comes within 5 s.
    QJsonObject nextEvent() {
        if (!waitUntil([&] { return received_.contains("\n\n"); }, 5s)) return {};
        const QByteArray event = received_.left(received_.indexOf("\n\n"));
        received_.remove(0, event.size() + 2);
        if (!event.startsWith("data: ")) return {};
        return QJsonDocument::fromJson(event.mid(6)).object();
    }

private:
    QTcpSocket socket_;
    QByteArray head_;
    QByteArray received_;
};

QList<int> idsOf(const QJsonObject& feedJson) {
    QList<int> ids;
    for (const QJsonValue& coupon : feedJson[u"coupons"].toArray()) ids.append(coupon[u"id"].toInt());
    return ids;
}

QStringList urlsOf(const QJsonObject& feedJson) {
    QStringList urls;
    for (const QJsonValue& coupon : feedJson[u"coupons"].toArray()) urls.append(coupon[u"url"].toString());
    return urls;
}

QByteArray claimRequest(const DemoCoupon& coupon, const QByteArray& query = {}) {
    return "POST " + pathOf(coupon.landingUrl).replace("/coupon/", "/claim/") +
           (query.isEmpty() ? QByteArray() : '?' + query) + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
}

// The query a landing page sends for a press of buyer.
QByteArray buyerQuery(const QString& buyer, bool trusted = false) {
    return "trusted=" + QByteArray(trusted ? "true" : "false") + "&buyer=" + QUrl::toPercentEncoding(buyer);
}

// Class names in the markup outside <template> elements (inert until a script inserts them), or
// with insideTemplates, those inside them only.
QSet<QString> classNames(const QString& markup, bool insideTemplates) {
    static const QRegularExpression templates(QStringLiteral("<template[^>]*>(.*?)</template>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QString scope;
    if (insideTemplates) {
        for (const auto& match : templates.globalMatch(markup)) scope += match.captured(1);
    } else {
        scope = QString(markup).remove(templates);
    }
    static const QRegularExpression classAttribute(QStringLiteral("class=\"([^\"]*)\""));
    QSet<QString> names;
    for (const auto& match : classAttribute.globalMatch(scope))
        for (const QString& name : match.captured(1).split(u' ', Qt::SkipEmptyParts)) names.insert(name);
    return names;
}

class DemoFeedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(feed.listen(0)) << feed.errorString().toStdString(); }

    QJsonObject feedJson(const QByteArray& page = "/") {
        return QJsonDocument::fromJson(get(feed.port(), page + "feed.json").body).object();
    }

    DemoFeed feed{QStringLiteral("127.0.0.1")};
};

// The values of demo/demo-config.cmake, with the demo port replaced by the given one.
QHash<QString, QString> demoConfiguration(quint16 port) {
    QFile file(QStringLiteral(LC_DEMO_CONFIG));
    if (!file.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression setting(QStringLiteral("^set\\((\\w+) \"([^\"]*)\""),
                                            QRegularExpression::MultilineOption);
    QHash<QString, QString> values;
    for (const auto& match : setting.globalMatch(QString::fromUtf8(file.readAll())))
        values.insert(match.captured(1),
                      match.captured(2).replace(QStringLiteral(":18080"), u':' + QString::number(port)));
    return values;
}

// As the program decides it.
bool onHostOf(const QString& url, const QString& prefix) {
    return lc::isLandingAddress(url.toStdString(), prefix.toStdString());
}

TEST(DemoConfiguration, MatchesTheServerAndKeepsTheAccountPageOffTheLandingHost) {
    DemoFeed feed;
    ASSERT_TRUE(feed.listen(0));
    const QHash<QString, QString> config = demoConfiguration(feed.port());
    ASSERT_EQ(config.size(), 5);
    EXPECT_EQ(config.value(QStringLiteral("SOURCE_HOME_URL")), feed.baseUrl() + u'/');
    EXPECT_EQ(config.value(QStringLiteral("NOTICE_BASE_URL")), feed.baseUrl());
    EXPECT_EQ(config.value(QStringLiteral("LANDING_STEM")), feed.landingStem());
    EXPECT_EQ(config.value(QStringLiteral("LANDING_PREFIX")), feed.landingPrefix());
    EXPECT_EQ(config.value(QStringLiteral("CLAIM_HOME_URL")), feed.accountUrl());

    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    EXPECT_TRUE(coupon.landingUrl.startsWith(feed.landingStem()));
    EXPECT_TRUE(onHostOf(coupon.landingUrl, feed.landingPrefix())) << coupon.landingUrl.toStdString();
    EXPECT_FALSE(onHostOf(feed.accountUrl(), feed.landingPrefix()));
    EXPECT_FALSE(feed.accountUrl().contains(feed.landingPrefix()));
    EXPECT_FALSE(onHostOf(feed.baseUrl() + u'/', feed.landingPrefix()));

    DemoFeed numeric(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(numeric.landingStem(), QStringLiteral("http://127"));
}

TEST_F(DemoFeedTest, TheAccountPageIsServed) {
    const Reply account = get(
        feed.port(), QUrl(feed.accountUrl()).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8());
    EXPECT_EQ(account.status, 200);
    EXPECT_TRUE(account.body.contains("我的淘宝"));
}

TEST_F(DemoFeedTest, ANewCouponComesFirstInTheJsonAndOnThePage) {
    const DemoCoupon older = feed.publish(CouponKind::Claimable);
    const DemoCoupon newer = feed.publish(CouponKind::Exhausted);

    const QJsonArray coupons = feedJson().value(u"coupons").toArray();
    ASSERT_EQ(coupons.size(), 2);
    EXPECT_EQ(coupons[0][u"id"].toInt(), newer.id);
    EXPECT_EQ(coupons[0][u"url"].toString(), newer.landingUrl);
    EXPECT_EQ(coupons[0][u"kind"].toString(), QStringLiteral("exhausted"));
    EXPECT_EQ(coupons[0][u"title"].toString(), newer.title);
    EXPECT_EQ(coupons[1][u"id"].toInt(), older.id);

    const Reply page = get(feed.port(), "/");
    ASSERT_EQ(page.status, 200);
    const QString markup = QString::fromUtf8(page.body);
    EXPECT_TRUE(markup.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_EQ(firstLandingLinkIn(markup, feed.landingStem()), newer.landingUrl);
    EXPECT_TRUE(markup.contains(newer.title));
}

TEST_F(DemoFeedTest, EveryChangeOfTheFeedIsPushedOnItsEventStream) {
    EventStream stream(feed.port(), "/events");
    const QByteArray& head = stream.head();
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.contains("Content-Type: text/event-stream\r\n"));
    EXPECT_FALSE(head.contains("Content-Length"));

    // Each event is the feed as /feed.json has it.
    const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
    const QJsonObject published = stream.nextEvent();
    EXPECT_EQ(published, feedJson());
    EXPECT_EQ(published[u"coupons"][0][u"url"].toString(), coupon.landingUrl);

    ASSERT_EQ(exchange(feed.port(), claimRequest(coupon)).status, 200);
    EXPECT_EQ(stream.nextEvent()[u"coupons"][0][u"clicks"].toInt(), 1);
    EXPECT_TRUE(stream.isOpen());
}

TEST_F(DemoFeedTest, EachFeedPageShowsOnlyItsOwnCouponsNewestFirst) {
    const DemoCoupon onA = feed.publish(CouponKind::Claimable);
    const DemoCoupon onB = feed.publish(CouponKind::Exhausted, FeedPages::B);
    const DemoCoupon onBoth = feed.publish(CouponKind::Claimable, FeedPages::Both);
    const DemoCoupon laterOnB = feed.publish(CouponKind::LoginExpired, FeedPages::B);
    const DemoCoupon onC = feed.publish(CouponKind::Claimable, FeedPages::C);
    const struct {
        QByteArray path;
        QList<DemoCoupon> coupons;
    } pages[] = {
        {"/", {onBoth, onA}},
        {"/b/", {laterOnB, onBoth, onB}},
        {"/c/", {onC}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.path.toStdString());
        QList<int> ids;
        QStringList links;
        for (const DemoCoupon& coupon : page.coupons) {
            ids.append(coupon.id);
            links.append(coupon.landingUrl);
        }
        const QJsonObject json = feedJson(page.path);
        EXPECT_EQ(idsOf(json), ids);
        EXPECT_EQ(json[u"published"].toInt(), ids.size());
        // The coupon on both pages has its one landing link on each.
        EXPECT_EQ(urlsOf(json), links);
        const Reply markup = get(feed.port(), page.path);
        ASSERT_EQ(markup.status, 200);
        EXPECT_EQ(landingLinksIn(QString::fromUtf8(markup.body)), links);
    }

    for (const QByteArray page : {"/b", "/c"}) {
        const Reply withoutSlash = get(feed.port(), page);
        EXPECT_EQ(withoutSlash.status, 301);
        EXPECT_TRUE(
            QByteArray(withoutSlash.head + "\r\n").contains(QByteArray("\r\nLocation: " + page + "/\r\n")))
            << withoutSlash.head.toStdString();
        EXPECT_EQ(get(feed.port(), QByteArray(page + "/clicks.json")).status, 404);
    }
}

TEST_F(DemoFeedTest, EachFeedPagesStreamCarriesTheChangesItShowsOnly) {
    EventStream streamA(feed.port(), "/events");
    EventStream streamB(feed.port(), "/b/events");
    EventStream streamC(feed.port(), "/c/events");
    ASSERT_TRUE(streamB.head().startsWith("HTTP/1.1 200 OK\r\n"));
    ASSERT_TRUE(streamC.head().startsWith("HTTP/1.1 200 OK\r\n"));

    const DemoCoupon onC = feed.publish(CouponKind::Claimable, FeedPages::C);
    const DemoCoupon onB = feed.publish(CouponKind::Claimable, FeedPages::B);
    const DemoCoupon onA = feed.publish(CouponKind::Claimable, FeedPages::A);
    const DemoCoupon onBoth = feed.publish(CouponKind::Claimable, FeedPages::Both);
    EXPECT_EQ(idsOf(streamA.nextEvent()), QList<int>({onA.id}));
    EXPECT_EQ(idsOf(streamA.nextEvent()), QList<int>({onBoth.id, onA.id}));
    EXPECT_EQ(idsOf(streamB.nextEvent()), QList<int>({onB.id}));
    EXPECT_EQ(idsOf(streamB.nextEvent()), QList<int>({onBoth.id, onB.id}));
    EXPECT_EQ(idsOf(streamC.nextEvent()), QList<int>({onC.id}));

    // A claim of the coupon on both pages is counted once, and both pages show it.
    ASSERT_EQ(exchange(feed.port(), claimRequest(onBoth)).status, 200);
    EXPECT_EQ(streamA.nextEvent()[u"coupons"][0][u"clicks"].toInt(), 1);
    EXPECT_EQ(streamB.nextEvent()[u"coupons"][0][u"clicks"].toInt(), 1);
    EXPECT_EQ(feed.clickCount(onBoth.id), 1);
}

TEST_F(DemoFeedTest, TheFeedKeepsTheNewestTwentyAndOlderLandingPagesStayReachable) {
    for (int i = 0; i < 25; ++i) feed.publish(CouponKind::Claimable);

    const QJsonArray coupons = feedJson().value(u"coupons").toArray();
    ASSERT_EQ(coupons.size(), DemoFeed::kFeedLength);
    EXPECT_EQ(coupons.first()[u"id"].toInt(), 25);
    EXPECT_EQ(coupons.last()[u"id"].toInt(), 6);
    EXPECT_EQ(get(feed.port(), "/coupon/1").status, 200);
    EXPECT_EQ(get(feed.port(), "/coupon/26").status, 404);
}

TEST_F(DemoFeedTest, AutomaticPublishingFollowsTheCycleAndStopsAtZero) {
    QSignalSpy published(&feed, &DemoFeed::published);
    feed.setInterval(10);
    ASSERT_TRUE(waitUntil([&] { return published.size() >= int(kPublishingCycle.size()); }, 5s));
    feed.setInterval(0);
    const qsizetype stoppedAt = published.size();

    for (size_t i = 0; i < kPublishingCycle.size(); ++i) {
        const auto coupon = published[i][0].value<DemoCoupon>();
        EXPECT_EQ(coupon.kind, kPublishingCycle[i]) << "coupon " << i + 1;
        EXPECT_EQ(coupon.pages, kFeedPagesCycle[i % kFeedPagesCycle.size()]) << "coupon " << i + 1;
    }
    // Timers fire in the order they fall due: once this one has, so would have three more publications.
    QTimer threeIntervals;
    threeIntervals.setSingleShot(true);
    threeIntervals.start(30);
    ASSERT_TRUE(waitUntil([&] { return !threeIntervals.isActive(); }, 5s));
    EXPECT_EQ(published.size(), stoppedAt);
}

struct LandingMarkup {
    CouponKind kind;
    bool title;
    bool exhausted;
    bool loginForm;
    bool claimButton;
};

TEST_F(DemoFeedTest, EachLandingKindCarriesTheClassesTheProgramProbes) {
    const LandingMarkup cases[] = {
        {CouponKind::Claimable, true, false, false, true},
        {CouponKind::Exhausted, true, true, false, true},
        {CouponKind::LoginExpired, false, false, true, false},
        {CouponKind::RateLimited, false, false, false, false},
        {CouponKind::LateRendering, false, false, false, false},  // until its script runs
        {CouponKind::DialogsFirst, false, false, false, false},   // until its dialogs are answered
        {CouponKind::Hung, false, false, false, false},
        {CouponKind::DropsFirstLoad, true, false, false, true},
    };
    for (const LandingMarkup& expected : cases) {
        SCOPED_TRACE(kindName(expected.kind).toStdString());
        const DemoCoupon coupon = feed.publish(expected.kind);
        if (expected.kind == CouponKind::DropsFirstLoad) {
            EXPECT_EQ(get(feed.port(), pathOf(coupon.landingUrl)).status, 0)
                << "the first request was answered";
        }
        const Reply page = get(feed.port(), pathOf(coupon.landingUrl));
        ASSERT_EQ(page.status, 200);
        const QString markup = QString::fromUtf8(page.body);
        const QSet<QString> classes = classNames(markup, false);

        EXPECT_EQ(classes.contains(QStringLiteral("short-name")), expected.title);
        EXPECT_EQ(classes.contains(QStringLiteral("coupon-nomore")), expected.exhausted);
        EXPECT_EQ(classes.contains(QStringLiteral("am-button-submit")), expected.loginForm);
        EXPECT_EQ(classes.contains(QStringLiteral("use-btn")), expected.claimButton);
        if (expected.title) {
            EXPECT_TRUE(markup.contains(QStringLiteral("class=\"short-name\">") + coupon.title));
        }
        if (expected.claimButton) {
            const qsizetype wrap = markup.indexOf(QStringLiteral("class=\"fuli-bao-wrap\""));
            const qsizetype content = markup.indexOf(QStringLiteral("class=\"fuli-bao-content\""));
            const qsizetype button =
                markup.indexOf(QRegularExpression(QStringLiteral("class=\"[^\"]*\\buse-btn\\b")));
            EXPECT_TRUE(wrap >= 0 && wrap < content && content < button);
        }
    }

    for (const CouponKind kind : {CouponKind::LateRendering, CouponKind::DialogsFirst}) {
        SCOPED_TRACE(kindName(kind).toStdString());
        const DemoCoupon later = feed.publish(kind);
        const QSet<QString> inserted =
            classNames(QString::fromUtf8(get(feed.port(), pathOf(later.landingUrl)).body), true);
        EXPECT_TRUE(inserted.contains(QStringLiteral("short-name")));
        EXPECT_TRUE(inserted.contains(QStringLiteral("use-btn")));
        EXPECT_FALSE(inserted.contains(QStringLiteral("coupon-nomore")));
    }
}

TEST_F(DemoFeedTest, AnyKindIsPublishedOnRequestBesideTheCycle) {
    const QByteArray publishHung = "POST /publish?kind=hung HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
    const Reply reply = exchange(feed.port(), publishHung);
    ASSERT_EQ(reply.status, 200);
    const QJsonObject published = QJsonDocument::fromJson(reply.body).object();
    const QJsonArray coupons = feedJson()[u"coupons"].toArray();
    ASSERT_EQ(coupons.size(), 1);
    EXPECT_EQ(coupons[0][u"kind"].toString(), QStringLiteral("hung"));
    EXPECT_EQ(published[u"id"].toInt(), coupons[0][u"id"].toInt());
    EXPECT_EQ(published[u"url"].toString(), coupons[0][u"url"].toString());

    EXPECT_EQ(exchange(feed.port(), "POST /publish?kind=nonsense HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(exchange(feed.port(), "POST /publish HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(get(feed.port(), "/publish?kind=hung").status, 405);
    EXPECT_EQ(feedJson()[u"coupons"].toArray().size(), 1);
}

TEST_F(DemoFeedTest, APublishRequestPutsTheCouponOnTheFeedPagesItNames) {
    const struct {
        const char* query;
        std::optional<FeedPages> pages;  // none: refused
    } cases[] = {
        {"kind=claimable", FeedPages::A},        {"kind=late&feed=a", FeedPages::A},
        {"kind=exhausted&feed=b", FeedPages::B}, {"feed=both&kind=hung", FeedPages::Both},
        {"kind=claimable&feed=c", FeedPages::C}, {"kind=claimable&feed=d", std::nullopt},
        {"kind=claimable&feed=", std::nullopt},  {"kind=claimable&feed=B", std::nullopt},
        {"kind=nonsense&feed=b", std::nullopt},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.query);
        const int publishedOnA = feedJson("/")[u"published"].toInt();
        const int publishedOnB = feedJson("/b/")[u"published"].toInt();
        const int publishedOnC = feedJson("/c/")[u"published"].toInt();
        const Reply reply =
            exchange(feed.port(), "POST /publish?" + QByteArray(expected.query) + " HTTP/1.1\r\n\r\n");
        if (!expected.pages) {
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(feedJson("/")[u"published"].toInt(), publishedOnA);
            EXPECT_EQ(feedJson("/b/")[u"published"].toInt(), publishedOnB);
            EXPECT_EQ(feedJson("/c/")[u"published"].toInt(), publishedOnC);
            continue;
        }
        ASSERT_EQ(reply.status, 200);
        const QJsonObject published = QJsonDocument::fromJson(reply.body).object();
        EXPECT_EQ(published[u"feed"].toString(), feedPagesName(*expected.pages));
        const int id = published[u"id"].toInt();
        EXPECT_EQ(idsOf(feedJson("/")).value(0) == id, showsOn(*expected.pages, FeedPages::A));
        EXPECT_EQ(idsOf(feedJson("/b/")).value(0) == id, showsOn(*expected.pages, FeedPages::B));
        EXPECT_EQ(idsOf(feedJson("/c/")).value(0) == id, showsOn(*expected.pages, FeedPages::C));
    }
}

TEST_F(DemoFeedTest, ClaimRequestsAreCountedPerCoupon) {
    const DemoCoupon first = feed.publish(CouponKind::Claimable);
    const DemoCoupon second = feed.publish(CouponKind::Exhausted);
    QSignalSpy clicked(&feed, &DemoFeed::clicked);
    const QByteArray claimFirst =
        "POST /claim/" + QByteArray::number(first.id) + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n";

    EXPECT_EQ(exchange(feed.port(), claimFirst).status, 200);
    EXPECT_EQ(exchange(feed.port(), claimFirst).status, 200);
    EXPECT_EQ(exchange(feed.port(), "POST /claim/" + QByteArray::number(second.id) +
                                        "?trusted=true HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}")
                  .status,
              200);
    EXPECT_EQ(get(feed.port(), "/claim/" + QByteArray::number(first.id)).status, 405);
    EXPECT_EQ(exchange(feed.port(), "POST /claim/999 HTTP/1.1\r\n\r\n").status, 404);

    EXPECT_EQ(feed.clickCount(first.id), 2);
    EXPECT_EQ(feed.clickCount(second.id), 1);
    EXPECT_EQ(feed.trustedClickCount(first.id), 0);
    EXPECT_EQ(feed.trustedClickCount(second.id), 1);
    EXPECT_EQ(clicked.size(), 3);
    const QJsonObject clicks = QJsonDocument::fromJson(get(feed.port(), "/clicks.json").body).object();
    EXPECT_EQ(clicks[u"total"].toInt(), 3);
    EXPECT_EQ(clicks[u"coupons"][QString::number(first.id)].toInt(), 2);
    EXPECT_EQ(clicks[u"trusted"][QString::number(second.id)].toInt(), 1);
    EXPECT_EQ(feedJson()[u"coupons"].toArray().last()[u"clicks"].toInt(), 2);
}

TEST_F(DemoFeedTest, ClicksOfEachBuyerAreCountedApartAndInTheTotals) {
    const DemoCoupon shared = feed.publish(CouponKind::Claimable);
    const DemoCoupon mamasOnly = feed.publish(CouponKind::Claimable);
    const QString mama = QStringLiteral("妈妈");
    const QByteArray presses[] = {
        "trusted=true",  // a landing page of before the demo login
        buyerQuery({}), buyerQuery(mama, true), buyerQuery(mama), buyerQuery(QStringLiteral("演示买家")),
    };
    for (const QByteArray& query : presses)
        ASSERT_EQ(exchange(feed.port(), claimRequest(shared, query)).status, 200) << query.toStdString();
    ASSERT_EQ(exchange(feed.port(), claimRequest(mamasOnly, buyerQuery(mama))).status, 200);

    EXPECT_EQ(feed.clickCount(shared.id), 5);
    EXPECT_EQ(feed.trustedClickCount(shared.id), 2);
    EXPECT_EQ(feed.clickCount(shared.id, {}), 3);
    EXPECT_EQ(feed.trustedClickCount(shared.id, {}), 1);
    EXPECT_EQ(feed.clickCount(shared.id, mama), 2);
    EXPECT_EQ(feed.trustedClickCount(shared.id, mama), 1);
    EXPECT_EQ(feed.clickCount(mamasOnly.id, mama), 1);
    EXPECT_EQ(feed.clickCount(mamasOnly.id, {}), 0);

    const QJsonObject clicks = QJsonDocument::fromJson(get(feed.port(), "/clicks.json").body).object();
    EXPECT_EQ(clicks[u"total"].toInt(), 6);
    EXPECT_EQ(clicks[u"coupons"][QString::number(shared.id)].toInt(), 5);
    EXPECT_EQ(clicks[u"trusted"][QString::number(shared.id)].toInt(), 2);
    const auto counts = [](int all, int trusted) {
        return QJsonObject{{QStringLiteral("clicks"), all}, {QStringLiteral("trusted"), trusted}};
    };
    EXPECT_EQ(clicks[u"buyers"][QString::number(shared.id)].toObject(),
              QJsonObject({{QStringLiteral("演示买家"), counts(3, 1)}, {mama, counts(2, 1)}}));
    EXPECT_EQ(clicks[u"buyers"][QString::number(mamasOnly.id)].toObject(),
              QJsonObject({{mama, counts(1, 0)}}));

    // feed.json lists the buyers in the order they first pressed; the page names them only where
    // more than one did.
    const QJsonArray coupons = feedJson()[u"coupons"].toArray();
    ASSERT_EQ(coupons.size(), 2);
    EXPECT_EQ(coupons[1][u"buyers"].toArray(),
              QJsonArray({QJsonObject{{QStringLiteral("name"), QStringLiteral("演示买家")},
                                      {QStringLiteral("clicks"), 3}},
                          QJsonObject{{QStringLiteral("name"), mama}, {QStringLiteral("clicks"), 2}}}));
    const QString page = QString::fromUtf8(get(feed.port(), "/").body);
    EXPECT_TRUE(page.contains(QStringLiteral(">已点领取 5 次（演示买家 3，妈妈 2）</span>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral(">已点领取 1 次</span>"))) << page.toStdString();
}

// A buyer's name is whatever a page sent: the feed page shows it as text, placeholders and all.
TEST_F(DemoFeedTest, TheFeedPageShowsAHostileBuyerNameAsText) {
    const struct {
        QString name;
        QString markup;
    } cases[] = {
        {QStringLiteral("<b>妈妈</b>"), QStringLiteral("&lt;b&gt;妈妈&lt;/b&gt;")},
        {QStringLiteral("\"><img src=x>"), QStringLiteral("&quot;&gt;&lt;img src=x&gt;")},
        {QStringLiteral("{{version}}%1&amp;"), QStringLiteral("{{version}}%1&amp;amp;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const DemoCoupon coupon = feed.publish(CouponKind::Claimable);
        ASSERT_EQ(exchange(feed.port(), claimRequest(coupon, buyerQuery({}))).status, 200);
        ASSERT_EQ(exchange(feed.port(), claimRequest(coupon, buyerQuery(c.name))).status, 200);
        EXPECT_EQ(feed.clickCount(coupon.id, c.name), 1);
        const QString page = QString::fromUtf8(get(feed.port(), "/").body);
        EXPECT_TRUE(page.contains(QStringLiteral(">已点领取 2 次（演示买家 1，%1 1）</span>").arg(c.markup)))
            << page.toStdString();
    }
}

TEST_F(DemoFeedTest, NoticeFilesLetTheProgramStart) {
    const Reply switchFile = get(feed.port(), "/others/quenmar/1.txt");
    EXPECT_EQ(switchFile.status, 200);
    EXPECT_EQ(switchFile.body, QByteArray("close"));
    const Reply message = get(feed.port(), "/others/quenmar/2.txt");
    EXPECT_EQ(message.status, 200);
    EXPECT_FALSE(message.body.isEmpty());
    EXPECT_EQ(get(feed.port(), "/others/quenmar/3.txt").body, (feed.baseUrl() + u'/').toUtf8());
}

TEST_F(DemoFeedTest, BadRequestsAreRefusedAndTheServerGoesOn) {
    QByteArray binary(5000, '\0');
    for (int i = 0; i < binary.size(); ++i) binary[i] = char((i * 7919) % 256);
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"binary garbage", binary, 400},
        {"oversized request line", "GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\n\r\n", 400},
        {"oversized head", "GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'b') + "\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"unknown version", "GET / HTTP/9.9\r\n\r\n", 400},
        {"target without slash", "GET feed.json HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400},
        {"bad content length", "POST /claim/1 HTTP/1.1\r\nContent-Length: -3\r\n\r\n", 400},
        {"huge content length", "POST /claim/1 HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
        {"chunked body", "POST /claim/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501},
        {"unknown method", "BREW / HTTP/1.1\r\n\r\n", 405},
        {"unknown path", "GET /nothing HTTP/1.1\r\n\r\n", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(exchange(feed.port(), c.request).status, c.status) << c.what;

    EXPECT_EQ(get(feed.port(), "/feed.json").status, 200);
    const Reply head = exchange(feed.port(), "HEAD / HTTP/1.1\n\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
}

}  // namespace
}  // namespace lc::demo
