// The whole program claiming for several accounts on real Chromium views, each account's claim view
// on a profile of its own: every new coupon is opened by every account at once and pressed once
// by each; one account's page that hangs, an account removed while its claim runs and a render
// process that crashes in one account's view hold up none of the others. And the first account
// keeps the login the program had before accounts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>

#include "app/program.h"
#include "browser/browser_profile.h"
#include "browser/webengine_browser_view.h"
#include "demo/coupon.h"
#include "demo/http_server.h"
#include "demo/pages.h"
#include "support/fake_desktop_services.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace {

using lc::demo::CouponKind;
using lc::demo::HttpRequest;
using lc::demo::HttpResponse;
using lc::testing::settlesAt;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPatience{40000};
const QString kSuccess = QStringLiteral("领取成功！");
const QString kUnresponsive = QStringLiteral("领取失败，原因：页面无响应！");

// How a coupon's landing page answers the requests for it, in their order.
enum class Serving {
    Claimable,   // every request: the claimable offer
    Hung,        // every request: a page that never yields once loaded
    HungFirst,   // the first request: a page that never yields once loaded; later ones the offer
    SlowSecond,  // the second request: the offer, 4 s late
};

// One loopback server: the feed page (on 127.0.0.1), the account page and the landing pages (on
// hosts of their own under accounts.localhost). Counts each coupon's page requests and presses.
class Site {
public:
    Site() { server_.listen(0); }

    QString feedPage() const { return QStringLiteral("http://127.0.0.1:%1/feed").arg(server_.port()); }
    QString accountPage() const {
        return QStringLiteral("http://i.taobao.localhost:%1/account").arg(server_.port());
    }
    QString landingPrefix() const {
        return QStringLiteral("http://uland.taobao.localhost:%1").arg(server_.port());
    }
    QString landing(int id) const { return landingPrefix() + QStringLiteral("/coupon/%1").arg(id); }

    // A coupon on the feed page, newest first.
    int post(Serving serving) {
        const int id = nextId_++;
        serving_[id] = serving;
        links_.prepend(landing(id));
        return id;
    }

    int requests(int id) const { return requests_.value(id); }
    int clicks(int id) const { return clicks_.value(id); }
    int trustedClicks(int id) const { return trusted_.value(id); }
    // Requests for coupon pages before its first press.
    int requestsBeforeFirstClick(int id) const { return requestsBeforeClick_.value(id, -1); }

private:
    HttpResponse handle(const HttpRequest& request) {
        const QByteArray& path = request.path;
        if (path == "/account") return html("<h1>我的淘宝</h1>");
        if (path == "/feed") return html(feedHtml());
        if (path == "/feed.json") return HttpResponse::ok(feedJson(), "application/json");
        if (path.startsWith("/claim/")) {
            const int id = path.mid(7).toInt();
            if (!clicks_.contains(id)) requestsBeforeClick_[id] = requests_.value(id);
            ++clicks_[id];
            if (QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("trusted")) ==
                u"true")
                ++trusted_[id];
            return HttpResponse::ok("{}", "application/json");
        }
        if (path.startsWith("/coupon/")) return landingPage(path.mid(8).toInt());
        return HttpResponse::error(404);
    }

    HttpResponse landingPage(int id) {
        const int request = ++requests_[id];
        lc::demo::DemoCoupon coupon;
        coupon.id = id;
        coupon.title = QStringLiteral("纯棉T恤 %1").arg(id);
        coupon.amount = QStringLiteral("5.00");
        coupon.price = QStringLiteral("19.90");
        coupon.landingUrl = landing(id);
        const Serving serving = serving_.value(id);
        if (serving == Serving::Hung || (serving == Serving::HungFirst && request == 1))
            coupon.kind = CouponKind::Hung;
        HttpResponse response = htmlBytes(lc::demo::pages::landingPage(coupon));
        if (serving == Serving::SlowSecond && request == 2) response.delay = 4s;
        return response;
    }

    static HttpResponse html(const QByteArray& body) {
        return htmlBytes("<!DOCTYPE html><meta charset=utf-8>" + body);
    }
    static HttpResponse htmlBytes(const QByteArray& page) {
        return HttpResponse::ok(page, "text/html; charset=utf-8");
    }
    QByteArray feedJson() const {
        QByteArray array = "[";
        for (const QString& link : links_) array += (array.size() > 1 ? ",\"" : "\"") + link.toUtf8() + '"';
        return array + ']';
    }
    // The script builds its hrefs from parts, so its own text holds no landing link.
    QByteArray feedHtml() const {
        QByteArray items;
        for (const QString& link : links_) items += "<li><a href=\"" + link.toUtf8() + "\">offer</a></li>";
        return "<ul id=offers>" + items +
               "</ul><script>setInterval(async () => {"
               " const links = await (await fetch('feed.json', {cache: 'no-store'})).json();"
               " const html = links.map(link => '<li><a hr' + 'ef=\"' + link + '\">offer</a></li>').join('');"
               " const list = document.getElementById('offers');"
               " if (list.innerHTML !== html) list.innerHTML = html; }, 300);</script>";
    }

    int nextId_ = 1;
    QStringList links_;
    QHash<int, Serving> serving_;
    QHash<int, int> requests_, clicks_, trusted_, requestsBeforeClick_;
    lc::demo::HttpServer server_{[this](const HttpRequest& request) { return handle(request); }};
};

