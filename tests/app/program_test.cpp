#include "app/program.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <string>

#include "app_test_support.h"
#include "browser/page_scripts.h"
#include "monitor/monitor_periods.h"
#include "support/fake_desktop_services.h"
#include "support/hostile_servers.h"
#include "support/recording_server.h"
#include "support/wait_until.h"

namespace {

using lc::testing::FakeBrowserView;
using lc::testing::fakeView;
using lc::testing::waitUntil;
using namespace std::chrono_literals;
namespace scripts = lc::scripts;

const std::string kLanding = "https://uland.example/coupon?e=7";

lc::AppConfig configWithNoticeServer(std::string noticeBaseUrl) {
    return {QStringLiteral("https://account.example/my_taobao.htm"),
            QStringLiteral("http://127.0.0.1:1/feed"),
            QStringLiteral("http://127.0.0.1:1/guide.html"),
            {"https://uland", "https://uland.example"},
            std::move(noticeBaseUrl)};
}

// The claim view answers as a rendered landing page with a long title and this many exhausted marks.
void answerAsLandingPage(FakeBrowserView& claim, const std::string& exhaustedMarks) {
    claim.answers[scripts::kContentShown] = "true";
    claim.answers[scripts::kTitle] = "纯棉短袖T恤";
    claim.answers[scripts::kNoMore] = exhaustedMarks;
}

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;

    std::unique_ptr<lc::Program> makeProgram(std::string noticeBaseUrl = {},
                                             lc::NoticeBounds noticeBounds = {}) {
        return std::make_unique<lc::Program>(configWithNoticeServer(std::move(noticeBaseUrl)),
                                             desktop.services(), lc::testing::fakeViewFactory(),
                                             runDirectory.path(), historyFile(), noticeBounds);
    }
    QString alertSound() const { return runDirectory.filePath(QStringLiteral("bg.mp3")); }
    QString historyFile() const { return runDirectory.filePath(QStringLiteral("claims.sqlite3")); }
};

TEST_F(ProgramTest, ACouponGoesFromTheFeedToAClaimAndARow) {
    auto program = makeProgram();
    lc::MainWindow& window = program->window();
    FakeBrowserView& source = fakeView(window.sourceView());
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());
    program->controller().startMonitoring();

    source.answers[scripts::kMarkup] = "<a href=\"" + kLanding + "\">offer</a>";
    emit window.monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return window.monitorTimer().period() == lc::kClaimingPeriodMs; }, 5s));
    EXPECT_EQ(claim.navigations.last(), QString::fromStdString(kLanding));

    answerAsLandingPage(claim, "0");
    claim.finishLoading(QString::fromStdString(kLanding));
    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 1; }, 5s));
    const QTreeWidgetItem* row = window.resultsList().topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("纯棉短袖T恤"));
    EXPECT_EQ(row->text(2), QString::fromStdString(kLanding));
    EXPECT_EQ(row->text(3), QStringLiteral("领取成功！"));
    EXPECT_EQ(claim.clicks.size(), 1);
    EXPECT_EQ(desktop.sound.played, QStringList{alertSound()});
    EXPECT_EQ(window.monitorTimer().period(), lc::kWatchingPeriodMs);
    EXPECT_TRUE(program->controller().handlers().isIdle());
}

