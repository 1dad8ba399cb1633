#include "app/history_recorder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "support/fake_desktop_services.h"
#include "support/file_permissions_enforced.h"
#include "support/wait_until.h"

namespace {

using lc::HistoryRecorder;
using lc::testing::waitUntil;
using namespace std::chrono_literals;

const QString kFeed = QStringLiteral("http://feed.example/");
// 2026-01-02 03:04:05.678 UTC.
const QDateTime kMorning = QDateTime::fromMSecsSinceEpoch(1767323045678, Qt::UTC);

// The history's rows as another program reads them: time, feed page, title, address and result.
QList<QStringList> historyRows(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT claimed_at, feed_page, title, address, result FROM claims ORDER BY id", -1,
                       &statement, nullptr);
    QList<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < 5; ++column)
            row.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
        rows.append(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// A row of the list as the results table announces it, written at kMorning.
lc::ResultRow rowOf(const QString& title, const QString& result = QStringLiteral("领取成功！"),
                    const QString& feedPage = {}) {
    return {kMorning, feedPage, {}, title, QStringLiteral("https://uland.example/?e=1"), result};
}

class HistoryRecorderTest : public ::testing::Test {
protected:
    lc::testing::FakeDesktopServices desktop;
    QTemporaryDir dir;
    QString historyFile = dir.filePath(QStringLiteral("claims.sqlite3"));
    HistoryRecorder recorder{historyFile, desktop.messages, desktop.files};

    void record(const QString& title, const QString& result = QStringLiteral("领取成功！")) {
        recorder.record(rowOf(title, result));
    }
};

// The row names its feed page, and the file keeps it.
TEST_F(HistoryRecorderTest, EachRowIsInTheFileWhenRecordReturns) {
    recorder.record(rowOf(QStringLiteral("纯棉T恤"), QStringLiteral("领取成功！"), kFeed));
    EXPECT_EQ(
        historyRows(historyFile),
        (QList<QStringList>{{QStringLiteral("2026-01-02 03:04:05.678"), kFeed, QStringLiteral("纯棉T恤"),
                             QStringLiteral("https://uland.example/?e=1"), QStringLiteral("领取成功！")}}));
}

// With two or more accounts a row names its account; with one it names none (NULL).
TEST_F(HistoryRecorderTest, ARowsAccountIsKeptAndARowOfTheOneAccountNamesNone) {
    lc::ResultRow named = rowOf(QStringLiteral("纯棉T恤"));
    named.account = QStringLiteral("妈妈");
    recorder.record(named);
    recorder.record(rowOf(QStringLiteral("纯棉T恤")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(historyFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    QStringList accounts;
    sqlite3_exec(
        db, "SELECT ifnull(account, '<NULL>') FROM claims ORDER BY id",
        [](void* list, int, char** values, char**) {
            static_cast<QStringList*>(list)->append(QString::fromUtf8(values[0]));
            return 0;
        },
        &accounts, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("妈妈"), QStringLiteral("<NULL>")}));
}

// Another program's write transaction on file, until what it returns is called.
std::function<void()> holdWriteLock(const QString& file) {
    sqlite3* other = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    return [other] { sqlite3_close(other); };
}

// Short retry delays, so that no test waits for the program's own.
const lc::HistoryRetryDelays kQuickRetries{5ms, 20ms};

// A message waits for the running handler to end: a claim must not wait for the user's OK. The
// rows are written once the file takes them, with no new row to bring them; each outage is told.
TEST(HistoryRecorderTrouble, AnOutageIsToldOnceAndItsRowsAreWrittenWhenItEnds) {
    struct Case {
        const char* what;
        std::function<std::function<void()>(const QString& file)> impose;  // returns what lifts it
        const char* messageStart;
    };
    const Case cases[] = {
        {"a read-only directory",
         [](const QString& file) -> std::function<void()> {
             const QString directory = QFileInfo(file).path();
             QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner);
             return [directory] {
                 QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             };
         },
         "领取记录文件或它所在的文件夹不能写入："},
        {"another program's write transaction", holdWriteLock, "领取记录文件正被另一个程序占用，无法写入："},
        {"not a database",
         [](const QString& file) -> std::function<void()> {
             QFile spoiled(file);
             spoiled.open(QIODevice::WriteOnly);
             spoiled.write("这不是数据库");
             return [] {};
         },
         "领取记录文件已损坏，无法读取。原文件没有删除，已改名为："},
    };
    const QString locked = QStringLiteral("领取记录文件正被另一个程序占用，无法写入：");
    const lc::testing::FilePermissionsEnforced asForAUser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("history/claims.sqlite3"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        std::function<void()> lift = c.impose(file);
        lc::testing::FakeDesktopServices desktop;
        HistoryRecorder recorder{file, desktop.messages, desktop.files, kQuickRetries};
        const auto record = [&](int rows) {
            for (int i = 0; i < rows; ++i) {
                recorder.record(rowOf(QStringLiteral("商品")));
                EXPECT_TRUE(desktop.messages.shown.isEmpty());
            }
        };
        record(3);
        // While the file fails, the retries slow down to the longest delay and tell nothing more.
        EXPECT_TRUE(waitUntil(
            [&] { return recorder.retryTimer().period() == 20 || historyRows(file).size() == 3; }, 5s));
        QCoreApplication::processEvents();
        ASSERT_EQ(desktop.messages.shown.size(), 1);
        EXPECT_TRUE(desktop.messages.shown[0].startsWith(QString::fromUtf8(c.messageStart)))
            << desktop.messages.shown[0].toStdString();
        lift();
        EXPECT_TRUE(waitUntil([&] { return historyRows(file).size() == 3; }, 5s));
        EXPECT_EQ(recorder.retryTimer().period(), 0);

        desktop.messages.shown.clear();
        lift = holdWriteLock(file);
        record(1);
        ASSERT_TRUE(waitUntil([&] { return desktop.messages.shown.size() == 1; }, 5s))
            << "a new outage is told";
        EXPECT_TRUE(desktop.messages.shown[0].startsWith(locked)) << desktop.messages.shown[0].toStdString();
        lift();
        EXPECT_TRUE(waitUntil([&] { return historyRows(file).size() == 4; }, 5s));
    }
}

// The retry timer waits long here: only the program's end can write the held rows.
TEST(HistoryRecorderExit, AtANormalExitTheHeldRowsAreWritten) {
    struct Case {
        const char* what;
        bool liftedWhileEnding;  // 200 ms into the end
    };
    const Case cases[] = {{"the lock went before the end", false}, {"the lock goes while ending", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("claims.sqlite3"));
        lc::testing::FakeDesktopServices desktop;
        auto recorder = std::make_unique<HistoryRecorder>(file, desktop.messages, desktop.files,
                                                          lc::HistoryRetryDelays{1h, 1h});
        const std::function<void()> lift = holdWriteLock(file);
        for (const QString& title : {QStringLiteral("甲"), QStringLiteral("乙")})
            recorder->record(rowOf(title));
        ASSERT_TRUE(historyRows(file).isEmpty());
        std::thread lifter;
        if (c.liftedWhileEnding)
            lifter = std::thread([&] {
                std::this_thread::sleep_for(200ms);
                lift();
            });
        else
            lift();
        recorder.reset();
        if (lifter.joinable()) lifter.join();
        const QList<QStringList> rows = historyRows(file);
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0].value(2), QStringLiteral("甲"));
        EXPECT_EQ(rows[1].value(2), QStringLiteral("乙"));
    }
}

