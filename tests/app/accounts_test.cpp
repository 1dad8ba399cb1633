/*
 * Tests Accounts and AccountsDialog against fake browser views and fake desktop services. The
 * fixture writes an optional settings file, then makeAccounts builds UserSettings and Accounts on
 * the window; tests must call writeSettings before makeAccounts to be seen. Handler jobs go to a
 * real HandlerQueue, while the second job callback runs its job at once. Each Claim-role view that
 * the window's factory makes is recorded in made, and each claimed signal is appended to rows in
 * the order it is emitted.
 */
#include "app/accounts.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/accounts_dialog.h"
#include "app_test_support.h"
#include "browser/page_scripts.h"
#include "browser/render_process.h"
#include "monitor/handler_queue.h"
#include "support/fake_desktop_services.h"
#include "support/wait_until.h"
#include "text/encoding.h"

namespace {

using lc::testing::FakeBrowserView;
using lc::testing::fakeView;
using lc::testing::waitUntil;
using namespace std::chrono_literals;
namespace scripts = lc::scripts;

const QString kHome = QStringLiteral("https://account.example/my_taobao.htm");
const QString kLanding = QStringLiteral("https://uland.example/coupon?e=1");
// This is the click record a fake view keeps when the claim button is pressed.
const QString kClaimClick = QStringLiteral("%1|1").arg(scripts::kClaimButton);

// Members are built in declaration order, so dir exists before settingsFile is derived from it.
// accounts is destroyed before settings and window.
class AccountsTest : public ::testing::Test {
protected:
    // Records the name and account of each claim view the factory creates. The defaulted == lets
    // EXPECT_EQ compare whole lists.
    struct MadeView {
        QString name, account;
        bool operator==(const MadeView&) const = default;
    };

    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    std::vector<MadeView> made;
    // Only Claim-role views are recorded, but every role gets a fake view.
    lc::MainWindow window{[this](QWidget* parent, const QString& name, lc::ViewRole role,
                                 const QString& account) -> lc::BrowserView* {
        if (role == lc::ViewRole::Claim) made.push_back({name, account});
        return new FakeBrowserView(parent);
    }};
    lc::testing::FakeDesktopServices desktop;
    lc::HandlerQueue handlers;
    std::unique_ptr<lc::UserSettings> settings;
    std::unique_ptr<lc::Accounts> accounts;
    std::vector<lc::ClaimResult> rows;

