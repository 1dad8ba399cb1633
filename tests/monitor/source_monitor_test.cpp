#include "monitor/source_monitor.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "browser/page_scripts.h"
#include "browser/render_process.h"
#include "monitor/monitor_periods.h"
#include "support/fake_browser_view.h"
#include "support/file_size_limit.h"
#include "support/wait_until.h"
#include "text/encoding.h"
#include "text/link_digest.h"

namespace lc {
namespace {

using testing::FakeBrowserView;
using namespace std::chrono_literals;

const LandingConfig kLanding{"https://uland", "https://uland.taobao.com"};
const QString kFeedPage = QStringLiteral("http://feed.example/");

const char kLink1[] = "https://uland.taobao.com/coupon?id=1";
const char kDigest1[] = "08fd3a4bed6259b465b72a8d505a69b4";
const char kLink2[] = "https://uland.taobao.com/coupon?id=2";
const char kDigest2[] = "b60cac6f869616ed5c100d0ab4f02601";

std::string link(int id) {
    return "https://uland.taobao.com/coupon?id=" + std::to_string(id);
}
QString url(int id) {
    return QString::fromStdString(link(id));
}
QByteArray digest(int id) {
    return QByteArray::fromStdString(linkDigest(link(id)));
}

// Source markup (UTF-8, as the page script answers) listing the hrefs newest first.
std::string feed(const std::vector<std::string>& hrefs) {
    std::string markup = "<head><title>feed</title></head><body><ul>";
    for (const std::string& href : hrefs)
        markup += "<li><a href=\"" + href + "\">offer</a> <a href=\"https://shop.example/\">shop</a></li>";
    return markup + "</ul></body>";
}

// The monitor periods written by ticks that claimed one link each: claiming, then watching again.
QList<int> periodsOfClaims(int claims) {
    QList<int> periods;
    for (int i = 0; i < claims; ++i) periods << kClaimingPeriodMs << kWatchingPeriodMs;
    return periods;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SourceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runDir.isValid()); }

    void show(const std::string& markupUtf8) { source.answers[scripts::kMarkup] = markupUtf8; }
    void tick() { QCoro::waitFor(monitor->monitorTick()); }
    // The seen-link file name is known after the first tick only.
    QString nameTheFile() {
        tick();
        return seenLinks->filePath();
    }
    QStringList runDirEntries() const { return QDir(runDir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir runDir;
    FakeBrowserView source;
    FakeBrowserView claim;
    QList<int> periods;
    std::unique_ptr<SeenLinkStore> seenLinks = std::make_unique<SeenLinkStore>(runDir.path());
    std::unique_ptr<SourceMonitor> monitor = makeMonitor();
    QSignalSpy tickWanted{monitor.get(), &SourceMonitor::tickWanted};

    std::unique_ptr<SourceMonitor> makeMonitor(LandingConfig config = kLanding) {
        auto made = std::make_unique<SourceMonitor>(
            testing::openingIn(claim), *seenLinks, [this](int period) { periods.append(period); },
            std::move(config));
        made->addFeed(source, kFeedPage);
        return made;
    }
    void useRunDirectory(const QString& directory) {
        monitor.reset();
        seenLinks = std::make_unique<SeenLinkStore>(directory);
        monitor = makeMonitor();
    }
};

TEST_F(SourceMonitorTest, FirstTickNamesTheFileButWritesNoneWithoutANewLink) {
    EXPECT_TRUE(seenLinks->filePath().isEmpty());
    show(feed({"https://shop.example/item"}));
    tick();

    const QFileInfo file(seenLinks->filePath());
    EXPECT_EQ(file.absolutePath(), QDir(runDir.path()).absolutePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z][A-Z][a-z][A-Z][a-z][A-Z]\\.txt$"))
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    EXPECT_EQ(source.scripts, QStringList{scripts::kMarkup});
    EXPECT_TRUE(runDirEntries().isEmpty());
    EXPECT_TRUE(claim.navigations.isEmpty());
    EXPECT_TRUE(periods.isEmpty());

    tick();
    EXPECT_EQ(seenLinks->filePath(), file.filePath());
}

TEST_F(SourceMonitorTest, EachNewLinkIsRecordedSlowsTheMonitorAndOpensInTheClaimView) {
    show(feed({kLink1}));
    tick();
    const QString path = seenLinks->filePath();
    EXPECT_EQ(fileBytes(path), QByteArray("\r\n") + kDigest1);
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink1)});
    EXPECT_EQ(periods, periodsOfClaims(1));

    show(feed({kLink2, kLink1}));
    tick();
    EXPECT_EQ(fileBytes(path), QByteArray("\r\n") + kDigest1 + "\r\n" + kDigest2);
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), QString::fromLatin1(kLink2)}));
    EXPECT_EQ(periods, periodsOfClaims(2));
    EXPECT_EQ(runDirEntries(), QStringList{QFileInfo(path).fileName()});
}

