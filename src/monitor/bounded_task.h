// Awaiting with a bound: a task that has not finished within it runs on, but whoever awaited it
// goes on at once and its late result goes nowhere.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "browser/wakeup.h"

namespace lc {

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

// The task's result, or nullopt when it has not finished within bound.
template <typename T>
QCoro::Task<std::optional<T>> within(QCoro::Task<T> task, std::chrono::milliseconds bound) {
    auto result = std::make_shared<detail::LateResult<T>>();
    detail::keepResult(std::move(task), result);
    if (!result->value && bound > std::chrono::milliseconds::zero())
        co_await qCoro(&result->finished, &Wakeup::woken, bound);
    co_return std::move(result->value);
}

}  // namespace lc
