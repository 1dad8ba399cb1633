// End-to-end latency of the whole program on the demo coupon feed, with the real timer periods and
// the claim tab in front (the source views hidden), in two modes in one run: "observer on" (the
// program as built: the feed pages' link changes ask for ticks) and "poll only" (the source views
// report no changes: the monitor timer alone looks). For each mode it prints, as median and p95:
//   feed DOM change -> claim-view navigation  (the feed page's own clock -> the claim view starting)
//   navigation -> click                       (claim view starting -> the claim request at the server)
//   landing served -> click                   (at the server)
//   push -> render                            (the server sending a coupon -> the hidden page showing it)
// for single coupons and bursts of three posted 300 ms apart (each counted: skipped, opened twice),
// the CPU while the feed pages are idle and while one redraws a clock every 100 ms (the program
// process, the feed pages' renderers and the whole process tree), each process of the tree with its
// CPU and memory, and the peak memory of the tree. Runs offscreen for a few minutes; asserts nothing.
//
// With --feeds 1,3 it runs both modes watching one feed page (A) and then three (A, B and C of the
// demo feed), the coupons going to the pages in turn. With --outage-seconds S it ends with a run of
// "observer on" where the last feed page is out while the others post coupons: its address refuses
// connections for S seconds, then accepts them and never answers for S seconds, then serves a page
// that hangs once loaded for S seconds.
//
// With --accounts 1,3 each feed count runs both modes claiming for one account and then for three
// (账号1, 账号2, ...), each added account's claim view on an off-the-record profile of its own and
// every profile logged in on the demo as a buyer of the account's name. The runs with more accounts
// print how far apart the accounts' landing pages were requested, each account's presses, landing
// served -> press of the slowest account, and the memory and idle CPU against the one-account run.
//
//   e2e_latency_bench [--coupons N] [--bursts N] [--idle-seconds S] [--feeds N[,N]] [--accounts N[,N]]
//                     [--outage-seconds S]
//
// The feed runs on a thread of its own, so serving it never delays the program's event loop; its CPU
// and the memory sampler's are left out of the program's.
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QNetworkCookie>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/program.h"
#include "app/user_settings.h"
#include "browser/browser_engine.h"
#include "browser/webengine_browser_view.h"
#include "demo/demo_feed.h"
#include "demo/http_server.h"
#include "monitor/monitor_periods.h"
#include "process_tree.h"
#include "support/fake_desktop_services.h"

namespace {

using namespace std::chrono_literals;
using lc::demo::CouponKind;
using lc::demo::DemoCoupon;
using lc::demo::DemoFeed;
using lc::demo::FeedPages;

constexpr auto kRowPatience = 40s;  // a rate-limited page alone takes the 5 s content bound
constexpr auto kLoadPatience = 30s;
constexpr int kBurstSize = 3;
constexpr auto kBurstSpacing = 300ms;
constexpr int kClockCoupons = 5;
// The demo feed's pages, watched in this order.
constexpr FeedPages kDemoPages[] = {FeedPages::A, FeedPages::B, FeedPages::C};
constexpr int kMostFeeds = static_cast<int>(std::size(kDemoPages));
// The demo keeps this many buyers of a coupon apart; a run's accounts stay well below.
constexpr int kMostAccounts = 8;

// The cores this process and its children may use (taskset narrows them): several accounts' claims
// share them, so their latency against one account's depends on how many there are.
int coresToRunOn() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 0;
    return CPU_COUNT(&cores);
}

// Milliseconds since the epoch: the feed page's own clock (performance.timeOrigin + now) is the
// machine's wall clock too.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int threadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

// Which figures a coupon counts in.
enum class Batch { Single, Burst, WithClock, Refused, Unanswered, HangingPage };

// One coupon's road; written from the feed's thread and the UI thread.
struct Road {
    CouponKind kind = CouponKind::Claimable;
    Batch batch = Batch::Single;
    int feed = 0;  // the index of its feed page
    bool sourceHidden = false;
    std::optional<double> published, rendered, navigated, served, clicked;  // the first of any account
    int clicks = 0;
    std::vector<double> requests;                  // each request of its landing page
    std::map<int, int> navigationsOf;              // by the account's place in the program's list
    std::map<int, std::vector<double>> pressesOf;  // by the account's place

