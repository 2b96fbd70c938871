/*
 * Keeps three answers about the session's tray (whether a host shows items, whether it draws
 * labels, which scheme its panel has) and emits changed when one of them becomes different. live()
 * waits for the first answer and then connects to the bus: a watcher that appears leads to
 * learnHost() and askWatcher(), one that leaves to set(false), and a host that comes or goes to
 * askWatcher(), whose reply ends in set(). learnHost() recognises the host by the process behind
 * the watcher's name and asks for the panel's scheme only on xfce.
 */
#include "app/menubar/TrayHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QPointer>

namespace caldrix {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

// The standard Properties.Get call takes an interface name and a property name; the watcher's
// interface has the same name as its service, so one constant serves for both.
QDBusMessage hostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

// An error, a reply without arguments and a default-made message all count as no. Get wraps its
// value in a D-Bus variant, hence the two steps of unpacking.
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
    // The argument is cut as well, so a full name matches like a cut one: "indicator-application"
    // becomes "indicator-appli".
    return drawing.contains(processName.left(15));
}

// The watcher's process tells which host this is.
void TrayHost::learnHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusReply<uint> pid = bus.interface()->servicePid(watcherService);
    // Without a valid pid the path names process 0, which has no entry in /proc. The file does not
    // open, the name stays empty and the host counts as one that draws no labels.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid.isValid() ? pid.value() : 0));
    QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
    bool draws = drawsLabelsFor(name);
    // askPanelScheme() overwrites m_panelScheme without a signal, so the old value is kept to
    // compare below; one changed then covers both label and scheme.
    std::optional<ColorScheme> scheme = m_panelScheme;
    // xfce4-panel serves the tray itself or from its plugin wrapper.
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid.isValid() ? pid.value() : 0));
    // The arguments in cmdline are separated by zero bytes, so the first piece is the program's
    // path.
    QByteArray program = command.open(QIODevice::ReadOnly) ? command.readAll().split('\0').value(0) : QByteArray();
    if (name == QLatin1String("xfce4-panel") || program.contains("/xfce4/panel/")) {
        askPanelScheme();
    } else {
        m_panelScheme.reset();
    }
    if (draws == m_drawsLabels && scheme == m_panelScheme)
        return;
    m_drawsLabels = draws;
    emit changed();
}

namespace {

const QString xfconf = QStringLiteral("org.xfce.Xfconf");
const QString xfconfPath = QStringLiteral("/org/xfce/Xfconf");
const QString panelChannel = QStringLiteral("xfce4-panel");
const QString darkMode = QStringLiteral("/panels/dark-mode");

} // namespace

// xfce4-panel keeps "dark-mode" in its settings: on, the panel is dark
// whatever the applications' theme says.
void TrayHost::askPanelScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    static bool following = false;
    if (!following)
        following = bus.connect(xfconf, xfconfPath, xfconf, QStringLiteral("PropertyChanged"), this,
                                SLOT(panelSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage get = QDBusMessage::createMethodCall(xfconf, xfconfPath, xfconf, QStringLiteral("GetProperty"));
    get << panelChannel << darkMode;
    // Blocks for at most half a second; an error or a timeout leaves the scheme unset.
    QDBusMessage reply = bus.call(get, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_panelScheme =
            reply.arguments().first().value<QDBusVariant>().variant().toBool() ? ColorScheme::dark : ColorScheme::light;
    else
        m_panelScheme.reset();
}

void TrayHost::panelSettingChanged(const QString &channel, const QString &property, const QDBusVariant &value) {
    // The signal reports other channels and properties too, so all but the panel's dark mode are
    // dropped.
    if (channel != panelChannel || property != darkMode)
        return;
    ColorScheme scheme = value.variant().toBool() ? ColorScheme::dark : ColorScheme::light;
    // An unset scheme equals neither value, so the first one reported is always announced.
    if (m_panelScheme == scheme)
        return;
    m_panelScheme = scheme;
    emit changed();
}

std::unique_ptr<TrayHost> TrayHost::live() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::make_unique<TrayHost>(false);
    // Asked once at start and waited for: the launch decides on the answer.
    bool watched = bus.interface()->isServiceRegistered(watcherService).value();
    // Without a watcher no question is sent, and the empty message counts as no.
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
    // The service watcher is a child of the host and goes with it.
    auto *watch = new QDBusServiceWatcher(
        watcherService, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
        host.get());
    // The lambdas keep the plain pointer because the unique_ptr is handed to the caller; the host
    // as context object ends the connections with it.
    TrayHost *shown = host.get();
    // The host is learned first, so labels and scheme are already right when the reply turns the
    // tray on.
    QObject::connect(watch, &QDBusServiceWatcher::serviceRegistered, shown, [shown] {
        shown->learnHost();
        shown->askWatcher();
    });
    QObject::connect(watch, &QDBusServiceWatcher::serviceUnregistered, shown, [shown] { shown->set(false); });
    // No sender is named, so the signals still arrive after another process has taken over the
    // watcher's name.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), watcherPath, watcherService, QString::fromLatin1(signal), shown, SLOT(askWatcher()));
    return host;
}

void TrayHost::askWatcher(int timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(hostQuestion(), timeout), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Deleted later because the call watcher is still emitting its own signal here.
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

void TrayHost::setDrawsLabels(bool draws) {
    if (draws == m_drawsLabels)
        return;
    m_drawsLabels = draws;
    emit changed();
}

} // namespace caldrix
