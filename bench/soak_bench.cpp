// A day of claiming, compressed: the whole program offscreen on the in-process demo feed, with the
// claim tab in front, posting coupons of the demo's mixed kinds one after another (the next as soon
// as the last one has its row). Every 100 claims it prints the resident (RSS) and proportional (PSS)
// memory of each kind of process of the tree, the program's malloc heap, its objects and the claim
// view's history; at the end, each one's growth per 1,000 claims and per hour after the first
// checkpoint (least squares). The heartbeat can come sooner than the program's five minutes, so a
// run of minutes shows what a day of heartbeats does. Asserts nothing.
//
//   soak_bench [--coupons N] [--every N] [--pause-ms MS] [--heartbeat-ms MS]
#include <malloc.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.h"
#include "browser/browser_engine.h"
#include "browser/webengine_browser_view.h"
#include "demo/demo_feed.h"
#include "process_tree.h"
#include "support/fake_desktop_services.h"

namespace {

using namespace std::chrono_literals;
using lc::demo::CouponKind;

constexpr auto kRowPatience = 40s;  // a rate-limited page alone takes the 5 s content bound
constexpr int kSamplesPerCheckpoint = 5;
constexpr auto kSampleSpacing = 200ms;

enum Column {
    Program,
    FeedRenderer,
    ClaimRenderer,
    OtherRenderers,
    Gpu,
    Utility,
    Zygote,
    Tree,
    kProcessColumns,
};
constexpr std::array<const char*, kProcessColumns> kColumnNames = {
    "program", "feed rend.", "claim rend.", "other rend.", "gpu", "utility", "zygote", "tree"};

struct Checkpoint {
    int claims = 0;
    double minutes = 0;     // since monitoring started
    int feedRenderers = 0;  // the feed page's render processes seen so far
    std::array<double, kProcessColumns> rssMb{}, pssMb{}, anonMb{};
    double heapMb = 0;      // malloc's bytes in use in the program process
    double heapFreeMb = 0;  // and those it holds free
    int objects = 0;        // QObjects under the window
    int history = 0;        // entries of the claim view's back/forward list
};

QWebEnginePage* pageOf(lc::BrowserView& view) {
    return static_cast<lc::WebEngineBrowserView&>(view).webView()->page();
}

// Renderers forked by the zygote keep its command line: a zygote's child is a renderer.
Column columnOf(const lc::bench::ProcessMemory& process, qint64 feedRenderer, qint64 claimRenderer) {
    if (process.type.empty()) return Program;
    if (process.pid == feedRenderer) return FeedRenderer;
    if (process.pid == claimRenderer) return ClaimRenderer;
    if (process.type == "renderer" || (process.type == "zygote" && process.parent != ::getpid()))
        return OtherRenderers;
    if (process.type == "gpu-process") return Gpu;
    if (process.type == "zygote") return Zygote;
    return Utility;
}

std::pair<double, double> heapInUseAndFreeMb() {
    const struct mallinfo2 info = ::mallinfo2();
    constexpr double kMb = 1024.0 * 1024.0;
    return {static_cast<double>(info.uordblks + info.hblkhd) / kMb, static_cast<double>(info.fordblks) / kMb};
}

// The least-squares slope of value over along.
template <typename Along, typename Value>
double slope(const std::vector<Checkpoint>& points, Along along, Value value) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Checkpoint& point : points) {
        const double x = along(point), y = value(point);
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    return spread > 0 ? (n * sxy - sx * sy) / spread : 0;
}

double claimsAt(const Checkpoint& point) {
    return point.claims;
}
double minutesAt(const Checkpoint& point) {
    return point.minutes;
}

template <typename Value>
double growthPerThousand(const std::vector<Checkpoint>& points, Value value) {
    return 1000 * slope(points, claimsAt, value);
}

template <typename Value>
double growthPerHour(const std::vector<Checkpoint>& points, Value value) {
    return 60 * slope(points, minutesAt, value);
}

class Soak {
public:
    Soak(int coupons, int every, std::chrono::milliseconds pause, std::chrono::milliseconds heartbeat)
        : coupons_(coupons), every_(every), pause_(pause), heartbeat_(heartbeat) {}

