// Keeps the claim history: writes each row of the results list to the history file as it appears,
// writes the rows the file did not take once it takes them again, tells the user once per outage,
// and exports the history from the list's popup menu.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>

#include "app/desktop_services.h"
#include "app/period_timer.h"
#include "app/result_row.h"
#include "history/claim_history.h"

namespace lc {

// Held rows are tried again after first, then twice as long each time up to longest.
struct HistoryRetryDelays {
    std::chrono::milliseconds first{1000};
    std::chrono::milliseconds longest{30000};
};

class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    HistoryRecorder(const QString& historyFile, MessageBox& messages, FileDialog& files,
                    HistoryRetryDelays retryDelays = {}, QObject* parent = nullptr);

    // Writes a row of the results list (ResultsTable::rowWritten). A row the file does not take is
    // held and tried again on the retry timer, and at the latest when the program ends; the user is
    // told once per outage, after the running handler.
    void record(const lc::ResultRow& row);

    // Runs while rows are held; its period is the wait before the next try.
    PeriodTimer& retryTimer() { return retryTimer_; }

    // Asks which rows and which file, then writes the history there as CSV.
    void exportHistory();

private:
    // Shows text once the running handler has finished, so that no claim waits for the user.
    void tellLater(const QString& text);
    void retryHeld();
    void onCannotSave(HistoryTrouble trouble);
    void onMovedAside(const std::string& asidePath);

    QString historyFile_;
    MessageBox& messages_;
    FileDialog& files_;
    HistoryRetryDelays retryDelays_;
    PeriodTimer retryTimer_;
    ClaimHistory history_;  // last: its events use the members above, and it goes first
};

}  // namespace lc
