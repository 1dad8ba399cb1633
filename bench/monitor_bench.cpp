// One monitor tick's own work on a 1 MB source page and a seen-link file of 10,000 records: finding
// the page's landing links, telling the new ones, and asking the seen links about them. The tick
// that first meets the page works out every link of it; later ticks on the same page reuse that.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "monitor/new_link.h"
#include "monitor/seen_link_store.h"
#include "text/link_digest.h"

namespace {

const lc::LandingConfig kLanding{"https://uland", "https://uland.taobao.com"};
constexpr std::size_t kMarkupBytes = 1 << 20;
constexpr int kRecords = 10000;

std::string landingLink(int id) {
    return "https://uland.taobao.com/coupon/edetail?e=" + std::to_string(id) + "&amp;pid=mm_1";
}

// Feed markup of about 1 MB (UTF-8, Chinese text in it): landingLinks landing links first, newest
// first, then shop links, and one more landing link after all of them.
std::string bigMarkup(int landingLinks) {
    std::string markup = "<head><title>淘礼金</title></head><body><ul>";
    for (int i = 0; i < landingLinks; ++i)
        markup += "<li class=\"coupon\"><a href=\"" + landingLink(i) + "\">淘礼金 第" + std::to_string(i) +
                  "张</a></li>";
    for (int i = 0; markup.size() < kMarkupBytes; ++i)
        markup += "<li class=\"offer\"><a href=\"https://shop.example/item?id=" + std::to_string(i) +
                  "&amp;from=feed\">淘礼金 优惠券 第" + std::to_string(i) + "号</a></li>";
    return markup + "<li><a href=\"" + landingLink(-1) + "\">new</a></li></ul></body>";
}

std::string seenText() {
    std::string text;
    for (int i = 0; i < kRecords; ++i)
        text += "\r\n" + lc::linkDigest("https://uland.taobao.com/coupon?id=" + std::to_string(i));
    return text;
}

// A named seen-link file of kRecords records, read once already.
class SeenLinks {
public:
    SeenLinks() {
        store.nameFile();
        QFile file(store.filePath());
        file.open(QIODevice::WriteOnly);
        const std::string text = seenText();
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.close();
        store.isSeen(std::string(32, '0'));
    }

    QTemporaryDir dir;
    lc::SeenLinkStore store{dir.path()};
};

// The first look at the page: every link of it worked out, the first one taken.
void BM_TickMeetingThePage(benchmark::State& state) {
    const std::string markup = bigMarkup(static_cast<int>(state.range(0)));
    SeenLinks seen;
    for (auto _ : state) {
        lc::FeedLinks links(kLanding, seen.store, QStringLiteral("http://feed.example/"));
        lc::LinkBacklog backlog(seen.store);
        backlog.add(links.look(markup));
        benchmark::DoNotOptimize(backlog.take());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(markup.size()));
}
BENCHMARK(BM_TickMeetingThePage)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// A later look at the same page: nothing new.
void BM_TickOnTheSamePage(benchmark::State& state) {
    const std::string markup = bigMarkup(static_cast<int>(state.range(0)));
    SeenLinks seen;
    lc::FeedLinks links(kLanding, seen.store, QStringLiteral("http://feed.example/"));
    lc::LinkBacklog backlog(seen.store);
    backlog.add(links.look(markup));
    backlog.take();
    for (auto _ : state) {
        backlog.add(links.look(markup));
        benchmark::DoNotOptimize(backlog.take());
    }
}
BENCHMARK(BM_TickOnTheSamePage)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

// What a change of the file costs the next question: reading it and finding its digests.
void BM_SeenLinkFileIndex(benchmark::State& state) {
    const std::string seen = seenText();
    for (auto _ : state) benchmark::DoNotOptimize(lc::digestsIn(seen));
}
BENCHMARK(BM_SeenLinkFileIndex)->Unit(benchmark::kMillisecond);

// The atomic rewrite a new link costs: temporary file, sync, rename (the file as read before).
void BM_SeenLinkFileAppend(benchmark::State& state) {
    SeenLinks seen;
    for (auto _ : state) benchmark::DoNotOptimize(seen.store.add("0123456789abcdef0123456789abcdef"));
}
BENCHMARK(BM_SeenLinkFileAppend)->Unit(benchmark::kMillisecond);

}  // namespace
