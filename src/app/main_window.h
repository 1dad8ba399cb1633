// The program's only window: the tab control with its pages, the two browser views over the
// page area, the start button, the results list with its popup menu, and the three timers.
// Every control carries its design name as objectName.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRect>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/period_timer.h"
#include "browser/browser_view.h"

namespace lc {

// The pages of the tab control 选择夹1, in their order.
enum class Page { Login, Source, Results, Tutorial };
inline constexpr Page kPages[] = {Page::Login, Page::Source, Page::Results, Page::Tutorial};

// The page's caption on its tab.
QString pageCaption(Page page);
// The page's 0-based index in the tab control.
constexpr int pageIndex(Page page) {
    return static_cast<int>(page);
}

// Every browser view's size over the page area.
inline constexpr QSize kBrowserViewSize{916, 520};

// Fills a chooser of the window with items, keeping the one picked by its text (or the first),
// without a change signal; it is shown with two or more.
void refillChooser(QComboBox& chooser, const QStringList& items);

// What a browser view shows: the marketplace for an account (a claim view) or a feed page.
enum class ViewRole { Claim, Feed };

// Creates a browser view for role whose widget is a child of parent, named objectName. A claim
// view of an added account names it: that view keeps its login apart; the first account's claim
// view (account empty) has the program's own login.
using BrowserViewFactory = std::function<BrowserView*(QWidget* parent, const QString& objectName,
                                                      ViewRole role, const QString& account)>;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kOuterSize{961, 669};

    explicit MainWindow(const BrowserViewFactory& makeView, QWidget* parent = nullptr);

    // The first account's claim view.
    BrowserView& claimView() { return *claimView_; }
    // Every account's claim view, the first account's first.
    const std::vector<BrowserView*>& claimViews() const { return claimViews_; }
    // An added account's claim view, hidden, above the feed pages' views; named 淘宝Webview and
    // the lowest number from 2 no other has.
    BrowserView& addClaimView(const QString& account);
    void removeClaimView(BrowserView& view);
    // On the login page: which account's claim view it shows (with two or more), and the button
    // that adds and removes accounts.
    QComboBox& accountChooser() { return *accountChooser_; }
    QPushButton& accountsButton() { return *accountsButton_; }
    // The feed pages' views, in the order they were added; the first is sourceView().
    const std::vector<BrowserView*>& sourceViews() const { return sourceViews_; }
    BrowserView& sourceView() { return *sourceViews_.front(); }
    // A new feed page's view, hidden, under the claim view; named 青篱免单采集网Webview and the
    // lowest number no other has.
    BrowserView& addSourceView();
    void removeSourceView(BrowserView& view);
    // On the feed page: which feed page it shows (with two or more), the button that changes the
    // list, and the note shown while there is none.
    QComboBox& feedChooser() { return *feedChooser_; }
    QPushButton& feedsButton() { return *feedsButton_; }
    // Beside it: how claims are told beside the list.
    QPushButton& notificationsButton() { return *notificationsButton_; }
    QLabel& noFeedNote() { return *noFeedNote_; }
    QTabWidget& tabs() { return *tabs_; }
    QPushButton& startButton() { return *startButton_; }
    QPushButton& tutorialButton() { return *tutorialButton_; }
    QTreeWidget& resultsList() { return *resultsList_; }
    QMenu& listMenu() { return *listMenu_; }
    QAction& copyTitleAction() { return *copyTitleAction_; }
    QAction& copyLinkAction() { return *copyLinkAction_; }
    QAction& openLinkAction() { return *openLinkAction_; }
    QAction& exportHistoryAction() { return *exportHistoryAction_; }
    PeriodTimer& tabResetTimer() { return *tabResetTimer_; }
    PeriodTimer& heartbeatTimer() { return *heartbeatTimer_; }
    PeriodTimer& monitorTimer() { return *monitorTimer_; }

    // The outer geometry (frame included) for a screen: kOuterSize, centred.
    static QRect outerGeometryOn(const QRect& screen);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PagePlacement {
        QWidget* control;
        QRect inTabControl;
    };

    void buildTabs();
    void buildResultsPage(QWidget* page);
    void buildTutorialPage(QWidget* page);
    void buildSourcePage(QWidget* page);
    void buildLoginPage(QWidget* page);
    // In the strip below the views: a chooser on the left, hidden, and a button at left.
    QComboBox* addStripChooser(QWidget* page, const QString& name);
    QPushButton* addStripButton(QWidget* page, const QString& text, const QString& name, int left);
    void buildViews();
    void buildMenu();
    void buildTimers();
    BrowserView* makeNamedView(const QString& name, ViewRole role, const QString& account = {});
    void placeOnPage(QWidget* page, QWidget* control, const QRect& inTabControl);
    void placePageControls(QWidget* page);
    void keepOuterSizeAcrossFrameChanges();

    QTabWidget* tabs_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* tutorialButton_ = nullptr;
    QLabel* resultsLabel_ = nullptr;
    QTreeWidget* resultsList_ = nullptr;
    BrowserViewFactory makeView_;
    BrowserView* claimView_ = nullptr;
    std::vector<BrowserView*> claimViews_;
    std::vector<BrowserView*> sourceViews_;
    QComboBox* accountChooser_ = nullptr;
    QPushButton* accountsButton_ = nullptr;
    QComboBox* feedChooser_ = nullptr;
    QPushButton* feedsButton_ = nullptr;
    QPushButton* notificationsButton_ = nullptr;
    QLabel* noFeedNote_ = nullptr;
    QMenu* listMenu_ = nullptr;
    QAction* copyTitleAction_ = nullptr;
    QAction* copyLinkAction_ = nullptr;
    QAction* openLinkAction_ = nullptr;
    QAction* exportHistoryAction_ = nullptr;
    PeriodTimer* tabResetTimer_ = nullptr;
    PeriodTimer* heartbeatTimer_ = nullptr;
    PeriodTimer* monitorTimer_ = nullptr;
    std::vector<PagePlacement> pagePlacements_;
    QSize decorations_{0, 0};  // the frame and title bar the client size was last fitted to
};

}  // namespace lc
