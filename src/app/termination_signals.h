// SIGTERM, SIGINT and SIGHUP end the program the way closing its window does: the event loop
// returns, the browser profile is saved and the browser processes end. A session logout sends
// SIGTERM.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace lc {

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // A signal came before the event loop ran, when quitting it does nothing.
    bool received() const { return received_; }

private:
    void onSignal();

    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace lc
