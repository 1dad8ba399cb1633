#include "monitor/results_table.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <utility>

#include "monitor/claim_evaluator.h"
#include "text/encoding.h"

namespace lc {

namespace {

QString cellText(const std::string& gbk) {
    return gbk.empty() ? QStringLiteral("null") : QString::fromStdString(gbkToUtf8(gbk));
}

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool isWebAddress(const QString& address) {
    const QUrl url(address);  // as the opener reads it
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString cannotSaveText(HistoryTrouble trouble, const QString& historyFile) {
    QString why;
    switch (trouble) {
        case HistoryTrouble::Locked:
            why = QStringLiteral("领取记录文件正被另一个程序占用，无法写入：");
            break;
        case HistoryTrouble::ReadOnly:
            why = QStringLiteral("领取记录文件或它所在的文件夹不能写入：");
            break;
        case HistoryTrouble::Full:
            why = QStringLiteral("磁盘已满，领取记录无法写入：");
            break;
        case HistoryTrouble::NewerSchema:
            why = QStringLiteral("领取记录文件来自更新版本的速券通，本版本不能写入：");
            break;
        case HistoryTrouble::Failed:
            why = QStringLiteral("领取记录无法写入：");
            break;
    }
    return why + QStringLiteral("\n") + historyFile +
           QStringLiteral(
               "\n\n领取照常进行，结果照常显示在“领取结果”列表中。没写入的记录先留在内存里，"
               "文件能写入时自动补上；在那之前关闭程序，这些记录不会保存。");
}

}  // namespace

ResultsTable::ResultsTable(QTreeWidget& list, const ResultsMenu& menu, ResultsHooks hooks,
                           const QString& historyFile, QString feedPage, QObject* parent)
    : QObject(parent),
      list_(list),
      menu_(menu.menu),
      hooks_(std::move(hooks)),
      historyFile_(historyFile),
      feedPage_(std::move(feedPage)),
      history_(localPath(historyFile),
               {.cannotSave = [this](HistoryTrouble trouble) { onCannotSave(trouble); },
                .movedAside = [this](const std::string& asidePath) { onMovedAside(asidePath); }}) {
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, &ResultsTable::popUpMenu);
    connect(&menu.copyTitle, &QAction::triggered, this, &ResultsTable::copyTitle);
    connect(&menu.copyLink, &QAction::triggered, this, &ResultsTable::copyLink);
    connect(&menu.openLink, &QAction::triggered, this, &ResultsTable::openLink);
    connect(&menu.exportHistory, &QAction::triggered, this, &ResultsTable::exportHistory);
}

void ResultsTable::addResultRow(const std::string& title, const std::string& address,
                                const std::string& result) {
    auto* row = new QTreeWidgetItem(&list_);
    const int index = list_.indexOfTopLevelItem(row);
    row->setText(IdColumn, QString::number(index + 1));
    row->setText(TitleColumn, cellText(title));
    row->setText(AddressColumn, cellText(address));
    row->setText(ResultColumn, cellText(result));
    history_.add({std::chrono::system_clock::now(), feedPage_.toStdString(),
                  row->text(TitleColumn).toStdString(), row->text(AddressColumn).toStdString(),
                  row->text(ResultColumn).toStdString()});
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

void ResultsTable::exportHistory() {
    const int which =
        hooks_.ask(QStringLiteral("导出哪些领取记录？"),
                   {QStringLiteral("全部记录"), QStringLiteral("仅领取成功的"), QStringLiteral("取消")});
    if (which != 0 && which != 1) return;
    const QString suggestedName =
        QStringLiteral("领取记录-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString file = hooks_.chooseFileToSave(QStringLiteral("导出领取记录"), suggestedName);
    if (file.isEmpty()) return;
    const std::optional<std::string> onlyResult =
        which == 1 ? std::optional(gbkToUtf8(ClaimResultTexts::success())) : std::nullopt;
    const std::optional<std::size_t> rows = history_.exportCsv(localPath(file), onlyResult);
    if (!rows) {
        hooks_.showMessage(QStringLiteral("导出失败：领取记录无法读取，或文件无法写入：\n") + file);
        return;
    }
    QString done = QStringLiteral("已导出 %1 条领取记录到：\n%2").arg(*rows).arg(file);
    if (const std::size_t unsaved = history_.unsavedCount())
        done +=
            QStringLiteral("\n\n本次运行还有 %1 条记录没能写入领取记录文件，不在导出的文件中。").arg(unsaved);
    hooks_.showMessage(done);
}

void ResultsTable::tellLater(const QString& text) {
    QTimer::singleShot(0, this, [this, text] { hooks_.showMessage(text); });
}

void ResultsTable::onCannotSave(HistoryTrouble trouble) {
    if (std::exchange(toldCannotSave_, true)) return;
    tellLater(cannotSaveText(trouble, historyFile_));
}

void ResultsTable::onMovedAside(const std::string& asidePath) {
    tellLater(QStringLiteral("领取记录文件已损坏，无法读取。原文件没有删除，已改名为：\n") +
              QFile::decodeName(asidePath.c_str()) +
              QStringLiteral("\n\n已新建领取记录文件，领取照常进行。"));
}

// The menu opens 3 pixels right of and below the pointer.
void ResultsTable::popUpMenu(const QPoint& viewportPosition) {
    menu_.popup(list_.viewport()->mapToGlobal(viewportPosition) + QPoint(3, 3));
}

}  // namespace lc
