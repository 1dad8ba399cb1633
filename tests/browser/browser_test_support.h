// Real Qt WebEngine views over pages served from tests/fixtures on loopback.
#pragma once

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "browser/webengine_browser_view.h"
#include "support/fixture_server.h"
#include "support/qt_printers.h"
#include "support/wait_until.h"

namespace lc {

inline void PrintTo(LoadResult result, std::ostream* out) {
    static const char* const names[] = {"Succeeded", "NetworkFailure", "HttpError", "Aborted",
                                        "OtherFailure"};
    *out << names[static_cast<int>(result)];
}

}  // namespace lc

namespace lc::testing {

inline constexpr int kLoadPatienceMs = 20000;
inline constexpr std::chrono::milliseconds kLoadPatience{kLoadPatienceMs};
// Time enough for any click: the first paint, a press and its fallback.
inline constexpr std::chrono::milliseconds kClickBound{10000};

// Loads url and waits for its load to finish; true when it loaded.
inline bool loadPage(BrowserView& view, const QUrl& url) {
    QSignalSpy finished(&view, &BrowserView::loadFinished);
    view.setAddress(url.toString());
    if (!finished.wait(kLoadPatienceMs)) return false;
    return finished.last().at(1).value<LoadResult>() == LoadResult::Succeeded;
}

inline std::optional<std::string> evaluate(BrowserView& view, const QString& script) {
    return QCoro::waitFor(view.runScript(script));
}

// One loadFinished as a spy recorded it.
struct Finished {
    QString address;
    LoadResult result;
    int httpStatus;
};

inline Finished finishedAt(const QSignalSpy& spy, qsizetype index) {
    const QList<QVariant>& arguments = spy.at(index);
    return {arguments.at(0).toString(), arguments.at(1).value<LoadResult>(), arguments.at(2).toInt()};
}

// Sets the address and waits for the load to finish.
inline std::optional<Finished> load(BrowserView& view, const QString& url) {
    QSignalSpy finished(&view, &BrowserView::loadFinished);
    view.setAddress(url);
    if (!finished.wait(kLoadPatienceMs)) return std::nullopt;
    return finishedAt(finished, 0);
}

// A shown window on the offscreen platform, an off-the-record profile and the fixture server.
class WebFixture {
public:
    WebFixture() { window.show(); }

    std::unique_ptr<WebEngineBrowserView> makeView(
        std::chrono::milliseconds scriptBound = WebEngineBrowserView::kDefaultScriptBound) {
        auto view = std::make_unique<WebEngineBrowserView>(&profile, &window, scriptBound);
        view->setSize(800, 600);
        view->setVisible(true);
        return view;
    }

    FixtureServer server{QStringLiteral(LC_FIXTURES_DIR)};
    QWebEngineProfile profile;
    QWidget window;
};

}  // namespace lc::testing
