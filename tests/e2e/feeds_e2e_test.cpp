// The whole program watching several feed pages on real Chromium views: their new coupons go into
// one queue and each is claimed once, on the demo feed's landing pages; a feed page that is down,
// hangs or is taken off the list holds up none of the others; and the feed pages' views never see
// the marketplace login of the claim view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWebEngineProfile>
#include <memory>

#include "app/program.h"
#include "demo/demo_feed.h"
#include "demo/http_server.h"
#include "support/fake_desktop_services.h"
#include "support/qt_printers.h"
#include "support/refused_port.h"
#include "support/wait_until.h"

namespace {

using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::demo::HttpRequest;
using lc::demo::HttpResponse;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPatience{40000};
const QString kSuccess = QStringLiteral("领取成功！");

// Feed pages whose landing links the test sets; each page shows its list and keeps it current.
class FeedSite {
public:
    FeedSite() { server_.listen(0); }

    QString page(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.port()).arg(name);
    }
    // Newest first, as feed pages list them.
    void show(const QString& name, const QStringList& links) { links_[name.toUtf8()] = links; }
    void post(const QString& name, const QString& link) { links_[name.toUtf8()].prepend(link); }

private:
    HttpResponse handle(const HttpRequest& request) {
        const QByteArray name = request.path.mid(1);
        if (name == "whoami") return HttpResponse::ok("who", "text/html; charset=utf-8");
        if (name == "login") {
            HttpResponse response = HttpResponse::ok("logged in", "text/html; charset=utf-8");
            response.extraHeaders.append(
                {QByteArray("Set-Cookie"), QByteArray("session=marketplace-secret; Path=/")});
            return response;
        }
        // Once loaded, the page waits on a request that is never answered, and answers nothing meanwhile.
        if (name == "hung")
            return HttpResponse::ok(
                "<p>hung</p><script>addEventListener('load', () => setTimeout(() => {"
                " const request = new XMLHttpRequest(); request.open('GET', 'never', false);"
                " request.send(); }, 0));</script>",
                "text/html; charset=utf-8");
        if (name == "never") {
            HttpResponse response = HttpResponse::ok("late");
            response.delay = std::chrono::minutes(10);
            return response;
        }
        if (name.endsWith(".json")) return HttpResponse::ok(json(name.chopped(5)), "application/json");
        return HttpResponse::ok(html(name), "text/html; charset=utf-8");
    }
    QByteArray items(const QByteArray& name) const {
        QByteArray items;
        for (const QString& link : links_.value(name))
            items += "<li><a href=\"" + link.toUtf8() + "\">offer</a></li>";
        return items;
    }
    QByteArray json(const QByteArray& name) const {
        QByteArray array = "[";
        for (const QString& link : links_.value(name))
            array += (array.size() > 1 ? ",\"" : "\"") + link.toUtf8() + '"';
        return array + ']';
    }
    // The script builds its hrefs from parts, so its own text holds no landing link.
    QByteArray html(const QByteArray& name) const {
        return "<!DOCTYPE html><meta charset=utf-8><ul id=offers>" + items(name) +
               "</ul><script>setInterval(async () => {"
               " const links = await (await fetch('" +
               name +
               ".json', {cache: 'no-store'})).json();"
               " const html = links.map(link => '<li><a hr' + 'ef=\"' + link + '\">offer</a></li>').join('');"
               " const list = document.getElementById('offers');"
               " if (list.innerHTML !== html) list.innerHTML = html; }, 1000);</script>";
    }

    QHash<QByteArray, QStringList> links_;
    lc::demo::HttpServer server_{[this](const HttpRequest& request) { return handle(request); }};
};

class FeedsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void SetUp() override { ASSERT_TRUE(landings.listen(0)) << landings.errorString().toStdString(); }

    // The program watching pages (the settings file says so), its claim view on the demo account
    // page; monitoring starts once that page has loaded, as a person presses the start button.
    void start(const QStringList& pages) {
        QFile settings(runDirectory.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[feeds]\npages=\"" + pages.join(QStringLiteral("\", \"")).toUtf8() + "\"\n");
        settings.close();
        // No notice server: the notice check would block on a server in this very thread.
        const lc::AppConfig config{
            landings.accountUrl(),
            {},
            QStringLiteral("http://127.0.0.1:1/guide.html"),
            {landings.landingStem().toStdString(), landings.landingPrefix().toStdString()},
            {}};
        program = std::make_unique<lc::Program>(
            config, desktop.services(), lc::webEngineViewFactory(&claimProfile, &feedProfile),
            runDirectory.path(), runDirectory.filePath(QStringLiteral("claims.sqlite3")));
        // A claim that began before the claim view's first page had loaded would meet that load.
        QSignalSpy claimViewLoaded(&program->window().claimView(), &lc::BrowserView::loadFinished);
        ASSERT_TRUE(program->start());
        ASSERT_EQ(program->feeds().pages(), pages);
        ASSERT_TRUE(waitUntil([&] { return !claimViewLoaded.isEmpty(); }, kPatience));
        program->controller().startMonitoring();
    }

    int rowCount() { return program->window().resultsList().topLevelItemCount(); }
    QString resultOf(const DemoCoupon& coupon) {
        const QTreeWidget& list = program->window().resultsList();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(2) == coupon.landingUrl) return list.topLevelItem(i)->text(3);
        return QStringLiteral("no row");
    }
    bool claimed(const DemoCoupon& coupon) {
        if (waitUntil([&] { return resultOf(coupon) != QStringLiteral("no row"); }, kPatience)) return true;
        const QTreeWidget& list = program->window().resultsList();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            ADD_FAILURE() << "row " << list.topLevelItem(i)->text(2).toStdString() << " "
                          << list.topLevelItem(i)->text(3).toStdString();
        ADD_FAILURE() << "no row for " << coupon.landingUrl.toStdString();
        return false;
    }
    // The time for one more claim to start: a stray link would be claimed by then.
    void settle() { QTest::qWait(4000); }
    lc::FeedReader* reader(const QString& page) {
        for (const QPointer<lc::FeedReader>& feed : program->monitor().feeds())
            if (feed && feed->feedPage() == page) return feed;
        return nullptr;
    }

    lc::demo::DemoFeed landings;
    FeedSite site;
    QWebEngineProfile claimProfile;  // off the record, as the feed pages' one
    QWebEngineProfile feedProfile;
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    std::unique_ptr<lc::Program> program;
};

// Each page's first look takes only its first link; later, a coupon on both pages is claimed once.
TEST_F(FeedsEndToEnd, ACouponOnTwoFeedPagesIsClaimedOnceAndEachFirstLookTakesItsFirstLink) {
    const DemoCoupon firstOfA = landings.publish(CouponKind::Claimable);
    const DemoCoupon olderOfA = landings.publish(CouponKind::Claimable);
    const DemoCoupon firstOfB = landings.publish(CouponKind::Claimable);
    const DemoCoupon olderOfB = landings.publish(CouponKind::Claimable);
    site.show(QStringLiteral("a"), {firstOfA.landingUrl, olderOfA.landingUrl});
    site.show(QStringLiteral("b"), {firstOfB.landingUrl, olderOfB.landingUrl});
    start({site.page(QStringLiteral("a")), site.page(QStringLiteral("b"))});
    ASSERT_TRUE(claimed(firstOfA));
    ASSERT_TRUE(claimed(firstOfB));

    const DemoCoupon onBoth = landings.publish(CouponKind::Claimable);
    site.post(QStringLiteral("a"), onBoth.landingUrl);
    site.post(QStringLiteral("b"), onBoth.landingUrl);
    const DemoCoupon onB = landings.publish(CouponKind::Claimable);
    site.post(QStringLiteral("b"), onB.landingUrl);
    ASSERT_TRUE(claimed(onBoth));
    ASSERT_TRUE(claimed(onB));
    settle();

    EXPECT_EQ(rowCount(), 4);
    for (const DemoCoupon& coupon : {firstOfA, firstOfB, onBoth, onB}) {
        EXPECT_EQ(resultOf(coupon), kSuccess) << coupon.id;
        EXPECT_EQ(landings.clickCount(coupon.id), 1) << coupon.id;
    }
    EXPECT_EQ(resultOf(olderOfA), QStringLiteral("no row"));
    EXPECT_EQ(resultOf(olderOfB), QStringLiteral("no row"));
}

