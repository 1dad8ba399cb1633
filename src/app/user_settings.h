// The choices a user makes in the program, kept in one INI file in the user's configuration
// directory (~/.config/lijin-claimer/settings.ini), which can also be prepared by hand:
//
//   [feeds]
//   pages=http://feed.example/coupons, https://other.example/list
//
// An address that holds a comma or a semicolon is written in double quotes.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <optional>

namespace lc {

class UserSettings {
public:
    explicit UserSettings(const QString& file);

    // The user's own file, beside the other programs' settings.
    static QString defaultFile();
    const QString& file() const { return file_; }

    // The feed pages the user chose, as written; none when the user never chose any.
    std::optional<QStringList> feedPages() const;
    void setFeedPages(const QStringList& pages);

private:
    QString file_;
    QSettings settings_;
};

// Why address cannot be a feed page, in Chinese; empty when it can: only an http or https address
// with a host, without spaces or control characters.
QString feedAddressProblem(const QString& address);

}  // namespace lc
