#include "monitor/results_table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app_test_support.h"
#include "support/fake_desktop_services.h"
#include "support/file_permissions_enforced.h"
#include "text/encoding.h"

namespace {

using lc::ResultsTable;

std::string gbk(const char* utf8) {
    return lc::utf8ToGbk(utf8);
}

lc::ResultsMenu menuOf(lc::MainWindow& window) {
    return {window.listMenu(), window.copyTitleAction(), window.copyLinkAction(), window.openLinkAction(),
            window.exportHistoryAction()};
}

lc::ResultsHooks hooksOf(lc::testing::FakeDesktopServices& desktop) {
    return {.setClipboardText = [&desktop](const QString& text) { desktop.clipboard.setText(text); },
            .showMessage = [&desktop](const QString& text) { desktop.messages.show(text); },
            .openUrl = [&desktop](const QString& url) { desktop.urls.open(url); },
            .ask = [&desktop](const QString& text,
                              const QStringList& answers) { return desktop.messages.ask(text, answers); },
            .chooseFileToSave =
                [&desktop](const QString& caption, const QString& suggestedName) {
                    return desktop.files.chooseFileToSave(caption, suggestedName);
                }};
}

const QString kFeed = QStringLiteral("http://feed.example/");

class ResultsTableTest : public ::testing::Test {
protected:
    lc::MainWindow window{lc::testing::fakeViewFactory()};
    lc::testing::FakeDesktopServices desktop;
    QTemporaryDir dir;
    QString historyFile = dir.filePath(QStringLiteral("claims.sqlite3"));
    ResultsTable table{window.resultsList(), menuOf(window), hooksOf(desktop), historyFile, kFeed};
    QTreeWidget& list = window.resultsList();

    QString cell(int row, int column) { return list.topLevelItem(row)->text(column); }

    void addRows(int count) {
        for (int i = 1; i <= count; ++i)
            table.addResultRow(gbk("商品") + std::to_string(i),
                               "https://uland.example/?e=" + std::to_string(i), gbk("领取成功！"));
    }

    // Shows the results page with the window at a known place on the screen.
    void showResultsPage() {
        window.tabs().setCurrentIndex(2);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(10);
        window.move(0, 0);
    }

    QPoint rowCentre(int row) { return list.visualItemRect(list.topLevelItem(row)).center(); }

    void rightClick(const QPoint& inViewport) {
        QWidget* viewport = list.viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, inViewport);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inViewport, viewport->mapToGlobal(inViewport));
        QCoreApplication::sendEvent(viewport, &event);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, inViewport);
    }
};

TEST_F(ResultsTableTest, RowsAreNumberedFromOneAndShowTheirTexts) {
    addRows(10);
    ASSERT_EQ(list.topLevelItemCount(), 10);
    EXPECT_EQ(cell(0, ResultsTable::IdColumn), QStringLiteral("1"));
    EXPECT_EQ(cell(9, ResultsTable::IdColumn), QStringLiteral("10"));
    EXPECT_EQ(cell(9, ResultsTable::TitleColumn), QStringLiteral("商品10"));
    EXPECT_EQ(cell(9, ResultsTable::AddressColumn), QStringLiteral("https://uland.example/?e=10"));
    EXPECT_EQ(cell(9, ResultsTable::ResultColumn), QStringLiteral("领取成功！"));
}

TEST_F(ResultsTableTest, EmptyValuesShowAsNull) {
    struct Case {
        std::string title, address, result;
        const char* expected[3];
    };
    const Case cases[] = {
        {"", "https://uland.example/a", gbk("领取成功！"), {"null", "https://uland.example/a", "领取成功！"}},
        {gbk("标题"), "", "", {"标题", "null", "null"}},
        {"", "", "", {"null", "null", "null"}},
    };
    for (const Case& c : cases) table.addResultRow(c.title, c.address, c.result);
    for (int row = 0; row < 3; ++row)
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(cell(row, column), QString::fromUtf8(cases[row].expected[column - 1])) << row << column;
}

TEST_F(ResultsTableTest, CopyPutsExactlyTheSelectedCellOnTheClipboard) {
    addRows(3);
    list.setCurrentItem(list.topLevelItem(1));
    table.copyLink();
    table.copyTitle();
    EXPECT_EQ(desktop.clipboard.texts,
              (QStringList{QStringLiteral("https://uland.example/?e=2"), QStringLiteral("商品2")}));
    EXPECT_EQ(desktop.messages.shown, (QStringList{QStringLiteral("复制成功"), QStringLiteral("复制成功")}));
}

