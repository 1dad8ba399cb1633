#include "app/program.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include "browser/browser_profile.h"
#include "browser/webengine_browser_view.h"

namespace lc {

namespace {

ResultsHooks resultsHooks(DesktopServices services) {
    return {.setClipboardText = [&clipboard =
                                     services.clipboard](const QString& text) { clipboard.setText(text); },
            .showMessage = [&messages = services.messages](const QString& text) { messages.show(text); },
            .openUrl = [&urls = services.urls](const QString& url) { urls.open(url); }};
}

// The rows of a link's claim are filed under the feed page it came from; a page opened by hand
// comes from none.
QCoro::Task<> claimFromFeed(ClaimEvaluator& evaluator, QPointer<HistoryRecorder> history, QString url,
                            QString feedPage) {
    history->setFeedPage(feedPage);
    co_await evaluator.claimLink(std::move(url));
    if (history) history->setFeedPage({});
}

// After the running handler: the claim goes on first. The feed page is the one of the row.
void tellLater(ClaimNotifications& notifications, const QString& feedPage, const QString& title,
               const QString& address, const QString& result, const QDateTime& time) {
    const ClaimNews news{time, feedPage, {}, title, address, result};
    QTimer::singleShot(0, &notifications, [&notifications, news] { notifications.tell(news); });
}

QString settingsFileIn(const QString& runDirectory, const QString& settingsFile) {
    return settingsFile.isEmpty() ? QDir(runDirectory).filePath(QStringLiteral("settings.ini"))
                                  : settingsFile;
}

}  // namespace

BrowserViewFactory webEngineViewFactory() {
    return webEngineViewFactory(sharedBrowserProfile(), feedBrowserProfile());
}

BrowserViewFactory webEngineViewFactory(QWebEngineProfile* claimProfile, QWebEngineProfile* feedProfile) {
    return [claimProfile, feedProfile](QWidget* parent, const QString&, ViewRole role) -> BrowserView* {
        const bool ownFeedProfile = role == ViewRole::Feed && feedProfile;
        return new WebEngineBrowserView(ownFeedProfile ? feedProfile : claimProfile, parent);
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
          resultsHooks(services)),
      seenLinks_(runDirectory),
      monitor_(
          [this](QString url, QString feedPage) {
              return claimFromFeed(evaluator_, &history_, std::move(url), std::move(feedPage));
          },
          seenLinks_, [this](int period) { window_.monitorTimer().setPeriod(period); }, config.landing),
      evaluator_(window_.claimView(), config.landing.prefix,
                 {.addResultRow =
                      [this](const std::string& title, const std::string& address,
                             const std::string& result) { results_.addResultRow(title, address, result); },
                  .playAlert = [&sound = services.sound,
                                path = StartupNotice::alertSoundPath(runDirectory)] { sound.play(path); }}),
      notice_(config.noticeBaseUrl, runDirectory,
              {.showMessage = [&messages = services.messages](const QString& text) { messages.show(text); },
               .openUrl = [&urls = services.urls](const QString& url) { urls.open(url); },
               .processEvents = [] { QCoreApplication::processEvents(); }},
              noticeBounds),
      settings_(settingsFileIn(runDirectory, settingsFile)),
      notifications_(settings_, services.notifier, services.notificationSettings, robotBounds),
      feeds_(window_, monitor_, settings_, config.sourceHomeUrl,
             [this](std::function<void()> job) { controller_.runInTurn(std::move(job)); }),
      controller_(
          window_, feeds_, config, services.messages, services.urls, services.feedPages,
          {.monitorTick = [this] { return monitor_.monitorTick(); },
           .claimWaiting = [this] { return monitor_.claimWaiting(); },
           .claimTakesLoad = [this](const QString& address,
                                    LoadResult result) { return evaluator_.takesLoad(address, result); },
           .onClaimViewLoaded =
               [this](QString address, LoadResult result) {
                   return evaluator_.onClaimViewLoaded(address, result);
               },
           .startupCheck = [this] { return notice_.check(); },
           .editNotifications = [this] { notifications_.edit(); }}) {
    QObject::connect(&results_, &ResultsTable::rowAppended, &history_, &HistoryRecorder::record);
    QObject::connect(
        &results_, &ResultsTable::rowAppended, &notifications_,
        [this](const QString& title, const QString& address, const QString& result, const QDateTime& time) {
            tellLater(notifications_, history_.feedPage(), title, address, result, time);
        });
    QObject::connect(&notifications_, &ClaimNotifications::notSent, &results_, &ResultsTable::addNoticeRow);
    QObject::connect(&window_.exportHistoryAction(), &QAction::triggered, &history_,
                     &HistoryRecorder::exportHistory);
    QObject::connect(&monitor_, &SourceMonitor::tickWanted, &controller_, &AppController::requestMonitorTick);
    QObject::connect(&controller_, &AppController::monitoringRequested, &monitor_, &SourceMonitor::watch);
    QObject::connect(&evaluator_, &ClaimEvaluator::recordedByHand, &monitor_, &SourceMonitor::watch);
}

}  // namespace lc