// A robot that holds the message to the end of its bounds holds up neither the claim nor the
// window: the claim's row is written and the monitor goes on, and the event loop runs all the while
// the request is held. The desktop hears of it too, and the message, dropped, is named in a row of
// its own that is neither numbered nor in the history.
TEST_F(ProgramTest, ARobotThatHoldsTheMessageDelaysNoClaimAndTheDroppedMessageGetsARowOfItsOwn) {
    std::atomic<int> ticks = 0;  // of a timer of the window's thread
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::atomic<int> held = 0;
    std::atomic<int> ticksWhileHeld = -1;
    lc::testing::RecordingServer robot([&](lc::testing::Connection& connection) {
        if (!connection.readRequest()) return;
        const int atRequest = ticks;
        connection.waitForClose();
        if (++held == 1) ticksWhileHeld = ticks - atRequest;
    });
    lc::UserSettings(runDirectory.filePath(QStringLiteral("settings.ini")))
        .setNotifications({.address = QString::fromStdString(robot.url("/robot"))});
    auto program = std::make_unique<lc::Program>(
        configWithNoticeServer({}), desktop.services(), lc::testing::fakeViewFactory(), runDirectory.path(),
        historyFile(), lc::NoticeBounds{}, QString(),
        lc::RobotBounds{.stepTimeoutSeconds = 1, .totalTimeout = 1500ms, .attempts = 2, .firstPause = 50ms});
    lc::MainWindow& window = program->window();
    FakeBrowserView& source = fakeView(window.sourceView());
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());
    program->controller().startMonitoring();
    source.answers[scripts::kMarkup] = "<a href=\"" + kLanding + "\">offer</a>";
    emit window.monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return window.monitorTimer().period() == lc::kClaimingPeriodMs; }, 5s));
    answerAsLandingPage(claim, "0");
    claim.finishLoading(QString::fromStdString(kLanding));
    ASSERT_TRUE(waitUntil([&] { return window.monitorTimer().period() == lc::kWatchingPeriodMs; }, 5s));
    EXPECT_EQ(window.resultsList().topLevelItemCount(), 1);
    EXPECT_EQ(held, 0) << "the claim waited for the robot";

    ASSERT_TRUE(waitUntil([&] { return desktop.notifier.shown.size() == 1; }, 5s));
    EXPECT_EQ(desktop.notifier.shown[0].body, QStringLiteral("纯棉短袖T恤"));
    EXPECT_EQ(desktop.notifier.shown[0].link, QString::fromStdString(kLanding));

    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 2; }, 10s));
    // The robot's thread sees the second try's connection close a moment after the program gave up.
    EXPECT_TRUE(waitUntil([&] { return held == 2; }, 5s)) << held;
    EXPECT_GT(ticksWhileHeld, 10) << "the window waited for the robot";
    const QTreeWidgetItem* notice = window.resultsList().topLevelItem(1);
    EXPECT_EQ(notice->text(0), QString());
    EXPECT_EQ(notice->text(1), QStringLiteral("纯棉短袖T恤"));
    EXPECT_EQ(notice->text(2), QString::fromStdString(kLanding));
    EXPECT_TRUE(notice->text(3).startsWith(QStringLiteral("通知没有发出（试了 2 次）：")))
        << notice->text(3).toStdString();
    const std::vector<std::string> requests = robot.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find(R"("feed_page":"http://127.0.0.1:1/feed")"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos) << requests[0];

    desktop.messages.answer = 1;  // only the successes
    desktop.files.chosen = runDirectory.filePath(QStringLiteral("export.csv"));
    program->history().exportHistory();
    EXPECT_TRUE(desktop.messages.shown.last().contains(QStringLiteral("已导出 1 条")))
        << desktop.messages.shown.last().toStdString();
}