// The address as the view loaded it, escapes and all: decoding one would make another link.
TEST_F(ResultsTableTest, TheAddressCellAndItsCopyKeepEveryEscape) {
    const std::string addresses[] = {
        "https://uland.example/coupon?e=7&q=%E6%B7%98%E5%AE%9D%20T%E6%81%A4",
        "https://uland.example/%E5%88%B8/a%2Bb%25?x=%23#%E6%B7%98",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        table.addResultRow(gbk("商品"), address, gbk("领取成功！"));
        const int row = list.topLevelItemCount() - 1;
        EXPECT_EQ(cell(row, ResultsTable::AddressColumn), QString::fromStdString(address));
        list.setCurrentItem(list.topLevelItem(row));
        desktop.clipboard.texts.clear();
        table.copyLink();
        EXPECT_EQ(desktop.clipboard.texts, QStringList{QString::fromStdString(address)});
    }
}

TEST_F(ResultsTableTest, CopyWithoutSelectionCopiesTheEmptyTextAndStillReportsSuccess) {
    for (int rows : {0, 2}) {
        SCOPED_TRACE(rows);
        addRows(rows);
        desktop.clipboard.texts.clear();
        desktop.messages.shown.clear();
        EXPECT_EQ(table.selectedRow(), -1);
        window.copyLinkAction().trigger();
        EXPECT_EQ(desktop.clipboard.texts, QStringList{QString()});
        EXPECT_EQ(desktop.messages.shown, QStringList{QStringLiteral("复制成功")});
    }
}

TEST_F(ResultsTableTest, RightClickOnARowSelectsItAndOpensTheMenuBesideThePointer) {
    addRows(3);
    showResultsPage();
    list.setCurrentItem(list.topLevelItem(0));
    const QPoint pointer = rowCentre(2);
    rightClick(pointer);

    EXPECT_EQ(table.selectedRow(), 2);
    QMenu& menu = window.listMenu();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), list.viewport()->mapToGlobal(pointer) + QPoint(3, 3));
    window.copyLinkAction().trigger();
    menu.hide();
    EXPECT_EQ(desktop.clipboard.texts, QStringList{QStringLiteral("https://uland.example/?e=3")});
}

TEST_F(ResultsTableTest, RightClickBelowTheRowsAlsoOpensTheMenu) {
    addRows(1);
    showResultsPage();
    const QPoint pointer(40, list.viewport()->height() - 40);
    ASSERT_EQ(list.itemAt(pointer), nullptr);
    rightClick(pointer);
    QMenu& menu = window.listMenu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), list.viewport()->mapToGlobal(pointer) + QPoint(3, 3));
    menu.hide();
}

