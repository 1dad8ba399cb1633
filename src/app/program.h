// The whole program put together: the claim history, the window, the results table, the source
// monitor, the accounts with their claim evaluators, the start-up notice, the notifications and the
// controller that drives them. main() builds one with the real services and WebEngine views; tests build one
// with their own.
#pragma once

#include <QString>

class QWebEngineProfile;

#include "app/accounts.h"
#include "app/app_config.h"
#include "app/app_controller.h"
#include "app/claim_notifications.h"
#include "app/desktop_services.h"
#include "app/history_recorder.h"
#include "app/main_window.h"
#include "app/results_table.h"
#include "app/user_settings.h"
#include "app/watched_feeds.h"
#include "monitor/seen_link_store.h"
#include "monitor/source_monitor.h"
#include "notice/startup_notice.h"

namespace lc {

// The browser profile of an added account, made on first use; it must outlive the account's views.
using AccountProfiles = std::function<QWebEngineProfile*(const QString& account)>;

// Views on Qt WebEngine: the first account's claim view on the program's persistent profile, which
// holds its marketplace login, each added account's on one of its own, and the feed pages' views
// on one of their own, which never sees a login.
BrowserViewFactory webEngineViewFactory();
// Views on Qt WebEngine, the first account's claim view on claimProfile, an added account's on
// accountProfiles' and feed pages' views on feedProfile, which must outlive them (tests and
// benchmarks pass off-the-record ones, so the user's logins stay untouched). Without feedProfile,
// feed pages' views share claimProfile; without accountProfiles, added accounts' views do.
BrowserViewFactory webEngineViewFactory(QWebEngineProfile* claimProfile,
                                        QWebEngineProfile* feedProfile = nullptr,
                                        AccountProfiles accountProfiles = {});

class Program {
public:
    // runDirectory receives the seen-link file and the alert sound; historyFile is the claim
    // history's database; noticeBounds limit how long the notice server can hold up start-up;
    // settingsFile holds the user's choices (empty: settings.ini in runDirectory); robotBounds
    // limit the messages to the notification address.
    Program(const AppConfig& config, DesktopServices services, const BrowserViewFactory& makeView,
            const QString& runDirectory, const QString& historyFile, NoticeBounds noticeBounds = {},
            const QString& settingsFile = {}, RobotBounds robotBounds = {});

    // The start-up sequence, then the window shows. False when the notice server ended the program.
    bool start() { return controller_.start(); }

    HistoryRecorder& history() { return history_; }
    MainWindow& window() { return window_; }
    WatchedFeeds& feeds() { return feeds_; }
    UserSettings& settings() { return settings_; }
    ClaimNotifications& notifications() { return notifications_; }
    ResultsTable& results() { return results_; }
    SeenLinkStore& seenLinks() { return seenLinks_; }
    SourceMonitor& monitor() { return monitor_; }
    Accounts& accounts() { return accounts_; }
    AppController& controller() { return controller_; }

private:
    HistoryRecorder history_;  // first: it outlives everything that makes rows
    MainWindow window_;
    ResultsTable results_;
    SeenLinkStore seenLinks_;
    HandlerQueue handlers_;  // before everything that queues its handlers there
    SourceMonitor monitor_;
    StartupNotice notice_;
    UserSettings settings_;
    Accounts accounts_;
    ClaimNotifications notifications_;
    WatchedFeeds feeds_;
    AppController controller_;
};

}  // namespace lc
