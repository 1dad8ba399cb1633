// Keeps the claim history: writes each row of the results list to the history file as it appears,
// tells the user when the file cannot take them, and exports the history from the list's popup menu.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "app/desktop_services.h"
#include "history/claim_history.h"

namespace lc {

class HistoryRecorder : public QObject {
    Q_OBJECT
public:
    HistoryRecorder(const QString& historyFile, MessageBox& messages, FileDialog& files,
                    QObject* parent = nullptr);

    // The coupon-feed page the rows written from now on come from.
    void setFeedPage(const QString& feedPage) { feedPage_ = feedPage; }

    // Writes a row of the results list (ResultsTable::rowAppended). A history that cannot be written
    // says so once, after the running handler, and keeps the row in memory.
    void record(const QString& title, const QString& address, const QString& result, const QDateTime& time);

    // Asks which rows and which file, then writes the history there as CSV.
    void exportHistory();

private:
    // Shows text once the running handler has finished, so that no claim waits for the user.
    void tellLater(const QString& text);
    void onCannotSave(HistoryTrouble trouble);
    void onMovedAside(const std::string& asidePath);

    QString historyFile_;
    MessageBox& messages_;
    FileDialog& files_;
    QString feedPage_;
    bool toldCannotSave_ = false;  // one message a run, however many rows wait
    ClaimHistory history_;         // last: its events use the members above
};

}  // namespace lc