    int navigations(int account) const {
        const auto found = navigationsOf.find(account);
        return found == navigationsOf.end() ? 0 : found->second;
    }
    int fewestNavigations(int accounts) const {
        int fewest = navigations(0);
        for (int account = 1; account < accounts; ++account) fewest = std::min(fewest, navigations(account));
        return fewest;
    }
    int mostNavigations() const {
        int most = 0;
        for (const auto& [account, count] : navigationsOf) most = std::max(most, count);
        return most;
    }
    int presses(int account) const {
        const auto found = pressesOf.find(account);
        return found == pressesOf.end() ? 0 : static_cast<int>(found->second.size());
    }
    int mostPresses() const {
        int most = 0;
        for (const auto& [account, times] : pressesOf) most = std::max(most, static_cast<int>(times.size()));
        return most;
    }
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
    void markRequest(int couponId) {
        const double now = nowMs();
        onRoad(couponId, [now](Road& road) {
            if (!road.served) road.served = now;
            road.requests.push_back(now);
        });
    }
    void markNavigation(int couponId, int account) {
        const double now = nowMs();
        onRoad(couponId, [now, account](Road& road) {
            if (!road.navigated) road.navigated = now;
            ++road.navigationsOf[account];
        });
    }
    // An account's presses of the coupon so far, as the feed counts them.
    void notePresses(int couponId, int account, int presses) {
        if (presses == 0) return;  // an account that pressed has one time or more
        const double now = nowMs();
        onRoad(couponId, [now, account, presses](Road& road) {
            std::vector<double>& times = road.pressesOf[account];
            while (static_cast<int>(times.size()) < presses) times.push_back(now);
        });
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
    template <typename F>
    void onRoad(int couponId, F&& change) {
        std::lock_guard lock(mutex_);
        const auto road = roads_.find(couponId);
        if (road != roads_.end()) change(road->second);
    }

    mutable std::mutex mutex_;
    std::map<int, Road> roads_;
};

// The page a feed page that is out serves in its last phase: once loaded, it waits on a request
// that is never answered, and answers nothing meanwhile.
lc::demo::HttpResponse hangingPage(const lc::demo::HttpRequest& request) {
    if (request.path == "/never") {
        lc::demo::HttpResponse response = lc::demo::HttpResponse::ok("late");
        response.delay = 10min;
        return response;
    }
    return lc::demo::HttpResponse::ok(
        "<!DOCTYPE html><meta charset=utf-8><p>hung</p><script>addEventListener('load', () => "
        "setTimeout(() => { const request = new XMLHttpRequest(); request.open('GET', '/never', false);"
        " request.send(); }, 0));</script>",
        "text/html; charset=utf-8");
}

// The demo feed, and the server of a feed page that hangs, made, served and destroyed on a thread
// of their own.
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
                [&timeline](int couponId) { timeline.markRequest(couponId); }, Qt::DirectConnection);
            QObject::connect(
                feed_, &DemoFeed::clicked, feed_,
                [this, &timeline](int couponId, int) {
                    timeline.mark(couponId, &Road::clicked, &Road::clicks);
                    // The press just counted is the one buyer whose count grew.
                    for (int account = 0; account < buyers_.size(); ++account)
                        timeline.notePresses(couponId, account,
                                             feed_->clickCount(couponId, buyers_[account]));
                },
                Qt::DirectConnection);
        });
    }
    ~FeedThread() {
        runThere([&] {
            delete hanging_;
            delete feed_;
        });
        thread_.quit();
        thread_.wait();
    }

    bool listening() const { return listening_; }
    int threadId() const { return threadId_; }
    // Read once at start; they do not change.
    QString baseUrl() {
        return valueThere([&] { return feed_->baseUrl(); });
    }
    QString pageUrl(FeedPages page) {
        return valueThere([&] { return feed_->feedPageUrl(page); });
    }
    QString accountUrl() {
        return valueThere([&] { return feed_->accountUrl(); });
    }
    lc::LandingConfig landing() {
        return {valueThere([&] { return feed_->landingStem(); }).toStdString(),
                valueThere([&] { return feed_->landingPrefix(); }).toStdString()};
    }
    DemoCoupon publish(CouponKind kind, FeedPages page) {
        return valueThere([&] { return feed_->publish(kind, page); });
    }
    // The buyers whose presses are told apart, the program's accounts in their order.
    void setBuyers(const QStringList& buyers) {
        runThere([&] { buyers_ = buyers; });
    }
    // A buyer's presses of the coupons, and those of them a person's input made.
    std::pair<int, int> pressesOf(const QString& buyer, const std::vector<int>& couponIds) {
        return valueThere([&] {
            std::pair<int, int> presses;
            for (const int id : couponIds) {
                presses.first += feed_->clickCount(id, buyer);
                presses.second += feed_->trustedClickCount(id, buyer);
            }
            return presses;
        });
    }

    // Serves hangingPage on port until stopHangingPage; false when it cannot listen there.
    bool serveHangingPage(quint16 port) {
        return valueThere([&] {
            hangingRequests_ = 0;
            hanging_ = new lc::demo::HttpServer([this](const lc::demo::HttpRequest& request) {
                ++hangingRequests_;
                return hangingPage(request);
            });
            return hanging_->listen(port);
        });
    }
    // Its open connections close with it.
    void stopHangingPage() {
        runThere([&] {
            delete hanging_;
            hanging_ = nullptr;
        });
    }
    int hangingRequests() const { return hangingRequests_; }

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
    QStringList buyers_;  // on the feed's thread
    lc::demo::HttpServer* hanging_ = nullptr;
    std::atomic<int> hangingRequests_ = 0;
    bool listening_ = false;
    int threadId_ = 0;
};

// A port of 127.0.0.1 held by a socket of the bench: bound only, it refuses connections; listening,
// it accepts them and never answers. Closing it frees the port.
class OutagePort {
public:
    OutagePort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~OutagePort() { close(); }
    OutagePort(const OutagePort&) = delete;
    OutagePort& operator=(const OutagePort&) = delete;

    quint16 port() const { return port_; }
    bool acceptWithoutAnswer() { return socket_ >= 0 && ::listen(socket_, 64) == 0; }
    // Closes the port; the connections it accepted are closed unanswered, and counted.
    int close() {
        int held = 0;
        if (socket_ < 0) return held;
        for (int connection; (connection = ::accept(socket_, nullptr, nullptr)) >= 0; ++held)
            ::close(connection);
        ::close(socket_);
        socket_ = -1;
        return held;
    }

private:
    int socket_;
    quint16 port_ = 0;
};

// Peak resident memory of the process tree, summed and of each process, sampled from /proc on a
// thread of its own. Resident sizes only: reading Pss ten times a second took a quarter of a core
// and held up the processes being measured. Read the figures once stopped.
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
    std::size_t peakProcesses() const { return peakProcesses_; }
    std::size_t samples() const { return samples_; }
    const std::map<int, long>& peakRssKbByProcess() const { return peakRssKb_; }
    const std::map<int, std::string>& typeByProcess() const { return types_; }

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
        long summedRss = 0;
        const std::vector<lc::bench::ProcessMemory> tree =
            lc::bench::processTree(lc::bench::Reading::ResidentOnly);
        for (const lc::bench::ProcessMemory& process : tree) {
            summedRss += process.rssKb;
            long& peak = peakRssKb_[process.pid];
            peak = std::max(peak, process.rssKb);
            types_.emplace(process.pid, process.type);
        }
        if (summedRss > peakSummedRssKb_) peakProcesses_ = tree.size();
        peakSummedRssKb_ = std::max(peakSummedRssKb_, summedRss);
        ++samples_;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<int> threadId_ = 0;
    long peakSummedRssKb_ = 0;
    std::size_t peakProcesses_ = 0;
    std::size_t samples_ = 0;
    std::map<int, long> peakRssKb_;
    std::map<int, std::string> types_;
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

// One process of the tree over a measurement: its CPU per second of wall time, and its memory at
// the end.
struct ProcessFigures {
    double cpuMsPerSecond = 0;
    long rssKb = 0;
    long pssKb = 0;
    long ussKb = 0;
};

// CPU per second of wall time of each process of the tree, this process without the feed's and the
// sampler's threads (so the program with its engine threads). A process that ended meanwhile is
// left out; one that started counts from its start.
class CpuMeter {
public:
    explicit CpuMeter(std::vector<int> leftOutThreads)
        : leftOut_(std::move(leftOutThreads)),
          start_(ticksOfTree()),
          started_(std::chrono::steady_clock::now()) {}

    std::map<int, ProcessFigures> figures() const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
        std::map<int, ProcessFigures> figures;
        const std::map<int, long> ticksNow = ticksOfTree();
        for (const lc::bench::ProcessMemory& process : lc::bench::processTree()) {
            const auto ticks = ticksNow.find(process.pid);
            if (ticks == ticksNow.end()) continue;
            const auto before = start_.find(process.pid);
            const long spent = ticks->second - (before == start_.end() ? 0 : before->second);
            figures[process.pid] = {static_cast<double>(spent) * msPerTick / seconds, process.rssKb,
                                    process.pssKb, process.privateKb};
        }
        return figures;
    }

private:
    std::map<int, long> ticksOfTree() const {
        std::map<int, long> ticks;
        const int self = static_cast<int>(getpid());
        for (const lc::bench::ProcessMemory& process :
             lc::bench::processTree(lc::bench::Reading::ResidentOnly)) {
            const int pid = process.pid;
            if (pid != self) {
                ticks[pid] = cpuTicks("/proc/" + std::to_string(pid) + "/stat");
                continue;
            }
            long own = cpuTicks("/proc/self/stat");
            for (const int tid : leftOut_)
                own -= cpuTicks("/proc/self/task/" + std::to_string(tid) + "/stat");
            ticks[pid] = own;
        }
        return ticks;
    }

    std::vector<int> leftOut_;
    std::map<int, long> start_;
    std::chrono::steady_clock::time_point started_;
};

