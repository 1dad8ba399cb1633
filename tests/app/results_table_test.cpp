#include "app/results_table.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTest>

#include "app_test_support.h"
#include "support/fake_desktop_services.h"
#include "text/encoding.h"

namespace {

using lc::ResultsTable;
using Column = lc::ResultColumn;

std::string gbk(const char* utf8) {
    return lc::utf8ToGbk(utf8);
}

lc::ResultsMenu menuOf(lc::MainWindow& window) {
    return {window.listMenu(), window.copyTitleAction(), window.copyLinkAction(), window.openLinkAction()};
}

// A claim's result from no feed page.
lc::ClaimResult claimOf(std::string title, std::string address, std::string result) {
    return {std::move(title), std::move(address), std::move(result), {}, {}};
}

class ResultsTableTest : public ::testing::Test {
protected:
    lc::MainWindow window{lc::testing::fakeViewFactory()};
    lc::testing::FakeDesktopServices desktop;
    ResultsTable table{window.resultsList(), menuOf(window), desktop.clipboard, desktop.messages,
                       desktop.urls};
    QTreeWidget& list = window.resultsList();

    QString cell(int row, Column column) { return list.topLevelItem(row)->text(static_cast<int>(column)); }

    void addRows(int count) {
        for (int i = 1; i <= count; ++i)
            table.addRow(claimOf(gbk("商品") + std::to_string(i),
                                 "https://uland.example/?e=" + std::to_string(i), gbk("领取成功！")));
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
    EXPECT_EQ(cell(0, Column::Id), QStringLiteral("1"));
    EXPECT_EQ(cell(9, Column::Id), QStringLiteral("10"));
    EXPECT_EQ(cell(9, Column::Title), QStringLiteral("商品10"));
    EXPECT_EQ(cell(9, Column::Address), QStringLiteral("https://uland.example/?e=10"));
    EXPECT_EQ(cell(9, Column::Result), QStringLiteral("领取成功！"));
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
    for (const Case& c : cases) table.addRow(claimOf(c.title, c.address, c.result));
    const Column shown[] = {Column::Title, Column::Address, Column::Result};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(cell(row, shown[column]), QString::fromUtf8(cases[row].expected[column]))
                << row << column;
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
        table.addRow(claimOf(gbk("商品"), address, gbk("领取成功！")));
        const int row = list.topLevelItemCount() - 1;
        EXPECT_EQ(cell(row, Column::Address), QString::fromStdString(address));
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

TEST_F(ResultsTableTest, TheListHasTheFourColumnsWithTheirCaptionsAndWidthsAndTheAccountsWhenAsked) {
    const QStringList captions = {
        QStringLiteral("ID"), QStringLiteral("淘礼金中的商品标题（非监控源中的商品标题）"),
        QStringLiteral("淘礼金商品链接"), QStringLiteral("速券通结果"), QStringLiteral("账号")};
    const int widths[] = {50, 300, 200, 300, 80};
    ASSERT_EQ(list.columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(list.headerItem()->text(column), captions[column]);
        if (column < 4) {
            EXPECT_EQ(list.header()->sectionSize(column), widths[column]);
        }
    }
    EXPECT_TRUE(list.isColumnHidden(4)) << "with one account the list is as it always was";
    table.showAccounts(true);
    EXPECT_FALSE(list.isColumnHidden(4));
    EXPECT_EQ(list.header()->sectionSize(4), widths[4]);
    table.addRow(
        {gbk("纯棉T恤"), "https://uland.example/?e=1", gbk("领取成功！"), {}, QStringLiteral("妈妈")});
    EXPECT_EQ(list.topLevelItem(0)->text(4), QStringLiteral("妈妈"));
}

// Whoever keeps or tells of the rows gets each one whole: its texts as the list shows them, when it
// was written, and where its claim came from.
TEST_F(ResultsTableTest, EachRowWrittenIsAnnouncedWholeWithItsTextsAsShown) {
    QList<lc::ResultRow> announced;
    QObject::connect(&table, &ResultsTable::rowWritten,
                     [&](const lc::ResultRow& row) { announced.append(row); });
    const QDateTime before = QDateTime::currentDateTimeUtc();
    table.addRow({gbk("纯棉T恤"), "https://uland.example/?e=1", gbk("领取成功！"),
                  QStringLiteral("http://feed.example/list"), QStringLiteral("account-a")});
    table.addRow(claimOf("", "", ""));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(announced.size(), 2);
    const auto texts = [](const lc::ResultRow& row) {
        return QStringList{row.feedPage, row.account, row.title, row.address, row.result};
    };
    EXPECT_EQ(texts(announced[0]),
              (QStringList{QStringLiteral("http://feed.example/list"), QStringLiteral("account-a"),
                           QStringLiteral("纯棉T恤"), QStringLiteral("https://uland.example/?e=1"),
                           QStringLiteral("领取成功！")}));
    EXPECT_EQ(texts(announced[1]), (QStringList{QString(), QString(), QStringLiteral("null"),
                                                QStringLiteral("null"), QStringLiteral("null")}));
    for (const lc::ResultRow& row : announced)
        EXPECT_TRUE(row.time.timeSpec() == Qt::UTC && before <= row.time && row.time <= after)
            << row.time.toString(Qt::ISODateWithMs).toStdString();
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
        table.addRow(claimOf(gbk("商品"), c.address, gbk("领取成功！")));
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

}  // namespace
