// Keeps a browser view's home page loaded through network blips: a load of it that got no answer
// (and, where asked, one that got a server error) is tried again, soon at first and then less
// often, until one loads. A retry never takes the view from a page it was sent to meanwhile.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

#include "app/period_timer.h"
#include "browser/browser_view.h"

namespace lc {

class HomePageLoader : public QObject {
    Q_OBJECT
public:
    // Whether an answer with a 5xx status counts as a failed load; otherwise its page is shown.
    enum class ServerErrors { Shown, TriedAgain };
    // Runs job once the browser-touching handlers queued before it have run.
    using InTurn = std::function<void(std::function<void()> job)>;

    static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{30000};

    HomePageLoader(BrowserView& view, QString homeUrl, ServerErrors serverErrors, InTurn inTurn,
                   QObject* parent = nullptr);

    // Sends the view home now, counting tries afresh; a retry still due is dropped.
    void load();

    // The wait before the next try after `failures` failed loads in a row: 1 s, 2 s, 4 s ... 30 s.
    static std::chrono::milliseconds retryDelay(int failures);

    // Elapses when a retry is due; stopped while none is.
    PeriodTimer& retryTimer() { return retryTimer_; }

private:
    bool isHome(const QString& address) const;
    bool failed(LoadResult result, int httpStatus) const;
    void onLoadFinished(const QString& address, LoadResult result, int httpStatus);
    void onRetryDue();
    void retry(quint64 due);

    QPointer<BrowserView> view_;
    QString homeUrl_;
    ServerErrors serverErrors_;
    InTurn inTurn_;
    PeriodTimer retryTimer_;
    int failures_ = 0;
    QString failedAddress_;  // what the view showed when its home page failed
    quint64 events_ = 0;     // loads and load outcomes so far; a retry due before the latest is void
};

}  // namespace lc
