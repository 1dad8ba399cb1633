// The results list: one row per claim result, shown for the run and announced as written
// (rowWritten) to whoever keeps or tells of rows. Its columns are defined here alone, and it owns
// the list's popup menu: the two copy actions and opening a row's address in the browser.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QTreeWidget>
#include <array>

#include "app/desktop_services.h"
#include "app/result_row.h"
#include "monitor/claim.h"

namespace lc {

// The list's columns in their order.
enum class ResultColumn { Id, Title, Address, Result, Account };

struct ResultColumnLayout {
    ResultColumn column;
    const char* caption;  // UTF-8
    int width;
};

inline constexpr std::array<ResultColumnLayout, 5> kResultColumns{{
    {ResultColumn::Id, "ID", 50},                                              // the row's number, from 1
    {ResultColumn::Title, "淘礼金中的商品标题（非监控源中的商品标题）", 300},  // the landing page's title
    {ResultColumn::Address, "淘礼金商品链接", 200},                            // the landing page's address
    {ResultColumn::Result, "速券通结果", 300},                                 // the claim's outcome
    {ResultColumn::Account, "账号", 80},  // whose claim it was: shown with two or more accounts
}};

// Whether address is an http or https address with a host, as the default browser is given it.
bool isWebAddress(const QString& address);

// The list's popup menu and the actions this table runs.
struct ResultsMenu {
    QMenu& menu;
    QAction& copyTitle;
    QAction& copyLink;
    QAction& openLink;
};

class ResultsTable : public QObject {
    Q_OBJECT
public:
    // Gives list its columns. clipboard, messages and urls must outlive the table.
    ResultsTable(QTreeWidget& list, const ResultsMenu& menu, Clipboard& clipboard, MessageBox& messages,
                 UrlOpener& urls, QObject* parent = nullptr);

    // Appends the claim's row, numbered from 1, and announces it (rowWritten); the texts are GBK
    // and an empty one shows as "null".
    void addRow(const lc::ClaimResult& claim);
    // Appends a row about the row of title and address that is no claim's: unnumbered, not
    // announced. The texts are as the list shows them.
    void addNoticeRow(const QString& title, const QString& address, const QString& notice);

    // Shows the account column (two or more accounts) or hides it.
    void showAccounts(bool shown);

    // The selected row, -1 when none.
    int selectedRow() const;
    void copyTitle();
    void copyLink();
    // Opens the selected row's address when it is an http(s) address with a host.
    void openLink();

signals:
    void rowWritten(const lc::ResultRow& row);

private:
    void popUpMenu(const QPoint& viewportPosition);
    void copyColumn(ResultColumn column);
    QString selectedText(ResultColumn column) const;

    QTreeWidget& list_;
    QMenu& menu_;
    Clipboard& clipboard_;
    MessageBox& messages_;
    UrlOpener& urls_;
    int claimRows_ = 0;
};

}  // namespace lc
