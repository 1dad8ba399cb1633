// The whole program watching a real feed page in a real source view: each change of the page's
// links asks for a tick at once, and every coupon of a burst is opened. The claim view is a fake
// that loads whatever it is sent to as a claimable landing page, so these tests see detection alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <csignal>
#include <memory>

#include "app/program.h"
#include "browser/browser_test_support.h"
#include "browser/page_scripts.h"
#include "support/fake_browser_view.h"
#include "support/fake_desktop_services.h"
#include "text/link_digest.h"

namespace lc::testing {
namespace {

const QString kClaimViewName = QStringLiteral("淘宝Webview");
// A monitor period that does not elapse while a test runs.
constexpr int kNoPeriodWithinATest = 600000;

// The source view, counting the ticks that read its markup.
class CountingSourceView : public WebEngineBrowserView {
public:
    using WebEngineBrowserView::WebEngineBrowserView;
    QCoro::Task<std::optional<std::string>> runScript(QString script) override {
        if (script == scripts::kMarkup) ++markupReads;
        return WebEngineBrowserView::runScript(std::move(script));
    }
    int markupReads = 0;
};

// Finishes loading every address it is sent to, a moment later, as a claimable landing page.
class LandingClaimView : public FakeBrowserView {
public:
    explicit LandingClaimView(QWidget* parent) : FakeBrowserView(parent) {
        answers[scripts::kContentShown] = "true";
        answers[scripts::kTitle] = "纯棉短袖T恤";
        answers[scripts::kNoMore] = "0";
    }
    void setAddress(const QString& url) override {
        FakeBrowserView::setAddress(url);
        QTimer::singleShot(0, this, [this, url] { finishLoading(url); });
    }
};

class DetectionEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }
    static void TearDownTestSuite() { QApplication::setQuitOnLastWindowClosed(true); }

    void SetUp() override {
        ASSERT_TRUE(runDirectory.isValid());
        ASSERT_TRUE(server.isListening());
    }

    // The program on the feed page at query, monitoring, its first look taken.
    void startOn(const QString& query = {}) {
        const AppConfig config{QStringLiteral("http://127.0.0.1:1/my_taobao.htm"),
                               feedPage(query),
                               QStringLiteral("http://127.0.0.1:1/guide.html"),
                               {"http://127.0.0.1", server.origin().toStdString()},
                               {}};
        const BrowserViewFactory makeView = [this](QWidget* parent, const QString& name, lc::ViewRole,
                                                   const QString&) -> BrowserView* {
            if (name == kClaimViewName) return claim = new LandingClaimView(parent);
            return source = new CountingSourceView(&profile, parent);
        };
        program = std::make_unique<Program>(config, desktop.services(), makeView, runDirectory.path(),
                                            runDirectory.filePath(QStringLiteral("claims.sqlite3")));
        QSignalSpy loaded(source, &BrowserView::loadFinished);
        ASSERT_TRUE(program->start());
        ASSERT_TRUE(loaded.wait(kLoadPatienceMs));
        program->controller().startMonitoring();
        ASSERT_TRUE(tickAndSettle());
        ASSERT_TRUE(claimedLinks().isEmpty()) << "the first look has the banner first";
    }
    // Publishes one coupon and waits for it to open; from then on the page's changes of its own
    // first render have been reported. The ticks since then.
    void countTicksAfterAPublication() {
        press("publish");
        ASSERT_TRUE(claimsReach(1));
        ticksBefore = source->markupReads;
    }
    int ticks() const { return source->markupReads - ticksBefore; }

