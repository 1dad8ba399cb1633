// The program's driver: the start-up sequence, the start button, the heartbeat, the tab reset and
// the switching of the visible browser view.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

#include "app/accounts.h"
#include "app/app_config.h"
#include "app/desktop_services.h"
#include "app/main_window.h"
#include "app/watched_feeds.h"
#include "monitor/handler_queue.h"

namespace lc {

// What the controller drives but does not own. Missing hooks do nothing; a missing start-up check
// lets the program go on.
struct ControllerHooks {
    // The monitor timer elapsed (SourceMonitor::monitorTick).
    std::function<QCoro::Task<>()> monitorTick;
    // Runs between the view setups and the timers; false ends the program before the window shows.
    std::function<bool()> startupCheck;
    // 通知设置… was pressed (ClaimNotifications::edit).
    std::function<void()> editNotifications;
};

class AppController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeartbeatPeriod = 300000;
    static constexpr int kTabResetPeriod = 8888;

    // handlers runs the browser-touching handlers one at a time; it, like the accounts, the feeds
    // and the services, must outlive the controller.
    AppController(MainWindow& window, Accounts& accounts, WatchedFeeds& feeds, AppConfig config,
                  MessageBox& messages, UrlOpener& urls, FeedPagesEditor& feedPagesEditor,
                  AccountsEditor& accountsEditor, HandlerQueue& handlers, ControllerHooks hooks = {},
                  QObject* parent = nullptr);

    // Runs the start-up sequence, then shows the window. False when the start-up check ended the
    // program: the window was never shown and no timer runs.
    bool start();

    // 按钮1: the notice, then monitoring (monitoringRequested); a user who has chosen no feed page
    // is asked for one first, and without one monitoring does not start.
    void startMonitoring();
    // 设置监控源…: the user changes the feed pages; the tab reset waits meanwhile.
    void editFeedPages();
    // 账号管理…: the user adds and removes accounts; the tab reset waits meanwhile.
    void editAccounts();
    // 通知设置…: the user changes how claims are told; the tab reset waits meanwhile.
    void editNotifications();
    // 按钮2.
    void openTutorial();
    // beat_时钟1: every view back to its home page.
    void heartbeat();
    // 用户行为重置1: back to the first page.
    void resetTab();
    // Shows the browser view that belongs to the current page.
    void switchView();
    // Runs job after the browser-touching handlers queued before it, so that a claim in flight is
    // never cut short.
    void runInTurn(std::function<void()> job);

    HandlerQueue& handlers() { return handlers_; }

signals:
    // The start button's notice was closed.
    void monitoringRequested();

private:
    bool runStartupSequence();
    void setUpViews();
    void tellOfRejectedFeedPages();
    void onTabChanged();
    void withTabResetWaiting(const std::function<void()>& edit);

    MainWindow& window_;
    Accounts& accounts_;
    WatchedFeeds& feeds_;
    AppConfig config_;
    MessageBox& messages_;
    UrlOpener& urls_;
    FeedPagesEditor& feedPagesEditor_;
    AccountsEditor& accountsEditor_;
    ControllerHooks hooks_;
    HandlerQueue& handlers_;
    bool resettingTab_ = false;
};

}  // namespace lc