QCoro::Task<> claimTakingAWhile(bool& ended) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    ended = true;
}

TEST_F(SourceMonitorTest, ATickEndsWhenTheClaimOfItsLinkHasEnded) {
    bool claimEnded = false;
    monitor = std::make_unique<SourceMonitor>([&](QString, QString) { return claimTakingAWhile(claimEnded); },
                                              *seenLinks, [](int) {}, kLanding);
    monitor->addFeed(source, kFeedPage);
    show(feed({kLink1}));
    tick();
    EXPECT_TRUE(claimEnded);
}

// The monitor alone writes the period: watching from the start, claiming for as long as a claim runs.
// The feed page's link changes are read at once while monitoring, and new links ask for a tick.
TEST_F(SourceMonitorTest, MonitoringStartsWithWatchAndTheFeedsChangesAreReadOnlyThen) {
    int periodDuringClaim = 0;
    monitor = std::make_unique<SourceMonitor>(
        [&](QString, QString) -> QCoro::Task<> {
            periodDuringClaim = periods.last();
            co_return;
        },
        *seenLinks, [this](int period) { periods.append(period); }, kLanding);
    monitor->addFeed(source, kFeedPage);
    QSignalSpy wanted(monitor.get(), &SourceMonitor::tickWanted);
    show(feed({kLink1}));
    emit source.linksChanged();
    EXPECT_TRUE(source.scripts.isEmpty());
    EXPECT_FALSE(monitor->isMonitoring());

    monitor->watch();
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(periods, QList<int>{kWatchingPeriodMs});
    emit source.linksChanged();
    EXPECT_EQ(source.scripts, QStringList{scripts::kMarkup});
    EXPECT_EQ(wanted.size(), 1);

    tick();
    EXPECT_EQ(periodDuringClaim, kClaimingPeriodMs);
    EXPECT_EQ(periods, QList<int>{kWatchingPeriodMs} + periodsOfClaims(1));
    emit source.linksChanged();
    EXPECT_EQ(wanted.size(), 1) << "nothing new";
    show(feed({kLink2, kLink1}));
    emit source.linksChanged();
    EXPECT_EQ(wanted.size(), 2);
}

// Given the handlers' queue, the monitor has its waiting links claimed there itself, in their turn,
// one after another and newest first, without waiting for the timer.
TEST_F(SourceMonitorTest, WithTheHandlerQueueNewLinksAreClaimedInTheirTurnWithoutATimerTick) {
    HandlerQueue handlers;
    monitor = std::make_unique<SourceMonitor>(
        testing::openingIn(claim), *seenLinks, [](int) {}, kLanding, &handlers);
    monitor->addFeed(source, kFeedPage);
    show(feed({kLink1}));
    tick();
    monitor->watch();
    show(feed({link(5), link(4), kLink1}));
    emit source.linksChanged();
    ASSERT_TRUE(testing::waitUntil([&] { return claim.navigations.size() == 3 && handlers.isIdle(); }, 5s));
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(5), url(4)}));
}

TEST_F(SourceMonitorTest, SameLinkTwiceGivesOneNavigationAndOneRecord) {
    show(feed({kLink1}));
    tick();
    tick();
    EXPECT_EQ(claim.navigations.size(), 1);
    EXPECT_EQ(fileBytes(seenLinks->filePath()), QByteArray("\r\n") + kDigest1);
    EXPECT_EQ(periods, periodsOfClaims(1));
}