// The program ends at once, whatever its robot does: a try under way when it ends is aborted. Here
// neither the try's bounds nor the robot would end it for long; the robot lets go after kLetGo.
TEST_F(ProgramTest, AProgramThatEndsWhileTheRobotHoldsTheMessageEndsAtOnce) {
    constexpr auto kLetGo = 20s;
    enum Robot { Waiting, Holding, ClosedByTheProgram, LetGo };
    std::atomic<int> robotState = Waiting;
    lc::testing::RecordingServer robot([&](lc::testing::Connection& connection) {
        if (!connection.readRequest()) return;
        robotState = Holding;
        robotState = connection.waitForClose(kLetGo) ? ClosedByTheProgram : LetGo;
    });
    lc::UserSettings(runDirectory.filePath(QStringLiteral("settings.ini")))
        .setNotifications({.address = QString::fromStdString(robot.url("/robot"))});
    auto program = std::make_unique<lc::Program>(
        configWithNoticeServer({}), desktop.services(), lc::testing::fakeViewFactory(), runDirectory.path(),
        historyFile(), lc::NoticeBounds{}, QString(),
        lc::RobotBounds{.stepTimeoutSeconds = 3600, .totalTimeout = 1h});
    ASSERT_TRUE(program->start());
    program->results().addRow({"title", kLanding, lc::ClaimResultTexts::success(), {}, {}});
    ASSERT_TRUE(waitUntil([&] { return robotState == Holding; }, 5s));

    program.reset();
    ASSERT_TRUE(waitUntil([&] { return robotState != Holding; }, kLetGo + 5s));
    EXPECT_EQ(robotState.load(), ClosedByTheProgram) << "the program waited for the robot to let go";
}

// 通知设置… opens the settings while the tab reset waits, and the choice holds at once.
TEST_F(ProgramTest, TheNotificationsButtonOpensTheSettingsWhileTheTabResetWaits) {
    auto program = makeProgram();
    ASSERT_TRUE(program->start());
    lc::MainWindow& window = program->window();
    int resetPeriodWhileOpen = -1;
    desktop.notificationSettings.whileOpen = [&](const auto&) {
        resetPeriodWhileOpen = window.tabResetTimer().period();
    };
    desktop.notificationSettings.answer = lc::NotificationSettings{.desktop = false};
    window.notificationsButton().click();
    ASSERT_EQ(desktop.notificationSettings.shown.size(), 1u);
    EXPECT_EQ(resetPeriodWhileOpen, 0);
    EXPECT_EQ(window.tabResetTimer().period(), lc::AppController::kTabResetPeriod);
    EXPECT_FALSE(program->notifications().settings().desktop);
    EXPECT_FALSE(program->settings().notifications().desktop);
}

// A settings file prepared by hand: its good feed pages are watched in their order, and a bad one is
// named once the window shows.
TEST_F(ProgramTest, FeedPagesOfASettingsFileWrittenByHandAreWatchedAndABadOneIsNamed) {
    QFile settings(runDirectory.filePath(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[feeds]\npages=http://a.example/list, ftp://b.example/, https://c.example/\n");
    settings.close();
    auto program = makeProgram();
    const std::vector<lc::BrowserView*>& views = program->window().sourceViews();
    ASSERT_TRUE(program->start());
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(fakeView(*views[0]).navigations, QStringList{QStringLiteral("http://a.example/list")});
    EXPECT_EQ(fakeView(*views[1]).navigations, QStringList{QStringLiteral("https://c.example/")});
    EXPECT_TRUE(desktop.messages.shown.isEmpty()) << "not before the window shows";
    ASSERT_TRUE(waitUntil([&] { return !desktop.messages.shown.isEmpty(); }, 5s));
    EXPECT_TRUE(desktop.messages.shown[0].contains(QStringLiteral("ftp://b.example/")));
    EXPECT_FALSE(desktop.messages.shown[0].contains(QStringLiteral("c.example")));
}

TEST_F(ProgramTest, ALandingPageOpenedByHandBeforeTheStartButtonIsClaimedAndStartsTheMonitor) {
    auto program = makeProgram();
    lc::MainWindow& window = program->window();
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());
    ASSERT_EQ(window.monitorTimer().period(), 0);

    answerAsLandingPage(claim, "1");
    claim.finishLoading(QString::fromStdString(kLanding));

    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 1; }, 5s));
    EXPECT_EQ(window.resultsList().topLevelItem(0)->text(3),
              QStringLiteral("领取失败，原因：淘礼金已发完！"));
    EXPECT_EQ(window.monitorTimer().period(), lc::kWatchingPeriodMs);
    EXPECT_TRUE(window.startButton().isVisible());
}

