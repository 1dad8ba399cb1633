// One landing page's claim in the claim view: a link the monitor found, opened, its load awaited
// (and tried again after a network failure, or a crash before its page showed), the page read
// through the probes, its claim button pressed while the coupon is available, the outcome
// classified; or a landing page the view loaded otherwise (opened by hand, reloaded), read alike.
// A claim ends with one result, its row, or with none when there is nothing to tell: its view or
// account went, or its page was pressed before.
// Every wait on the page has a bound: a page that does not load or answer in time is taken as hung.
// Every wait also ends at once when the claim is cancelled, which its view going does too.
#pragma once

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_view.h"
#include "monitor/bounded_task.h"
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

// What a claim ends with: the row's texts (GBK), the feed page its link came from (empty for a page
// opened by hand) and the account whose claim view it ran in.
struct ClaimResult {
    std::string title, address, result;
    QString feedPage;
    QString account;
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

// Addresses whose claim button was pressed in this run: none is pressed twice.
using PressedAddresses = QSet<QString>;

class ClaimLoads;

// Whoever awaits a claim's task owns the claim and deletes it once the task has ended, never while
// it runs: the claim's coroutines then never resume into a claim that is gone.
class Claim : public QObject {
    Q_OBJECT
public:
    // pressed is shared by the claims of one claim view.
    Claim(BrowserView& view, std::string landingPrefix, ClaimBounds bounds,
          std::shared_ptr<PressedAddresses> pressed, QString feedPage, QString account,
          QObject* parent = nullptr);

    // Opens url and returns once the claim has its result (finished). Every load of the view
    // meanwhile is the claim's own (takesLoads).
    QCoro::Task<> claimLink(QString url);
    // Reads the page the view loaded otherwise (finished), unless the load failed, lies outside the
    // landing host, is no longer what the view shows, or its address was pressed before in this
    // run. A page whose render process crashed meanwhile is left to its reload.
    QCoro::Task<> evaluateShown(QString address, LoadResult result);

    // Its account is gone: the claim leaves its view alone and ends at once, without a row. Its
    // view going does the same.
    void cancel();

    bool takesLoads() const { return takesLoads_; }

signals:
    // The claim button was pressed and the page took the press.
    void succeeded();
    void finished(const lc::ClaimResult& result);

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

    void onLoadFinished(const QString& address, LoadResult result);
    void finish(const std::optional<Row>& row);

    QCoro::Task<std::optional<Row>> linkRow(QString url);
    QCoro::Task<Row> unfinishedLoadRow(QString opened, QDeadlineTimer whole);
    QCoro::Task<Row> failedLoadRow(QString address, LoadResult result, QDeadlineTimer whole);
    QCoro::Task<Row> elsewhereRow(QString opened, QDeadlineTimer whole);
    QCoro::Task<Row> rowFor(QString address, Verdict verdict, QDeadlineTimer whole);

    QCoro::Task<Verdict> evaluate(QString address, QDeadlineTimer whole);
    QCoro::Task<bool> waitForContent(QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> classify(QString address, QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> titleProbe(QDeadlineTimer whole);
    QCoro::Task<std::optional<Availability>> availabilityProbe(QString address, QDeadlineTimer whole);
    QCoro::Task<std::optional<bool>> loginFormProbe(QDeadlineTimer whole);
    QCoro::Task<std::optional<std::string>> ask(QString script, QDeadlineTimer whole);
    QCoro::Task<> endHungPage();
    std::chrono::milliseconds scriptBound(QDeadlineTimer whole) const;
    bool isLanding(const QString& address) const;

    QPointer<BrowserView> view_;  // none once the claim is cancelled
    std::string landingPrefix_;
    ClaimBounds bounds_;
    std::shared_ptr<PressedAddresses> pressed_;
    QString feedPage_;
    QString account_;
    std::shared_ptr<ClaimLoads> loads_;  // the view's loads from the navigation on
    Cancellation cancellation_;
    bool takesLoads_ = false;
    // The page's render process crashed since the navigation or the page's evaluation began.
    bool crashed_ = false;
};

}  // namespace lc
