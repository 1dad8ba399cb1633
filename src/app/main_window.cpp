#include "app/main_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <utility>

static void initResources() {
    Q_INIT_RESOURCE(app);
}

namespace lc {

namespace {

const QPoint kViewPosition{16, 32};

QPalette blackOnWhiteWithoutInactiveSelection(QPalette palette) {
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // A list without the focus does not draw its selection.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    return palette;
}

}  // namespace

void refillChooser(QComboBox& chooser, const QStringList& items) {
    const QString picked = chooser.currentText();
    const QSignalBlocker quiet(chooser);
    chooser.clear();
    chooser.addItems(items);
    chooser.setCurrentIndex(std::max(chooser.findText(picked), 0));
    chooser.setVisible(items.size() > 1);
}

QString pageCaption(Page page) {
    static const QString captions[] = {QStringLiteral("淘宝登录/速券通操作预览区"), QStringLiteral("监控源"),
                                       QStringLiteral("领取结果"), QStringLiteral("视频教程")};
    return captions[pageIndex(page)];
}

// With CustomizeWindowHint, Qt tells the window manager of exactly the boxes named here. Openbox
// still draws a maximize box on every window the user can resize, whatever it is told.
MainWindow::MainWindow(const BrowserViewFactory& makeView, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      makeView_(makeView) {
    initResources();
    setWindowTitle(QStringLiteral("速券通2.0"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));

    // Stacking, bottom to top: tab control, source views, claim view, start button.
    buildTabs();
    buildViews();
    startButton_ = new QPushButton(QStringLiteral("登录后点击我"), this);
    startButton_->setObjectName(QStringLiteral("按钮1"));
    startButton_->setGeometry(16, 584, 936, 48);
    buildMenu();
    buildTimers();

    auto* closeOnEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeOnEscape, &QShortcut::activated, this, &QWidget::close);

    // Unframed yet: the client area takes the outer size until the window manager adds its frame.
    resize(kOuterSize);
    if (const QScreen* screen = this->screen()) move(outerGeometryOn(screen->geometry()).topLeft());
}

QRect MainWindow::outerGeometryOn(const QRect& screen) {
    return {screen.left() + (screen.width() - kOuterSize.width()) / 2,
            screen.top() + (screen.height() - kOuterSize.height()) / 2, kOuterSize.width(),
            kOuterSize.height()};
}

void MainWindow::buildTabs() {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("选择夹1"));
    tabs_->setGeometry(8, 0, 952, 576);
    for (const Page page : kPages) {
        auto* widget = new QWidget;
        widget->installEventFilter(this);
        tabs_->addTab(widget, pageCaption(page));
    }
    buildLoginPage(tabs_->widget(pageIndex(Page::Login)));
    buildSourcePage(tabs_->widget(pageIndex(Page::Source)));
    buildResultsPage(tabs_->widget(pageIndex(Page::Results)));
    buildTutorialPage(tabs_->widget(pageIndex(Page::Tutorial)));
}

void MainWindow::buildResultsPage(QWidget* page) {
    resultsLabel_ =
        new QLabel(QStringLiteral("正在监控“监控源”中的最新一条记录ing...(右键表项均可复制)"), page);
    resultsLabel_->setObjectName(QStringLiteral("标签1"));
    placeOnPage(page, resultsLabel_, {8, 24, 936, 24});

    resultsList_ = new QTreeWidget(page);
    resultsList_->setObjectName(QStringLiteral("超级列表框1"));
    placeOnPage(page, resultsList_, {8, 56, 936, 512});
    QHeaderView* header = resultsList_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resultsList_->setRootIsDecorated(false);
    resultsList_->setItemsExpandable(false);
    resultsList_->setUniformRowHeights(true);
    resultsList_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsList_->setAllColumnsShowFocus(true);
    resultsList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsList_->setSortingEnabled(false);
    resultsList_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    resultsList_->setPalette(blackOnWhiteWithoutInactiveSelection(resultsList_->palette()));
}

void MainWindow::buildTutorialPage(QWidget* page) {
    tutorialButton_ = new QPushButton(QStringLiteral("点击观看视频教程"), page);
    tutorialButton_->setObjectName(QStringLiteral("按钮2"));
    placeOnPage(page, tutorialButton_, {240, 184, 448, 88});
}

// Below the claim view, in the strip it leaves free, as on the feed page.
void MainWindow::buildLoginPage(QWidget* page) {
    accountChooser_ = addStripChooser(page, QStringLiteral("账号选择"));
    accountsButton_ = addStripButton(page, QStringLiteral("账号管理…"), QStringLiteral("账号管理"), 816);
}

QComboBox* MainWindow::addStripChooser(QWidget* page, const QString& name) {
    auto* chooser = new QComboBox(page);
    chooser->setObjectName(name);
    chooser->hide();
    placeOnPage(page, chooser, {8, 553, 600, 21});
    return chooser;
}

QPushButton* MainWindow::addStripButton(QWidget* page, const QString& text, const QString& name, int left) {
    auto* button = new QPushButton(text, page);
    button->setObjectName(name);
    placeOnPage(page, button, {left, 553, 128, 21});
    return button;
}