    void writeSettings(const QByteArray& text) {
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    void makeAccounts() {
        settings = std::make_unique<lc::UserSettings>(settingsFile);
        accounts = std::make_unique<lc::Accounts>(
            window, *settings, "https://uland.example", kHome,
            [this](std::function<QCoro::Task<>()> job) { handlers.enqueue(std::move(job)); },
            [](std::function<void()> job) { job(); }, desktop.messages, desktop.logins);
        // Every claim result row is kept in emission order for the assertions.
        QObject::connect(accounts.get(), &lc::Accounts::claimed,
                         [this](const lc::ClaimResult& row) { rows.push_back(row); });
    }

    // A claimable landing page in view, once it has loaded.
    static void showClaimable(lc::BrowserView& view) {
        FakeBrowserView& page = fakeView(view);
        page.answers[scripts::kContentShown] = "true";
        page.answers[scripts::kTitle] = "Apple iPhone 16";
        page.answers[scripts::kNoMore] = "0";
        page.answers[scripts::kLoginForm] = "0";
    }

    // ended becomes true only after the claim task has completed, so tests can wait on it.
    static QCoro::Task<> follow(QCoro::Task<> claim, bool& ended) {
        co_await std::move(claim);
        ended = true;
    }
};

TEST_F(AccountsTest, TheSettingsNameTheAccountsAndEveryAddedOneHasAViewOfItsOwnLogin) {
    // The duplicate "妈妈" and the quoted name containing a comma are dropped, leaving three names.
    // The first view has no account name, and the later views are numbered from 2.
    writeSettings("[accounts]\nnames=账号1, 妈妈, 妈妈, \"a,b\", 爸爸\n");
    makeAccounts();
    EXPECT_EQ(accounts->names(),
              (QStringList{QStringLiteral("账号1"), QStringLiteral("妈妈"), QStringLiteral("爸爸")}));
    EXPECT_EQ(made, (std::vector<MadeView>{{QStringLiteral("淘宝Webview"), {}},
                                           {QStringLiteral("淘宝Webview2"), QStringLiteral("妈妈")},
                                           {QStringLiteral("淘宝Webview3"), QStringLiteral("爸爸")}}));
    // The first claim view is the window's main claim view.
    EXPECT_EQ(window.claimViews().front(), &window.claimView());
    EXPECT_TRUE(window.accountChooser().isVisibleTo(&window));
    EXPECT_EQ(window.accountChooser().count(), 3);
}

// The first place is the program's own login: a bad first name does not hand it to the next.
TEST_F(AccountsTest, ABadFirstNameLeavesTheProgramsOwnLoginFirst) {
    // Even when the first listed name is refused, 账号1 keeps the first place and 妈妈 gets the second
    // view.
    writeSettings("[accounts]\nnames=\"a,b\", 妈妈\n");
    makeAccounts();
    EXPECT_EQ(accounts->names(), (QStringList{QStringLiteral("账号1"), QStringLiteral("妈妈")}));
    EXPECT_EQ(made[1], (MadeView{QStringLiteral("淘宝Webview2"), QStringLiteral("妈妈")}));
}

TEST_F(AccountsTest, WithoutSettingsThereIsTheOneAccountOfTheProgramsOwnLoginAndNoChooser) {
    makeAccounts();
    EXPECT_EQ(accounts->names(), QStringList{QStringLiteral("账号1")});
    EXPECT_EQ(made.size(), 1u);
    EXPECT_FALSE(window.accountChooser().isVisibleTo(&window));
    EXPECT_TRUE(window.accountsButton().isVisibleTo(&window)) << "a user finds how to add one";
}

TEST_F(AccountsTest, ANameThatCannotBeAnAccountsIsRefusedWithWhy) {
    const QStringList taken{QStringLiteral("账号1")};
    // These cases cover the length edge (20 passes, 21 fails), empty and blank names, an ASCII or
    // full-width comma, a tab, an invisible direction mark and a name already taken.
    const struct {
        QString name;
        bool ok;
    } cases[] = {
        {QStringLiteral("妈妈"), true},
        {QStringLiteral("Account 2"), true},
        {QString(20, QLatin1Char('x')), true},
        {QString(21, QLatin1Char('x')), false},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("a,b"), false},
        {QStringLiteral("a，b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\u200Eb"), false},
        {QStringLiteral("账号1"), false},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the failing case in the report.
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(lc::accountNameProblem(c.name, taken).isEmpty(), c.ok);
    }
}

TEST_F(AccountsTest, ANewLinkIsOpenedInEveryAccountsViewAtOnceAndEachRowNamesItsAccount) {
    writeSettings("[accounts]\nnames=账号1, 妈妈, 爸爸\n");
    makeAccounts();
    bool ended = false;
    // Each of the three views is asked to navigate before any of them has loaded.
    follow(accounts->claimLink(kLanding, QStringLiteral("http://feed.example/")), ended);
    for (lc::BrowserView* view : window.claimViews()) {
        SCOPED_TRACE(view->objectName().toStdString());
        EXPECT_EQ(fakeView(*view).navigations, QStringList{kLanding}) << "before any page has loaded";
    }
    // The last account's page loads first: its claim does not wait for the others'.
    for (auto it = window.claimViews().rbegin(); it != window.claimViews().rend(); ++it) {
        // The pages finish in reverse order, and after the first click the link's claim is still
        // waiting on the others.
        showClaimable(**it);
        fakeView(**it).finishLoading(kLanding);
        ASSERT_TRUE(waitUntil([&] { return !fakeView(**it).clicks.isEmpty(); }, 5s));
        if (it == window.claimViews().rbegin()) {
            EXPECT_FALSE(ended);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5s));
    ASSERT_EQ(rows.size(), 3u);
    QStringList named;
    for (const lc::ClaimResult& row : rows) {
        EXPECT_EQ(lc::gbkToUtf8(row.result), "领取成功！");
        named.append(row.account);
    }
    // Rows follow the order in which the pages finished, which is the reverse of the settings
    // order.
    EXPECT_EQ(named, (QStringList{QStringLiteral("爸爸"), QStringLiteral("妈妈"), QStringLiteral("账号1")}));
    for (lc::BrowserView* view : window.claimViews())
        EXPECT_EQ(fakeView(*view).clicks, QStringList{kClaimClick});
}

// With a single account, the row's account field stays empty.
TEST_F(AccountsTest, WithOneAccountARowNamesNoAccount) {
    makeAccounts();
    bool ended = false;
    follow(accounts->claimLink(kLanding, {}), ended);
    showClaimable(window.claimView());
    fakeView(window.claimView()).finishLoading(kLanding);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5s));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].account.isEmpty());
}

