#include "app/history_recorder.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "monitor/claim_evaluator.h"
#include "text/encoding.h"

namespace lc {

namespace {

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::chrono::system_clock::time_point timePoint(const QDateTime& time) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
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

HistoryRecorder::HistoryRecorder(const QString& historyFile, MessageBox& messages, FileDialog& files,
                                 HistoryRetryDelays retryDelays, QObject* parent)
    : QObject(parent),
      historyFile_(historyFile),
      messages_(messages),
      files_(files),
      retryDelays_(retryDelays),
      history_(localPath(historyFile),
               {.cannotSave = [this](HistoryTrouble trouble) { onCannotSave(trouble); },
                .movedAside = [this](const std::string& asidePath) { onMovedAside(asidePath); }}) {
    connect(&retryTimer_, &PeriodTimer::elapsed, this, &HistoryRecorder::retryHeld);
}

void HistoryRecorder::record(const ResultRow& row) {
    const bool written =
        history_.add({timePoint(row.time), row.feedPage.toStdString(), row.account.toStdString(),
                      row.title.toStdString(), row.address.toStdString(), row.result.toStdString()});
    if (!written && retryTimer_.period() == 0)
        retryTimer_.setPeriod(static_cast<int>(retryDelays_.first.count()));
}

void HistoryRecorder::retryHeld() {
    if (history_.saveHeld()) {
        retryTimer_.setPeriod(0);
        return;
    }
    const std::chrono::milliseconds longer = std::chrono::milliseconds(retryTimer_.period()) * 2;
    retryTimer_.setPeriod(static_cast<int>(std::min(longer, retryDelays_.longest).count()));
}

void HistoryRecorder::exportHistory() {
    const int which =
        messages_.ask(QStringLiteral("导出哪些领取记录？"),
                      {QStringLiteral("全部记录"), QStringLiteral("仅领取成功的"), QStringLiteral("取消")});
    if (which != 0 && which != 1) return;
    const QString suggestedName =
        QStringLiteral("领取记录-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString file = files_.chooseFileToSave(QStringLiteral("导出领取记录"), suggestedName);
    if (file.isEmpty()) return;
    const std::optional<std::string> onlyResult =
        which == 1 ? std::optional(gbkToUtf8(ClaimResultTexts::success())) : std::nullopt;
    const std::optional<std::size_t> rows = history_.exportCsv(localPath(file), onlyResult);
    if (!rows) {
        messages_.show(QStringLiteral("导出失败：领取记录无法读取，或文件无法写入：\n") + file);
        return;
    }
    QString done = QStringLiteral("已导出 %1 条领取记录到：\n%2").arg(*rows).arg(file);
    if (const std::size_t unsaved = history_.heldCount())
        done +=
            QStringLiteral("\n\n本次运行还有 %1 条记录没能写入领取记录文件，不在导出的文件中。").arg(unsaved);
    messages_.show(done);
}

void HistoryRecorder::tellLater(const QString& text) {
    QTimer::singleShot(0, this, [this, text] { messages_.show(text); });
}

void HistoryRecorder::onCannotSave(HistoryTrouble trouble) {
    tellLater(cannotSaveText(trouble, historyFile_));
}

void HistoryRecorder::onMovedAside(const std::string& asidePath) {
    tellLater(QStringLiteral("领取记录文件已损坏，无法读取。原文件没有删除，已改名为：\n") +
              QFile::decodeName(asidePath.c_str()) +
              QStringLiteral("\n\n已新建领取记录文件，领取照常进行。"));
}

}  // namespace lc
