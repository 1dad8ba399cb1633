// The claim history on a file in the temporary directory: 10,000 rows written one by one, each
// committed as the program commits it, and the same 10,000 rows exported as CSV. Prints the time
// per row, and the longest single write: the longest a claim waits for the disk. Also the time a
// claim waits for its row while another program holds a history of 10,000 rows locked.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "history/claim_history.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRows = 10000;

lc::HistoryRow row(int i) {
    return {std::chrono::system_clock::now(),
            "http://feed.example/",
            {},
            "纯棉短袖T恤男夏季宽松百搭 第" + std::to_string(i) + "件",
            "https://uland.taobao.com/coupon/edetail?e=" + std::to_string(i) + "&pid=mm_1",
            "领取成功！"};
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "lc-history-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() { fs::remove_all(path_); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

void BM_WriteRows(benchmark::State& state) {
    std::chrono::duration<double, std::micro> total{0}, longest{0};
    for (auto _ : state) {
        state.PauseTiming();
        TemporaryDirectory dir;
        lc::ClaimHistory history(dir / "claims.sqlite3", {});
        state.ResumeTiming();
        for (int i = 0; i < kRows; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!history.add(row(i))) state.SkipWithError("a row was not written");
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            total += took;
            longest = std::max(longest, took);
        }
    }
    state.counters["us_per_row"] = total.count() / static_cast<double>(state.iterations() * kRows);
    state.counters["longest_row_us"] = longest.count();
}
BENCHMARK(BM_WriteRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportRows(benchmark::State& state) {
    TemporaryDirectory dir;
    lc::ClaimHistory history(dir / "claims.sqlite3", {});
    for (int i = 0; i < kRows; ++i) history.add(row(i));
    std::chrono::duration<double, std::micro> total{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (history.exportCsv(dir / "export.csv", std::nullopt) != static_cast<std::size_t>(kRows))
            state.SkipWithError("the export failed");
        total += std::chrono::steady_clock::now() - start;
    }
    state.counters["us_per_row"] = total.count() / static_cast<double>(state.iterations() * kRows);
}
BENCHMARK(BM_ExportRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddWhileLocked(benchmark::State& state) {
    constexpr int kRowsWhileLocked = 50;
    TemporaryDirectory dir;
    lc::ClaimHistory history(dir / "claims.sqlite3", {});
    for (int i = 0; i < kRows; ++i) history.add(row(i));
    sqlite3* other = nullptr;
    sqlite3_open((dir / "claims.sqlite3").c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    std::chrono::duration<double, std::micro> total{0}, longest{0};
    for (auto _ : state) {
        for (int i = 0; i < kRowsWhileLocked; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (history.add(row(i))) state.SkipWithError("a row was written through the lock");
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            total += took;
            longest = std::max(longest, took);
        }
    }
    sqlite3_close(other);
    state.counters["us_per_row"] = total.count() / static_cast<double>(state.iterations() * kRowsWhileLocked);
    state.counters["longest_row_us"] = longest.count();
}
BENCHMARK(BM_AddWhileLocked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