// The titles of the CSV file's rows, after its byte-order mark and header.
QStringList exportedTitles(const QString& file) {
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly)) return {QStringLiteral("<no file>")};
    QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList titles;
    for (const QString& line : lines.mid(1)) titles.append(line.section(QLatin1Char(','), 3, 3));
    return titles;
}

TEST_F(HistoryRecorderTest, ExportWritesTheRowsTheUserChoseToTheFileTheUserChose) {
    record(QStringLiteral("成功的"));
    record(QStringLiteral("发完的"), QStringLiteral("领取失败，原因：淘礼金已发完！"));
    struct Case {
        int answer;
        QStringList titles;
    };
    const Case cases[] = {{0, {QStringLiteral("成功的"), QStringLiteral("发完的")}},
                          {1, {QStringLiteral("成功的")}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        desktop.messages.answer = c.answer;
        desktop.files.chosen = dir.filePath(QStringLiteral("export-%1.csv").arg(c.answer));
        desktop.messages.shown.clear();
        recorder.exportHistory();
        EXPECT_EQ(exportedTitles(desktop.files.chosen), c.titles);
        EXPECT_EQ(desktop.messages.shown, QStringList{QStringLiteral("已导出 %1 条领取记录到：\n%2")
                                                          .arg(c.titles.size())
                                                          .arg(desktop.files.chosen)});
    }
}

TEST_F(HistoryRecorderTest, ExportCancelledAtEitherQuestionWritesNothing) {
    record(QStringLiteral("成功的"));
    desktop.files.chosen = dir.filePath(QStringLiteral("export.csv"));
    for (const int answer : {-1, 2}) {
        desktop.messages.answer = answer;
        recorder.exportHistory();
    }
    EXPECT_TRUE(desktop.files.asked.isEmpty());
    desktop.messages.answer = 0;
    desktop.files.chosen.clear();
    recorder.exportHistory();
    EXPECT_EQ(desktop.files.asked.size(), 2);
    EXPECT_TRUE(desktop.messages.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("export.csv"))));
}

}  // namespace
