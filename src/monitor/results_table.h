// The record of claim attempts in the results list: one row per evaluated landing page, shown for
// the run and announced to whoever keeps it. Also owns the list's popup menu: the two copy actions
// and opening a row's address in the browser.
#pragma once

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QTreeWidget>
#include <functional>
#include <string>

namespace lc {

struct ResultsHooks {
    std::function<void(const QString& text)> setClipboardText;
    std::function<void(const QString& text)> showMessage;  // returns when the user closed it
    std::function<void(const QString& url)> openUrl;       // in the default browser
};

// The list's popup menu and the actions this table runs.
struct ResultsMenu {
    QMenu& menu;
    QAction& copyTitle;
    QAction& copyLink;
    QAction& openLink;
};

// Whether address is an http or https address with a host, as the default browser is given it.
bool isWebAddress(const QString& address);

class ResultsTable : public QObject {
    Q_OBJECT
public:
    enum Column { IdColumn, TitleColumn, AddressColumn, ResultColumn };

    ResultsTable(QTreeWidget& list, const ResultsMenu& menu, ResultsHooks hooks, QObject* parent = nullptr);

    // Appends a row numbered from 1 and announces it (rowAppended); the texts are GBK and an empty
    // one shows as "null".
    void addResultRow(const std::string& title, const std::string& address, const std::string& result);

    // Appends a row about the row of title and address that is no claim's: unnumbered, not
    // announced. The texts are as the list shows them.
    void addNoticeRow(const QString& title, const QString& address, const QString& notice);

    // The selected row, -1 when none.
    int selectedRow() const;
    void copyTitle();
    void copyLink();
    // Opens the selected row's address when it is an http(s) address with a host.
    void openLink();

signals:
    // A row was appended: its texts as the list shows them, and when (UTC).
    void rowAppended(const QString& title, const QString& address, const QString& result,
                     const QDateTime& time);

private:
    void popUpMenu(const QPoint& viewportPosition);
    void copyColumn(Column column);
    QString selectedText(Column column) const;

    QTreeWidget& list_;
    QMenu& menu_;
    ResultsHooks hooks_;
    int claimRows_ = 0;
};

}  // namespace lc
