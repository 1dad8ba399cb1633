// End-to-end latency of the whole program on the demo coupon feed, with the real timer periods and
// the claim tab in front (the source view hidden), in two modes in one run: "observer on" (the
// program as built: the feed page's link changes ask for ticks) and "poll only" (the source view
// reports no changes: the monitor timer alone looks). For each mode it prints, as median and p95:
//   feed DOM change -> claim-view navigation  (the feed page's own clock -> the claim view starting)
//   navigation -> click                       (claim view starting -> the claim request at the server)
//   landing served -> click                   (at the server)
//   push -> render                            (the server sending a coupon -> the hidden page showing it)
// for single coupons and bursts of three posted 300 ms apart (each counted: skipped, opened twice),
// the program's CPU while the feed page is idle and while it redraws a clock every 100 ms, and the
// peak memory of the program with its browser processes. Runs offscreen for a few minutes; asserts
// nothing.
//
//   e2e_latency_bench [--coupons N] [--bursts N] [--idle-seconds S]
//
// The feed runs on a thread of its own, so serving it never delays the program's event loop; its CPU
// and the memory sampler's are left out of the program's.
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/program.h"
#include "browser/browser_engine.h"
#include "browser/webengine_browser_view.h"
#include "demo/demo_feed.h"
#include "monitor/monitor_periods.h"
#include "support/fake_desktop_services.h"

namespace {

using namespace std::chrono_literals;
using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::demo::DemoFeed;

constexpr auto kRowPatience = 40s;  // a rate-limited page alone takes the 5 s content bound
constexpr int kBurstSize = 3;
constexpr auto kBurstSpacing = 300ms;
constexpr int kClockCoupons = 5;

// Milliseconds since the epoch: the feed page's own clock (performance.timeOrigin + now) is the
// machine's wall clock too.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int threadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

enum class Batch { Single, Burst, WithClock };

// One coupon's road; written from the feed's thread and the UI thread.
struct Road {
    CouponKind kind = CouponKind::Claimable;
    Batch batch = Batch::Single;
    bool sourceHidden = false;
    std::optional<double> published, rendered, navigated, served, clicked;
    int navigations = 0;
    int clicks = 0;
};

class Timeline {
public:
    // Publication starts a coupon's road; later steps of coupons published before are left out.
    void mark(int couponId, std::optional<double> Road::*step, int Road::*count = nullptr) {
        const double now = nowMs();
        std::lock_guard lock(mutex_);
        const auto found = roads_.find(couponId);
        if (found == roads_.end() && step != &Road::published) return;
        Road& road = roads_[couponId];
        if (!(road.*step)) road.*step = now;
        if (count) ++(road.*count);
    }
    template <typename F>
    void edit(int couponId, F&& change) {
        std::lock_guard lock(mutex_);
        change(roads_[couponId]);
    }
    // For coupons published while the timeline runs.
    void noteShown(int couponId, double shownAt) {
        std::lock_guard lock(mutex_);
        const auto road = roads_.find(couponId);
        if (road != roads_.end() && !road->second.rendered) road->second.rendered = shownAt;
    }
    std::map<int, Road> roads() const {
        std::lock_guard lock(mutex_);
        return roads_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        roads_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<int, Road> roads_;
};

// The demo feed, made, served and destroyed on its own thread.
class FeedThread {
public:
    explicit FeedThread(Timeline& timeline) {
        thread_.start();
        context_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
        runThere([&] {
            threadId_ = threadId();
            feed_ = new DemoFeed;
            listening_ = feed_->listen(0);
            QObject::connect(
                feed_, &DemoFeed::published, feed_,
                [&timeline](const DemoCoupon& coupon) { timeline.mark(coupon.id, &Road::published); },
                Qt::DirectConnection);
            QObject::connect(
                feed_, &DemoFeed::landingServed, feed_,
                [&timeline](int couponId) { timeline.mark(couponId, &Road::served); }, Qt::DirectConnection);
            QObject::connect(
                feed_, &DemoFeed::clicked, feed_,
                [&timeline](int couponId, int) { timeline.mark(couponId, &Road::clicked, &Road::clicks); },
                Qt::DirectConnection);
        });
    }
    ~FeedThread() {
        runThere([&] { delete feed_; });
        thread_.quit();
        thread_.wait();
    }

