// The record of claim attempts in the results list: one row per evaluated landing page, shown for
// the run and kept in the claim history file beside it. Also owns the list's popup menu: the two
// copy actions, opening a row's address in the browser and exporting the history.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <string>

#include "history/claim_history.h"

namespace lc {

struct ResultsHooks {
    std::function<void(const QString& text)> setClipboardText;
    std::function<void(const QString& text)> showMessage;  // returns when the user closed it
    std::function<void(const QString& url)> openUrl;       // in the default browser
    // Asks text with a button per answer: the index of the one picked, -1 for none.
    std::function<int(const QString& text, const QStringList& answers)> ask;
    // The file to save to, empty when the user cancelled.
    std::function<QString(const QString& caption, const QString& suggestedName)> chooseFileToSave;
};

// The list's popup menu and its actions.
struct ResultsMenu {
    QMenu& menu;
    QAction& copyTitle;
    QAction& copyLink;
    QAction& openLink;
    QAction& exportHistory;
};

class ResultsTable : public QObject {
    Q_OBJECT
public:
    enum Column { IdColumn, TitleColumn, AddressColumn, ResultColumn };

    // Rows are also written to the history database historyFile, as coming from feedPage.
    ResultsTable(QTreeWidget& list, const ResultsMenu& menu, ResultsHooks hooks, const QString& historyFile,
                 QString feedPage, QObject* parent = nullptr);

    // Appends a row numbered from 1 and writes it to the history; the texts are GBK and an empty one
    // shows as "null". A history that cannot be written says so once and keeps the row in memory.
    void addResultRow(const std::string& title, const std::string& address, const std::string& result);

    // The selected row, -1 when none.
    int selectedRow() const;
    void copyTitle();
    void copyLink();
    // Opens the selected row's address when it is an http(s) address with a host.
    void openLink();
    // Asks which rows and which file, then writes the history there as CSV.
    void exportHistory();

private:
    void popUpMenu(const QPoint& viewportPosition);
    void copyColumn(Column column);
    QString selectedText(Column column) const;
    // Shows text once the running handler has finished, so that no claim waits for the user.
    void tellLater(const QString& text);
    void onCannotSave(HistoryTrouble trouble);
    void onMovedAside(const std::string& asidePath);

    QTreeWidget& list_;
    QMenu& menu_;
    ResultsHooks hooks_;
    QString historyFile_;
    QString feedPage_;
    bool toldCannotSave_ = false;  // one message a run, however many rows wait
    ClaimHistory history_;
};

}  // namespace lc