class AccountsEndToEnd : public ::testing::Test {
protected:
    // The engine's first pages in a process take seconds while its processes start, longer than a
    // claim may take: a page shown first lets the claims meet the engine as a running program does.
    static void SetUpTestSuite() {
        QApplication::setQuitOnLastWindowClosed(false);
        QWebEngineProfile profile;
        QWebEngineView view;
        view.setPage(new QWebEnginePage(&profile, &view));
        view.resize(400, 300);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.setHtml(QStringLiteral("<p>领取</p>"));
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, kPatience));
    }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void TearDown() override { program.reset(); }

    // The program with accounts (the settings file names them), monitoring once every claim view
    // has loaded its home page, as a person presses the start button after logging in.
    void start(const QStringList& accounts) {
        QFile settings(runDirectory.filePath(QStringLiteral("settings.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[feeds]\npages=\"" + site.feedPage().toUtf8() +
                       "\"\n[accounts]\nnames=" + accounts.join(QStringLiteral(", ")).toUtf8() + "\n");
        settings.close();
        const lc::AppConfig config{site.accountPage(),
                                   {},
                                   QStringLiteral("http://127.0.0.1:1/guide.html"),
                                   {"http://uland", site.landingPrefix().toStdString()},
                                   {}};
        program = std::make_unique<lc::Program>(
            config, desktop.services(),
            lc::webEngineViewFactory(&claimProfile, &feedProfile,
                                     [this](const QString& account) {
                                         auto& profile = accountProfiles[account];
                                         if (!profile) profile = std::make_unique<QWebEngineProfile>();
                                         return profile.get();
                                     }),
            runDirectory.path(), runDirectory.filePath(QStringLiteral("claims.sqlite3")));
        std::vector<std::unique_ptr<QSignalSpy>> loads;
        for (lc::BrowserView* view : program->window().claimViews())
            loads.push_back(std::make_unique<QSignalSpy>(view, &lc::BrowserView::loadFinished));
        ASSERT_TRUE(program->start());
        ASSERT_EQ(program->accounts().names(), accounts);
        ASSERT_TRUE(waitUntil(
            [&] {
                return std::all_of(loads.begin(), loads.end(),
                                   [](const auto& spy) { return !spy->isEmpty(); });
            },
            kPatience));
        program->controller().startMonitoring();
    }

    struct Row {
        QString result, account;
    };
    std::vector<Row> rowsOf(int id) {
        std::vector<Row> rows;
        const QTreeWidget& list = program->window().resultsList();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(2) == site.landing(id))
                rows.push_back({list.topLevelItem(i)->text(3), list.topLevelItem(i)->text(4)});
        return rows;
    }
    [[nodiscard]] bool rowsWritten(int id, std::size_t count) {
        return waitUntil([&] { return rowsOf(id).size() >= count; }, kPatience);
    }
    QStringList accountsSucceeding(int id) {
        QStringList accounts;
        for (const Row& row : rowsOf(id))
            if (row.result == kSuccess) accounts.append(row.account);
        accounts.sort();
        return accounts;
    }
    // The rows of the coupon, for a failure's message.
    std::string rowsText(int id) {
        std::string text;
        for (const Row& row : rowsOf(id))
            text += QString(row.account + QStringLiteral(": ") + row.result + u'\n').toStdString();
        return text;
    }
    lc::BrowserView& viewOf(int account) { return *program->window().claimViews().at(account); }

    Site site;
    QWebEngineProfile claimProfile;  // off the record, as every profile here
    QWebEngineProfile feedProfile;
    std::map<QString, std::unique_ptr<QWebEngineProfile>> accountProfiles;
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    std::unique_ptr<lc::Program> program;  // last: it goes before the profiles
};

