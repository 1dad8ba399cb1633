#include "monitor/claim_evaluator.h"

#include <algorithm>

namespace lc {

ClaimEvaluator::ClaimEvaluator(BrowserView& claimView, std::string landingPrefix, RunInTurn runInTurn,
                               ClaimBounds bounds, QString account, QObject* parent)
    : QObject(parent),
      view_(&claimView),
      landingPrefix_(std::move(landingPrefix)),
      runInTurn_(std::move(runInTurn)),
      bounds_(bounds),
      account_(std::move(account)) {
    connect(&claimView, &BrowserView::loadFinished, this, &ClaimEvaluator::onLoadFinished);
}

Claim* ClaimEvaluator::newClaim(QString feedPage) {
    auto* claim = new Claim(*view_, landingPrefix_, bounds_, pressed_, std::move(feedPage), account_, this);
    connect(claim, &Claim::finished, this, &ClaimEvaluator::claimed);
    connect(claim, &Claim::succeeded, this, &ClaimEvaluator::succeeded);
    return claim;
}

QCoro::Task<> ClaimEvaluator::claimLink(QString url, QString feedPage) {
    if (!view_) co_return;
    const QPointer<Claim> claim = newClaim(std::move(feedPage));
    co_await claim->claimLink(std::move(url));
    delete claim.data();  // none when the evaluator went first
}

// Connected before any claim: a claim in flight sees the load after this has let it be.
void ClaimEvaluator::onLoadFinished(const QString& address, LoadResult result) {
    if (claimTakesLoads()) return;
    auto job = [self = QPointer<ClaimEvaluator>(this), address, result] {
        return evaluateByHand(self, address, result);
    };
    if (runInTurn_)
        runInTurn_(std::move(job));
    else
        job();
}

QCoro::Task<> ClaimEvaluator::evaluateByHand(QPointer<ClaimEvaluator> self, QString address,
                                             LoadResult result) {
    if (!self || !self->view_) co_return;
    const QPointer<Claim> claim = self->newClaim({});
    connect(claim, &Claim::finished, self, &ClaimEvaluator::recordedByHand);
    co_await claim->evaluateShown(std::move(address), result);
    delete claim.data();
}

bool ClaimEvaluator::claimTakesLoads() const {
    const QList<Claim*> claims = findChildren<Claim*>(Qt::FindDirectChildrenOnly);
    return std::any_of(claims.begin(), claims.end(), [](const Claim* claim) { return claim->takesLoads(); });
}

}  // namespace lc