    QCoro::Task<int> run() {
        if (!feed_.listen(0)) {
            std::fprintf(stderr, "soak_bench: the demo feed cannot listen on 127.0.0.1\n");
            co_return 1;
        }
        const lc::AppConfig config{feed_.accountUrl(),
                                   feed_.baseUrl() + u'/',
                                   QStringLiteral("http://127.0.0.1:1/"),
                                   {feed_.landingStem().toStdString(), feed_.landingPrefix().toStdString()},
                                   {}};
        lc::Program program(config, desktop_.services(), lc::webEngineViewFactory(&profile_),
                            runDirectory_.path(), runDirectory_.filePath(QStringLiteral("claims.sqlite3")));
        if (!program.start()) co_return 1;
        if (heartbeat_ > 0ms)
            program.window().heartbeatTimer().setPeriod(static_cast<int>(heartbeat_.count()));
        co_await qCoro(&program.window().sourceView(), &lc::BrowserView::loadFinished, 30s);
        program.controller().switchView();  // the claim tab in front, as users leave it
        program.controller().startMonitoring();
        sinceStart_.start();
        timeFeedPageLoads(*pageOf(program.window().sourceView()));
        std::printf(
            "soak_bench: %d coupons of the demo's cycle of kinds, each posted %lld ms after the last one's "
            "row; heartbeat every %d ms; memory in MB, the mean of %d samples %lld ms apart (PSS also moves "
            "with other programs that map the same libraries; anon does not)\n",
            coupons_, static_cast<long long>(pause_.count()), program.window().heartbeatTimer().period(),
            kSamplesPerCheckpoint, static_cast<long long>(kSampleSpacing.count()));
        printHeader();

        QAbstractItemModel* results = program.window().resultsList().model();
        for (int i = 0; i < coupons_; ++i) {
            if (pause_ > 0ms) co_await QCoro::sleepFor(pause_);
            const int rowsBefore = results->rowCount();
            feed_.publish(
                lc::demo::kPublishingCycle[static_cast<std::size_t>(i) % lc::demo::kPublishingCycle.size()]);
            if (results->rowCount() == rowsBefore &&
                !co_await qCoro(results, &QAbstractItemModel::rowsInserted, kRowPatience))
                std::fprintf(stderr, "\nsoak_bench: no row for coupon %d\n", i + 1);
            std::fprintf(stderr, "\rcoupon %d/%d ", i + 1, coupons_);
            if ((i + 1) % every_ == 0) co_await checkpoint(program, results->rowCount());
        }
        std::fprintf(stderr, "\r%*s\r", 30, "");
        printGrowth();
        printFeedPageLoads();
        co_return 0;
    }

private:
    QCoro::Task<> checkpoint(lc::Program& program, int claims) {
        Checkpoint point{claims, static_cast<double>(sinceStart_.elapsed()) / 60000, 0, {}, {}, {}, 0, 0, 0};
        for (int sample = 0; sample < kSamplesPerCheckpoint; ++sample) {
            co_await QCoro::sleepFor(kSampleSpacing);
            const qint64 feedRenderer = pageOf(program.window().sourceView())->renderProcessPid();
            if (feedRenderer > 0) feedRenderers_.insert(feedRenderer);
            const qint64 claimRenderer = pageOf(program.window().claimView())->renderProcessPid();
            for (const lc::bench::ProcessMemory& process : lc::bench::processTree()) {
                const Column column = columnOf(process, feedRenderer, claimRenderer);
                for (const Column into : {column, Tree}) {
                    point.rssMb[into] += static_cast<double>(process.rssKb) / 1024 / kSamplesPerCheckpoint;
                    point.pssMb[into] += static_cast<double>(process.pssKb) / 1024 / kSamplesPerCheckpoint;
                    point.anonMb[into] += static_cast<double>(process.anonKb) / 1024 / kSamplesPerCheckpoint;
                }
            }
        }
        std::tie(point.heapMb, point.heapFreeMb) = heapInUseAndFreeMb();
        point.objects = static_cast<int>(program.window().findChildren<QObject*>().size());
        point.history = pageOf(program.window().claimView())->history()->count();
        point.feedRenderers = static_cast<int>(feedRenderers_.size());
        printCheckpoint(point);
        checkpoints_.push_back(point);
    }