TEST_F(SourceMonitorTest, AtTheFirstLookOnlyTheFirstLinkCountsAndTheOthersNeverOpen) {
    show(feed({kLink1, kLink2, link(3)}));
    tick();
    show(feed({link(4), kLink1, kLink2, link(3)}));
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(4)}));
    EXPECT_EQ(periods, periodsOfClaims(2));
    EXPECT_TRUE(tickWanted.isEmpty());
}

TEST_F(SourceMonitorTest, TheFirstLookIsTheFirstThatFindsALandingLink) {
    show(feed({"https://shop.example/item"}));
    tick();
    show(feed({kLink2, kLink1}));
    tick();
    tick();
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink2)});
}

TEST_F(SourceMonitorTest, ABurstOpensEveryNewLinkNewestFirstOnePerTickAskingForTheNextAtOnce) {
    show(feed({kLink1}));
    tick();
    show(feed({link(5), link(4), link(3), kLink1}));
    tick();
    EXPECT_EQ(claim.navigations.last(), url(5));
    EXPECT_EQ(tickWanted.size(), 1);
    tick();
    EXPECT_EQ(claim.navigations.last(), url(4));
    EXPECT_EQ(tickWanted.size(), 2);
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(5), url(4), url(3)}));
    EXPECT_EQ(tickWanted.size(), 2) << "nothing was waiting after the last of the burst";
    EXPECT_EQ(fileBytes(seenLinks->filePath()),
              QByteArray("\r\n") + kDigest1 + "\r\n" + digest(5) + "\r\n" + digest(4) + "\r\n" + digest(3));
}

TEST_F(SourceMonitorTest, ALookWhileLinksWaitPutsTheNewerOnesFirstAndKeepsTheWaitingOnes) {
    show(feed({kLink1}));
    tick();
    show(feed({link(3), kLink2, kLink1}));
    tick();
    // The page moves on before the program looks again: link 2 is still waiting, and is no longer new.
    show(feed({link(5), link(4), link(3), kLink2}));
    tick();
    tick();
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(3), url(5), url(4),
                                              QString::fromLatin1(kLink2)}));
}

TEST_F(SourceMonitorTest, LinksOfEarlierLooksStayOldThroughAnEmptyLookAndOnTheirWayBack) {
    show(feed({kLink1, kLink2}));
    tick();
    for (const std::string& page : {std::string(), feed({}), feed({kLink2}), feed({kLink1, kLink2})}) {
        show(page);
        tick();
    }
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink1)});
}

TEST_F(SourceMonitorTest, ALinkTwiceOnThePageOpensOnce) {
    show(feed({kLink1}));
    tick();
    show(feed({kLink2, kLink2, kLink1}));
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), QString::fromLatin1(kLink2)}));
    EXPECT_TRUE(tickWanted.isEmpty());
}

TEST_F(SourceMonitorTest, TheBacklogKeepsTheNewestTwentyOfABurst) {
    show(feed({kLink1}));
    tick();
    std::vector<std::string> burst;
    for (int id = 130; id > 100; --id) burst.push_back(link(id));
    burst.push_back(kLink1);
    show(feed(burst));
    for (int i = 0; i < 40; ++i) tick();
    QStringList expected{QString::fromLatin1(kLink1)};
    for (int id = 130; id > 110; --id) expected.append(url(id));
    EXPECT_EQ(claim.navigations, expected);
}

TEST_F(SourceMonitorTest, AWaitingLinkSeenMeanwhileIsPassedOver) {
    show(feed({kLink1}));
    tick();
    show(feed({link(4), link(3), kLink1}));
    tick();
    QFile file(seenLinks->filePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\r\n" + digest(3));
    file.close();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(4)}));
}

TEST_F(SourceMonitorTest, DigestStoredInUppercaseCountsAsSeen) {
    const QString path = nameTheFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\r\n") + QByteArray(kDigest1).toUpper());
    file.close();

    show(feed({kLink1}));
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty());
    EXPECT_TRUE(periods.isEmpty());
}