    bool listening() const { return listening_; }
    int threadId() const { return threadId_; }
    // Read once at start; they do not change.
    QString baseUrl() {
        return valueThere([&] { return feed_->baseUrl(); });
    }
    QString accountUrl() {
        return valueThere([&] { return feed_->accountUrl(); });
    }
    lc::LandingConfig landing() {
        return {valueThere([&] { return feed_->landingStem(); }).toStdString(),
                valueThere([&] { return feed_->landingPrefix(); }).toStdString()};
    }
    DemoCoupon publish(CouponKind kind) {
        return valueThere([&] { return feed_->publish(kind); });
    }

private:
    template <typename F>
    void runThere(F&& work) {
        QMetaObject::invokeMethod(context_, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }
    template <typename F>
    auto valueThere(F&& work) -> std::invoke_result_t<F&> {
        std::invoke_result_t<F&> value;
        runThere([&] { value = work(); });
        return value;
    }

    QThread thread_;
    QObject* context_ = new QObject;
    DemoFeed* feed_ = nullptr;
    bool listening_ = false;
    int threadId_ = 0;
};

// Peak resident memory of this process and all its descendants (the QtWebEngineProcess tree),
// sampled from /proc on a thread of its own.
class MemorySampler {
public:
    MemorySampler() : worker_([this] { run(); }) {}
    ~MemorySampler() { stop(); }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

    int threadId() const { return threadId_; }
    long peakSummedRssKb() const { return peakSummedRssKb_; }
    long peakSummedPssKb() const { return peakSummedPssKb_; }
    std::size_t peakProcesses() const { return peakProcesses_; }
    std::size_t samples() const { return samples_; }

private:
    static constexpr auto kInterval = 100ms;

    void run() {
        threadId_ = ::threadId();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            lock.unlock();
            sample();
            lock.lock();
            wake_.wait_for(lock, kInterval, [this] { return stopping_; });
        }
    }

    void sample() {
        long summedRss = 0, summedPss = 0;
        const std::vector<int> tree = descendantsAndSelf();
        for (const int pid : tree) {
            summedRss += residentKb(pid);
            summedPss += proportionalKb(pid);
        }
        if (summedRss > peakSummedRssKb_) peakProcesses_ = tree.size();
        peakSummedRssKb_ = std::max(peakSummedRssKb_, summedRss);
        peakSummedPssKb_ = std::max(peakSummedPssKb_, summedPss);
        ++samples_;
    }

    static std::vector<int> descendantsAndSelf() {
        std::multimap<int, int> childrenOf;
        for (const QString& entry :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const int pid = entry.toInt(&numeric);
            if (!numeric) continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // pid (comm) state ppid ...; comm may hold spaces and parentheses.
            const std::size_t afterComm = line.rfind(')');
            if (afterComm == std::string::npos) continue;
            char state = 0;
            int parent = 0;
            if (std::sscanf(line.c_str() + afterComm + 1, " %c %d", &state, &parent) == 2)
                childrenOf.emplace(parent, pid);
        }
        std::vector<int> tree{static_cast<int>(getpid())};
        for (std::size_t i = 0; i < tree.size(); ++i) {
            const auto [first, last] = childrenOf.equal_range(tree[i]);
            for (auto it = first; it != last; ++it) tree.push_back(it->second);
        }
        return tree;
    }

