// Waits that end at once when what they wait on goes: a coroutine awaiting an object's own signal
// through qCoro is never resumed once that object is destroyed, whatever its bound.
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <utility>

namespace lc {

// Wakes a coroutine that waits for something to happen (awaited with a bound through qCoro). It
// belongs to the waiting coroutine, so it lasts as long as the wait, and it wakes it once: causes
// that come together resume it once.
class Wakeup : public QObject {
    Q_OBJECT
public:
    void wake() {
        if (!std::exchange(woke_, true)) emit woken();
    }

signals:
    void woken();

private:
    bool woke_ = false;
};

// Resumes at sender's signal, when sender is destroyed, or after bound, whichever comes first.
template <typename Sender, typename Signal>
QCoro::Task<> signalOrEnd(QPointer<Sender> sender, Signal signal, std::chrono::milliseconds bound) {
    if (!sender) co_return;
    const auto wakeup = std::make_unique<Wakeup>();
    QObject::connect(sender, signal, wakeup.get(), &Wakeup::wake);
    QObject::connect(sender, &QObject::destroyed, wakeup.get(), &Wakeup::wake);
    co_await qCoro(wakeup.get(), &Wakeup::woken, bound);
}

}  // namespace lc
