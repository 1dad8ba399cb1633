#include "monitor/results_table.h"

#include <QUrl>
#include <utility>

#include "text/encoding.h"

namespace lc {

namespace {

QString cellText(const std::string& gbk) {
    return gbk.empty() ? QStringLiteral("null") : QString::fromStdString(gbkToUtf8(gbk));
}

}  // namespace

bool isWebAddress(const QString& address) {
    const QUrl url(address);  // as the opener reads it
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

ResultsTable::ResultsTable(QTreeWidget& list, const ResultsMenu& menu, ResultsHooks hooks, QObject* parent)
    : QObject(parent), list_(list), menu_(menu.menu), hooks_(std::move(hooks)) {
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ResultsTable::popUpMenu);
    connect(&menu.copyTitle, &QAction::triggered, this, &ResultsTable::copyTitle);
    connect(&menu.copyLink, &QAction::triggered, this, &ResultsTable::copyLink);
    connect(&menu.openLink, &QAction::triggered, this, &ResultsTable::openLink);
}

void ResultsTable::addResultRow(const std::string& title, const std::string& address,
                                const std::string& result) {
    auto* row = new QTreeWidgetItem(&list_);
    row->setText(IdColumn, QString::number(++claimRows_));
    row->setText(TitleColumn, cellText(title));
    row->setText(AddressColumn, cellText(address));
    row->setText(ResultColumn, cellText(result));
    emit rowAppended(row->text(TitleColumn), row->text(AddressColumn), row->text(ResultColumn),
                     QDateTime::currentDateTimeUtc());
}

void ResultsTable::addNoticeRow(const QString& title, const QString& address, const QString& notice) {
    auto* row = new QTreeWidgetItem(&list_);
    row->setText(TitleColumn, title);
    row->setText(AddressColumn, address);
    row->setText(ResultColumn, notice);
}

int ResultsTable::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = list_.selectedItems();
    return selected.isEmpty() ? -1 : list_.indexOfTopLevelItem(selected.first());
}

QString ResultsTable::selectedText(Column column) const {
    const int row = selectedRow();
    return row < 0 ? QString() : list_.topLevelItem(row)->text(column);
}

void ResultsTable::copyTitle() {
    copyColumn(TitleColumn);
}

void ResultsTable::copyLink() {
    copyColumn(AddressColumn);
}

void ResultsTable::copyColumn(Column column) {
    hooks_.setClipboardText(selectedText(column));
    hooks_.showMessage(QStringLiteral("复制成功"));
}

// Only a web address: the cell holds what a page navigated to, which may be any scheme.
void ResultsTable::openLink() {
    const QString address = selectedText(AddressColumn);
    if (isWebAddress(address))
        hooks_.openUrl(address);
    else
        hooks_.showMessage(QStringLiteral("请先选择一条有商品链接（http 或 https 开头）的记录。"));
}

// The menu opens 3 pixels right of and below the pointer.
void ResultsTable::popUpMenu(const QPoint& viewportPosition) {
    menu_.popup(list_.viewport()->mapToGlobal(viewportPosition) + QPoint(3, 3));
}

}  // namespace lc
