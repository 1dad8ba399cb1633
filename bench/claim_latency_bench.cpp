// Time from a landing page served to its claim button's click as the page sees it, on local pages
// in a real Qt WebEngine view (offscreen), split into its steps. Prints medians and 95th
// percentiles; asserts nothing.
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_engine.h"
#include "browser/webengine_browser_view.h"
#include "monitor/claim_evaluator.h"
#include "support/fixture_server.h"

namespace {

using Clock = std::chrono::system_clock;  // the page's own clock is the wall clock too
constexpr int kRuns = 50;

double epochMs(Clock::time_point time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(fraction * (values.size() - 1) + 0.5)];
}

// Passes everything to the real view and notes when the evaluator asks for the click.
class TimedView : public lc::BrowserView {
public:
    explicit TimedView(lc::BrowserView& view) : view_(view) {
        connect(&view_, &lc::BrowserView::loadFinished, this, &lc::BrowserView::loadFinished);
        connect(&view_, &lc::BrowserView::linksChanged, this, &lc::BrowserView::linksChanged);
        connect(&view_, &lc::BrowserView::renderProcessEnded, this, &lc::BrowserView::renderProcessEnded);
    }
    QWidget* widget() override { return view_.widget(); }
    int width() const override { return view_.width(); }
    int height() const override { return view_.height(); }
    void setSize(int width, int height) override { view_.setSize(width, height); }
    bool isVisible() const override { return view_.isVisible(); }
    void setVisible(bool visible) override { view_.setVisible(visible); }
    QString address() const override { return view_.address(); }
    void setAddress(const QString& url) override { view_.setAddress(url); }
    void stopLoading() override { view_.stopLoading(); }
    QCoro::Task<std::optional<std::string>> runScript(QString script) override {
        return view_.runScript(std::move(script));
    }
    QCoro::Task<lc::ClickOutcome> clickElement(lc::ClickMode mode, QString selector, int index,
                                               std::chrono::milliseconds bound) override {
        clickAsked = Clock::now();
        return view_.clickElement(mode, std::move(selector), index, bound);
    }
    void watchLinks() override { view_.watchLinks(); }
    void endRenderProcess() override { view_.endRenderProcess(); }

    Clock::time_point clickAsked;

private:
    lc::BrowserView& view_;
};

// Notes when a mouse press reaches the view's render widget.
class PressClock : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) pressed = Clock::now();
        return false;
    }
    std::optional<Clock::time_point> pressed;
};

// What the page itself saw: its click, its first paint (ms since the epoch) and whether the
// click was trusted.
struct PageSide {
    double clicked = 0;
    double painted = 0;
    std::string trusted;
};

std::optional<PageSide> pageSide(lc::BrowserView& view) {
    const std::optional<std::string> answer = QCoro::waitFor(view.runScript(
        QStringLiteral("[document.body.dataset.clickedAt || 0,"
                       " performance.timeOrigin + performance.getEntriesByType('paint')[0].startTime,"
                       " document.body.dataset.trusted].join(' ')")));
    PageSide side;
    std::istringstream fields(answer.value_or(""));
    if (!(fields >> side.clicked >> side.painted >> side.trusted) || side.clicked == 0) return std::nullopt;
    return side;
}

struct Steps {
    std::vector<double> served, probes, paint, pressScript, input, total;
};

void print(const char* name, const std::vector<double>& values) {
    std::printf("  %-40s median %7.2f ms   p95 %7.2f ms\n", name, percentile(values, 0.5),
                percentile(values, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    lc::BrowserApplication app(argc, argv);

    lc::testing::FixtureServer server(QStringLiteral(LC_FIXTURES_DIR));
    Clock::time_point served;
    server.onRequest = [&](const QString& target) {
        if (target.startsWith(QLatin1String("/claim/"))) served = Clock::now();
    };
    QWebEngineProfile profile;
    QWidget window;
    window.show();
    lc::WebEngineBrowserView realView(&profile, &window);
    realView.setSize(916, 520);
    realView.setVisible(true);
    TimedView view(realView);
    // The page's load hands its evaluation over to be run in its turn; here, once the load is seen.
    std::function<QCoro::Task<>()> evaluation;
    lc::ClaimEvaluator evaluator(view, server.origin().toStdString(),
                                 [&](std::function<QCoro::Task<>()> job) { evaluation = std::move(job); });
    PressClock pressClock;

    for (const char* page : {"claimable.html", "below-fold.html"}) {
        Steps steps;
        int trusted = 0;
        for (int run = 0; run < kRuns; ++run) {
            QSignalSpy finished(&view, &lc::BrowserView::loadFinished);
            view.setAddress(
                server.url(QStringLiteral("/claim/%1?run=%2").arg(QLatin1String(page)).arg(run)).toString());
            if (!finished.wait(20000)) {
                std::fprintf(stderr, "%s run %d did not load\n", page, run);
                return 1;
            }
            const Clock::time_point loaded = Clock::now();
            // The render widget exists once a page has rendered.
            if (QWidget* renderWidget = realView.webView()->focusProxy())
                renderWidget->installEventFilter(&pressClock);
            pressClock.pressed.reset();
            if (!evaluation) {
                std::fprintf(stderr, "%s run %d: no evaluation was asked for\n", page, run);
                return 1;
            }
            QCoro::waitFor(std::exchange(evaluation, nullptr)());
            const std::optional<PageSide> side = pageSide(view);
            if (!side) {
                std::fprintf(stderr, "%s run %d: the page saw no click\n", page, run);
                return 1;
            }
            // Without a press the page was clicked from the script: all of it is script time.
            const double pressed = pressClock.pressed ? epochMs(*pressClock.pressed) : side->clicked;
            const double asked = epochMs(view.clickAsked);
            const double pressScriptFrom = std::max(asked, side->painted);
            steps.served.push_back(epochMs(loaded) - epochMs(served));
            steps.probes.push_back(asked - epochMs(loaded));
            steps.paint.push_back(pressScriptFrom - asked);
            steps.pressScript.push_back(pressed - pressScriptFrom);
            steps.input.push_back(side->clicked - pressed);
            steps.total.push_back(side->clicked - epochMs(served));
            trusted += side->trusted == "true";
        }
        std::printf("%s, %d runs, %d clicks trusted:\n", page, kRuns, trusted);
        print("served -> load-finished", steps.served);
        print("load-finished -> click asked (probes)", steps.probes);
        print("click asked -> first paint (waited)", steps.paint);
        print("first paint -> press (find, scroll, hit)", steps.pressScript);
        print("press delivered -> page's click", steps.input);
        print("served -> page's click", steps.total);
    }
    return 0;
}