// A page's evaluation holds the handlers that touch the views: the heartbeat asked for meanwhile
// sends the claim view home only once the row is written.
TEST_F(ProgramTest, TheHeartbeatWaitsForAnEvaluationByHand) {
    auto program = makeProgram();
    lc::MainWindow& window = program->window();
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());
    const qsizetype homeLoads = claim.navigations.size();
    answerAsLandingPage(claim, "0");
    claim.clickTakes = 300ms;
    qsizetype navigationsAtRow = -1;
    QObject::connect(&program->results(), &lc::ResultsTable::rowWritten,
                     [&] { navigationsAtRow = claim.navigations.size(); });

    claim.finishLoading(QString::fromStdString(kLanding));
    ASSERT_TRUE(waitUntil([&] { return claim.clicks.size() == 1; }, 5s));
    emit window.heartbeatTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return program->controller().handlers().isIdle(); }, 5s));
    EXPECT_EQ(navigationsAtRow, homeLoads) << "the heartbeat ran in the middle of the evaluation";
    EXPECT_EQ(claim.navigations.size(), homeLoads + 1) << "the heartbeat sent the view home after it";
}

// The view reports the address it loaded fully encoded; the row and its copy keep it so, although
// the evaluator carries it as GBK text.
TEST_F(ProgramTest, ALandingAddressWithEscapesReachesTheRowAndTheClipboardUnchanged) {
    const QString loaded =
        QStringLiteral("https://uland.example/coupon?e=7&q=%E6%B7%98%E5%AE%9D%20T%E6%81%A4#%E5%88%B8");
    auto program = makeProgram();
    lc::MainWindow& window = program->window();
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());

    answerAsLandingPage(claim, "0");
    claim.finishLoading(loaded);
    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 1; }, 5s));
    EXPECT_EQ(window.resultsList().topLevelItem(0)->text(2), loaded);
    window.resultsList().setCurrentItem(window.resultsList().topLevelItem(0));
    window.copyLinkAction().trigger();
    EXPECT_EQ(desktop.clipboard.texts, QStringList{loaded});
}

// The row reaches the history file, as from the feed page that showed its link (a page opened by
// hand from none), and the popup menu's export writes that file's rows.
TEST_F(ProgramTest, ARowGoesIntoTheHistoryWhichThePopupMenuExports) {
    auto program = makeProgram();
    lc::MainWindow& window = program->window();
    FakeBrowserView& claim = fakeView(window.claimView());
    ASSERT_TRUE(program->start());
    program->controller().startMonitoring();
    fakeView(window.sourceView()).answers[scripts::kMarkup] = "<a href=\"" + kLanding + "\">offer</a>";
    emit window.monitorTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return claim.navigations.contains(QString::fromStdString(kLanding)); }, 5s));
    answerAsLandingPage(claim, "1");
    claim.finishLoading(QString::fromStdString(kLanding));
    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 1; }, 5s));
    const QString byHand = QStringLiteral("https://uland.example/coupon?e=8");
    claim.finishLoading(byHand);
    ASSERT_TRUE(waitUntil([&] { return window.resultsList().topLevelItemCount() == 2; }, 5s));

    const QString csv = runDirectory.filePath(QStringLiteral("export.csv"));
    desktop.messages.answer = 0;
    desktop.files.chosen = csv;
    window.exportHistoryAction().trigger();
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1].section(QLatin1Char(','), 1),
              QStringLiteral("http://127.0.0.1:1/feed,,纯棉短袖T恤,%1,领取失败，原因：淘礼金已发完！")
                  .arg(QString::fromStdString(kLanding)));
    EXPECT_EQ(lines[2].section(QLatin1Char(','), 1, 1), QString())
        << "a page opened by hand comes from no feed";
}

