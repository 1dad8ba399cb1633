// A day of claiming, compressed: the whole program offscreen on the in-process demo feed, with the
// claim tab in front, posting coupons of the demo's mixed kinds one after another (the next as soon
// as the last one has its row). Every 100 claims it prints the resident (RSS) and proportional (PSS)
// memory of each kind of process of the tree, the program's malloc heap, its objects and the claim
// view's history; at the end, each one's growth per 1,000 claims after the first 100 (least
// squares). Asserts nothing.
//
//   soak_bench [--coupons N] [--every N] [--pause-ms MS]
#include <malloc.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTemporaryDir>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <array>
#include <chrono>
#include <cstdio>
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

// Growth per 1,000 claims: the least-squares slope of value over claims.
template <typename Value>
double growthPerThousand(const std::vector<Checkpoint>& points, Value value) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Checkpoint& point : points) {
        const double x = point.claims, y = value(point);
        n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    return spread > 0 ? 1000 * (n * sxy - sx * sy) / spread : 0;
}

class Soak {
public:
    Soak(int coupons, int every, std::chrono::milliseconds pause)
        : coupons_(coupons), every_(every), pause_(pause) {}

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
        co_await qCoro(&program.window().sourceView(), &lc::BrowserView::loadFinished, 30s);
        program.controller().switchView();  // the claim tab in front, as users leave it
        program.controller().startMonitoring();
        std::printf(
            "soak_bench: %d coupons of the demo's cycle of kinds, each posted %lld ms after the last one's "
            "row; memory in MB, the mean of %d samples %lld ms apart (PSS also moves with other programs "
            "that map the same libraries; anon does not)\n",
            coupons_, static_cast<long long>(pause_.count()), kSamplesPerCheckpoint,
            static_cast<long long>(kSampleSpacing.count()));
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
        co_return 0;
    }

private:
    QCoro::Task<> checkpoint(lc::Program& program, int claims) {
        Checkpoint point{claims, {}, {}, {}, 0, 0, 0};
        for (int sample = 0; sample < kSamplesPerCheckpoint; ++sample) {
            co_await QCoro::sleepFor(kSampleSpacing);
            const qint64 feedRenderer = pageOf(program.window().sourceView())->renderProcessPid();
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
        printCheckpoint(point);
        checkpoints_.push_back(point);
    }

    static void printHeader() {
        std::printf("%6s %5s", "claims", "");
        for (const char* name : kColumnNames) std::printf(" %11s", name);
        std::printf(" %8s %9s %7s %7s\n", "heap", "heap free", "objects", "history");
    }

    static void printCheckpoint(const Checkpoint& point) {
        std::printf("%6d %5s", point.claims, "RSS");
        for (const double mb : point.rssMb) std::printf(" %11.1f", mb);
        std::printf(" %8.1f %9.1f %7d %7d\n", point.heapMb, point.heapFreeMb, point.objects, point.history);
        printRow("PSS", point.pssMb);
        printRow("anon", point.anonMb);
        std::fflush(stdout);
    }
    static void printRow(const char* name, const std::array<double, kProcessColumns>& values) {
        std::printf("%6s %5s", "", name);
        for (const double value : values) std::printf(" %11.1f", value);
        std::printf("\n");
    }

    void printGrowth() const {
        // The first checkpoint ends the warm-up; growth counts from there.
        if (checkpoints_.size() < 2) {
            std::printf("growth: too few checkpoints (post more coupons or pass a smaller --every)\n");
            return;
        }
        std::printf("growth per 1,000 claims after the first %d (MB; objects and history in entries):\n",
                    checkpoints_.front().claims);
        const auto growth = [&](auto Checkpoint::*values) {
            std::array<double, kProcessColumns> slopes{};
            for (std::size_t column = 0; column < slopes.size(); ++column)
                slopes[column] = growthPerThousand(
                    checkpoints_, [&](const Checkpoint& point) { return (point.*values)[column]; });
            return slopes;
        };
        std::printf("%6s %5s", "", "RSS");
        for (const double slope : growth(&Checkpoint::rssMb)) std::printf(" %11.1f", slope);
        std::printf(" %8.1f %9.1f %7.0f %7.0f\n",
                    growthPerThousand(checkpoints_, [](const Checkpoint& p) { return p.heapMb; }),
                    growthPerThousand(checkpoints_, [](const Checkpoint& p) { return p.heapFreeMb; }),
                    growthPerThousand(checkpoints_, [](const Checkpoint& p) { return double(p.objects); }),
                    growthPerThousand(checkpoints_, [](const Checkpoint& p) { return double(p.history); }));
        printRow("PSS", growth(&Checkpoint::pssMb));
        printRow("anon", growth(&Checkpoint::anonMb));
        std::fflush(stdout);
    }

    int coupons_;
    int every_;
    std::chrono::milliseconds pause_;
    std::vector<Checkpoint> checkpoints_;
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
    parser.addOptions({couponsOption, everyOption, pauseOption});
    parser.addHelpOption();
    parser.process(app);

    int exitCode = 1;
    {
        Soak soak(std::max(parser.value(couponsOption).toInt(), 1),
                  std::max(parser.value(everyOption).toInt(), 1),
                  std::chrono::milliseconds(std::max(parser.value(pauseOption).toInt(), 0)));
        QCoro::connect(soak.run(), &app, [&](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
        QApplication::exec();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
