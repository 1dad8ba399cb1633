#include "app/dbus_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <algorithm>

#include "app/results_table.h"

namespace lc {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kReplyTimeoutMs = 5000;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QVariantMap hints() {
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar{1})}};
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    return hints;
}

}  // namespace

DBusNotifier::DBusNotifier(UrlOpener& urls, const QDBusConnection& bus, QObject* parent)
    : QObject(parent), urls_(urls), bus_(bus) {
    // From whichever process provides the service now.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
}

// A service that does not read markup shows it as it is written, so the body is escaped only for
// one that does; the first notification asks which.
void DBusNotifier::notify(const QString& summary, const QString& body, const QString& link) {
    if (!bus_.isConnected()) return;
    if (markup_) {
        show(summary, body, link);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call(QStringLiteral("GetCapabilities")), kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, link](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *finished;
                if (capabilities.isError()) return;  // no service: asked again with the next one
                markup_ = capabilities.value().contains(QStringLiteral("body-markup"));
                show(summary, body, link);
            });
}

void DBusNotifier::show(const QString& summary, const QString& body, const QString& link) {
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // Never expires: the shopper may be away from the desk when the coupon is claimed.
    notify << QStringLiteral("速券通") << uint{0} << QString() << summary
           << (markup_.value_or(false) ? body.toHtmlEscaped() : body)
           << QStringList{QStringLiteral("default"), QStringLiteral("打开商品链接")} << hints() << 0;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, link](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> id = *finished;
                if (!id.isError()) remember(id.value(), link);
            });
}

std::deque<std::pair<uint, QString>>::iterator DBusNotifier::find(uint id) {
    return std::find_if(links_.begin(), links_.end(), [id](const auto& entry) { return entry.first == id; });
}

// An id given again stands for the new notification only.
void DBusNotifier::remember(uint id, const QString& link) {
    if (const auto before = find(id); before != links_.end()) links_.erase(before);
    links_.emplace_back(id, link);
    if (links_.size() > kLinksKept) links_.pop_front();
}

void DBusNotifier::onActionInvoked(uint id, const QString& action) {
    const auto notification = find(id);
    if (notification == links_.end() || action != QStringLiteral("default")) return;
    if (isWebAddress(notification->second)) urls_.open(notification->second);
}

void DBusNotifier::onClosed(uint id, uint) {
    if (const auto notification = find(id); notification != links_.end()) links_.erase(notification);
}

}  // namespace lc