    // The heartbeat's reloads of the feed page, from their start to their end: with a new renderer,
    // its start is part of it.
    void timeFeedPageLoads(QWebEnginePage& page) {
        QObject::connect(&page, &QWebEnginePage::loadStarted, &page, [this] { feedPageLoad_.start(); });
        QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [this] {
            if (feedPageLoad_.isValid())
                feedPageLoadMs_.push_back(double(feedPageLoad_.nsecsElapsed()) / 1e6);
            feedPageLoad_.invalidate();
        });
    }

    void printFeedPageLoads() {
        if (feedPageLoadMs_.empty()) return;
        std::sort(feedPageLoadMs_.begin(), feedPageLoadMs_.end());
        std::printf("feed page loads after the start: %zu, %.1f ms median, %.1f ms longest\n",
                    feedPageLoadMs_.size(), feedPageLoadMs_[feedPageLoadMs_.size() / 2],
                    feedPageLoadMs_.back());
    }

    static void printHeader() {
        std::printf("%6s %6s %5s", "claims", "min", "");
        for (const char* name : kColumnNames) std::printf(" %11s", name);
        std::printf(" %8s %9s %7s %7s %10s\n", "heap", "heap free", "objects", "history", "feed pids");
    }

    static void printCheckpoint(const Checkpoint& point) {
        std::printf("%6d %6.1f %5s", point.claims, point.minutes, "RSS");
        for (const double mb : point.rssMb) std::printf(" %11.1f", mb);
        std::printf(" %8.1f %9.1f %7d %7d %10d\n", point.heapMb, point.heapFreeMb, point.objects,
                    point.history, point.feedRenderers);
        printRow("PSS", point.pssMb);
        printRow("anon", point.anonMb);
        std::fflush(stdout);
    }
    static void printRow(const char* name, const std::array<double, kProcessColumns>& values) {
        std::printf("%6s %6s %5s", "", "", name);
        for (const double value : values) std::printf(" %11.1f", value);
        std::printf("\n");
    }

    void printGrowth() const {
        // The first checkpoint ends the warm-up; growth counts from there.
        if (checkpoints_.size() < 2) {
            std::printf("growth: too few checkpoints (post more coupons or pass a smaller --every)\n");
            return;
        }
        std::printf(
            "growth after the first checkpoint (%d claims, %.1f min), in MB (objects and history in "
            "entries):\n",
            checkpoints_.front().claims, checkpoints_.front().minutes);
        printGrowthRows("per 1,000 claims",
                        [this](auto value) { return growthPerThousand(checkpoints_, value); });
        printGrowthRows("per hour", [this](auto value) { return growthPerHour(checkpoints_, value); });
        std::fflush(stdout);
    }

    template <typename Growth>
    static void printGrowthRows(const char* per, Growth growth) {
        std::printf("%s:\n", per);
        const auto columns = [&](auto Checkpoint::*values) {
            std::array<double, kProcessColumns> slopes{};
            for (std::size_t column = 0; column < slopes.size(); ++column)
                slopes[column] = growth([&](const Checkpoint& point) { return (point.*values)[column]; });
            return slopes;
        };
        std::printf("%6s %6s %5s", "", "", "RSS");
        for (const double mb : columns(&Checkpoint::rssMb)) std::printf(" %11.1f", mb);
        std::printf(" %8.1f %9.1f %7.0f %7.0f\n", growth([](const Checkpoint& p) { return p.heapMb; }),
                    growth([](const Checkpoint& p) { return p.heapFreeMb; }),
                    growth([](const Checkpoint& p) { return double(p.objects); }),
                    growth([](const Checkpoint& p) { return double(p.history); }));
        printRow("PSS", columns(&Checkpoint::pssMb));
        printRow("anon", columns(&Checkpoint::anonMb));
    }

    int coupons_;
    int every_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds heartbeat_;
    std::vector<Checkpoint> checkpoints_;
    QElapsedTimer sinceStart_;
    std::set<qint64> feedRenderers_;
    QElapsedTimer feedPageLoad_;
    std::vector<double> feedPageLoadMs_;
    lc::demo::DemoFeed feed_;
    QWebEngineProfile profile_;  // off the record: the user's login stays untouched
    QTemporaryDir runDirectory_;
    lc::testing::FakeDesktopServices desktop_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    lc::BrowserApplication app(argc, argv);

    QCommandLineParser parser;
    const QCommandLineOption couponsOption(QStringLiteral("coupons"), QStringLiteral("Coupons to post."),
                                           QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption everyOption(QStringLiteral("every"),
                                         QStringLiteral("Claims between two memory checkpoints."),
                                         QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption pauseOption(QStringLiteral("pause-ms"),
                                         QStringLiteral("Pause between a row and the next coupon."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption heartbeatOption(QStringLiteral("heartbeat-ms"),
                                             QStringLiteral("Heartbeat period; 0 keeps the program's own."),
                                             QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({couponsOption, everyOption, pauseOption, heartbeatOption});
    parser.addHelpOption();
    parser.process(app);

    int exitCode = 1;
    {
        Soak soak(std::max(parser.value(couponsOption).toInt(), 1),
                  std::max(parser.value(everyOption).toInt(), 1),
                  std::chrono::milliseconds(std::max(parser.value(pauseOption).toInt(), 0)),
                  std::chrono::milliseconds(std::max(parser.value(heartbeatOption).toInt(), 0)));
        QCoro::connect(soak.run(), &app, [&](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
        QApplication::exec();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
