#include "gui/DesktopNotice.h"

#include "gui/UiText.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>

namespace veltrane {

namespace {

constexpr int kShownMs = 10000;
// A service that hangs must not hold the window longer than this.
constexpr int kServiceWaitMs = 3000;

bool NotifyOverDbus(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // A plain call, not an interface object: that would first ask the service to describe
    // itself, with the bus's own long timeout.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("Veltrane") << uint(0) << QStringLiteral("veltrane") << title << text << QStringList()
           << QVariantMap() << int(kShownMs);
    const QDBusMessage reply = bus.call(notify, QDBus::Block, kServiceWaitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool NotifyInTray(const QString& title, const QString& text) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    // One icon for the balloon, gone again once it has been shown.
    auto* tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
    tray->show();
    tray->showMessage(title, text, QSystemTrayIcon::Information, kShownMs);
    QTimer::singleShot(kShownMs, tray, &QObject::deleteLater);
    return true;
}

} // namespace

NoticeRoute ShowDesktopNotice(const std::string& title, const std::string& text) {
    if (NotifyOverDbus(ToQ(title), ToQ(text))) return NoticeRoute::Notifications;
    if (NotifyInTray(ToQ(title), ToQ(text))) return NoticeRoute::Tray;
    return NoticeRoute::None;
}

} // namespace veltrane
