// Starts the claims of one claim view: one Claim per link the monitor found, and one per landing
// page the view loaded otherwise (opened by hand, reloaded), in its turn among the handlers that
// touch the browser views. Keeps what outlives a claim: the addresses pressed in this run.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "browser/browser_view.h"
#include "monitor/claim.h"

namespace lc {

class ClaimEvaluator : public QObject {
    Q_OBJECT
public:
    // Runs job after the browser-touching handlers queued before it.
    using RunInTurn = std::function<void(std::function<QCoro::Task<>()> job)>;

    // account names whose claim view this is; its results carry it.
    ClaimEvaluator(BrowserView& claimView, std::string landingPrefix, RunInTurn runInTurn,
                   ClaimBounds bounds = {}, QString account = {}, QObject* parent = nullptr);
    // Every claim in flight is cancelled: it ends at once, without a row.
    ~ClaimEvaluator() override;

    // Opens url, found on feedPage, in the claim view and returns once its claim has its result, or
    // at once when the evaluator or the view goes meanwhile.
    QCoro::Task<> claimLink(QString url, QString feedPage = {});

signals:
    // A claim's result, for the results table.
    void claimed(const lc::ClaimResult& result);
    // A press the page took: the alert plays.
    void succeeded();
    // A page loaded otherwise than by a claim got its result: monitoring starts, if it had not.
    void recordedByHand();

private:
    // A load that belongs to no claim in flight gets a claim of its own, in its turn.
    void onLoadFinished(const QString& address, LoadResult result);
    static QCoro::Task<> evaluateByHand(QPointer<ClaimEvaluator> self, QString address, LoadResult result);
    std::unique_ptr<Claim> newClaim(QString feedPage);
    bool claimTakesLoads() const;

    QPointer<BrowserView> view_;
    std::string landingPrefix_;
    RunInTurn runInTurn_;
    ClaimBounds bounds_;
    QString account_;
    // By every claim of this view in this run.
    std::shared_ptr<PressedAddresses> pressed_ = std::make_shared<PressedAddresses>();
};

}  // namespace lc