    // VmRSS in kB; 0 for a process that is gone.
    static long residentKb(int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

    // Pss: resident pages with each shared page split among the processes that map it.
    static long proportionalKb(int pid) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> threadId_ = 0;
    long peakSummedRssKb_ = 0;
    long peakSummedPssKb_ = 0;
    std::size_t peakProcesses_ = 0;
    std::size_t samples_ = 0;
    std::thread worker_;  // last: starts once everything it touches exists
};

// Clock ticks of user and system time in a /proc stat file; 0 when it cannot be read.
long cpuTicks(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t afterComm = line.rfind(')');
    if (afterComm == std::string::npos) return 0;
    // After the comm: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
    long field = 0, utime = 0, stime = 0;
    std::istringstream rest(line.substr(afterComm + 2));
    std::string value;
    while (rest >> value && ++field <= 13) {
        if (field == 12) utime = std::atol(value.c_str());
        if (field == 13) stime = std::atol(value.c_str());
    }
    return utime + stime;
}

// CPU per second of wall time: this process without the feed's and the sampler's threads (so the
// program with its engine threads), and one other process (the source page's renderer).
class CpuMeter {
public:
    CpuMeter(std::vector<int> leftOutThreads, qint64 rendererPid)
        : leftOut_(std::move(leftOutThreads)),
          rendererPid_(rendererPid),
          program_(programTicks()),
          renderer_(rendererTicks()),
          start_(std::chrono::steady_clock::now()) {}

    // Milliseconds of CPU per second since construction.
    std::pair<double, double> programAndRendererMsPerSecond() const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        return {static_cast<double>(programTicks() - program_) * msPerTick / seconds,
                static_cast<double>(rendererTicks() - renderer_) * msPerTick / seconds};
    }

private:
    long programTicks() const {
        long ticks = cpuTicks("/proc/self/stat");
        for (const int tid : leftOut_) ticks -= cpuTicks("/proc/self/task/" + std::to_string(tid) + "/stat");
        return ticks;
    }
    long rendererTicks() const { return cpuTicks("/proc/" + std::to_string(rendererPid_) + "/stat"); }