// A CPU measurement summed: the program process, the feed pages' renderers, the whole tree.
struct CpuShares {
    double program = 0, feedRenderers = 0, tree = 0;
};

CpuShares sharesOf(const std::map<int, ProcessFigures>& processes, const std::set<qint64>& feedRenderers) {
    CpuShares shares;
    for (const auto& [pid, figures] : processes) {
        if (pid == static_cast<int>(getpid())) shares.program = figures.cpuMsPerSecond;
        if (feedRenderers.count(pid)) shares.feedRenderers += figures.cpuMsPerSecond;
        shares.tree += figures.cpuMsPerSecond;
    }
    return shares;
}

double medianOf(const std::vector<double>& sorted) {
    const std::size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double nearestRank(const std::vector<double>& sorted, double share) {
    return sorted[static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size()))) - 1];
}

void printFigure(const char* name, std::vector<double> values) {
    if (values.empty()) {
        std::printf("    %-40s n=0\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("    %-40s n=%2zu  median %8.1f ms  p95 %8.1f ms  min %8.1f  max %8.1f\n", name,
                values.size(), medianOf(values), nearestRank(values, 0.95), values.front(), values.back());
}

// The median, or nothing without values.
std::optional<double> medianOrNone(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return medianOf(values);
}

void printMedianP90(const char* name, std::vector<double> values) {
    if (values.empty()) {
        std::printf("      %-46s n=0\n", name);
        return;
    }
    std::sort(values.begin(), values.end());
    std::printf("      %-46s n=%2zu  median %8.1f ms  p90 %8.1f ms  max %8.1f\n", name, values.size(),
                medianOf(values), nearestRank(values, 0.9), values.back());
}

using Step = std::optional<double> Road::*;

std::vector<double> between(const std::map<int, Road>& roads, const std::vector<Batch>& batches, Step from,
                            Step to, std::optional<int> feed = std::nullopt) {
    std::vector<double> values;
    for (const auto& [id, road] : roads) {
        const bool counted = std::find(batches.begin(), batches.end(), road.batch) != batches.end() &&
                             (!feed || road.feed == *feed);
        if (counted && road.*from && road.*to) values.push_back(*(road.*to) - *(road.*from));
    }
    return values;
}

void printSteps(const std::map<int, Road>& roads, const std::vector<Batch>& batches) {
    printFigure("feed DOM change -> claim-view navigation",
                between(roads, batches, &Road::rendered, &Road::navigated));
    printFigure("navigation -> click (server)", between(roads, batches, &Road::navigated, &Road::clicked));
    printFigure("landing served -> click (server)", between(roads, batches, &Road::served, &Road::clicked));
    printFigure("push -> render (hidden feed page)",
                between(roads, batches, &Road::published, &Road::rendered));
    printFigure("publication -> click", between(roads, batches, &Road::published, &Road::clicked));
}

// The first step for the coupons of each feed page apart, with two pages or more.
void printStepByFeed(const std::map<int, Road>& roads, const std::vector<Batch>& batches,
                     const QStringList& feedNames) {
    if (feedNames.size() < 2) return;
    for (int feed = 0; feed < feedNames.size(); ++feed) {
        const std::string name = "  DOM change -> navigation, feed " + feedNames[feed].toStdString();
        printFigure(name.c_str(), between(roads, batches, &Road::rendered, &Road::navigated, feed));
    }
}

// The coupons every account presses once: the claimable ones of the single coupons and bursts.
bool isPlainClaim(const Road& road) {
    return road.kind == CouponKind::Claimable && (road.batch == Batch::Single || road.batch == Batch::Burst);
}

// The first request of a plain claim's landing page -> the account's first press.
std::vector<double> servedToPress(const std::map<int, Road>& roads, int account) {
    std::vector<double> values;
    for (const auto& [id, road] : roads) {
        const auto presses = road.pressesOf.find(account);
        if (isPlainClaim(road) && !road.requests.empty() && presses != road.pressesOf.end())
            values.push_back(presses->second.front() - road.requests.front());
    }
    return values;
}

// The same for the account that pressed last, of the plain claims every account pressed.
std::vector<double> servedToLastPress(const std::map<int, Road>& roads, int accounts) {
    std::vector<double> values;
    for (const auto& [id, road] : roads) {
        if (!isPlainClaim(road) || road.requests.empty()) continue;
        double last = 0;
        bool everyAccount = true;
        for (int account = 0; account < accounts && everyAccount; ++account) {
            const auto presses = road.pressesOf.find(account);
            everyAccount = presses != road.pressesOf.end();
            if (everyAccount) last = std::max(last, presses->second.front());
        }
        if (everyAccount) values.push_back(last - road.requests.front());
    }
    return values;
}

// The first request of a plain claim's landing page -> its request number `request` (from 1), or
// -> its last with none.
std::vector<double> requestsApart(const std::map<int, Road>& roads, std::optional<std::size_t> request) {
    std::vector<double> values;
    for (const auto& [id, road] : roads) {
        if (!isPlainClaim(road) || road.requests.empty()) continue;
        if (!request)
            values.push_back(road.requests.back() - road.requests.front());
        else if (road.requests.size() >= *request)
            values.push_back(road.requests[*request - 1] - road.requests.front());
    }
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
    std::vector<int> feedCounts{1};
    std::vector<int> accountCounts{1};
    int outageSeconds = 0;
};

// Processes of the tree summed: CPU while idle, memory at the end of the idle time.
struct ProcessesSummed {
    int processes = 0;
    double cpuMsPerSecond = 0;
    long rssKb = 0, pssKb = 0;
};

constexpr const char* kProgramGroup = "program process";
constexpr const char* kClaimRenderersGroup = "claim views' renderers";
constexpr const char* kFeedRenderersGroup = "feed pages' renderers";
constexpr const char* kOtherGroup = "other helper processes";
constexpr const char* kTreeGroup = "process tree";
constexpr const char* kGroups[] = {kProgramGroup, kClaimRenderersGroup, kFeedRenderersGroup, kOtherGroup,
                                   kTreeGroup};

// What a run with more accounts is set against: the same feeds and mode with one account.
struct RunSummary {
    std::vector<double> servedToPress;              // of the one account: see servedToPress
    std::map<std::string, ProcessesSummed> groups;  // by the names of kGroups
    long peakRssKb = 0;

    ProcessesSummed group(const std::string& name) const {
        const auto found = groups.find(name);
        return found == groups.end() ? ProcessesSummed{} : found->second;
    }
};

// The phases of a feed page that is out, in their order.
struct OutagePhase {
    Batch batch;
    const char* name;
};
constexpr OutagePhase kOutagePhases[] = {
    {Batch::Refused, "refusing connections"},
    {Batch::Unanswered, "accepting connections, never answering"},
    {Batch::HangingPage, "serving a page that hangs once loaded"},
};

// What the view of the feed page that is out went through in one phase.
struct OutageCounts {
    std::string viewEvents;   // loads and render process ends, seconds into the phase
    int connectionsHeld = 0;  // accepted and closed unanswered at the phase's end
    int pageRequests = 0;     // answered or held by the hanging page's server
    int couponsPublished = 0;
};

class Bench {
public:
    explicit Bench(Options options) : options_(std::move(options)) {}

    QCoro::Task<int> run() {
        std::printf(
            "e2e_latency_bench: %d single coupons (the demo's cycle of kinds), %d bursts of %d claimable "
            "coupons %lld ms apart, %d coupons with the clock, %d s idle and %d s with the clock, per mode\n",
            options_.coupons, options_.bursts, kBurstSize, static_cast<long long>(kBurstSpacing.count()),
            kClockCoupons, options_.idleSeconds, options_.idleSeconds);
        std::printf(
            "real periods: monitor %d/%d ms; the feed page is pushed every change (and polls every "
            "1000 ms); the claim tab is in front; %d processor cores to run on\n",
            lc::kWatchingPeriodMs, lc::kClaimingPeriodMs, coresToRunOn());
        for (const int feeds : options_.feedCounts) {
            for (const int accounts : options_.accountCounts) {
                for (const Mode& mode : kModes) {
                    if (!renewFeed()) co_return 1;
                    co_await runMode(mode, feeds, accounts);
                    // The views' render processes end with them: the next run's memory is its own.
                    co_await QCoro::sleepFor(2s);
                }
            }
        }
        if (options_.outageSeconds > 0) {
            if (!renewFeed()) co_return 1;
            co_await runOutage();
        }
        co_return 0;
    }

private:
    // A demo feed of its own for each run: no feed page starts with the coupons of a run before,
    // which the first look of the page would claim.
    bool renewFeed() {
        feed_.reset();
        feed_ = std::make_unique<FeedThread>(timeline_);
        if (feed_->listening()) return true;
        std::fprintf(stderr, "e2e_latency_bench: the demo feed cannot listen on 127.0.0.1\n");
        return false;
    }

    // The first `feeds` pages of the demo: their addresses, and the names the report gives them.
    QStringList demoPages(int feeds) {
        QStringList pages;
        for (int i = 0; i < feeds; ++i) pages.append(feed_->pageUrl(kDemoPages[i]));
        return pages;
    }
    static QStringList demoNames(int feeds) {
        QStringList names;
        for (int i = 0; i < feeds; ++i) names.append(lc::demo::feedPagesName(kDemoPages[i]).toUpper());
        return names;
    }

    // 账号1, 账号2, ...: the first is the settings' own default.
    static QStringList accountNames(int accounts) {
        QStringList names;
        for (int i = 1; i <= accounts; ++i) names.append(QStringLiteral("账号%1").arg(i));
        return names;
    }
    // An added account's profile, off the record, made once and kept for the later runs as the
    // first account's is.
    QWebEngineProfile* accountProfile(const QString& account) {
        std::unique_ptr<QWebEngineProfile>& profile = accountProfiles_[account];
        if (!profile) profile = std::make_unique<QWebEngineProfile>();
        return profile.get();
    }
    // Each account's profile logged in on the demo as the buyer of its name: the demo account
    // page's cookie, on the whole site, so the landing host sees it.
    void logInBuyers(const QStringList& accounts) {
        const QUrl landing(QString::fromStdString(feed_->landing().prefix));
        for (const QString& account : accounts) {
            QNetworkCookie login("demo_buyer", QUrl::toPercentEncoding(account));
            login.setDomain(u'.' + landing.host().section(u'.', 1));
            login.setPath(QStringLiteral("/"));
            QWebEngineProfile* profile =
                account == accounts.front() ? &claimProfile_ : accountProfile(account);
            profile->cookieStore()->setCookie(login, landing);
        }
        feed_->setBuyers(accounts);
    }

    // The program watching pages (its settings file says so), for accounts (ditto), every view on
    // an off-the-record profile: the first account's claim view on one, each other account's on
    // one of its own, the feed pages' views on another, as the program has them.
    std::unique_ptr<lc::Program> makeProgram(const Mode& mode, const QStringList& pages,
                                             const QStringList& accounts) {
        const QString settingsFile =
            runDirectory_.filePath(QStringLiteral("settings-%1.ini").arg(++programs_));
        {
            lc::UserSettings settings(settingsFile);
            settings.setFeedPages(pages);
            settings.setAccountNames(accounts);
        }
        logInBuyers(accounts);
        const lc::AppConfig config{feed_->accountUrl(),
                                   feed_->baseUrl() + u'/',
                                   QStringLiteral("http://127.0.0.1:1/"),
                                   feed_->landing(),
                                   {}};
        const lc::BrowserViewFactory makeView = [this, observer = mode.observer](
                                                    QWidget* parent, const QString&, lc::ViewRole role,
                                                    const QString& account) -> lc::BrowserView* {
            if (role == lc::ViewRole::Claim)
                return new lc::WebEngineBrowserView(
                    account.isEmpty() ? &claimProfile_ : accountProfile(account), parent);
            if (!observer) return new PollOnlySourceView(&feedProfile_, parent);
            return new lc::WebEngineBrowserView(&feedProfile_, parent);
        };
        return std::make_unique<lc::Program>(config, desktop_.services(), makeView, runDirectory_.path(),
                                             runDirectory_.filePath(QStringLiteral("claims.sqlite3")),
                                             lc::NoticeBounds{}, settingsFile);
    }

    // Starts the program, waits for the first `awaited` feed pages and, with more accounts than
    // one, every claim view to load, puts the claim tab in front and starts monitoring. False when
    // the program did not start.
    QCoro::Task<bool> start(lc::Program& program, int awaited) {
        watchClaimViews(program);
        std::set<lc::BrowserView*> loaded;
        QObject scope;  // the counting ends with it
        std::vector<lc::BrowserView*> views = program.window().sourceViews();
        views.resize(static_cast<std::size_t>(awaited));
        const std::vector<lc::BrowserView*>& claimViews = program.window().claimViews();
        if (claimViews.size() > 1) views.insert(views.end(), claimViews.begin(), claimViews.end());
        for (lc::BrowserView* view : views)
            QObject::connect(view, &lc::BrowserView::loadFinished, &scope,
                             [&loaded, view] { loaded.insert(view); });
        if (!program.start()) co_return false;
        const auto deadline = std::chrono::steady_clock::now() + kLoadPatience;
        while (loaded.size() < views.size() && std::chrono::steady_clock::now() < deadline)
            co_await QCoro::sleepFor(20ms);
        if (loaded.size() < views.size())
            std::fprintf(stderr, "\ne2e_latency_bench: %zu of %zu views loaded\n", loaded.size(),
                         views.size());
        program.controller().switchView();  // the claim tab in front, the source views hidden
        program.controller().startMonitoring();
        co_return true;
    }

    QCoro::Task<> runMode(const Mode& mode, int feeds, int accounts) {
        MemorySampler sampler;
        timeline_.clear();  // filled only while this run goes
        const QStringList names = demoNames(feeds);
        std::unique_ptr<lc::Program> program = makeProgram(mode, demoPages(feeds), accountNames(accounts));
        if (!co_await start(*program, feeds)) co_return;
        auto& sourceView = static_cast<lc::WebEngineBrowserView&>(program->window().sourceView());
        const std::string clockCheck = co_await checkPageClock(sourceView);

        auto* random = QRandomGenerator::global();
        for (int i = 0; i < options_.coupons; ++i) {
            // A uniform phase against the monitor's watching period, which restarts after every claim.
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            const CouponKind kind =
                lc::demo::kPublishingCycle[static_cast<std::size_t>(i) % lc::demo::kPublishingCycle.size()];
            co_await publishAndWait(*program, std::vector<CouponKind>(1, kind),
                                    std::vector<int>(1, i % feeds), Batch::Single);
            std::fprintf(stderr, "\r%s, %d feeds: coupon %d/%d   ", mode.name, feeds, i + 1,
                         options_.coupons);
        }
        for (int i = 0; i < options_.bursts; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            std::vector<int> burstFeeds;
            for (int j = 0; j < kBurstSize; ++j) burstFeeds.push_back(j % feeds);
            co_await publishAndWait(*program, std::vector<CouponKind>(kBurstSize, CouponKind::Claimable),
                                    burstFeeds, Batch::Burst);
            std::fprintf(stderr, "\r%s, %d feeds: burst %d/%d   ", mode.name, feeds, i + 1, options_.bursts);
        }

        std::fprintf(stderr, "\r%s, %d feeds: idle %d s          ", mode.name, feeds, options_.idleSeconds);
        const std::map<int, ProcessFigures> idle = co_await measureCpu(sampler.threadId());
        const std::set<qint64> idleRenderers = feedRenderers(*program);
        const std::map<int, QString> idleRoles = roles(*program, names);
        const std::map<int, std::string> idleGroups = groups(*program);
        sourceView.setAddress(feed_->pageUrl(FeedPages::A) + QStringLiteral("?clock"));
        co_await qCoro(&sourceView, &lc::BrowserView::loadFinished, kLoadPatience);
        co_await QCoro::sleepFor(2s);
        std::fprintf(stderr, "\r%s, %d feeds: clock %d s          ", mode.name, feeds, options_.idleSeconds);
        const std::map<int, ProcessFigures> clock = co_await measureCpu(sampler.threadId());
        for (int i = 0; i < kClockCoupons; ++i) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
            co_await publishAndWait(*program, std::vector<CouponKind>(1, CouponKind::Claimable),
                                    std::vector<int>(1, 0), Batch::WithClock);
        }
        co_await QCoro::sleepFor(1s);  // the last click's request may still be on its way
        std::fprintf(stderr, "\r%*s\r", 50, "");
        sampler.stop();
        const int rows = program->window().resultsList().topLevelItemCount();
        report(mode, names, accounts, rows, clockCheck);
        reportResources(idleRoles, sharesOf(idle, idleRenderers), sharesOf(clock, feedRenderers(*program)),
                        idle, sampler);
        const RunSummary summary = summarize(idle, idleGroups, sampler);
        const std::string key = std::string(mode.name) + '/' + std::to_string(feeds);
        if (accounts == 1) oneAccountRuns_[key] = summary;
        if (accounts > 1) {
            const auto oneAccount = oneAccountRuns_.find(key);
            reportAccounts(accountNames(accounts),
                           oneAccount == oneAccountRuns_.end() ? nullptr : &oneAccount->second, summary);
        }
    }

    // The demo's first pages and one more that is out: refused, then accepting and never
    // answering, then hanging once loaded, a phase each; meanwhile the others post coupons in turn.
    QCoro::Task<> runOutage() {
        const int feeds =
            std::max(*std::max_element(options_.feedCounts.begin(), options_.feedCounts.end()), 2);
        const int upFeeds = feeds - 1;
        timeline_.clear();
        OutagePort outage;
        const QString outageUrl = QStringLiteral("http://127.0.0.1:%1/").arg(outage.port());
        QStringList names = demoNames(upFeeds);
        // Before the program: its view reports into them until it is gone.
        std::array<OutageCounts, std::size(kOutagePhases)> counts;
        std::size_t phase = 0;
        auto phaseStart = std::chrono::steady_clock::now();
        const auto note = [&counts, &phase, &phaseStart](const char* event) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart).count();
            char text[64];
            std::snprintf(text, sizeof text, "%s%s %.1f s", counts[phase].viewEvents.empty() ? "" : ", ",
                          event, seconds);
            counts[phase].viewEvents += text;
        };
        std::unique_ptr<lc::Program> program =
            makeProgram(kModes[0], demoPages(upFeeds) << outageUrl, accountNames(1));
        names.append(QStringLiteral("X"));
        lc::BrowserView& outView = *program->window().sourceViews().back();
        QObject::connect(&outView, &lc::BrowserView::loadFinished, &outView,
                         [&note](const QString&, lc::LoadResult result, int) {
                             note(result == lc::LoadResult::Succeeded ? "loaded" : "load failed");
                         });
        QObject::connect(&outView, &lc::BrowserView::renderProcessEnded, &outView,
                         [&note] { note("render process ended"); });
        if (!co_await start(*program, upFeeds)) co_return;

        auto* random = QRandomGenerator::global();
        int published = 0;
        for (std::size_t current = 0; current < std::size(kOutagePhases); ++current) {
            phase = current;  // loads after the last phase count in it
            phaseStart = std::chrono::steady_clock::now();
            const Batch batch = kOutagePhases[phase].batch;
            if (batch == Batch::Unanswered && !outage.acceptWithoutAnswer())
                std::fprintf(stderr, "\ne2e_latency_bench: the outage port cannot listen\n");
            if (batch == Batch::HangingPage) {
                counts[phase - 1].connectionsHeld = outage.close();
                if (!feed_->serveHangingPage(outage.port()))
                    std::fprintf(stderr, "\ne2e_latency_bench: the hanging page cannot be served\n");
            }
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options_.outageSeconds);
            while (std::chrono::steady_clock::now() < end) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(random->bounded(lc::kWatchingPeriodMs)));
                const CouponKind kind = lc::demo::kPublishingCycle[static_cast<std::size_t>(published) %
                                                                   lc::demo::kPublishingCycle.size()];
                co_await publishAndWait(*program, std::vector<CouponKind>(1, kind),
                                        std::vector<int>(1, published % upFeeds), batch);
                ++published;
                ++counts[phase].couponsPublished;
                std::fprintf(stderr, "\routage, %s: coupon %d   ", kOutagePhases[phase].name, published);
            }
            if (batch == Batch::HangingPage) {
                counts[phase].pageRequests = feed_->hangingRequests();
                feed_->stopHangingPage();
            }
        }
        co_await QCoro::sleepFor(1s);
        std::fprintf(stderr, "\r%*s\r", 70, "");
        reportOutage(names, program->window().resultsList().topLevelItemCount(), counts);
    }

    // Publishes the coupons kBurstSpacing apart, each on its feed page (an index of kDemoPages),
    // and waits for a row of each for every account.
    QCoro::Task<> publishAndWait(lc::Program& program, std::vector<CouponKind> kinds, std::vector<int> feeds,
                                 Batch batch) {
        QTreeWidget& results = program.window().resultsList();
        const int rowsBefore = results.topLevelItemCount();
        std::vector<int> ids;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (i > 0) co_await QCoro::sleepFor(kBurstSpacing);
            const auto& views = program.window().sourceViews();
            const bool hidden = std::none_of(views.begin(), views.end(),
                                             [](lc::BrowserView* view) { return view->isVisible(); });
            const DemoCoupon coupon = feed_->publish(kinds[i], kDemoPages[feeds[i]]);
            timeline_.edit(coupon.id, [&](Road& road) {
                road.kind = kinds[i];
                road.batch = batch;
                road.feed = feeds[i];
                road.sourceHidden = hidden;
            });
            ids.push_back(coupon.id);
        }
        const int rowsAwaited = static_cast<int>(kinds.size()) * program.accounts().size();
        while (results.topLevelItemCount() < rowsBefore + rowsAwaited) {
            if (!co_await qCoro(results.model(), &QAbstractItemModel::rowsInserted, kRowPatience)) {
                std::fprintf(stderr, "\ne2e_latency_bench: rows missing for coupons %d..%d\n", ids.front(),
                             ids.back());
                break;
            }
        }
        std::set<int> shownOn(feeds.begin(), feeds.end());
        for (const int feed : shownOn)
            co_await readShownTimes(*program.window().sourceViews()[static_cast<std::size_t>(feed)]);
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

    QCoro::Task<std::map<int, ProcessFigures>> measureCpu(int samplerThread) {
        const CpuMeter meter({feed_->threadId(), samplerThread});
        co_await QCoro::sleepFor(std::chrono::seconds(options_.idleSeconds));
        co_return meter.figures();
    }

    static qint64 rendererOf(lc::BrowserView& view) {
        return static_cast<lc::WebEngineBrowserView&>(view).webView()->page()->renderProcessPid();
    }
    static std::set<qint64> feedRenderers(lc::Program& program) {
        std::set<qint64> pids;
        for (lc::BrowserView* view : program.window().sourceViews()) pids.insert(rendererOf(*view));
        return pids;
    }
    // The views' render processes by name; the program's own process is the browser process.
    static std::map<int, QString> roles(lc::Program& program, const QStringList& feedNames) {
        std::map<int, QString> roles{{static_cast<int>(getpid()), QStringLiteral("browser (the program)")}};
        const auto name = [&roles](qint64 pid, const QString& role) {
            QString& named = roles[static_cast<int>(pid)];
            named = named.isEmpty() ? QString(QStringLiteral("renderer: ") + role)
                                    : QString(named + QStringLiteral(", ") + role);
        };
        const std::vector<lc::BrowserView*>& claimViews = program.window().claimViews();
        const QStringList accounts = program.accounts().names();
        for (std::size_t i = 0; i < claimViews.size(); ++i)
            name(rendererOf(*claimViews[i]),
                 claimViews.size() == 1
                     ? QStringLiteral("claim view")
                     : QStringLiteral("claim view ") + accounts[static_cast<qsizetype>(i)]);
        const auto& views = program.window().sourceViews();
        for (std::size_t i = 0; i < views.size() && i < static_cast<std::size_t>(feedNames.size()); ++i)
            name(rendererOf(*views[i]), QStringLiteral("feed ") + feedNames[static_cast<qsizetype>(i)]);
        return roles;
    }

    void watchClaimViews(lc::Program& program) {
        const std::vector<lc::BrowserView*>& views = program.window().claimViews();
        for (std::size_t account = 0; account < views.size(); ++account) {
            auto& claimView = static_cast<lc::WebEngineBrowserView&>(*views[account]);
            QObject::connect(claimView.webView()->page(), &QWebEnginePage::loadingChanged, &claimView,
                             [this, account = static_cast<int>(account)](const QWebEngineLoadingInfo& info) {
                                 const int id = couponIdOf(info.url());
                                 if (id == 0 || info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                                     return;
                                 timeline_.markNavigation(id, account);
                             });
        }
    }

    void report(const Mode& mode, const QStringList& feedNames, int accounts, int rows,
                const std::string& clockCheck) const {
        const std::map<int, Road> roads = timeline_.roads();
        int hidden = 0;
        for (const auto& [id, road] : roads) hidden += road.sourceHidden;
        const std::string accountsText =
            options_.accountCounts == std::vector<int>{1}
                ? std::string()
                : ", " + std::to_string(accounts) + (accounts == 1 ? " account" : " accounts");
        std::printf(
            "\n== %s, %lld feed page%s (%s)%s: %zu coupons published, %d rows; source views hidden at %d "
            "of them; %s\n",
            mode.name, static_cast<long long>(feedNames.size()), feedNames.size() > 1 ? "s" : "",
            qUtf8Printable(feedNames.join(QStringLiteral(", "))), accountsText.c_str(), roads.size(), rows,
            hidden, clockCheck.c_str());
        const struct {
            Batch batch;
            const char* name;
        } batches[] = {{Batch::Single, "single coupons"},
                       {Batch::Burst, "bursts"},
                       {Batch::WithClock, "single coupons on A, page A redrawing a clock"}};
        for (const auto& [batch, name] : batches) {
            std::printf("  %s:\n", name);
            printSteps(roads, {batch});
            if (batch != Batch::WithClock) printStepByFeed(roads, {batch}, feedNames);
        }
        int skipped = 0, openedTwice = 0, clickedTwice = 0, burstCoupons = 0;
        for (const auto& [id, road] : roads) {
            if (road.batch != Batch::Burst) continue;
            ++burstCoupons;
            skipped += road.fewestNavigations(accounts) == 0;
            openedTwice += road.mostNavigations() > 1;
            clickedTwice += road.mostPresses() > 1;
        }
        std::printf(
            "  bursts: %d coupons, %d never opened, %d opened more than once, %d clicked more than once\n",
            burstCoupons, skipped, openedTwice, clickedTwice);
    }

    // The processes the comparison of accounts sums apart; any other is a helper process.
    static std::map<int, std::string> groups(lc::Program& program) {
        std::map<int, std::string> groups;
        for (const qint64 pid : feedRenderers(program)) groups[static_cast<int>(pid)] = kFeedRenderersGroup;
        for (lc::BrowserView* view : program.window().claimViews())
            groups[static_cast<int>(rendererOf(*view))] = kClaimRenderersGroup;
        groups[static_cast<int>(getpid())] = kProgramGroup;
        return groups;
    }

    RunSummary summarize(const std::map<int, ProcessFigures>& idle, const std::map<int, std::string>& groups,
                         const MemorySampler& sampler) const {
        RunSummary summary;
        summary.servedToPress = servedToPress(timeline_.roads(), 0);
        for (const auto& [pid, figures] : idle) {
            const auto group = groups.find(pid);
            for (const std::string& name : {group == groups.end() ? std::string(kOtherGroup) : group->second,
                                            std::string(kTreeGroup)}) {
                ProcessesSummed& summed = summary.groups[name];
                ++summed.processes;
                summed.cpuMsPerSecond += figures.cpuMsPerSecond;
                summed.rssKb += figures.rssKb;
                summed.pssKb += figures.pssKb;
            }
        }
        summary.peakRssKb = sampler.peakSummedRssKb();
        return summary;
    }

    // The run with several accounts: how far apart their pages were asked for, their presses, the
    // slowest one's latency, and its memory and idle CPU set against the one-account run's.
    void reportAccounts(const QStringList& accounts, const RunSummary* oneAccount, const RunSummary& run) {
        const std::map<int, Road> roads = timeline_.roads();
        const int count = static_cast<int>(accounts.size());
        std::printf("  %d accounts (%s), each claim view on a profile of its own, logged in as its buyer:\n",
                    count, qUtf8Printable(accounts.join(QStringLiteral(", "))));
        std::printf(
            "    landing requests of each claimable coupon (singles and bursts), from its first (the demo "
            "does "
            "not tell which account asked):\n");
        for (std::size_t request = 2; request < static_cast<std::size_t>(count); ++request) {
            const std::string name = "first -> request " + std::to_string(request);
            printMedianP90(name.c_str(), requestsApart(roads, request));
        }
        printMedianP90("first -> last request", requestsApart(roads, std::nullopt));
        reportPresses(accounts, roads);
        std::printf("    landing served (the coupon's first request) -> press:\n");
        for (int account = 0; account < count; ++account) {
            const std::string name = "account " + accounts[account].toStdString();
            printMedianP90(name.c_str(), servedToPress(roads, account));
        }
        const std::vector<double> slowest = servedToLastPress(roads, count);
        printMedianP90("slowest account (the coupon's last press)", slowest);
        if (!oneAccount) return;
        printMedianP90("one account, the run before", oneAccount->servedToPress);
        const std::optional<double> slowestMedian = medianOrNone(slowest);
        const std::optional<double> oneMedian = medianOrNone(oneAccount->servedToPress);
        if (slowestMedian && oneMedian && *oneMedian > 0)
            std::printf("      slowest median / one-account median: %.2f (goal: 1.5 at most) on %d cores\n",
                        *slowestMedian / *oneMedian, coresToRunOn());
        reportGrowth(*oneAccount, run, count);
    }

    // Each account's presses: of all coupons, and how often it pressed each claimable single or burst.
    void reportPresses(const QStringList& accounts, const std::map<int, Road>& roads) {
        std::vector<int> ids;
        for (const auto& [id, road] : roads) ids.push_back(id);
        std::printf("    presses of each account (every press should be a person's input, isTrusted):\n");
        for (int account = 0; account < static_cast<int>(accounts.size()); ++account) {
            int once = 0, never = 0, more = 0, pressedTwice = 0;
            for (const auto& [id, road] : roads) {
                pressedTwice += road.presses(account) > 1;
                if (!isPlainClaim(road)) continue;
                once += road.presses(account) == 1;
                never += road.presses(account) == 0;
                more += road.presses(account) > 1;
            }
            const auto [presses, trusted] = feed_->pressesOf(accounts[account], ids);
            std::printf(
                "      %-12s %3d presses, %3d trusted; claimable singles and bursts pressed once %d, never "
                "%d, "
                "more than once %d; coupons of any kind pressed more than once %d\n",
                qUtf8Printable(accounts[account]), presses, trusted, once, never, more, pressedTwice);
        }
    }

    // Memory at the end of the idle time and CPU while idle, one account -> several.
    static void reportGrowth(const RunSummary& oneAccount, const RunSummary& run, int accounts) {
        const double extra = accounts - 1;
        std::printf(
            "    against one account, at the end of the idle time (1 -> %d accounts, and per extra "
            "account):\n",
            accounts);
        for (const char* group : kGroups) {
            const ProcessesSummed before = oneAccount.group(group);
            const ProcessesSummed after = run.group(group);
            std::printf(
                "      %-24s %2d -> %2d processes  RSS %6.1f -> %6.1f MiB (%+5.1f)  Pss %6.1f -> %6.1f MiB "
                "(%+5.1f)  idle CPU %.4f -> %.4f core (%+.4f)\n",
                group, before.processes, after.processes, before.rssKb / 1024.0, after.rssKb / 1024.0,
                (after.rssKb - before.rssKb) / 1024.0 / extra, before.pssKb / 1024.0, after.pssKb / 1024.0,
                (after.pssKb - before.pssKb) / 1024.0 / extra, before.cpuMsPerSecond / 1000,
                after.cpuMsPerSecond / 1000, (after.cpuMsPerSecond - before.cpuMsPerSecond) / 1000 / extra);
        }
        std::printf("      %-24s summed VmRSS %6.1f -> %6.1f MiB (%+5.1f)\n", "peak over the run",
                    oneAccount.peakRssKb / 1024.0, run.peakRssKb / 1024.0,
                    (run.peakRssKb - oneAccount.peakRssKb) / 1024.0 / extra);
        std::printf("      idle CPU of the tree per extra account: %+.4f core (goal: 0.01 at most)\n",
                    (run.group(kTreeGroup).cpuMsPerSecond - oneAccount.group(kTreeGroup).cpuMsPerSecond) /
                        1000 / extra);
        std::fflush(stdout);
    }

    static void reportResources(const std::map<int, QString>& roles, CpuShares idle, CpuShares clock,
                                const std::map<int, ProcessFigures>& idleProcesses,
                                const MemorySampler& sampler) {
        std::printf(
            "  CPU per second, program process (engine threads included) / feed pages' renderers / whole "
            "process tree:\n");
        for (const auto& [name, shares] :
             {std::pair{"feed pages idle", idle}, std::pair{"clock redrawn every 100 ms", clock}})
            std::printf("    %-30s %6.1f ms (%4.1f%% of a core) / %6.1f ms / %6.1f ms (%.3f core)\n", name,
                        shares.program, shares.program / 10, shares.feedRenderers, shares.tree,
                        shares.tree / 1000);
        std::printf(
            "  each process: CPU while idle, memory at the end of the idle time, peak RSS over the run:\n");
        std::printf("    %7s  %-44s %9s %9s %9s %9s %9s\n", "pid", "process", "CPU ms/s", "RSS MiB",
                    "Pss MiB", "Uss MiB", "peak RSS");
        std::set<int> pids;
        for (const auto& [pid, figures] : idleProcesses) pids.insert(pid);
        for (const auto& [pid, peak] : sampler.peakRssKbByProcess()) pids.insert(pid);
        long rss = 0, pss = 0, uss = 0;
        for (const int pid : pids) {
            const auto role = roles.find(pid);
            const auto type = sampler.typeByProcess().find(pid);
            const std::string name =
                role != roles.end()
                    ? role->second.toStdString()
                    : (type != sampler.typeByProcess().end() ? type->second : std::string("?"));
            const auto idleFigures = idleProcesses.find(pid);
            const auto peak = sampler.peakRssKbByProcess().find(pid);
            const double peakMiB = peak == sampler.peakRssKbByProcess().end() ? 0 : peak->second / 1024.0;
            if (idleFigures == idleProcesses.end()) {
                std::printf("    %7d  %-44.44s %9s %9s %9s %9s %9.1f\n", pid, name.c_str(), "-", "ended", "-",
                            "-", peakMiB);
                continue;
            }
            const ProcessFigures& figures = idleFigures->second;
            rss += figures.rssKb;
            pss += figures.pssKb;
            uss += figures.ussKb;
            std::printf("    %7d  %-44.44s %9.1f %9.1f %9.1f %9.1f %9.1f\n", pid, name.c_str(),
                        figures.cpuMsPerSecond, figures.rssKb / 1024.0, figures.pssKb / 1024.0,
                        figures.ussKb / 1024.0, peakMiB);
        }
        std::printf("    %7s  %-44s %9.1f %9.1f %9.1f %9.1f\n", "", "tree at the end of the idle time",
                    idle.tree, rss / 1024.0, pss / 1024.0, uss / 1024.0);
        std::printf(
            "  peak memory of the process tree (%zu processes at the peak, %zu samples every 100 ms):\n",
            sampler.peakProcesses(), sampler.samples());
        std::printf("    summed VmRSS %7.1f MiB\n", sampler.peakSummedRssKb() / 1024.0);
        std::fflush(stdout);
    }

    void reportOutage(const QStringList& feedNames, int rows,
                      const std::array<OutageCounts, std::size(kOutagePhases)>& counts) const {
        const std::map<int, Road> roads = timeline_.roads();
        const QString up = feedNames.mid(0, feedNames.size() - 1).join(QStringLiteral(" and "));
        std::printf(
            "\n== outage, observer on, %lld feed pages (%s): %zu coupons published on %s, %d rows; "
            "feed page %s is out for %d s in each phase\n",
            static_cast<long long>(feedNames.size()), qUtf8Printable(feedNames.join(QStringLiteral(", "))),
            roads.size(), qUtf8Printable(up), rows, qUtf8Printable(feedNames.back()), options_.outageSeconds);
        std::vector<Batch> all;
        for (std::size_t i = 0; i < std::size(kOutagePhases); ++i) {
            const OutageCounts& count = counts[i];
            all.push_back(kOutagePhases[i].batch);
            std::printf(
                "  %s %s (%d coupons; %d connections held unanswered, %d page requests; its view, seconds "
                "into the phase: %s):\n",
                qUtf8Printable(feedNames.back()), kOutagePhases[i].name, count.couponsPublished,
                count.connectionsHeld, count.pageRequests,
                count.viewEvents.empty() ? "nothing" : count.viewEvents.c_str());
            printSteps(roads, {kOutagePhases[i].batch});
        }
        std::printf("  all three phases:\n");
        printSteps(roads, all);
        printStepByFeed(roads, all, feedNames.mid(0, feedNames.size() - 1));
        int navigatedTwice = 0, clickedTwice = 0, neverClicked = 0;
        for (const auto& [id, road] : roads) {
            navigatedTwice += road.mostNavigations() > 1;
            clickedTwice += road.clicks > 1;
            neverClicked += road.clicks == 0;
        }
        std::printf(
            "  %d opened more than once, %d clicked more than once, %d never clicked (of every kind)\n",
            navigatedTwice, clickedTwice, neverClicked);
        std::fflush(stdout);
    }

    Options options_;
    Timeline timeline_;
    std::unique_ptr<FeedThread> feed_;
    QWebEngineProfile claimProfile_;  // off the record: the user's login stays untouched
    QWebEngineProfile feedProfile_;
    std::map<QString, std::unique_ptr<QWebEngineProfile>> accountProfiles_;  // the added accounts'
    QTemporaryDir runDirectory_;
    lc::testing::FakeDesktopServices desktop_;
    int programs_ = 0;
    std::map<std::string, RunSummary> oneAccountRuns_;  // by mode and feed pages
};

