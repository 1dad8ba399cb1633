// Stands in for the handler queue an evaluator hands its evaluations of pages loaded by hand to:
// they wait here until the test runs them.
#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <functional>

#include "monitor/claim_evaluator.h"

namespace lc::testing {

class HandTurns {
public:
    ClaimEvaluator::RunInTurn runInTurn() {
        return [this](std::function<QCoro::Task<>()> job) {
            ++queued;
            jobs_.push_back(std::move(job));
        };
    }
    // Runs the evaluations waiting now one after another, each to its end; those they cause wait.
    void runAll() {
        std::deque<std::function<QCoro::Task<>()>> waiting;
        waiting.swap(jobs_);
        for (std::function<QCoro::Task<>()>& job : waiting) QCoro::waitFor(job());
    }

    int queued = 0;  // evaluations handed over so far

private:
    std::deque<std::function<QCoro::Task<>()>> jobs_;
};

}  // namespace lc::testing
