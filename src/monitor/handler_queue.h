// Runs the browser-touching handlers (monitor tick, claim evaluation, heartbeat) one at a time in
// arrival order, so that their awaited script calls never interleave.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <deque>
#include <functional>

namespace lc {

class HandlerQueue : public QObject {
    Q_OBJECT
public:
    using Job = std::function<QCoro::Task<>()>;

    using QObject::QObject;

    // Runs job after every job enqueued before it; at once when the queue is idle. A job that ends
    // with an exception ends there, and the queue goes on.
    void enqueue(Job job);
    // As enqueue, but a monitor tick is dropped while another one waits in the queue. One that
    // comes while a tick runs (a claim takes seconds) waits and runs right after it.
    void enqueueTick(Job job);

    bool isIdle() const { return !running_; }

signals:
    // The last queued job has finished.
    void drained();

private:
    struct Entry {
        Job job;
        bool isTick;
    };

    void push(Job job, bool isTick);
    static QCoro::Task<> runCatchingFailure(Job job);
    QCoro::Task<> drain();

    std::deque<Entry> pending_;
    bool running_ = false;
    bool tickQueued_ = false;  // a tick waits in the queue
};

}  // namespace lc