    std::vector<int> leftOut_;
    qint64 rendererPid_;
    long program_, renderer_;
    std::chrono::steady_clock::time_point start_;
};

void printFigure(const char* name, std::vector<double> values) {
    if (values.empty()) {
        std::printf("    %-40s n=0\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const double p95 =
        values[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1];  // nearest rank
    std::printf("    %-40s n=%2zu  median %8.1f ms  p95 %8.1f ms  min %8.1f  max %8.1f\n", name, n, median,
                p95, values.front(), values.back());
}

using Step = std::optional<double> Road::*;

std::vector<double> between(const std::map<int, Road>& roads, Batch batch, Step from, Step to) {
    std::vector<double> values;
    for (const auto& [id, road] : roads)
        if (road.batch == batch && road.*from && road.*to) values.push_back(*(road.*to) - *(road.*from));
    return values;
}

int couponIdOf(const QUrl& url) {
    const QString path = url.path();
    if (!path.startsWith(QStringLiteral("/coupon/"))) return 0;
    return path.mid(8).toInt();
}

// The source view of "poll only": its page reports no changes.
class PollOnlySourceView : public lc::WebEngineBrowserView {
public:
    using WebEngineBrowserView::WebEngineBrowserView;
    void watchLinks() override {}
};

struct Mode {
    const char* name;
    bool observer;
};
constexpr Mode kModes[] = {{"observer on", true}, {"poll only", false}};

struct Options {
    int coupons = 20;
    int bursts = 3;
    int idleSeconds = 20;
};

class Bench {
public:
    explicit Bench(Options options) : options_(options), feed_(timeline_) {}

    QCoro::Task<int> run() {
        if (!feed_.listening()) {
            std::fprintf(stderr, "e2e_latency_bench: the demo feed cannot listen on 127.0.0.1\n");
            co_return 1;
        }
        std::printf(
            "e2e_latency_bench: %d single coupons (the demo's cycle of kinds), %d bursts of %d claimable "
            "coupons %lld ms apart, %d coupons with the clock, %d s idle and %d s with the clock, per mode\n",
            options_.coupons, options_.bursts, kBurstSize, static_cast<long long>(kBurstSpacing.count()),
            kClockCoupons, options_.idleSeconds, options_.idleSeconds);
        std::printf(
            "real periods: monitor %d/%d ms; the feed page is pushed every change (and polls every "
            "1000 ms); the claim tab is in front\n",
            lc::kWatchingPeriodMs, lc::kClaimingPeriodMs);
        for (const Mode& mode : kModes) {
            co_await runMode(mode);
            // The views' render processes end with them: the next mode's memory is its own.
            co_await QCoro::sleepFor(2s);
        }
        co_return 0;
    }

private:
    QCoro::Task<> runMode(const Mode& mode) {
        MemorySampler sampler;
        timeline_.clear();  // filled only while this mode runs
        const lc::AppConfig config{feed_.accountUrl(),
                                   feed_.baseUrl() + u'/',
                                   QStringLiteral("http://127.0.0.1:1/"),
                                   feed_.landing(),
                                   {}};
        const lc::BrowserViewFactory makeView = [&](QWidget* parent, const QString& name,
                                                    lc::ViewRole) -> lc::BrowserView* {
            if (!mode.observer && name == QStringLiteral("青篱免单采集网Webview1"))
                return new PollOnlySourceView(&profile_, parent);
            return new lc::WebEngineBrowserView(&profile_, parent);
        };
        lc::Program program(config, desktop_.services(), makeView, runDirectory_.path(),
                            runDirectory_.filePath(QStringLiteral("claims.sqlite3")));
        watchClaimView(program);
        auto& sourceView = static_cast<lc::WebEngineBrowserView&>(program.window().sourceView());

        QAbstractItemModel* results = program.window().resultsList().model();
        if (!program.start()) co_return;
        co_await qCoro(&sourceView, &lc::BrowserView::loadFinished, 30s);
        program.controller().switchView();  // the claim tab in front, the source view hidden
        program.controller().startMonitoring();
        const std::string clockCheck = co_await checkPageClock(sourceView);

        auto* random = QRandomGenerator::global();
        for (int i = 0; i < options_.coupons; ++i) {
            // A uniform phase against the monitor's watching period, which restarts after every claim.
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            const CouponKind kind =
                lc::demo::kPublishingCycle[static_cast<std::size_t>(i) % lc::demo::kPublishingCycle.size()];
            co_await publishAndWait(program, std::vector<CouponKind>(1, kind), Batch::Single);
            std::fprintf(stderr, "\r%s: coupon %d/%d   ", mode.name, i + 1, options_.coupons);
        }
        for (int i = 0; i < options_.bursts; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            co_await publishAndWait(program, std::vector<CouponKind>(kBurstSize, CouponKind::Claimable),
                                    Batch::Burst);
            std::fprintf(stderr, "\r%s: burst %d/%d   ", mode.name, i + 1, options_.bursts);
        }

        std::fprintf(stderr, "\r%s: idle %d s          ", mode.name, options_.idleSeconds);
        const qint64 renderer = sourceView.webView()->page()->renderProcessPid();
        const auto idle = co_await measureCpu(renderer, sampler.threadId());
        sourceView.setAddress(feed_.baseUrl() + QStringLiteral("/?clock"));
        co_await qCoro(&sourceView, &lc::BrowserView::loadFinished, 30s);
        co_await QCoro::sleepFor(2s);
        std::fprintf(stderr, "\r%s: clock %d s          ", mode.name, options_.idleSeconds);
        const auto clock =
            co_await measureCpu(sourceView.webView()->page()->renderProcessPid(), sampler.threadId());
        for (int i = 0; i < kClockCoupons; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            co_await publishAndWait(program, std::vector<CouponKind>(1, CouponKind::Claimable),
                                    Batch::WithClock);
        }
        co_await QCoro::sleepFor(1s);  // the last click's request may still be on its way
        std::fprintf(stderr, "\r%*s\r", 40, "");
        sampler.stop();
        report(mode, results->rowCount(), clockCheck, idle, clock, sampler);
    }

    // Publishes the coupons kBurstSpacing apart and waits for a row of each.
    QCoro::Task<> publishAndWait(lc::Program& program, std::vector<CouponKind> kinds, Batch batch) {
        QAbstractItemModel* results = program.window().resultsList().model();
        const int rowsBefore = results->rowCount();
        std::vector<int> ids;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (i > 0) co_await QCoro::sleepFor(kBurstSpacing);
            const bool hidden = !program.window().sourceView().isVisible();
            const DemoCoupon coupon = feed_.publish(kinds[i]);
            timeline_.edit(coupon.id, [&](Road& road) {
                road.kind = kinds[i];
                road.batch = batch;
                road.sourceHidden = hidden;
            });
            ids.push_back(coupon.id);
        }
        while (results->rowCount() < rowsBefore + static_cast<int>(kinds.size())) {
            if (!co_await qCoro(results, &QAbstractItemModel::rowsInserted, kRowPatience)) {
                std::fprintf(stderr, "\ne2e_latency_bench: rows missing for coupons %d..%d\n", ids.front(),
                             ids.back());
                break;
            }
        }
        co_await readShownTimes(program.window().sourceView());
    }

    // The feed page's own times of first showing its coupons.
    QCoro::Task<> readShownTimes(lc::BrowserView& sourceView) {
        const std::optional<std::string> answer =
            co_await sourceView.runScript(QStringLiteral("Array.from(document.querySelectorAll('li[data-id]')"
                                                         ", li => li.dataset.id + '=' + li.dataset.shownAt)"
                                                         ".join(' ')"));
        for (const QString& pair :
             QString::fromStdString(answer.value_or(std::string())).split(u' ', Qt::SkipEmptyParts)) {
            const int id = pair.section(u'=', 0, 0).toInt();
            bool read = false;
            const double shownAt = pair.section(u'=', 1).toDouble(&read);
            if (read) timeline_.noteShown(id, shownAt);
        }
    }

    // How far the page's clock is from the program's, and how exactly that is known.
    static QCoro::Task<std::string> checkPageClock(lc::BrowserView& sourceView) {
        const double before = nowMs();
        const std::optional<std::string> answer =
            co_await sourceView.runScript(QStringLiteral("performance.timeOrigin + performance.now()"));
        const double after = nowMs();
        const double page = std::atof(answer.value_or("0").c_str());
        char text[96];
        std::snprintf(text, sizeof text, "page clock - program clock %+.2f ms (+-%.2f ms)",
                      page - (before + after) / 2, (after - before) / 2);
        co_return std::string(text);
    }

    QCoro::Task<std::pair<double, double>> measureCpu(qint64 rendererPid, int samplerThread) {
        const CpuMeter meter({feed_.threadId(), samplerThread}, rendererPid);
        co_await QCoro::sleepFor(std::chrono::seconds(options_.idleSeconds));
        co_return meter.programAndRendererMsPerSecond();
    }

    void watchClaimView(lc::Program& program) {
        auto& claimView = static_cast<lc::WebEngineBrowserView&>(program.window().claimView());
        QObject::connect(claimView.webView()->page(), &QWebEnginePage::loadingChanged, &claimView,
                         [this](const QWebEngineLoadingInfo& info) {
                             const int id = couponIdOf(info.url());
                             if (id == 0 || info.status() != QWebEngineLoadingInfo::LoadStartedStatus) return;
                             timeline_.mark(id, &Road::navigated, &Road::navigations);
                         });
    }

    void report(const Mode& mode, int rows, const std::string& clockCheck, std::pair<double, double> idle,
                std::pair<double, double> clock, const MemorySampler& sampler) const {
        const std::map<int, Road> roads = timeline_.roads();
        int hidden = 0;
        for (const auto& [id, road] : roads) hidden += road.sourceHidden;
        std::printf("\n== %s: %zu coupons published, %d rows; source view hidden at %d of them; %s\n",
                    mode.name, roads.size(), rows, hidden, clockCheck.c_str());
        const struct {
            Batch batch;
            const char* name;
        } batches[] = {{Batch::Single, "single coupons"},
                       {Batch::Burst, "bursts"},
                       {Batch::WithClock, "single coupons, page redrawing a clock"}};
        for (const auto& [batch, name] : batches) {
            std::printf("  %s:\n", name);
            printFigure("feed DOM change -> claim-view navigation",
                        between(roads, batch, &Road::rendered, &Road::navigated));
            printFigure("navigation -> click (server)",
                        between(roads, batch, &Road::navigated, &Road::clicked));
            printFigure("landing served -> click (server)",
                        between(roads, batch, &Road::served, &Road::clicked));
            printFigure("push -> render (hidden feed page)",
                        between(roads, batch, &Road::published, &Road::rendered));
            printFigure("publication -> click", between(roads, batch, &Road::published, &Road::clicked));
        }
        int skipped = 0, openedTwice = 0, clickedTwice = 0, burstCoupons = 0;
        for (const auto& [id, road] : roads) {
            if (road.batch != Batch::Burst) continue;
            ++burstCoupons;
            skipped += road.navigations == 0;
            openedTwice += road.navigations > 1;
            clickedTwice += road.clicks > 1;
        }
        std::printf(
            "  bursts: %d coupons, %d never opened, %d opened more than once, %d clicked more than once\n",
            burstCoupons, skipped, openedTwice, clickedTwice);
        std::printf("  CPU per second, program process (engine threads included) / source page renderer:\n");
        std::printf("    feed page idle                 %6.1f ms (%4.1f%% of a core) / %6.1f ms\n",
                    idle.first, idle.first / 10, idle.second);
        std::printf("    clock redrawn every 100 ms     %6.1f ms (%4.1f%% of a core) / %6.1f ms\n",
                    clock.first, clock.first / 10, clock.second);
        std::printf(
            "  peak memory of the process tree (%zu processes at the peak, %zu samples every 100 ms):\n",
            sampler.peakProcesses(), sampler.samples());
        std::printf("    summed VmRSS %7.1f MiB    summed Pss %7.1f MiB\n",
                    sampler.peakSummedRssKb() / 1024.0, sampler.peakSummedPssKb() / 1024.0);
        std::fflush(stdout);
    }

    Options options_;
    Timeline timeline_;
    FeedThread feed_;
    QWebEngineProfile profile_;  // off the record: the user's login stays untouched
    QTemporaryDir runDirectory_;
    lc::testing::FakeDesktopServices desktop_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    lc::BrowserApplication app(argc, argv);
    // One program's window closes before the next mode's opens.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const QCommandLineOption couponsOption(QStringLiteral("coupons"),
                                           QStringLiteral("Single coupons per mode."), QStringLiteral("N"),
                                           QStringLiteral("20"));
    const QCommandLineOption burstsOption(QStringLiteral("bursts"), QStringLiteral("Bursts per mode."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption idleOption(QStringLiteral("idle-seconds"),
                                        QStringLiteral("Seconds of each CPU measurement."),
                                        QStringLiteral("S"), QStringLiteral("20"));
    parser.addOptions({couponsOption, burstsOption, idleOption});
    parser.addHelpOption();
    parser.process(app);
    const Options options{std::max(parser.value(couponsOption).toInt(), 1),
                          std::max(parser.value(burstsOption).toInt(), 0),
                          std::max(parser.value(idleOption).toInt(), 1)};

    int exitCode = 1;
    {
        Bench bench(options);
        QCoro::connect(bench.run(), &app, [&](int code) {
            exitCode = code;
            QCoreApplication::quit();
        });
        QApplication::exec();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
