#include "app/menubar/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>

namespace caldrix {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool answeredYes(const QDBusMessage &reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

} // namespace

TrayHost::TrayHost(bool shows, bool drawsLabels, QObject *parent)
    : QObject(parent), m_shows(shows), m_drawsLabels(drawsLabels) {}

bool TrayHost::drawsLabelsFor(const QString &processName) {
    // As /proc/PID/comm gives it: at most 15 characters.
    static const QStringList drawing = {QStringLiteral("gnome-shell"), QStringLiteral("indicator-appli"),
                                        QStringLiteral("ayatana-indicat")};
    return drawing.contains(processName.left(15));
}

// The watcher's process tells which host this is.
void TrayHost::learnHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusReply<uint> pid = bus.interface()->servicePid(watcherService);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.isValid() ? pid.value() : 0));
    QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    bool draws = drawsLabelsFor(name);
    if (draws == m_drawsLabels)
        return;
    m_drawsLabels = draws;
    emit changed();
}

std::unique_ptr<TrayHost> TrayHost::live() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::make_unique<TrayHost>(false);
    // Asked once at start and waited for: the launch decides on the answer.
    bool watched = bus.interface()->isServiceRegistered(watcherService).value();
    QDBusMessage reply = watched ? bus.call(hostQuestion(), QDBus::Block, 2000) : QDBusMessage();
    auto host = std::make_unique<TrayHost>(answeredYes(reply), false);
    if (watched)
        host->learnHost();
    // A watcher too busy to answer in time is asked again without waiting:
    // a host it names later still gets the item's icon.
    if (watched && reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
         reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout")))
        host->askWatcher(-1);
    auto *watch = new QDBusServiceWatcher(watcherService, bus,
                                          QDBusServiceWatcher::WatchForRegistration |
                                              QDBusServiceWatcher::WatchForUnregistration,
                                          host.get());
    TrayHost *shown = host.get();
    QObject::connect(watch, &QDBusServiceWatcher::serviceRegistered, shown, [shown] {
        shown->learnHost();
        shown->askWatcher();
    });
    QObject::connect(watch, &QDBusServiceWatcher::serviceUnregistered, shown, [shown] { shown->set(false); });
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), watcherPath, watcherService, QString::fromLatin1(signal), shown, SLOT(askWatcher()));
    return host;
}

void TrayHost::askWatcher(int timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), timeout), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        set(answeredYes(call->reply()));
    });
}

void TrayHost::set(bool shows) {
    if (shows == m_shows)
        return;
    m_shows = shows;
    emit changed();
}

} // namespace caldrix
