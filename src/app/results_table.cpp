#include "app/results_table.h"

#include <QUrl>

#include "text/encoding.h"

namespace lc {

namespace {

QString cellText(const std::string& gbk) {
    return gbk.empty() ? QStringLiteral("null") : QString::fromStdString(gbkToUtf8(gbk));
}

int indexOf(ResultColumn column) {
    return static_cast<int>(column);
}

void setUpColumns(QTreeWidget& list) {
    list.setColumnCount(static_cast<int>(kResultColumns.size()));
    QStringList captions;
    for (const ResultColumnLayout& layout : kResultColumns)
        captions.append(QString::fromUtf8(layout.caption));
    list.setHeaderLabels(captions);
    for (const ResultColumnLayout& layout : kResultColumns)
        list.setColumnWidth(indexOf(layout.column), layout.width);
    list.setColumnHidden(indexOf(ResultColumn::Account), true);
}

}  // namespace

bool isWebAddress(const QString& address) {
    const QUrl url(address);  // as the opener reads it
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

ResultsTable::ResultsTable(QTreeWidget& list, const ResultsMenu& menu, Clipboard& clipboard,
                           MessageBox& messages, UrlOpener& urls, QObject* parent)
    : QObject(parent),
      list_(list),
      menu_(menu.menu),
      clipboard_(clipboard),
      messages_(messages),
      urls_(urls) {
    setUpColumns(list_);
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ResultsTable::popUpMenu);
    connect(&menu.copyTitle, &QAction::triggered, this, &ResultsTable::copyTitle);
    connect(&menu.copyLink, &QAction::triggered, this, &ResultsTable::copyLink);
    connect(&menu.openLink, &QAction::triggered, this, &ResultsTable::openLink);
}

void ResultsTable::addRow(const ClaimResult& claim) {
    auto* item = new QTreeWidgetItem(&list_);
    item->setText(indexOf(ResultColumn::Id), QString::number(++claimRows_));
    item->setText(indexOf(ResultColumn::Title), cellText(claim.title));
    item->setText(indexOf(ResultColumn::Address), cellText(claim.address));
    item->setText(indexOf(ResultColumn::Result), cellText(claim.result));
    item->setText(indexOf(ResultColumn::Account), claim.account);
    emit rowWritten({QDateTime::currentDateTimeUtc(), claim.feedPage, claim.account,
                     item->text(indexOf(ResultColumn::Title)), item->text(indexOf(ResultColumn::Address)),
                     item->text(indexOf(ResultColumn::Result))});
}

void ResultsTable::addNoticeRow(const QString& title, const QString& address, const QString& notice) {
    auto* item = new QTreeWidgetItem(&list_);
    item->setText(indexOf(ResultColumn::Title), title);
    item->setText(indexOf(ResultColumn::Address), address);
    item->setText(indexOf(ResultColumn::Result), notice);
}

void ResultsTable::showAccounts(bool shown) {
    list_.setColumnHidden(indexOf(ResultColumn::Account), !shown);
}

int ResultsTable::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_.selectedItems();
    return selected.isEmpty() ? -1 : list_.indexOfTopLevelItem(selected.first());
}

QString ResultsTable::selectedText(ResultColumn column) const {
    const int row = selectedRow();
    return row < 0 ? QString() : list_.topLevelItem(row)->text(indexOf(column));
}

void ResultsTable::copyTitle() {
    copyColumn(ResultColumn::Title);
}

void ResultsTable::copyLink() {
    copyColumn(ResultColumn::Address);
}

void ResultsTable::copyColumn(ResultColumn column) {
    clipboard_.setText(selectedText(column));
    messages_.show(QStringLiteral("复制成功"));
}

// Only a web address: the cell holds what a page navigated to, which may be any scheme.
void ResultsTable::openLink() {
    const QString address = selectedText(ResultColumn::Address);
    if (isWebAddress(address))
        urls_.open(address);
    else
        messages_.show(QStringLiteral("请先选择一条有商品链接（http 或 https 开头）的记录。"));
}

// The menu opens 3 pixels right of and below the pointer.
void ResultsTable::popUpMenu(const QPoint& viewportPosition) {
    menu_.popup(list_.viewport()->mapToGlobal(viewportPosition) + QPoint(3, 3));
}

}  // namespace lc
