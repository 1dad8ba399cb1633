// Claims coupon landing pages in the claim view. A link the monitor found is claimed as one unit:
// it is opened, its load awaited (and tried again after a network failure), the page read through
// the probes, its claim button pressed while the coupon is available, the outcome classified and
// recorded. Landing pages the view loads otherwise (opened by hand, reloaded) are evaluated alike.
// Every wait on the page has a bound: a page that does not load or answer in time is taken as hung.
#pragma once

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_view.h"
#include "monitor/monitor_periods.h"

namespace lc {

// The texts of the results column, GBK.
struct ClaimResultTexts {
    static const std::string& success();
    static const std::string& refreshedTooOften();
    static const std::string& loginExpired();
    static const std::string& offerExhausted();
    static const std::string& noClaimButton();
    static const std::string& pageUnresponsive();
    static const std::string& networkError();
};

struct ClaimHooks {
    std::function<void(const std::string& title, const std::string& address, const std::string& result)>
        addResultRow;                 // GBK texts
    std::function<void()> playAlert;  // plays the run directory's bg.mp3 once
};

// How long the parts of a claim may take. The parts fit into the whole: a load that has not
// finished by its bound (six seconds, time for all its tries) is looked at with one script, and
// the content wait leaves one script bound of the whole for the probes, so a claim writes its row
// within the whole, the monitor's claiming period.
struct ClaimBounds {
    // Navigation to row.
    std::chrono::milliseconds whole{kClaimingPeriodMs};
    // Navigation to a finished load, the tries after network failures included. A load that has
    // not finished by then has either got no answer from its server or hangs.
    std::chrono::milliseconds load{6000};
    // Finished load to the probes' elements: landing pages render after load-finished.
    std::chrono::milliseconds content{5000};
    // One script's answer. A page that answers at all answers within milliseconds;
    // a heavy page that is busy for a moment still answers well within it.
    std::chrono::milliseconds script{3000};
    // After a load that failed for a network reason, the same link is loaded again this much later,
    // at most this many times.
    std::chrono::milliseconds retryGap{1000};
    int retries = 3;
};

class ClaimLoads;

class ClaimEvaluator : public QObject {
    Q_OBJECT
public:
    ClaimEvaluator(BrowserView& claimView, std::string landingPrefix, ClaimHooks hooks,
                   ClaimBounds bounds = {}, QObject* parent = nullptr);
    ~ClaimEvaluator() override;

    // Opens url in the claim view and returns once its claim has written its row.
    QCoro::Task<> claimLink(QString url);
    // The claim view finished loading: true when the load belongs to the claim in flight, which
    // then deals with it.
    bool takesLoad(const QString& address, LoadResult result);
    // A load that belonged to no claim (a landing page opened by hand, a reload). It is evaluated and
    // recorded unless it failed, lies outside the landing host, is no longer what the view shows, or
    // its address was pressed before in this run.
    QCoro::Task<> onClaimViewLoaded(QString address, LoadResult result);

signals:
    // A page loaded otherwise than by a claim got its row: monitoring starts, if it had not.
    void recordedByHand();

private:
    struct Row {
        std::string title, address, result;  // GBK
    };
    // A page's result; none when the page stopped answering first, crashed when that was because
    // its render process crashed (the view then reloads it).
    struct Verdict {
        std::optional<std::string> result;
        bool crashed = false;
    };
    enum class Availability { Claimed, NoButton, Exhausted };

    QCoro::Task<Row> claimRow(QString url, std::shared_ptr<ClaimLoads> loads);
    QCoro::Task<Row> unfinishedLoadRow(QString opened, std::shared_ptr<ClaimLoads> loads,
                                       QDeadlineTimer whole);
    QCoro::Task<Row> failedLoadRow(QString address, LoadResult result, QDeadlineTimer whole);
    QCoro::Task<Row> elsewhereRow(QString opened, QDeadlineTimer whole);
    QCoro::Task<Row> rowFor(QString address, Verdict verdict, QDeadlineTimer whole);
    void record(const Row& row);

    QCoro::Task<Verdict> evaluate(QString address, QDeadlineTimer whole);
    QCoro::Task<bool> waitForContent(QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> classify(QString address, QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> titleProbe(QDeadlineTimer whole);
    QCoro::Task<std::optional<Availability>> availabilityProbe(QString address, QDeadlineTimer whole);
    QCoro::Task<std::optional<bool>> loginFormProbe(QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> ask(QString script, QDeadlineTimer whole);
    std::chrono::milliseconds scriptBound(QDeadlineTimer whole) const;
    bool isLanding(const QString& address) const;

    QPointer<BrowserView> view_;
    std::string landingPrefix_;
    ClaimHooks hooks_;
    ClaimBounds bounds_;
    std::shared_ptr<ClaimLoads> claim_;  // the loads of the claim in flight
    QSet<QString> pressed_;              // addresses whose claim button was pressed in this run
    bool crashed_ = false;               // the page's render process crashed since its evaluation began
};

}  // namespace lc
