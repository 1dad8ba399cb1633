// Desktop notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), which GNOME, KDE, Xfce and most others provide. Every call is asynchronous,
// so a service that is slow or missing holds up nothing; a missing one is not reported.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "app/desktop_services.h"

namespace lc {

class DBusNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit DBusNotifier(UrlOpener& urls, const QDBusConnection& bus = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);

    void notify(const QString& summary, const QString& body, const QString& link) override;

    // Notifications the service never said it closed are forgotten beyond these, the oldest first.
    static constexpr std::size_t kLinksKept = 100;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void show(const QString& summary, const QString& body, const QString& link);
    void remember(uint id, const QString& link);
    std::deque<std::pair<uint, QString>>::iterator find(uint id);

    UrlOpener& urls_;
    QDBusConnection bus_;
    std::optional<bool> markup_;  // whether the service reads markup in the body, once asked
    // Of the notifications shown and not yet closed, the oldest first. Not ordered by id: a service
    // that restarts numbers its notifications from 1 again.
    std::deque<std::pair<uint, QString>> links_;
};

}  // namespace lc
