// Tells the shopper of each row of the results list beside the list, as the user chose: a desktop
// notification on every 领取成功, and a message to the notification address. Neither waits for
// anything; a message that could not be sent is named in a row of its own (notSent).
#pragma once

#include <QObject>

#include "app/desktop_services.h"
#include "app/robot_message.h"
#include "app/robot_sender.h"
#include "app/user_settings.h"

namespace lc {

class ClaimNotifications : public QObject {
    Q_OBJECT
public:
    ClaimNotifications(UserSettings& settings, DesktopNotifier& desktop, NotificationSettingsEditor& editor,
                       RobotBounds robotBounds = {}, QObject* parent = nullptr);

    const NotificationSettings& settings() const { return settings_; }
    RobotSender& sender() { return sender_; }

    // A row was written.
    void tell(const ClaimNews& news);
    // 通知设置…: the user's new choice is kept in the settings file and holds at once.
    void edit();

signals:
    void notSent(const QString& title, const QString& address, const QString& why);

private:
    void sendTest(const NotificationSettings& settings, std::function<void(const QString&)> answered);

    UserSettings& file_;
    DesktopNotifier& desktop_;
    NotificationSettingsEditor& editor_;
    NotificationSettings settings_;
    RobotSender sender_;
};

// Whether result is the text of a successful claim, as the list shows it.
bool isSuccess(const QString& result);

}  // namespace lc