// Below the feed page's view, in the strip the view leaves free: the buttons are there with one
// feed page too, so a user finds how to change them.
void MainWindow::buildSourcePage(QWidget* page) {
    noFeedNote_ = new QLabel(
        QStringLiteral("还没有设置要监控的监控源。\n\n请点击下方的“设置监控源…”，填写发布淘礼金的网页地址，"
                       "例如 http://www.example.com/coupons ，可以填写多个。"),
        page);
    noFeedNote_->setObjectName(QStringLiteral("监控源提示"));
    noFeedNote_->setWordWrap(true);
    noFeedNote_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    placeOnPage(page, noFeedNote_, {24, 48, 904, 120});

    feedChooser_ = addStripChooser(page, QStringLiteral("监控源选择"));
    feedsButton_ = addStripButton(page, QStringLiteral("设置监控源…"), QStringLiteral("监控源设置"), 816);
    notificationsButton_ = addStripButton(page, QStringLiteral("通知设置…"), QStringLiteral("通知设置"), 680);
}

void MainWindow::buildViews() {
    claimView_ = makeNamedView(QStringLiteral("淘宝Webview"), ViewRole::Claim);
    claimViews_.push_back(claimView_);
}

BrowserView& MainWindow::addClaimView(const QString& account) {
    int number = 2;
    const auto named = [&number](const BrowserView* view) {
        return view->objectName() == QStringLiteral("淘宝Webview%1").arg(number);
    };
    while (std::any_of(claimViews_.begin(), claimViews_.end(), named)) ++number;
    BrowserView* view = makeNamedView(QStringLiteral("淘宝Webview%1").arg(number), ViewRole::Claim, account);
    view->widget()->stackUnder(startButton_);
    claimViews_.push_back(view);
    return *view;
}

void MainWindow::removeClaimView(BrowserView& view) {
    if (&view == claimView_) return;
    std::erase(claimViews_, &view);
    delete &view;
}

BrowserView& MainWindow::addSourceView() {
    int number = 1;
    const auto named = [&number](const BrowserView* view) {
        return view->objectName() == QStringLiteral("青篱免单采集网Webview%1").arg(number);
    };
    while (std::any_of(sourceViews_.begin(), sourceViews_.end(), named)) ++number;
    BrowserView* view = makeNamedView(QStringLiteral("青篱免单采集网Webview%1").arg(number), ViewRole::Feed);
    // A feed page's view shows its page but takes no input for the whole run.
    view->widget()->setEnabled(false);
    view->widget()->stackUnder(claimView_->widget());
    sourceViews_.push_back(view);
    return *view;
}

void MainWindow::removeSourceView(BrowserView& view) {
    std::erase(sourceViews_, &view);
    delete &view;
}

BrowserView* MainWindow::makeNamedView(const QString& name, ViewRole role, const QString& account) {
    BrowserView* view = makeView_(this, name, role, account);
    if (!view->parent()) view->setParent(this);
    view->setObjectName(name);
    QWidget* widget = view->widget();
    widget->setObjectName(name);
    widget->move(kViewPosition);
    view->setSize(0, 0);
    view->setVisible(false);
    widget->raise();
    return view;
}

void MainWindow::buildMenu() {
    // Only a popup: the window shows no menu bar.
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("菜单"));
    copyTitleAction_ = listMenu_->addAction(QStringLiteral("复制商品标题"));
    copyLinkAction_ = listMenu_->addAction(QStringLiteral("复制商品链接"));
    openLinkAction_ = listMenu_->addAction(QStringLiteral("在浏览器中打开商品链接"));
    exportHistoryAction_ = listMenu_->addAction(QStringLiteral("导出领取记录…"));
}

void MainWindow::buildTimers() {
    tabResetTimer_ = new PeriodTimer(this);
    tabResetTimer_->setObjectName(QStringLiteral("用户行为重置1"));
    heartbeatTimer_ = new PeriodTimer(this);
    heartbeatTimer_->setObjectName(QStringLiteral("beat_时钟1"));
    monitorTimer_ = new PeriodTimer(this);
    monitorTimer_->setObjectName(QStringLiteral("淘礼金监控_时钟1"));
}

void MainWindow::placeOnPage(QWidget* page, QWidget* control, const QRect& inTabControl) {
    pagePlacements_.push_back({control, inTabControl});
    control->setGeometry(inTabControl);
    placePageControls(page);
}

// Page controls are placed relative to the tab control, whatever the height of its tab bar.
void MainWindow::placePageControls(QWidget* page) {
    const QPoint pageOrigin = page->mapTo(tabs_, QPoint(0, 0));
    for (const PagePlacement& placement : pagePlacements_)
        if (placement.control->parentWidget() == page)
            placement.control->setGeometry(placement.inTabControl.translated(-pageOrigin));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
        placePageControls(static_cast<QWidget*>(watched));
    return QWidget::eventFilter(watched, event);
}

// A window manager frames the window only some time after it is shown, and may change the frame
// later: the client size then changes by as much as the frame and title bar did, so that the outer
// size stays what it was, first the designed one. A window's position is that of its frame, so the
// centred place holds. A maximized or full-screen window is the window manager's to size.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &MainWindow::keepOuterSizeAcrossFrameChanges);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    keepOuterSizeAcrossFrameChanges();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepOuterSizeAcrossFrameChanges();
}

void MainWindow::keepOuterSizeAcrossFrameChanges() {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QSize decorations = frameGeometry().size() - size();
    if (decorations == decorations_) return;
    const QSize change = decorations - std::exchange(decorations_, decorations);
    resize(size() - change);
}

}  // namespace lc
