#include "app/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include "browser/browser_profile.h"
#include "browser/webengine_browser_view.h"

namespace lc {

namespace {

// After the running handler: the claim goes on first.
void tellLater(ClaimNotifications& notifications, const ResultRow& row) {
    QTimer::singleShot(0, &notifications, [&notifications, row] { notifications.tell(row); });
}

QString settingsFileIn(const QString& runDirectory, const QString& settingsFile) {
    return settingsFile.isEmpty() ? QDir(runDirectory).filePath(QStringLiteral("settings.ini"))
                                  : settingsFile;
}

}  // namespace

BrowserViewFactory webEngineViewFactory() {
    return webEngineViewFactory(sharedBrowserProfile(), feedBrowserProfile(), accountBrowserProfile);
}

BrowserViewFactory webEngineViewFactory(QWebEngineProfile* claimProfile, QWebEngineProfile* feedProfile,
                                        AccountProfiles accountProfiles) {
    return [claimProfile, feedProfile, accountProfiles](QWidget* parent, const QString&, ViewRole role,
                                                        const QString& account) -> BrowserView* {
        QWebEngineProfile* profile = claimProfile;
        if (role == ViewRole::Feed && feedProfile) profile = feedProfile;
        if (role == ViewRole::Claim && !account.isEmpty() && accountProfiles)
            profile = accountProfiles(account);
        return new WebEngineBrowserView(profile, parent);
    };
}

Program::Program(const AppConfig& config, DesktopServices services, const BrowserViewFactory& makeView,
                 const QString& runDirectory, const QString& historyFile, NoticeBounds noticeBounds,
                 const QString& settingsFile, RobotBounds robotBounds)
    : history_(historyFile, services.messages, services.files),
      window_(makeView),
      results_(
          window_.resultsList(),
          {window_.listMenu(), window_.copyTitleAction(), window_.copyLinkAction(), window_.openLinkAction()},
          services.clipboard, services.messages, services.urls),
      seenLinks_(runDirectory),
      monitor_([this](QString url,
                      QString feedPage) { return accounts_.claimLink(std::move(url), std::move(feedPage)); },
               seenLinks_, [this](int period) { window_.monitorTimer().setPeriod(period); }, config.landing,
               &handlers_),
      notice_(config.noticeBaseUrl, runDirectory,
              {.showMessage = [&messages = services.messages](const QString& text) { messages.show(text); },
               .openUrl = [&urls = services.urls](const QString& url) { urls.open(url); },
               .processEvents = [] { QCoreApplication::processEvents(); }},
              noticeBounds),
      settings_(settingsFileIn(runDirectory, settingsFile)),
      accounts_(
          window_, settings_, config.landing.prefix, config.claimHomeUrl,
          [this](std::function<QCoro::Task<>()> job) { handlers_.enqueue(std::move(job)); },
          [this](std::function<void()> job) { controller_.runInTurn(std::move(job)); }, services.messages,
          services.logins),
      notifications_(settings_, services.notifier, services.notificationSettings, robotBounds),
      feeds_(window_, monitor_, settings_, config.sourceHomeUrl,
             [this](std::function<void()> job) { controller_.runInTurn(std::move(job)); }),
      controller_(window_, accounts_, feeds_, config, services.messages, services.urls, services.feedPages,
                  services.accounts, handlers_,
                  {.monitorTick = [this] { return monitor_.monitorTick(); },
                   .startupCheck = [this] { return notice_.check(); },
                   .editNotifications = [this] { notifications_.edit(); }}) {
    QObject::connect(&accounts_, &Accounts::claimed, &results_, &ResultsTable::addRow);
    results_.showAccounts(accounts_.size() > 1);
    QObject::connect(&accounts_, &Accounts::changed, &results_,
                     [this] { results_.showAccounts(accounts_.size() > 1); });
    QObject::connect(
        &accounts_, &Accounts::succeeded,
        [&sound = services.sound, path = StartupNotice::alertSoundPath(runDirectory)] { sound.play(path); });
    QObject::connect(&results_, &ResultsTable::rowWritten, &history_, &HistoryRecorder::record);
    QObject::connect(&results_, &ResultsTable::rowWritten, &notifications_,
                     [this](const ResultRow& row) { tellLater(notifications_, row); });
    QObject::connect(&notifications_, &ClaimNotifications::notSent, &results_, &ResultsTable::addNoticeRow);
    QObject::connect(&window_.exportHistoryAction(), &QAction::triggered, &history_,
                     &HistoryRecorder::exportHistory);
    QObject::connect(&controller_, &AppController::monitoringRequested, &monitor_, &SourceMonitor::watch);
    QObject::connect(&accounts_, &Accounts::recordedByHand, &monitor_, &SourceMonitor::watch);
}

}  // namespace lc