TEST_F(SourceMonitorTest, AZeroByteInTheFileLosesNoRecord) {
    const QString path = nameTheFile();
    const QByteArray held = QByteArray("\r\nffffffffffffffffffffffffffffffff\0\r\n", 37) + kDigest1;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(held);
    file.close();

    show(feed({kLink1}));
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty()) << "the record after the zero byte was not seen";

    show(feed({kLink2, kLink1}));
    tick();
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink2)});
    EXPECT_EQ(fileBytes(path), held + "\r\n" + kDigest2);
}

// A coupon posted on two feed pages is one link: it opens once, from the page that showed it first.
TEST_F(SourceMonitorTest, ALinkOnTwoFeedPagesOpensOnce) {
    FakeBrowserView otherSource;
    monitor->addFeed(otherSource, QStringLiteral("http://other.example/"));
    show(feed({kLink1}));
    otherSource.answers = source.answers;
    tick();
    tick();
    show(feed({kLink2, kLink1}));
    otherSource.answers = source.answers;
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), QString::fromLatin1(kLink2)}));
    EXPECT_EQ(fileBytes(seenLinks->filePath()), QByteArray("\r\n") + kDigest1 + "\r\n" + kDigest2);
}

// Each feed page's first look takes only its first link, also for a page added while monitoring,
// and each page's links go with it.
TEST_F(SourceMonitorTest, EachFeedPagesFirstLookTakesOnlyItsFirstLink) {
    QStringList claimedFrom;
    monitor = std::make_unique<SourceMonitor>(
        [&](QString url, QString feedPage) {
            claimedFrom.append(feedPage);
            return testing::openAddress(claim, std::move(url));
        },
        *seenLinks, [](int) {}, kLanding);
    monitor->addFeed(source, kFeedPage);
    show(feed({link(2), link(1)}));
    tick();
    FakeBrowserView later;
    monitor->addFeed(later, QStringLiteral("http://later.example/"));
    later.answers[scripts::kMarkup] = feed({link(5), link(4), link(3)});
    tick();
    later.answers[scripts::kMarkup] = feed({link(6), link(5), link(4), link(3)});
    tick();
    tick();
    tick();
    EXPECT_EQ(claim.navigations, (QStringList{url(2), url(5), url(6)}));
    EXPECT_EQ(claimedFrom, (QStringList{kFeedPage, QStringLiteral("http://later.example/"),
                                        QStringLiteral("http://later.example/")}));
}

// A feed page taken off the list is read no more; the others go on.
TEST_F(SourceMonitorTest, ARemovedFeedPageIsReadNoMore) {
    FakeBrowserView otherSource;
    FeedReader& other = monitor->addFeed(otherSource, QStringLiteral("http://other.example/"));
    show(feed({kLink1}));
    otherSource.answers[scripts::kMarkup] = feed({link(9)});
    tick();
    monitor->removeFeed(other);
    otherSource.answers[scripts::kMarkup] = feed({link(10), link(9)});
    show(feed({kLink2, kLink1}));
    tick();
    tick();
    EXPECT_EQ(otherSource.scripts.size(), 1);
    EXPECT_EQ(monitor->feeds().size(), 1u);
    EXPECT_FALSE(claim.navigations.contains(url(10)));
    EXPECT_TRUE(claim.navigations.contains(QString::fromLatin1(kLink2)));
}

// Claims from a busy feed page restart the look timer before it runs out; a quiet feed page is
// read after such a claim instead, so its coupons (and its hung-page handling) are not starved.
TEST_F(SourceMonitorTest, AQuietFeedPageIsReadAfterAClaimFromABusyOne) {
    FakeBrowserView quiet;
    monitor->addFeed(quiet, QStringLiteral("http://quiet.example/"));
    quiet.answers[scripts::kMarkup] = feed({link(9)});
    monitor->watch();
    show(feed({kLink1}));
    emit source.linksChanged();
    ASSERT_EQ(tickWanted.count(), 1);
    QCoro::waitFor(monitor->claimWaiting());
    EXPECT_EQ(quiet.scripts.size(), 1);
    QCoro::waitFor(monitor->claimWaiting());
    EXPECT_EQ(claim.navigations, (QStringList{QString::fromLatin1(kLink1), url(9)}));

    // Read within the look period, it is not read again after the next claim.
    show(feed({kLink2, kLink1}));
    emit source.linksChanged();
    QCoro::waitFor(monitor->claimWaiting());
    EXPECT_EQ(quiet.scripts.size(), 1);
}