TEST_F(AccountsTest, AddingAndRemovingTakeEffectAtOnceAndOnlyAfterTheQuestionIsAnswered) {
    makeAccounts();
    // Surrounding spaces are trimmed, and an empty return means success. The second add of the
    // same name returns a problem.
    EXPECT_EQ(accounts->add(QStringLiteral(" 妈妈 ")), QString());
    EXPECT_FALSE(accounts->add(QStringLiteral("妈妈")).isEmpty());
    // A fresh UserSettings reads the file back, which shows that the add was saved at once.
    EXPECT_EQ(lc::UserSettings(settingsFile).accountNames(),
              (QStringList{QStringLiteral("账号1"), QStringLiteral("妈妈")}));
    ASSERT_EQ(window.claimViews().size(), 2u);
    const QPointer<lc::BrowserView> added = window.claimViews()[1];

    // When the question is cancelled, the view stays and no saved login is forgotten.
    desktop.messages.answer = 1;  // 取消
    accounts->remove(QStringLiteral("妈妈"));
    EXPECT_EQ(desktop.messages.asked.size(), 3);
    EXPECT_FALSE(added.isNull());
    EXPECT_TRUE(desktop.logins.forgotten.isEmpty());

    // When delete is answered, the view is destroyed (the QPointer goes null), the login is
    // forgotten, the settings drop the name, and the chooser hides because one account is left.
    desktop.messages.answer = 0;  // 删除
    accounts->remove(QStringLiteral("妈妈"));
    EXPECT_TRUE(added.isNull());
    EXPECT_EQ(desktop.logins.forgotten, QStringList{QStringLiteral("妈妈")});
    EXPECT_EQ(lc::UserSettings(settingsFile).accountNames(), QStringList{QStringLiteral("账号1")});
    EXPECT_FALSE(window.accountChooser().isVisibleTo(&window));

    desktop.messages.asked.clear();
    // The first account cannot be removed, and no question is asked.
    accounts->remove(QStringLiteral("账号1"));
    EXPECT_TRUE(desktop.messages.asked.isEmpty()) << "the first account is not asked about";
    EXPECT_EQ(accounts->names(), QStringList{QStringLiteral("账号1")});
}

TEST_F(AccountsTest, AnAccountRemovedWhileItsClaimIsInFlightHoldsUpNoOther) {
    writeSettings("[accounts]\nnames=账号1, 妈妈\n");
    makeAccounts();
    bool ended = false;
    follow(accounts->claimLink(kLanding, {}), ended);
    desktop.messages.answer = 0;
    // 妈妈's page never loads, yet its removal lets the claim end with only 账号1's row.
    accounts->remove(QStringLiteral("妈妈"));
    showClaimable(window.claimView());
    fakeView(window.claimView()).finishLoading(kLanding);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 5s));
    ASSERT_EQ(rows.size(), 1u) << "the removed account writes no row";
    EXPECT_EQ(lc::gbkToUtf8(rows[0].result), "领取成功！");
}

// Where an account's claim may wait on its page when the account is removed.
enum class ClaimWait { Load, Probe, Press, HungPageEnd };

// what names each instance in test names and failure output.
struct RemovalCase {
    const char* what;
    ClaimWait wait;
};

// Google Test calls this to print the parameter in failure messages.
void PrintTo(const RemovalCase& c, std::ostream* out) {
    *out << c.what;
}

class AccountRemovedWhileItsClaimWaits : public AccountsTest,
                                         public ::testing::WithParamInterface<RemovalCase> {
protected:
    // The removed account's page holds its claim at the wait; the end of its render process is never
    // reported.
    static void holdAt(FakeBrowserView& page, ClaimWait wait) {
        showClaimable(page);
        // The fake does not report a render process's end, so only the removal can release the
        // claim.
        page.reportsEndAtOnce = false;
        if (wait == ClaimWait::Probe) page.busyOn = scripts::kNoMore;
        if (wait == ClaimWait::Press) page.busyOn = scripts::kClaimButton;
        // Without a title, the claim goes on to end the page's render process and waits for that
        // end.
        if (wait == ClaimWait::HungPageEnd) page.answers[scripts::kTitle] = std::nullopt;
    }
    // Tells whether the removed page has reached its wait. Load means one navigation with no
    // finish; Probe means the no-more script ran; Press means a click was recorded; HungPageEnd
    // means one render-process end was requested.
    static bool waitsAt(const FakeBrowserView& page, ClaimWait wait) {
        switch (wait) {
            case ClaimWait::Load:
                return page.navigations.size() == 1;
            case ClaimWait::Probe:
                return page.scripts.contains(scripts::kNoMore);
            case ClaimWait::Press:
                return !page.clicks.isEmpty();
            case ClaimWait::HungPageEnd:
                return page.endedRenderProcesses == 1;
        }
        return false;
    }
};

