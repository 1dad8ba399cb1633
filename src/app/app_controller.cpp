#include "app/app_controller.h"

#include <QTimer>

namespace lc {

namespace {

const QString kStartNotice = QStringLiteral(
    "必看事项\r\n\r\n\r\n"
    "1.请确定已经登录 ， 否则将无法正常运行！\r\n\r\n"
    "2.使用时请将尽量停留在[淘宝登录/速券通操作预览区]的窗口界面，否则可能将无法正常领取\r\n\r\n"
    "3.只要领取过的淘客令，都会显示领取成功！\r\n\r\n"
    "4.出现刷新频繁请等待10分钟左右就自动恢复了\r\n\r\n\r\n"
    "使用过程中请确保网络一切正常");

QCoro::Task<> runNow(std::function<void()> handler) {
    handler();
    co_return;
}

}  // namespace

AppController::AppController(MainWindow& window, Accounts& accounts, WatchedFeeds& feeds, AppConfig config,
                             MessageBox& messages, UrlOpener& urls, FeedPagesEditor& feedPagesEditor,
                             AccountsEditor& accountsEditor, HandlerQueue& handlers, ControllerHooks hooks,
                             QObject* parent)
    : QObject(parent),
      window_(window),
      accounts_(accounts),
      feeds_(feeds),
      config_(std::move(config)),
      messages_(messages),
      urls_(urls),
      feedPagesEditor_(feedPagesEditor),
      accountsEditor_(accountsEditor),
      hooks_(std::move(hooks)),
      handlers_(handlers) {
    connect(&window_.startButton(), &QPushButton::clicked, this, &AppController::startMonitoring);
    connect(&window_.feedsButton(), &QPushButton::clicked, this, &AppController::editFeedPages);
    connect(&window_.accountsButton(), &QPushButton::clicked, this, &AppController::editAccounts);
    connect(&window_.notificationsButton(), &QPushButton::clicked, this, &AppController::editNotifications);
    connect(&window_.tutorialButton(), &QPushButton::clicked, this, &AppController::openTutorial);
    connect(&window_.tabs(), &QTabWidget::currentChanged, this, &AppController::onTabChanged);
    connect(&window_.tabResetTimer(), &PeriodTimer::elapsed, this, &AppController::resetTab);
    // The handlers that touch the browser views run one at a time.
    connect(&window_.heartbeatTimer(), &PeriodTimer::elapsed, this,
            [this] { runInTurn([this] { heartbeat(); }); });
    connect(&window_.monitorTimer(), &PeriodTimer::elapsed, this, [this] {
        if (hooks_.monitorTick) handlers_.enqueueTick(hooks_.monitorTick);
    });
}

bool AppController::start() {
    if (!runStartupSequence()) return false;
    window_.show();
    tellOfRejectedFeedPages();
    return true;
}

// After the window shows, and without holding up the start.
void AppController::tellOfRejectedFeedPages() {
    if (feeds_.rejectedPages().isEmpty()) return;
    const QString text =
        QStringLiteral("设置文件中的这些监控源网址不能用，没有监控：\n") +
        feeds_.rejectedPages().join(QLatin1Char('\n')) +
        QStringLiteral("\n\n其余的监控源照常监控。可以点击“监控源”页下方的“设置监控源…”修改。");
    QTimer::singleShot(0, this, [this, text] { messages_.show(text); });
}

bool AppController::runStartupSequence() {
    setUpViews();
    if (hooks_.startupCheck && !hooks_.startupCheck()) return false;
    window_.heartbeatTimer().setPeriod(kHeartbeatPeriod);
    window_.tabResetTimer().setPeriod(kTabResetPeriod);
    return true;
}

void AppController::setUpViews() {
    accounts_.setUpViews();
    feeds_.setUpViews();
}

void AppController::runInTurn(std::function<void()> job) {
    handlers_.enqueue([job = std::move(job)] { return runNow(job); });
}

void AppController::startMonitoring() {
    messages_.show(kStartNotice);
    if (feeds_.isEmpty()) {
        editFeedPages();
        if (feeds_.isEmpty()) return;
    }
    window_.startButton().hide();
    emit monitoringRequested();
}

void AppController::withTabResetWaiting(const std::function<void()>& edit) {
    PeriodTimer& tabReset = window_.tabResetTimer();
    const int resetPeriod = tabReset.period();
    tabReset.setPeriod(0);
    edit();
    tabReset.setPeriod(resetPeriod);
}

void AppController::editAccounts() {
    withTabResetWaiting([this] { accountsEditor_.edit(accounts_.actions()); });
}

void AppController::editNotifications() {
    if (hooks_.editNotifications) withTabResetWaiting(hooks_.editNotifications);
}

void AppController::editFeedPages() {
    std::optional<QStringList> pages;
    withTabResetWaiting([&] { pages = feedPagesEditor_.edit(feeds_.pages()); });
    if (!pages) return;
    feeds_.choose(*pages);
    feeds_.showPicked(window_.tabs().currentIndex() == pageIndex(Page::Source));
}

void AppController::openTutorial() {
    urls_.open(config_.tutorialUrl);
}

void AppController::heartbeat() {
    setUpViews();
}

void AppController::resetTab() {
    // The reset's own page change is not a user's pick: it switches the views once, below.
    resettingTab_ = true;
    window_.tabs().setCurrentIndex(pageIndex(Page::Login));
    resettingTab_ = false;
    switchView();
}

void AppController::onTabChanged() {
    if (!resettingTab_) switchView();
}

void AppController::switchView() {
    QTabWidget& tabs = window_.tabs();
    const QString caption = tabs.tabText(tabs.currentIndex());
    if (caption == pageCaption(Page::Login)) {
        feeds_.showPicked(false);
        accounts_.showPicked(true);
    } else if (caption == pageCaption(Page::Source)) {
        feeds_.showPicked(true);
        accounts_.showPicked(false);
    } else if (caption == pageCaption(Page::Results)) {
        feeds_.showPicked(false);
        accounts_.showPicked(false);
    } else if (caption == pageCaption(Page::Tutorial)) {
        messages_.show(QStringLiteral("请用浏览器打开观看"));
        urls_.open(config_.tutorialUrl);
    }
}

}  // namespace lc
