// How long the program takes from its start to the shown window, and how much its peak memory grows
// meanwhile, against notice servers that answer without end or too slowly, with the program's own
// notice bound (30 s) and with the 1.5 s bound the tests use. Offscreen, with fake browser views;
// prints the slowest and the median of a few runs and asserts nothing.
//
//   program_start_bench [--runs N]
#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/program.h"
#include "support/fake_desktop_services.h"
#include "support/hostile_servers.h"
#include "support/recording_server.h"

namespace {

using namespace std::chrono_literals;
using lc::testing::RecordingServer;

// The process's peak resident memory in KiB since the last resetPeakResident(); -1 where the system
// cannot say.
long peakResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool resetPeakResident() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    return static_cast<bool>(clearRefs << "5" << std::flush);
}

struct Server {
    const char* name;
    lc::NoticeBounds bounds;
    // A fresh handler for each run; `sent` counts the body bytes of an endless one.
    std::function<RecordingServer::Handler(std::atomic<std::size_t>& sent)> handler;
};

struct Run {
    double startMs = 0;
    long peakGrowthKib = -1;
    std::size_t sentBytes = 0;
    bool shown = false;
};

Run startOnce(const Server& server) {
    std::atomic<std::size_t> sent = 0;
    RecordingServer notice(server.handler(sent));
    QTemporaryDir runDirectory;
    lc::testing::FakeDesktopServices desktop;
    const lc::AppConfig config{QStringLiteral("https://account.example/my_taobao.htm"),
                               QStringLiteral("http://127.0.0.1:1/feed"),
                               QStringLiteral("http://127.0.0.1:1/guide.html"),
                               {"https://uland", "https://uland.example"},
                               notice.url("")};
    lc::Program program(config, desktop.services(), lc::testing::fakeViewFactory(), runDirectory.path(),
                        runDirectory.filePath(QStringLiteral("claims.sqlite3")), server.bounds);

    Run run;
    const bool measuresMemory = resetPeakResident();
    const long residentBefore = peakResidentKib();
    const auto start = std::chrono::steady_clock::now();
    run.shown = program.start() && program.window().isVisible();
    run.startMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (measuresMemory) run.peakGrowthKib = peakResidentKib() - residentBefore;
    run.sentBytes = sent.load();
    return run;
}

template <typename T>
std::pair<T, T> medianAndMax(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

void report(const Server& server, const std::vector<Run>& runs) {
    std::vector<double> startMs;
    std::vector<long> growthKib;
    std::vector<std::size_t> sentBytes;
    int shown = 0;
    for (const Run& run : runs) {
        startMs.push_back(run.startMs);
        growthKib.push_back(run.peakGrowthKib);
        sentBytes.push_back(run.sentBytes);
        shown += run.shown ? 1 : 0;
    }
    const auto [startMedian, startMax] = medianAndMax(startMs);
    const auto [growthMedian, growthMax] = medianAndMax(growthKib);
    const std::size_t sentMax = *std::max_element(sentBytes.begin(), sentBytes.end());
    std::printf(
        "%-28s bound %5lld ms  start->window median %7.0f ms  max %7.0f ms  "
        "peak memory growth median %6ld KiB  max %6ld KiB  body sent max %zu B  shown %d/%zu\n",
        server.name, static_cast<long long>(server.bounds.total.count()), startMedian, startMax, growthMedian,
        growthMax, sentMax, shown, runs.size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs against each server."),
                      QStringLiteral("N"), QStringLiteral("3")});
    parser.process(app);
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    const lc::NoticeBounds programBound{};
    const lc::NoticeBounds testBound{.total = 1500ms};
    const Server servers[] = {
        {"endless body", programBound,
         [](std::atomic<std::size_t>& sent) {
             return lc::testing::endlessBody(sent, std::size_t{256} << 20);
         }},
        {"body at one byte a second", testBound,
         [](std::atomic<std::size_t>&) { return lc::testing::slowBody("open", 1s); }},
        {"head at two bytes a second", testBound,
         [](std::atomic<std::size_t>&) {
             return lc::testing::slowHead(lc::testing::okResponse("open"), 500ms);
         }},
    };
    for (const Server& server : servers) {
        std::vector<Run> measured;
        for (int i = 0; i < runs; ++i) measured.push_back(startOnce(server));
        report(server, measured);
    }
    return 0;
}