    QString feedPage(const QString& query = {}) const {
        return server.url(QStringLiteral("/monitor/event_feed.html") + query).toString();
    }
    // From here on only the page's events make ticks.
    void stopTheTimerFromTicking() {
        QObject::disconnect(&program->window().monitorTimer(), &PeriodTimer::elapsed, &program->controller(),
                            nullptr);
    }
    bool tickAndSettle() {
        emit program->window().monitorTimer().elapsed();
        return settled();
    }
    // Nothing is read or claimed any more: the feed page's looks run apart from the queue of claims.
    bool settled() {
        return waitUntil(
            [&] {
                return program->controller().handlers().isIdle() &&
                       !program->monitor().feeds().front()->isLooking();
            },
            kLoadPatience);
    }
    void press(const char* button) {
        ASSERT_EQ(
            evaluate(*source,
                     QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(button))),
            "undefined");
    }
    // The landing links the claim view was sent to, in order.
    QStringList claimedLinks() const {
        return claim->navigations.filter(QStringLiteral("/monitor/landing.html?id="));
    }
    bool claimsReach(qsizetype count) {
        return waitUntil([&] { return claimedLinks().size() >= count; }, kLoadPatience) && settled() &&
               claimedLinks().size() == count;
    }
    // The offer links in the page, newest first.
    QStringList offersOnThePage() {
        const std::string hrefs =
            evaluate(*source,
                     QStringLiteral("Array.from(document.querySelectorAll('#offers a[href*=\"landing\"]'), "
                                    "a => a.getAttribute('href')).join(' ')"))
                .value_or(std::string());
        return QString::fromStdString(hrefs).split(u' ', Qt::SkipEmptyParts);
    }
    QByteArray seenFile() {
        QFile file(program->seenLinks().filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FixtureServer server{QStringLiteral(LC_FIXTURES_DIR)};
    QWebEngineProfile profile;
    QTemporaryDir runDirectory;
    FakeDesktopServices desktop;
    CountingSourceView* source = nullptr;
    int ticksBefore = 0;
    LandingClaimView* claim = nullptr;
    std::unique_ptr<Program> program;
};

TEST_F(DetectionEndToEnd, EachChangeOfTheListTicksOnceAndOpensItsLinkWithoutTheTimer) {
    startOn();
    stopTheTimerFromTicking();
    countTicksAfterAPublication();
    for (int published = 1; published <= 3; ++published) {
        press("publish");
        ASSERT_TRUE(claimsReach(1 + published));
        EXPECT_EQ(claimedLinks().last(), offersOnThePage().first());
        EXPECT_EQ(ticks(), published);
    }
    EXPECT_TRUE(
        waitUntil([&] { return program->window().resultsList().topLevelItemCount() == 4; }, kLoadPatience));
}

TEST_F(DetectionEndToEnd, AThousandChangesInOneTaskTickOnce) {
    startOn();
    stopTheTimerFromTicking();
    countTicksAfterAPublication();
    press("storm");
    // The publication after it ticks once more: any further tick of the storm would have come first.
    press("publish");
    ASSERT_TRUE(claimsReach(2));
    EXPECT_EQ(ticks(), 2);
}

TEST_F(DetectionEndToEnd, TheSourceViewStillReportsAfterAReloadANavigationAndACrash) {
    startOn();
    stopTheTimerFromTicking();
    qsizetype claims = 0;
    const auto publishedLinkOpens = [&](const char* after) {
        press("publish");
        EXPECT_TRUE(claimsReach(++claims)) << after;
    };

    QSignalSpy loaded(source, &BrowserView::loadFinished);
    emit program->window().heartbeatTimer().elapsed();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, kLoadPatience));
    publishedLinkOpens("the heartbeat's reload");

    loaded.clear();
    ASSERT_TRUE(
        evaluate(*source, QStringLiteral("location.href = '%1'").arg(feedPage(QStringLiteral("?second")))));
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, kLoadPatience));
    ASSERT_EQ(source->address(), feedPage(QStringLiteral("?second")));
    publishedLinkOpens("a navigation");

    loaded.clear();
    ::kill(static_cast<pid_t>(source->webView()->page()->renderProcessPid()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, kLoadPatience));
    publishedLinkOpens("a crash");
    EXPECT_EQ(claimedLinks().size(), 3);
}

TEST_F(DetectionEndToEnd, APageThatReplacesWhatObserversUseIsStillWatchedAndTheTimerStillLooks) {
    startOn(QStringLiteral("?hostile"));
    ASSERT_EQ(evaluate(*source, QStringLiteral("document.documentElement.dataset.hostile")), "yes");
    program->window().monitorTimer().setPeriod(kNoPeriodWithinATest);
    press("publish");
    ASSERT_TRUE(claimsReach(1)) << "no event came from the page";

    // An event that never arrives: the next period finds the link.
    QObject::disconnect(source, &BrowserView::linksChanged, program->monitor().feeds().front(), nullptr);
    press("publish");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(tickAndSettle());
    EXPECT_EQ(claimedLinks().size(), 2);
    EXPECT_EQ(claimedLinks().last(), offersOnThePage().first());
}

TEST_F(DetectionEndToEnd, EveryCouponOfABurstOpensOnceNewestFirst) {
    startOn();
    stopTheTimerFromTicking();
    const QStringList oldOffers = offersOnThePage();
    press("burst");
    ASSERT_TRUE(claimsReach(3));
    press("publish");
    ASSERT_TRUE(claimsReach(4));

    const QStringList offers = offersOnThePage();
    ASSERT_EQ(offers.size(), 6);
    EXPECT_EQ(offers.mid(4), oldOffers);
    EXPECT_EQ(claimedLinks(), (QStringList{offers[1], offers[2], offers[3], offers[0]}));
    QByteArray expectedFile;
    for (const QString& link : claimedLinks()) expectedFile += "\r\n" + linkDigest(link.toStdString());
    EXPECT_EQ(seenFile(), expectedFile);

    ASSERT_TRUE(
        waitUntil([&] { return program->window().resultsList().topLevelItemCount() == 4; }, kLoadPatience));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(program->window().resultsList().topLevelItem(row)->text(2), claimedLinks()[row]);
}

}  // namespace
}  // namespace lc::testing
