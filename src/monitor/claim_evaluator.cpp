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

// A claim's task outlives the evaluator by the moment it takes to end.
ClaimEvaluator::~ClaimEvaluator() {
    for (Claim* claim : findChildren<Claim*>(Qt::FindDirectChildrenOnly)) {
        claim->setParent(nullptr);
        claim->cancel();
    }
}

// A child while it runs, so that the evaluator finds it; its task owns it.
std::unique_ptr<Claim> ClaimEvaluator::newClaim(QString feedPage) {
    auto claim = std::make_unique<Claim>(*view_, landingPrefix_, bounds_, pressed_, std::move(feedPage),
                                         account_, this);
    connect(claim.get(), &Claim::finished, this, &ClaimEvaluator::claimed);
    connect(claim.get(), &Claim::succeeded, this, &ClaimEvaluator::succeeded);
    return claim;
}

// Nothing of the evaluator is touched once the claim is awaited: it may be gone by then.
QCoro::Task<> ClaimEvaluator::claimLink(QString url, QString feedPage) {
    if (!view_) co_return;
    const std::unique_ptr<Claim> claim = newClaim(std::move(feedPage));
    co_await claim->claimLink(std::move(url));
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
    const std::unique_ptr<Claim> claim = self->newClaim({});
    connect(claim.get(), &Claim::finished, self, &ClaimEvaluator::recordedByHand);
    co_await claim->evaluateShown(std::move(address), result);
}

bool ClaimEvaluator::claimTakesLoads() const {
    const QList<Claim*> claims = findChildren<Claim*>(Qt::FindDirectChildrenOnly);
    return std::any_of(claims.begin(), claims.end(), [](const Claim* claim) { return claim->takesLoads(); });
}

}  // namespace lc