// Both pages are requested before either is pressed: account 2's claim waits for nothing of
// account 1's. Each press is a person's input, whichever view is on top.
TEST_F(AccountsEndToEnd, TwoAccountsClaimOneCouponAtOnceEachPressingItOnce) {
    start({QStringLiteral("账号1"), QStringLiteral("妈妈")});
    const int coupon = site.post(Serving::Claimable);
    ASSERT_TRUE(rowsWritten(coupon, 2));
    EXPECT_EQ(accountsSucceeding(coupon), (QStringList{QStringLiteral("妈妈"), QStringLiteral("账号1")}))
        << rowsText(coupon);
    EXPECT_EQ(site.requests(coupon), 2);
    EXPECT_EQ(site.requestsBeforeFirstClick(coupon), 2);
    QTest::qWait(2000);  // a second press of either would have come by now
    EXPECT_EQ(site.clicks(coupon), 2);
    EXPECT_EQ(site.trustedClicks(coupon), 2);
    EXPECT_EQ(program->monitor().feeds().size(), 1u);
}

TEST_F(AccountsEndToEnd, OneAccountsPageThatHangsHoldsUpNoOther) {
    start({QStringLiteral("账号1"), QStringLiteral("妈妈")});
    const int coupon = site.post(Serving::HungFirst);
    ASSERT_TRUE(rowsWritten(coupon, 1));
    EXPECT_EQ(rowsOf(coupon)[0].result, kSuccess) << "the claimable page was claimed first";
    ASSERT_TRUE(rowsWritten(coupon, 2));
    EXPECT_EQ(rowsOf(coupon)[1].result, kUnresponsive);
    EXPECT_EQ(site.clicks(coupon), 1);

    // As a feed posts: seconds later. (Under the sanitizer build a claim that starts at once in the
    // view whose page process was just ended can run out of its bound.)
    QTest::qWait(3000);
    const int next = site.post(Serving::Claimable);
    ASSERT_TRUE(rowsWritten(next, 2)) << "the account whose page hung claims again";
    EXPECT_EQ(accountsSucceeding(next), (QStringList{QStringLiteral("妈妈"), QStringLiteral("账号1")}))
        << rowsText(next);
}

TEST_F(AccountsEndToEnd, AnAccountRemovedWhileItsClaimRunsEndsItAndTheOthersGoOn) {
    start({QStringLiteral("账号1"), QStringLiteral("妈妈")});
    const int coupon = site.post(Serving::SlowSecond);
    ASSERT_TRUE(waitUntil([&] { return site.requests(coupon) == 2; }, kPatience));
    desktop.messages.answer = 0;  // 删除
    program->accounts().remove(QStringLiteral("妈妈"));
    EXPECT_EQ(desktop.logins.forgotten, QStringList{QStringLiteral("妈妈")});
    ASSERT_TRUE(rowsWritten(coupon, 1));
    EXPECT_EQ(rowsOf(coupon)[0].result, kSuccess) << "account 1 claims on";
    QTest::qWait(5000);  // the slow page has come by now
    EXPECT_EQ(rowsOf(coupon).size(), 1u) << "the removed account writes no row";
    EXPECT_EQ(site.clicks(coupon), 1);
    EXPECT_EQ(site.trustedClicks(coupon), 1);

    const int next = site.post(Serving::Claimable);
    ASSERT_TRUE(rowsWritten(next, 1));
    EXPECT_EQ(rowsOf(next)[0].result, kSuccess);
    QTest::qWait(2000);
    EXPECT_EQ(site.requests(next), 1);
}

// Removed while its claim waits on a page that hangs, the account's claim ends at once and writes
// no row; the other account's claim of that page ends as a hung page's does, and the next coupon
// is claimed.
TEST_F(AccountsEndToEnd, AnAccountRemovedWhileItsPageHangsEndsItsClaimAndTheOthersGoOn) {
    start({QStringLiteral("账号1"), QStringLiteral("妈妈")});
    QSignalSpy loaded(&viewOf(1), &lc::BrowserView::loadFinished);
    const int coupon = site.post(Serving::Hung);
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::any_of(loaded.begin(), loaded.end(), [&](const QList<QVariant>& load) {
                return load.at(0) == site.landing(coupon);
            });
        },
        kPatience));
    desktop.messages.answer = 0;  // 删除
    program->accounts().remove(QStringLiteral("妈妈"));
    ASSERT_TRUE(rowsWritten(coupon, 1));
    EXPECT_EQ(rowsOf(coupon)[0].result, kUnresponsive);

    const int next = site.post(Serving::Claimable);
    ASSERT_TRUE(rowsWritten(next, 1));
    EXPECT_EQ(rowsOf(next)[0].result, kSuccess);
    EXPECT_TRUE(settlesAt([&] { return site.clicks(next); }, 1, kPatience, 2s));
    EXPECT_EQ(rowsOf(coupon).size(), 1u) << "the removed account writes no row";
    EXPECT_EQ(site.clicks(coupon), 0);
    EXPECT_EQ(site.requests(next), 1);
}