// The claim ends well before any bound could have ended its wait (the shortest, the patience for a
// render process's end, is 3 s), so the handlers go on: the account left claims the next coupon.
TEST_P(AccountRemovedWhileItsClaimWaits, ItsClaimEndsAtOnceWithoutARowAndTheOthersGoOnClaiming) {
    const ClaimWait wait = GetParam().wait;
    writeSettings("[accounts]\nnames=账号1, 妈妈\n");
    makeAccounts();
    FakeBrowserView& first = fakeView(window.claimView());
    FakeBrowserView& removed = fakeView(*window.claimViews()[1]);
    showClaimable(first);
    holdAt(removed, wait);
    handlers.enqueue([this] { return accounts->claimLink(kLanding, {}); });
    first.finishLoading(kLanding);
    // In the Load case, the removed page is never finished, so its claim stays at the load.
    if (wait != ClaimWait::Load) removed.finishLoading(kLanding);
    ASSERT_TRUE(waitUntil([&] { return rows.size() == 1 && waitsAt(removed, wait); }, 5s));
    // The handler is still busy because the claim is still waiting on the removed account.
    ASSERT_FALSE(handlers.isIdle());

    desktop.messages.answer = 0;  // 删除
    accounts->remove(QStringLiteral("妈妈"));
    // Going idle within half the render-process-end patience shows that removal ended the wait and
    // no timeout did.
    EXPECT_TRUE(waitUntil([&] { return handlers.isIdle(); }, lc::kRenderProcessEndPatience / 2));
    ASSERT_EQ(rows.size(), 1u) << "the removed account writes no row";
    EXPECT_EQ(rows[0].account, QStringLiteral("账号1"));
    EXPECT_EQ(lc::gbkToUtf8(rows[0].result), "领取成功！");

    // The next coupon is claimed by the remaining account alone, so the first page has pressed the
    // claim button twice.
    const QString next = QStringLiteral("https://uland.example/coupon?e=2");
    handlers.enqueue([this, next] { return accounts->claimLink(next, {}); });
    first.finishLoading(next);
    ASSERT_TRUE(waitUntil([&] { return handlers.isIdle(); }, 5s));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].address, next.toStdString());
    EXPECT_EQ(lc::gbkToUtf8(rows[1].result), "领取成功！");
    EXPECT_EQ(first.clicks, (QStringList{kClaimClick, kClaimClick}));
}

// The last argument names each instance after its what field.
INSTANTIATE_TEST_SUITE_P(Waits, AccountRemovedWhileItsClaimWaits,
                         ::testing::Values(RemovalCase{"ItsLoad", ClaimWait::Load},
                                           RemovalCase{"AProbe", ClaimWait::Probe},
                                           RemovalCase{"ItsPress", ClaimWait::Press},
                                           RemovalCase{"TheEndOfItsHungPage", ClaimWait::HungPageEnd}),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

}  // namespace

namespace {

// The dialog is driven only through its callbacks. Pressing Enter in the name field adds once,
// fills the list, clears the field and hides the problem label.
TEST(AccountsDialogTest, EnterAddsOnceABadNameIsNamedAndOnlyAnAddedAccountCanBeRemoved) {
    QStringList names{QStringLiteral("账号1")};
    QStringList removed;
    int adds = 0;
    lc::AccountsDialog dialog({.names = [&] { return names; },
                               .add =
                                   [&](const QString& name) {
                                       ++adds;
                                       const QString problem = lc::accountNameProblem(name, names);
                                       if (problem.isEmpty()) names.append(name);
                                       return problem;
                                   },
                               .remove = [&](const QString& name) { removed.append(name); }});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.newName().setFocus();
    QTest::keyClicks(&dialog.newName(), QStringLiteral("Mom"));
    QTest::keyClick(&dialog.newName(), Qt::Key_Return);
    EXPECT_EQ(adds, 1);
    EXPECT_EQ(dialog.list().count(), 2);
    EXPECT_TRUE(dialog.newName().text().isEmpty());
    EXPECT_TRUE(dialog.problem().isHidden());

    // A duplicate name shows the add callback's problem text and leaves the list unchanged.
    QTest::keyClicks(&dialog.newName(), QStringLiteral("Mom"));
    QTest::keyClick(&dialog.newName(), Qt::Key_Return);
    EXPECT_FALSE(dialog.problem().isHidden());
    EXPECT_EQ(dialog.problem().text(), QStringLiteral("已经有这个名称的账号了"));
    EXPECT_EQ(dialog.list().count(), 2);

    // The remove button stays disabled for row 0, so only added accounts reach the remove
    // callback.
    dialog.list().setCurrentRow(0);
    EXPECT_FALSE(dialog.removeButton().isEnabled()) << "the first account stays";
    dialog.list().setCurrentRow(1);
    ASSERT_TRUE(dialog.removeButton().isEnabled());
    QTest::mouseClick(&dialog.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, QStringList{QStringLiteral("Mom")});
}

}  // namespace
