#include "app/user_settings.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace lc {

namespace {

const QString kFeedPagesKey = QStringLiteral("feeds/pages");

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
