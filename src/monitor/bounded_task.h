// Awaiting with a bound: a task that has not finished within it runs on, but whoever awaited it
// goes on at once and its late result goes nowhere. Work that is cancelled goes on at once too.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "browser/wakeup.h"

namespace lc {

// Set once when the work it belongs to is cancelled: every wait given it ends then, at once.
class Cancellation : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return cancelled_; }
    void cancel() {
        if (!std::exchange(cancelled_, true)) emit cancelled();
    }

signals:
    void cancelled();

private:
    bool cancelled_ = false;
};

namespace detail {

template <typename T>
struct LateResult {
    std::optional<T> value;
    Wakeup finished;
};

// Runs task to its end, however late, and keeps what it gives where the bounded wait can see it.
template <typename T>
QCoro::Task<> keepResult(QCoro::Task<T> task, std::shared_ptr<LateResult<T>> result) {
    result->value = co_await std::move(task);
    result->finished.wake();
}

}  // namespace detail

// The task's result, or nullopt when it has not finished within bound or by the cancellation.
template <typename T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds bound,
                                     Cancellation* cancellation = nullptr) {
    auto result = std::make_shared<detail::LateResult<T>>();
    detail::keepResult(std::move(task), result);
    if (cancellation) {
        if (cancellation->isCancelled()) co_return std::move(result->value);
        QObject::connect(cancellation, &Cancellation::cancelled, &result->finished, &Wakeup::wake);
    }
    if (!result->value && bound > std::chrono::milliseconds::zero())
        co_await qCoro(&result->finished, &Wakeup::woken, bound);
    co_return std::move(result->value);
}

// Resumes after duration, or at once when cancelled first.
inline QCoro::Task<> sleepFor(std::chrono::milliseconds duration, Cancellation& cancellation) {
    if (!cancellation.isCancelled())
        co_await signalOrEnd(QPointer<Cancellation>(&cancellation), &Cancellation::cancelled, duration);
}

}  // namespace lc
