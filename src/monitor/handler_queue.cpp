#include "monitor/handler_queue.h"

#include <QPointer>

namespace lc {

void HandlerQueue::enqueue(Job job) {
    push(std::move(job), false);
}

void HandlerQueue::enqueueTick(Job job) {
    if (tickQueued_) return;
    tickQueued_ = true;
    push(std::move(job), true);
}

void HandlerQueue::push(Job job, bool isTick) {
    pending_.push_back({std::move(job), isTick});
    if (!running_) drain();
}

// A failed job has done what it could; the jobs after it still run.
QCoro::Task<> HandlerQueue::runCatchingFailure(Job job) {
    try {
        co_await job();
    } catch (...) {
    }
}

QCoro::Task<> HandlerQueue::drain() {
    running_ = true;
    QPointer<HandlerQueue> self(this);
    while (!pending_.empty()) {
        Entry entry = std::move(pending_.front());
        pending_.pop_front();
        if (entry.isTick) tickQueued_ = false;
        co_await runCatchingFailure(std::move(entry.job));
        // Jobs may outlive the queue at shutdown; nothing of it may be touched then.
        if (!self) co_return;
    }
    running_ = false;
    emit drained();
}

}  // namespace lc
