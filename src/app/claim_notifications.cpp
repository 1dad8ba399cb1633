#include "app/claim_notifications.h"

#include "monitor/claim_evaluator.h"
#include "text/encoding.h"

namespace lc {

bool isSuccess(const QString& result) {
    static const QString success = QString::fromStdString(gbkToUtf8(ClaimResultTexts::success()));
    return result == success;
}

ClaimNotifications::ClaimNotifications(UserSettings& settings, DesktopNotifier& desktop,
                                       NotificationSettingsEditor& editor, RobotBounds robotBounds,
                                       QObject* parent)
    : QObject(parent),
      file_(settings),
      desktop_(desktop),
      editor_(editor),
      settings_(settings.notifications()),
      sender_(robotBounds) {
    connect(&sender_, &RobotSender::gaveUp, this, &ClaimNotifications::notSent);
}

void ClaimNotifications::tell(const ClaimNews& news) {
    const bool success = isSuccess(news.result);
    if (success && settings_.desktop)
        desktop_.notify(QStringLiteral("速券通：领取成功"), news.title, news.address);
    if (settings_.address.isEmpty() || (!success && settings_.rows == RobotRows::Successes)) return;
    sender_.send({settings_.address, settings_.format, robotMessageBody(settings_.format, news)}, news.title,
                 news.address);
}

void ClaimNotifications::edit() {
    const std::optional<NotificationSettings> chosen = editor_.edit(
        settings_,
        [this](const NotificationSettings& settings, std::function<void(const QString&)> answered) {
            sendTest(settings, std::move(answered));
        });
    if (!chosen) return;
    settings_ = *chosen;
    file_.setNotifications(settings_);
}

void ClaimNotifications::sendTest(const NotificationSettings& settings,
                                  std::function<void(const QString&)> answered) {
    const RobotPost post{settings.address, settings.format,
                         robotMessageBody(settings.format, testNews(QDateTime::currentDateTimeUtc()))};
    sender_.sendOnce(post, [answered = std::move(answered)](const RobotAnswer& answer) {
        answered((answer.kind == RobotAnswer::Delivered ? QStringLiteral("发送成功。")
                                                        : QStringLiteral("发送失败。")) +
                 answer.text);
    });
}

}  // namespace lc