TEST_F(SourceMonitorTest, PagesWithoutAFirstLandingLinkChangeNothing) {
    struct Case {
        const char* what;
        std::string answer;
    };
    const Case cases[] = {
        {"no page yet", ""},
        {"script error", "TypeError: Cannot read properties of undefined (reading 'innerHTML')"},
        {"no landing link", feed({"https://shop.example/item?id=1"})},
        {"the stem alone", feed({"https://uland"})},
        {"a host that begins with the stem", feed({"https://ulandx.example.com/coupon?id=1"})},
        {"the prefix in the query of a foreign host",
         feed({"https://uland.example.net/?u=https://uland.taobao.com"})},
        {"the prefix as user information", feed({"https://uland.taobao.com@evil.example/coupon"})},
        {"a host that extends the prefix", feed({"https://uland.taobao.com.evil.example/coupon"})},
        {"a foreign host first, a landing link after it",
         feed({"https://uland.example.net/?u=https://uland.taobao.com", kLink1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.answer);
        tick();
        EXPECT_TRUE(claim.navigations.isEmpty());
        EXPECT_TRUE(periods.isEmpty());
        EXPECT_TRUE(runDirEntries().isEmpty());
    }
}

// Each entry: how many render processes had been ended when a fresh load was asked for.
TEST_F(SourceMonitorTest, ASourcePageWithoutAnswerIsLoadedAfreshThenInANewRenderProcess) {
    QList<int> endedAtReload;
    QObject::connect(monitor->feeds().front(), &FeedReader::unanswered,
                     [&] { endedAtReload.append(source.endedRenderProcesses); });
    source.answers[scripts::kMarkup] = std::nullopt;
    tick();
    tick();
    EXPECT_EQ(endedAtReload, (QList<int>{0, 1}));
    // The tick after a new process leaves the page to load; the one after that ends it again.
    tick();
    EXPECT_EQ(endedAtReload, (QList<int>{0, 1}));
    tick();
    EXPECT_EQ(endedAtReload, (QList<int>{0, 1, 2}));

    // A page that answered is first loaded afresh again.
    show(feed({kLink1}));
    tick();
    source.answers[scripts::kMarkup] = std::nullopt;
    tick();
    EXPECT_EQ(endedAtReload, (QList<int>{0, 1, 2, 2}));
    EXPECT_EQ(source.scripts.size(), 6) << "one script per tick, however long it waits";
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink1)});
    EXPECT_EQ(periods, periodsOfClaims(1));
}

// The feed page's view goes while a look waits for the end of its hung page's render process: the
// look ends at once (and asks for its page afresh, as a look without answer does), well within the
// patience for that end, instead of waiting for a report that can no longer come.
TEST_F(SourceMonitorTest, ALookWhoseViewGoesWhileItsRenderProcessEndsEndsAtOnce) {
    auto going = std::make_unique<FakeBrowserView>();
    going->answers[scripts::kMarkup] = std::nullopt;
    going->reportsEndAtOnce = false;
    FeedReader& reader = monitor->addFeed(*going, QStringLiteral("http://other.example/"));
    QSignalSpy unanswered(&reader, &FeedReader::unanswered);
    reader.look();
    ASSERT_EQ(unanswered.size(), 1);
    reader.look();
    ASSERT_EQ(going->endedRenderProcesses, 1);
    ASSERT_EQ(unanswered.size(), 1) << "the look waits for the end";
    going.reset();
    EXPECT_TRUE(testing::waitUntil([&] { return unanswered.size() == 2; }, kRenderProcessEndPatience / 2));
}

