// The choices a user makes in the program, kept in one INI file in the user's configuration
// directory (~/.config/lijin-claimer/settings.ini), which can also be prepared by hand:
//
//   [feeds]
//   pages=http://feed.example/coupons, https://other.example/list
//
//   [accounts]
//   names=账号1, 妈妈
//
//   [notify]
//   desktop=true
//   address=https://robot.example/send?key=...
//   format=wecom
//   send=success
//
// An address that holds a comma or a semicolon is written in double quotes.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

namespace lc {

// How a message to a notification address is written (robot_message.h).
enum class RobotFormat { Json, WeCom, DingTalk, Feishu };
// Which rows go to the notification address.
enum class RobotRows { Successes, All };

// How the shopper hears of a claim beside the list: the desktop's notification on each 领取成功
// (on unless turned off), and a message to the address when there is one.
struct NotificationSettings {
    bool desktop = true;
    QString address{};  // empty: no messages
    RobotFormat format = RobotFormat::Json;
    RobotRows rows = RobotRows::Successes;

    bool operator==(const NotificationSettings&) const = default;
};

class UserSettings {
public:
    explicit UserSettings(const QString& file);

    // The user's own file, beside the other programs' settings.
    static QString defaultFile();
    const QString& file() const { return file_; }

    // The feed pages the user chose, as written; none when the user never chose any.
    std::optional<QStringList> feedPages() const;
    void setFeedPages(const QStringList& pages);

    // The accounts' names, in their order; the first is the account of the program's own login.
    // 账号1 alone when the file names none, and in the first place when the first name cannot be
    // one (accountNameProblem); any other such name, or one that comes twice, is left out.
    QStringList accountNames() const;
    void setAccountNames(const QStringList& names);

    // What the file says, with defaults for what it does not; an address that cannot be one
    // (notificationAddressProblem) counts as none, an unknown format or choice of rows as the default.
    NotificationSettings notifications() const;
    void setNotifications(const NotificationSettings& notifications);

private:
    QString file_;
    QSettings settings_;
};

// Why address cannot be a feed page, in Chinese; empty when it can: only an http or https address
// with a host, without spaces or control characters.
QString feedAddressProblem(const QString& address);
// Why name cannot be a new account's, in Chinese; empty when it can: 1 to 20 characters, no
// control characters or commas, not one of taken.
QString accountNameProblem(const QString& name, const QStringList& taken);
// The same for a notification address, which may also be empty (no messages).
QString notificationAddressProblem(const QString& address);

}  // namespace lc