// The crash happens while both pages load: the crashed view reloads the page it showed before,
// and its claim opens the coupon again and presses it once.
TEST_F(AccountsEndToEnd, ARenderProcessCrashInOneAccountsViewLeavesTheOtherClaimed) {
    start({QStringLiteral("账号1"), QStringLiteral("妈妈")});
    const int coupon = site.post(Serving::Claimable);
    ASSERT_TRUE(waitUntil([&] { return site.requests(coupon) == 2; }, kPatience));
    auto& crashing = static_cast<lc::WebEngineBrowserView&>(viewOf(1));
    const qint64 pid = crashing.webView()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(rowsWritten(coupon, 2));
    EXPECT_EQ(accountsSucceeding(coupon), (QStringList{QStringLiteral("妈妈"), QStringLiteral("账号1")}))
        << rowsText(coupon);
    EXPECT_TRUE(settlesAt([&] { return site.clicks(coupon); }, 2, kPatience, 2s));
    EXPECT_EQ(rowsOf(coupon).size(), 2u) << rowsText(coupon);

    const int next = site.post(Serving::Claimable);
    ASSERT_TRUE(rowsWritten(next, 2));
    EXPECT_EQ(accountsSucceeding(next), (QStringList{QStringLiteral("妈妈"), QStringLiteral("账号1")}));
}

// The program's own profile stays the first account's; an added account's is another, on disk,
// and goes with its login data when the account is removed.
TEST(AccountProfiles, TheFirstAccountKeepsTheProgramsLoginAndAnAddedOnesIsItsOwnUntilRemoved) {
    QStandardPaths::setTestModeEnabled(true);  // the user's own logins stay untouched
    QWidget parent;
    const lc::BrowserViewFactory makeView = lc::webEngineViewFactory();
    std::unique_ptr<lc::BrowserView> first(
        makeView(&parent, QStringLiteral("淘宝Webview"), lc::ViewRole::Claim, {}));
    std::unique_ptr<lc::BrowserView> added(
        makeView(&parent, QStringLiteral("淘宝Webview2"), lc::ViewRole::Claim, QStringLiteral("妈妈")));
    QWebEngineProfile* own = static_cast<lc::WebEngineBrowserView&>(*first).webView()->page()->profile();
    QWebEngineProfile* other = static_cast<lc::WebEngineBrowserView&>(*added).webView()->page()->profile();
    EXPECT_EQ(own, lc::sharedBrowserProfile());
    EXPECT_EQ(own->storageName(), QString::fromLatin1(lc::kBrowserProfileName));
    ASSERT_NE(other, own);
    EXPECT_FALSE(other->isOffTheRecord());
    EXPECT_EQ(other->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
    EXPECT_EQ(lc::accountBrowserProfile(QStringLiteral("妈妈")), other)
        << "one profile for the account's run";
    const QString storage = other->persistentStoragePath();
    EXPECT_NE(storage, own->persistentStoragePath());
    ASSERT_TRUE(QDir().mkpath(storage));

    added.reset();
    lc::deleteAccountBrowserProfile(QStringLiteral("妈妈"));
    QTest::qWait(lc::kLateWritesMs + 500);  // what the engine wrote on its way out is gone too
    EXPECT_FALSE(QDir(storage).exists());
    QStandardPaths::setTestModeEnabled(false);
}

// Removed and added again at once: the late removal of the old folders spares the new account's.
TEST(AccountProfiles, AnAccountAddedAgainRightAfterItsRemovalKeepsItsFolders) {
    QStandardPaths::setTestModeEnabled(true);
    const QString name = QStringLiteral("妈妈");
    const QString storage = lc::accountBrowserProfile(name)->persistentStoragePath();
    ASSERT_TRUE(QDir().mkpath(storage));
    lc::deleteAccountBrowserProfile(name);

    ASSERT_EQ(lc::accountBrowserProfile(name)->persistentStoragePath(), storage);
    ASSERT_TRUE(QDir().mkpath(storage));
    QTest::qWait(lc::kLateWritesMs + 500);
    EXPECT_TRUE(QDir(storage).exists());

    lc::deleteAccountBrowserProfile(name);
    QTest::qWait(lc::kLateWritesMs + 500);
    EXPECT_FALSE(QDir(storage).exists());
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