// The page's render process crashes, or the program ends it, while a look waits for its answer:
// the page loads afresh anyway, so the missing answer asks for no fresh load, and the look asked for
// meanwhile (the new page's links changed) still runs.
TEST_F(SourceMonitorTest, ALookCutShortByTheEndOfTheRenderProcessAsksForNoFreshLoad) {
    QSignalSpy unanswered(monitor->feeds().front(), &FeedReader::unanswered);
    show(feed({kLink1}));
    tick();
    enum class Step { None, End, ShowNewLink } step = Step::None;
    bool reloading = false;
    int newLink = 2;
    source.beforeAnswer = [&](const QString&) {
        if (step == Step::End) {
            step = Step::ShowNewLink;
            emit source.renderProcessEnded(reloading);
            monitor->feeds().front()->look();
        } else if (step == Step::ShowNewLink) {
            step = Step::None;
            show(feed({link(newLink), kLink1}));
        }
    };
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "crash" : "ended by the program");
        source.answers[scripts::kMarkup] = std::nullopt;
        step = Step::End;
        reloading = crash;
        tick();
        EXPECT_EQ(claim.navigations.last(), url(newLink++));
    }
    EXPECT_TRUE(unanswered.isEmpty());
    EXPECT_EQ(source.endedRenderProcesses, 0);
}

TEST_F(SourceMonitorTest, CharacterReferencesInTheLinkAreDecoded) {
    show(feed({"https://uland.taobao.com/coupon?id=7&amp;src=feed"}));
    tick();
    EXPECT_EQ(claim.navigations,
              QStringList{QStringLiteral("https://uland.taobao.com/coupon?id=7&src=feed")});
    EXPECT_EQ(fileBytes(seenLinks->filePath()), QByteArray("\r\n8e4201bfd823e5649a3066a6aaf07a2f"));
}

TEST_F(SourceMonitorTest, TheDigestIsOfTheGbkLinkAndTheClaimViewGetsItsText) {
    show(feed({"https://uland.taobao.com/coupon?t=淘礼金"}));
    tick();
    EXPECT_EQ(claim.navigations, QStringList{QStringLiteral("https://uland.taobao.com/coupon?t=淘礼金")});
    EXPECT_EQ(fileBytes(seenLinks->filePath()), QByteArray("\r\n386bde8bc557107a81d3f7ae56de9f40"));
}

TEST_F(SourceMonitorTest, LoopbackLandingHostFromConfig) {
    monitor = makeMonitor({"http://127.0.0.1", "http://127.0.0.1:8080"});
    show(feed({"http://127.0.0.1:9090/coupon?id=1"}));
    tick();
    EXPECT_TRUE(claim.navigations.isEmpty());
    show(feed({"http://127.0.0.1:8080/coupon?id=1"}));
    tick();
    EXPECT_EQ(claim.navigations, QStringList{QStringLiteral("http://127.0.0.1:8080/coupon?id=1")});
}

TEST_F(SourceMonitorTest, UnwritableRunDirectoryStillOpensALinkOnlyOnce) {
    // A regular file in place of the directory: no file can be made in it, whoever runs the test.
    const QString notADirectory = runDir.filePath(QStringLiteral("program"));
    QFile blocker(notADirectory);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    useRunDirectory(notADirectory);

    show(feed({kLink1}));
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(claim.navigations, QStringList{QString::fromLatin1(kLink1)});
    EXPECT_EQ(periods, periodsOfClaims(1));
    EXPECT_FALSE(QFileInfo::exists(seenLinks->filePath()));
}

TEST_F(SourceMonitorTest, FailedWriteKeepsTheEarlierRecordsAndLeavesNoTemporaryFile) {
    show(feed({kLink1}));
    tick();
    const QString path = seenLinks->filePath();
    const QByteArray oneRecord = QByteArray("\r\n") + kDigest1;
    ASSERT_EQ(fileBytes(path), oneRecord);

    show(feed({kLink2, kLink1}));
    {
        const lc::testing::FileSizeLimit diskFull(oneRecord.size() + 10);
        tick();
    }
    EXPECT_EQ(fileBytes(path), oneRecord);
    EXPECT_EQ(runDirEntries(), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(claim.navigations.size(), 2);

    // Once the disk has room again, the next new link records both what is in the file and itself.
    tick();
    EXPECT_EQ(claim.navigations.size(), 2);
    show(feed({"https://uland.taobao.com/coupon?id=3", kLink2}));
    tick();
    EXPECT_EQ(claim.navigations.size(), 3);
    EXPECT_EQ(fileBytes(path).count("\r\n"), 2);
}

}  // namespace
}  // namespace lc