TEST_F(FeedsEndToEnd, AFeedPageThatIsDownAtStartLeavesTheOtherWatched) {
    lc::testing::RefusedPort refused;
    const QString down = QStringLiteral("http://127.0.0.1:%1/").arg(refused.port());
    start({down, site.page(QStringLiteral("a"))});
    const DemoCoupon coupon = landings.publish(CouponKind::Claimable);
    site.post(QStringLiteral("a"), coupon.landingUrl);
    ASSERT_TRUE(claimed(coupon));
    EXPECT_EQ(resultOf(coupon), kSuccess);
}

// The other page's coupon is claimed while the hung page's look still waits for its answer.
TEST_F(FeedsEndToEnd, AFeedPageThatHangsHoldsUpNothingOfTheOther) {
    const QString hung = site.page(QStringLiteral("hung"));
    start({hung, site.page(QStringLiteral("a"))});
    ASSERT_TRUE(waitUntil([&] { return reader(hung) && reader(hung)->isLooking(); }, kPatience))
        << "the hung page was never read";
    const DemoCoupon coupon = landings.publish(CouponKind::Claimable);
    site.post(QStringLiteral("a"), coupon.landingUrl);
    ASSERT_TRUE(claimed(coupon));
    EXPECT_TRUE(reader(hung)->isLooking()) << "the claim waited for the hung page";
    EXPECT_EQ(resultOf(coupon), kSuccess);
}

// Taking a page off the list closes its view at once; the claim of its coupon goes on to its row.
TEST_F(FeedsEndToEnd, RemovingAFeedPageWhileItsCouponIsClaimedEndsNothingElse) {
    const QString a = site.page(QStringLiteral("a"));
    const QString b = site.page(QStringLiteral("b"));
    start({a, b});
    const DemoCoupon late = landings.publish(CouponKind::LateRendering);
    QSignalSpy served(&landings, &lc::demo::DemoFeed::landingServed);
    site.post(QStringLiteral("a"), late.landingUrl);
    ASSERT_TRUE(waitUntil([&] { return !served.isEmpty(); }, kPatience));
    QPointer<lc::BrowserView> viewOfA = program->window().sourceViews().front();
    program->feeds().choose({b});
    EXPECT_TRUE(viewOfA.isNull());
    EXPECT_EQ(rowCount(), 0) << "the claim was still under way";

    ASSERT_TRUE(claimed(late));
    EXPECT_EQ(resultOf(late), kSuccess);
    EXPECT_EQ(landings.clickCount(late.id), 1);
    const DemoCoupon onB = landings.publish(CouponKind::Claimable);
    site.post(QStringLiteral("b"), onB.landingUrl);
    ASSERT_TRUE(claimed(onB));
}

// A feed page is any site the user picks: even sent to the marketplace's own host, its view holds
// none of the claim view's cookies, so a page of the feed site can neither read nor send them.
TEST_F(FeedsEndToEnd, AFeedPageNeverSeesTheMarketplaceLogin) {
    start({site.page(QStringLiteral("a"))});
    const QString marketplace =
        QStringLiteral("http://i.taobao.localhost:%1/").arg(QUrl(site.page({})).port());
    const auto cookiesIn = [&](lc::BrowserView& view) {
        QSignalSpy loaded(&view, &lc::BrowserView::loadFinished);
        view.setAddress(marketplace + QStringLiteral("whoami"));
        EXPECT_TRUE(loaded.wait(20000));
        return QCoro::waitFor(view.runScript(QStringLiteral("document.cookie"))).value_or("no answer");
    };
    lc::BrowserView& claimView = program->window().claimView();
    QSignalSpy claimLoaded(&claimView, &lc::BrowserView::loadFinished);
    claimView.setAddress(marketplace + QStringLiteral("login"));
    ASSERT_TRUE(claimLoaded.wait(20000));
    ASSERT_EQ(cookiesIn(claimView), "session=marketplace-secret") << "the login is the claim view's";
    EXPECT_EQ(cookiesIn(program->window().sourceView()), "");
}

}  // namespace