TEST_F(ProgramTest, WithoutANoticeServerTheProgramStartsAndWritesTheAlertSound) {
    auto program = makeProgram();
    ASSERT_TRUE(program->start());
    EXPECT_TRUE(program->window().isVisible());
    EXPECT_GT(QFile(alertSound()).size(), 0);
    EXPECT_EQ(program->window().heartbeatTimer().period(), 300000);
}

TEST_F(ProgramTest, ANoticeServerSayingOpenEndsTheProgramBeforeTheWindowShows) {
    lc::testing::RecordingServer server([](const std::string& request) {
        const std::pair<const char*, const char*> files[] = {
            {"GET /others/quenmar/1.txt ", "open"},
            {"GET /others/quenmar/2.txt ", "bye"},
            {"GET /others/quenmar/3.txt ", "http://127.0.0.1:1/news"}};
        for (const auto& [start, body] : files)
            if (request.rfind(start, 0) == 0) return lc::testing::okResponse(body);
        return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    auto program = makeProgram(server.url(""));
    EXPECT_FALSE(program->start());
    EXPECT_EQ(desktop.messages.shown, QStringList{QStringLiteral("bye")});
    EXPECT_EQ(desktop.urls.opened, QStringList{QStringLiteral("http://127.0.0.1:1/news")});
    EXPECT_FALSE(program->window().isVisible());
    EXPECT_EQ(program->window().heartbeatTimer().period(), 0);
    EXPECT_EQ(program->window().tabResetTimer().period(), 0);
    EXPECT_FALSE(QFile::exists(alertSound()));
}

// A notice server sending an endless body, with the program's own notice bound: the files are cut
// at their limit and the window shows. How soon, and with how much memory, bench/program_start_bench
// prints.
TEST_F(ProgramTest, AnEndlessNoticeBodyIsCutAtTheFileLimitAndTheWindowShows) {
    std::atomic<std::size_t> sent = 0;
    lc::testing::RecordingServer endless(lc::testing::endlessBody(sent, std::size_t{256} << 20));
    auto program = makeProgram(endless.url(""));

    ASSERT_TRUE(program->start());
    EXPECT_TRUE(program->window().isVisible());
    EXPECT_GT(QFile(alertSound()).size(), 0);
    // Three file limits and what the sockets buffered.
    EXPECT_LT(sent.load(), std::size_t{16} << 20);
}

struct SlowNoticeServer {
    std::string name;
    lc::testing::RecordingServer::Handler handler;
    friend void PrintTo(const SlowNoticeServer& server, std::ostream* out) { *out << server.name; }
};

class SlowNoticeServerTest : public ProgramTest, public ::testing::WithParamInterface<SlowNoticeServer> {};

// The tests shorten the program's 30 s notice bound. Each server sends "open" well within the
// default bound, so a program that kept the default instead would stop here.
TEST_P(SlowNoticeServerTest, TheNoticeBoundCutsItAndTheWindowShows) {
    const lc::NoticeBounds shortBound{.total = 1500ms};
    lc::testing::RecordingServer slow(GetParam().handler);
    auto program = makeProgram(slow.url(""), shortBound);

    ASSERT_TRUE(program->start());
    EXPECT_TRUE(program->window().isVisible());
    EXPECT_EQ(program->window().heartbeatTimer().period(), 300000);
    EXPECT_GT(QFile(alertSound()).size(), 0);
    EXPECT_TRUE(desktop.messages.shown.isEmpty());
}

// "open" would stop the program, were a cut file taken for the switch.
INSTANTIATE_TEST_SUITE_P(
    Servers, SlowNoticeServerTest,
    ::testing::Values(SlowNoticeServer{"BodyAtOneByteASecond", lc::testing::slowBody("open", 1s)},
                      SlowNoticeServer{"HeadAtTwoBytesASecond",
                                       lc::testing::slowHead(lc::testing::okResponse("open"), 500ms)}),
    [](const ::testing::TestParamInfo<SlowNoticeServer>& testCase) { return testCase.param.name; });

}  // namespace