// The history's rows as another program reads them: title, address, result and feed page.
QList<QStringList> historyRows(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT title, address, result, feed_page FROM claims ORDER BY id", -1, &statement,
                       nullptr);
    QList<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int column = 0; column < 4; ++column)
            row.append(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))));
        rows.append(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

TEST_F(ResultsTableTest, EachRowIsInTheHistoryWhenAddResultRowReturns) {
    table.addResultRow(gbk("纯棉T恤"), "https://uland.example/?e=1", gbk("领取成功！"));
    EXPECT_EQ(historyRows(historyFile),
              (QList<QStringList>{{QStringLiteral("纯棉T恤"), QStringLiteral("https://uland.example/?e=1"),
                                   QStringLiteral("领取成功！"), kFeed}}));
    table.addResultRow("", "", "");
    EXPECT_EQ(historyRows(historyFile).value(1),
              (QStringList{QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null"), kFeed}));
}

// The message waits for the running handler to end: a claim must not wait for the user's OK.
TEST(ResultsTableHistory, AHistoryThatCannotBeWrittenTellsOnceAndTheListGoesOn) {
    struct Case {
        const char* what;
        std::function<std::function<void()>(const QString& file)> impose;  // returns what lifts it
        const char* messageStart;
        int rowsSaved;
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
         "领取记录文件或它所在的文件夹不能写入：", 0},
        {"another program's write transaction",
         [](const QString& file) -> std::function<void()> {
             sqlite3* other = nullptr;
             sqlite3_open(QFile::encodeName(file).constData(), &other);
             sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
             return [other] { sqlite3_close(other); };
         },
         "领取记录文件正被另一个程序占用，无法写入：", 0},
        {"not a database",
         [](const QString& file) -> std::function<void()> {
             QFile spoiled(file);
             spoiled.open(QIODevice::WriteOnly);
             spoiled.write("这不是数据库");
             return [] {};
         },
         "领取记录文件已损坏，无法读取。原文件没有删除，已改名为：", 3},
    };
    const lc::testing::FilePermissionsEnforced asForAUser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("history/claims.sqlite3"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        const std::function<void()> lift = c.impose(file);
        lc::MainWindow window{lc::testing::fakeViewFactory()};
        lc::testing::FakeDesktopServices desktop;
        ResultsTable table{window.resultsList(), menuOf(window), hooksOf(desktop), file, kFeed};
        for (int i = 0; i < 3; ++i) {
            table.addResultRow(gbk("商品"), "https://uland.example/?e=1", gbk("领取成功！"));
            EXPECT_TRUE(desktop.messages.shown.isEmpty());
        }
        EXPECT_EQ(window.resultsList().topLevelItemCount(), 3);
        QCoreApplication::processEvents();
        ASSERT_EQ(desktop.messages.shown.size(), 1);
        EXPECT_TRUE(desktop.messages.shown[0].startsWith(QString::fromUtf8(c.messageStart)))
            << desktop.messages.shown[0].toStdString();
        lift();
        EXPECT_EQ(historyRows(file).size(), c.rowsSaved);
    }
}

TEST_F(ResultsTableTest, OpenLinkOpensOnlyTheSelectedRowsWebAddress) {
    struct Case {
        std::string address;
        bool opens;
    };
    const Case cases[] = {
        {"https://uland.example/coupon?e=7&q=%E6%B7%98", true},
        {"http://uland.example/", true},
        {"", false},  // shows "null"
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        table.addResultRow(gbk("商品"), c.address, gbk("领取成功！"));
        list.setCurrentItem(list.topLevelItem(list.topLevelItemCount() - 1));
        desktop.urls.opened.clear();
        desktop.messages.shown.clear();
        window.openLinkAction().trigger();
        EXPECT_EQ(desktop.urls.opened,
                  c.opens ? QStringList{QString::fromStdString(c.address)} : QStringList());
        EXPECT_EQ(desktop.messages.shown.size(), c.opens ? 0 : 1);
    }
    list.clearSelection();
    desktop.urls.opened.clear();
    window.openLinkAction().trigger();
    EXPECT_TRUE(desktop.urls.opened.isEmpty());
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

TEST_F(ResultsTableTest, ExportWritesTheRowsTheUserChoseToTheFileTheUserChose) {
    table.addResultRow(gbk("成功的"), "https://uland.example/?e=1", gbk("领取成功！"));
    table.addResultRow(gbk("发完的"), "https://uland.example/?e=2", gbk("领取失败，原因：淘礼金已发完！"));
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
        window.exportHistoryAction().trigger();
        EXPECT_EQ(exportedTitles(desktop.files.chosen), c.titles);
        EXPECT_EQ(desktop.messages.shown, QStringList{QStringLiteral("已导出 %1 条领取记录到：\n%2")
                                                          .arg(c.titles.size())
                                                          .arg(desktop.files.chosen)});
    }
}

TEST_F(ResultsTableTest, ExportCancelledAtEitherQuestionWritesNothing) {
    table.addResultRow(gbk("成功的"), "https://uland.example/?e=1", gbk("领取成功！"));
    desktop.files.chosen = dir.filePath(QStringLiteral("export.csv"));
    for (const int answer : {-1, 2}) {
        desktop.messages.answer = answer;
        window.exportHistoryAction().trigger();
    }
    EXPECT_TRUE(desktop.files.asked.isEmpty());
    desktop.messages.answer = 0;
    desktop.files.chosen.clear();
    window.exportHistoryAction().trigger();
    EXPECT_EQ(desktop.files.asked.size(), 2);
    EXPECT_TRUE(desktop.messages.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("export.csv"))));
}

}  // namespace