// "1", "3" or "1,3": the numbers of feed pages or accounts to run with, each 1 to most; none when
// one is off.
std::optional<std::vector<int>> countsIn(const QString& text, int most) {
    std::vector<int> counts;
    for (const QString& item : text.split(u',')) {
        bool read = false;
        const int count = item.trimmed().toInt(&read);
        if (!read || count < 1 || count > most) return std::nullopt;
        counts.push_back(count);
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    lc::BrowserApplication app(argc, argv);
    // One program's window closes before the next run's opens.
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
    const QCommandLineOption feedsOption(
        QStringLiteral("feeds"),
        QStringLiteral(
            "Feed pages watched (1 to 3: A, B, C of the demo); a list such as 1,3 runs each in turn."),
        QStringLiteral("N[,N]"), QStringLiteral("1"));
    const QCommandLineOption accountsOption(
        QStringLiteral("accounts"),
        QStringLiteral("Accounts claiming (1 to %1); a list such as 1,3 runs each in turn, and a run of "
                       "several sets its figures against the one-account run before.")
            .arg(kMostAccounts),
        QStringLiteral("N[,N]"), QStringLiteral("1"));
    const QCommandLineOption outageOption(
        QStringLiteral("outage-seconds"),
        QStringLiteral(
            "Then a run with one more feed page, out for S seconds in each of three ways; 0: none."),
        QStringLiteral("S"), QStringLiteral("0"));
    parser.addOptions({couponsOption, burstsOption, idleOption, feedsOption, accountsOption, outageOption});
    parser.addHelpOption();
    parser.process(app);
    const std::optional<std::vector<int>> feedCounts = countsIn(parser.value(feedsOption), kMostFeeds);
    if (!feedCounts) {
        std::fprintf(stderr, "e2e_latency_bench: --feeds takes numbers from 1 to %d, such as 1,3\n",
                     kMostFeeds);
        return 2;
    }
    const std::optional<std::vector<int>> accountCounts =
        countsIn(parser.value(accountsOption), kMostAccounts);
    if (!accountCounts) {
        std::fprintf(stderr, "e2e_latency_bench: --accounts takes numbers from 1 to %d, such as 1,3\n",
                     kMostAccounts);
        return 2;
    }
    const Options options{std::max(parser.value(couponsOption).toInt(), 1),
                          std::max(parser.value(burstsOption).toInt(), 0),
                          std::max(parser.value(idleOption).toInt(), 1),
                          *feedCounts,
                          *accountCounts,
                          std::max(parser.value(outageOption).toInt(), 0)};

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
