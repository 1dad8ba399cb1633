#include "app/user_settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace lc {

namespace {

const QString kFeedPagesKey = QStringLiteral("feeds/pages");
const QString kAccountNamesKey = QStringLiteral("accounts/names");
const QString kDesktopKey = QStringLiteral("notify/desktop");
const QString kAddressKey = QStringLiteral("notify/address");
const QString kFormatKey = QStringLiteral("notify/format");
const QString kRowsKey = QStringLiteral("notify/send");

// The names written in the file, in the order of the enums.
const QString kFormatNames[] = {QStringLiteral("json"), QStringLiteral("wecom"), QStringLiteral("dingtalk"),
                                QStringLiteral("feishu")};
const QString kRowsNames[] = {QStringLiteral("success"), QStringLiteral("all")};

template <typename Enum, std::size_t N>
Enum fromName(const QString& name, const QString (&names)[N], Enum fallback) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == name.trimmed().toLower()) return static_cast<Enum>(i);
    return fallback;
}

}  // namespace

UserSettings::UserSettings(const QString& file) : file_(file), settings_(file, QSettings::IniFormat) {}

QString UserSettings::defaultFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("settings.ini"));
}

std::optional<QStringList> UserSettings::feedPages() const {
    if (!settings_.contains(kFeedPagesKey)) return std::nullopt;
    QStringList pages = settings_.value(kFeedPagesKey).toStringList();
    for (QString& page : pages) page = page.trimmed();
    pages.removeAll(QString());
    return pages;
}

void UserSettings::setFeedPages(const QStringList& pages) {
    settings_.setValue(kFeedPagesKey, pages);
    settings_.sync();
}

// The first place always belongs to the program's own login, whatever its name in the file.
QStringList UserSettings::accountNames() const {
    const QStringList written = settings_.value(kAccountNamesKey).toStringList();
    const QString first = written.value(0).trimmed();
    QStringList names{accountNameProblem(first, {}).isEmpty() ? first : QStringLiteral("账号1")};
    for (const QString& name : written.mid(1))
        if (accountNameProblem(name.trimmed(), names).isEmpty()) names.append(name.trimmed());
    return names;
}

void UserSettings::setAccountNames(const QStringList& names) {
    settings_.setValue(kAccountNamesKey, names);
    settings_.sync();
}

NotificationSettings UserSettings::notifications() const {
    NotificationSettings notifications;
    notifications.desktop = settings_.value(kDesktopKey, true).toBool();
    const QString address = settings_.value(kAddressKey).toString().trimmed();
    if (notificationAddressProblem(address).isEmpty()) notifications.address = address;
    notifications.format =
        fromName(settings_.value(kFormatKey).toString(), kFormatNames, notifications.format);
    notifications.rows = fromName(settings_.value(kRowsKey).toString(), kRowsNames, notifications.rows);
    return notifications;
}

void UserSettings::setNotifications(const NotificationSettings& notifications) {
    settings_.setValue(kDesktopKey, notifications.desktop);
    settings_.setValue(kAddressKey, notifications.address);
    settings_.setValue(kFormatKey, kFormatNames[static_cast<int>(notifications.format)]);
    settings_.setValue(kRowsKey, kRowsNames[static_cast<int>(notifications.rows)]);
    settings_.sync();
}

QString accountNameProblem(const QString& name, const QStringList& taken) {
    if (name.trimmed().isEmpty()) return QStringLiteral("账号名称不能是空的");
    if (name.size() > 20) return QStringLiteral("账号名称最多 20 个字");
    const bool controlOrComma = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == u',' ||
               c == u'，';
    });
    if (controlOrComma) return QStringLiteral("账号名称里不能有逗号或控制字符");
    if (taken.contains(name.trimmed())) return QStringLiteral("已经有这个名称的账号了");
    return {};
}

QString notificationAddressProblem(const QString& address) {
    return address.isEmpty() ? QString() : feedAddressProblem(address);
}

QString feedAddressProblem(const QString& address) {
    if (address.isEmpty()) return QStringLiteral("网址是空的");
    const bool spaceOrControl = std::any_of(address.begin(), address.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    if (spaceOrControl) return QStringLiteral("网址里不能有空格或控制字符");
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("只能是 http:// 或 https:// 开头的网址");
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("网址格式不对，缺少网站地址");
    return {};
}

}  // namespace lc
