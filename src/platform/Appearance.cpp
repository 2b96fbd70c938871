/*
 * Decides the color scheme, contrast and motion setting the program shows, and emits changed()
 * when one of the three really differs. The desktop's values arrive over D-Bus, as answers to Read
 * calls and as live change signals; both pass through the same apply step into setDesktop(). The
 * getters layer the sources: an override beats the desktop's value, which beats a default of
 * light, normal contrast and full motion. For the scheme, an explicit user choice stands above all
 * of these.
 */
#include "platform/Appearance.h"

#include <array>
#include <functional>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMetaType>
#include <QPointer>
#include <tuple>
#include <utility>

namespace caldrix {

namespace {

constexpr const char *portalService = "org.freedesktop.portal.Desktop";
constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
constexpr const char *settingsInterface = "org.freedesktop.portal.Settings";
constexpr int answerTimeout = 300; // milliseconds; the window opens light rather than waiting longer

// The values index settingKeys and heardLive, so their order must match the table, and
// settingCount must stay last.
enum Setting { colorScheme, portalContrast, gnomeHighContrast, gnomeAnimations, settingCount };

struct SettingKey {
    const char *nameSpace;
    const char *key;
};

// The portal exposes GNOME's gsettings namespaces beside its own.
constexpr std::array<SettingKey, settingCount> settingKeys{{
    {"org.freedesktop.appearance", "color-scheme"},
    {"org.freedesktop.appearance", "contrast"},
    {"org.gnome.desktop.a11y.interface", "high-contrast"},
    {"org.gnome.desktop.interface", "enable-animations"},
}};

// Namespace and key must both match. Changes to other desktop settings arrive through the same
// signal and end here as nullopt.
std::optional<Setting> settingFor(const QString &nameSpace, const QString &key) {
    for (int i = 0; i < settingCount; ++i)
        if (nameSpace == QLatin1String(settingKeys[i].nameSpace) && key == QLatin1String(settingKeys[i].key))
            return static_cast<Setting>(i);
    return std::nullopt;
}

// Read answers a variant holding the value's variant; signals carry one layer.
QVariant unwrapped(QVariant value) {
    // Two is the upper bound: a value with one layer or none leaves the loop early, so both
    // sources can share this function.
    for (int layer = 0; layer < 2 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++layer)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// QVariant would also turn text or a bool into a number. Checking the type first makes an
// unexpected answer count as no answer, which keeps the earlier value.
std::optional<unsigned> number(const QVariant &value) {
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toUInt();
    default:
        return std::nullopt;
    }
}

// As strict as number(): toBool() alone would accept numbers and text too.
std::optional<bool> boolean(const QVariant &value) {
    if (value.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Callers compare this before and after a change, so a change hidden behind a choice or an
// override emits nothing.
std::tuple<ColorScheme, bool, bool> resolved(const Appearance &appearance) {
    return {appearance.scheme(), appearance.increasedContrast(), appearance.reduceMotion()};
}

} // namespace

// Receives the portal's SettingChanged; QtDBus delivers signals to slots only.
class PortalListener : public QObject {
    Q_OBJECT

public:
    explicit PortalListener(std::function<void(const QDBusMessage &)> onChange) : m_onChange(std::move(onChange)) {}

public slots:
    // followDesktop() names this slot in a SLOT() string that is matched at run time, so a rename
    // or a new parameter type would still compile but cut the connection.
    void settingChanged(const QDBusMessage &message) { m_onChange(message); }

private:
    std::function<void(const QDBusMessage &)> m_onChange;
};

// What the desktop last said; absent until it answers.
struct Appearance::Desktop {
    // These three are what the getters read; the two contrast sources below feed the combined
    // contrast value.
    std::optional<ColorScheme> scheme;
    std::optional<bool> contrast;
    std::optional<bool> reduceMotion;

    // Contrast has two sources: the portal's own key and GNOME's.
    std::optional<bool> portalContrast;
    std::optional<bool> gnomeHighContrast;

    // A value heard live is newer than a Read answer still on its way.
    std::array<bool, settingCount> heardLive{};
    // Answers to an earlier followDesktop() are stale.
    unsigned generation = 0;
    // Turns null by itself when the listener is destroyed, so deleting through it is harmless on
    // the first call.
    QPointer<PortalListener> listener;
};

Appearance &Appearance::shared() {
    static Appearance appearance;
    return appearance;
}

Appearance::Appearance() : m_desktop(std::make_unique<Desktop>()) {}

// Defined here because unique_ptr needs the complete Desktop type to destroy it.
Appearance::~Appearance() = default;

// May be called again, for instance with another connection. Values already known stay in use
// until the new bus answers, and also when it is not connected.
void Appearance::followDesktop(std::optional<QDBusConnection> connection) {
    QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
    const unsigned generation = ++m_desktop->generation;
    m_desktop->heardLive.fill(false);
    delete m_desktop->listener.data(); // QtDBus drops its subscription with it
    if (!bus.isConnected())
        return;

    // Both the listener and the Read watchers keep a copy of this lambda. A value of the wrong
    // type falls through and changes nothing.
    auto apply = [this](Setting setting, const QVariant &wrapped) {
        QVariant value = unwrapped(wrapped);
        switch (setting) {
        case colorScheme:
            if (std::optional<unsigned> n = number(value))
                setDesktop(*n == 1 ? ColorScheme::dark : ColorScheme::light, std::nullopt, std::nullopt);
            break;
        case portalContrast:
            if (std::optional<unsigned> n = number(value))
                m_desktop->portalContrast = *n == 1;
            break;
        case gnomeHighContrast:
            if (std::optional<bool> on = boolean(value))
                m_desktop->gnomeHighContrast = *on;
            break;
        case gnomeAnimations:
            // Inverted: animations switched on means motion is not reduced.
            if (std::optional<bool> on = boolean(value))
                setDesktop(std::nullopt, std::nullopt, !*on);
            break;
        case settingCount:
            break;
        }
        // Either source can switch contrast on, and a silent one counts as off: portal 0 with
        // GNOME true gives true. While neither has given a usable value, contrast stays absent.
        if (setting == portalContrast || setting == gnomeHighContrast) {
            if (m_desktop->portalContrast || m_desktop->gnomeHighContrast)
                setDesktop(std::nullopt,
                           m_desktop->portalContrast.value_or(false) || m_desktop->gnomeHighContrast.value_or(false),
                           std::nullopt);
        }
    };

    auto *listener = new PortalListener([this, apply](const QDBusMessage &message) {
        const QList<QVariant> args = message.arguments();
        // The arguments are namespace, key and value, as in the "ssv" signature given to
        // connect().
        if (args.size() != 3)
            return;
        std::optional<Setting> setting = settingFor(args[0].toString(), args[1].toString());
        if (!setting)
            return;
        // Makes a Read answer for this setting that arrives later be ignored, since it may hold
        // the older value.
        m_desktop->heardLive[*setting] = true;
        apply(*setting, args[2]);
    });
    listener->setParent(this);
    m_desktop->listener = listener;
    // Subscribing comes before the Read calls, so a change made while they are under way is not
    // missed.
    bus.connect(portalService, portalPath, settingsInterface, "SettingChanged", "ssv", listener,
                SLOT(settingChanged(QDBusMessage)));

    for (int i = 0; i < settingCount; ++i) {
        const auto setting = static_cast<Setting>(i);
        QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "Read");
        read << QString(settingKeys[i].nameSpace) << QString(settingKeys[i].key);
        // The calls do not block. Answers come through the event loop in whatever order, which is
        // why each handler carries its own setting and generation.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, answerTimeout), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, apply, setting, generation](QDBusPendingCallWatcher *call) {
                    // Comes before the early return so that failed and stale calls are released
                    // too. The watcher is still emitting its signal, so it cannot be deleted
                    // directly.
                    call->deleteLater();
                    // Errors, an absent key and timeouts leave what the desktop said before.
                    if (call->isError() || generation != m_desktop->generation || m_desktop->heardLive[setting])
                        return;
                    const QList<QVariant> args = call->reply().arguments();
                    if (!args.isEmpty())
                        apply(setting, args.first());
                });
    }
}

// Going from system to dark on a desktop that is already dark stores the choice but emits nothing.
void Appearance::setChoice(Choice choice) {
    const auto before = resolved(*this);
    m_choice = choice;
    if (resolved(*this) != before)
        emit changed();
}

// Light also covers the time before the desktop's first answer.
ColorScheme Appearance::desktopScheme() const {
    if (m_schemeOverride)
        return *m_schemeOverride;
    return m_desktop->scheme.value_or(ColorScheme::light);
}

ColorScheme Appearance::scheme() const {
    switch (m_choice) {
    case Choice::light:
        return ColorScheme::light;
    case Choice::dark:
        return ColorScheme::dark;
    case Choice::system:
        break;
    }
    return desktopScheme();
}

// The user's choice covers the scheme alone, so contrast and motion depend on just the override
// and the desktop.
bool Appearance::increasedContrast() const {
    return m_contrastOverride ? *m_contrastOverride : m_desktop->contrast.value_or(false);
}

bool Appearance::reduceMotion() const {
    return m_motionOverride ? *m_motionOverride : m_desktop->reduceMotion.value_or(false);
}

// nullopt lifts the override, and the desktop's latest value shows again. The same holds for the
// two overrides below.
void Appearance::overrideDesktopScheme(std::optional<ColorScheme> scheme) {
    const auto before = resolved(*this);
    m_schemeOverride = scheme;
    if (resolved(*this) != before)
        emit changed();
}

void Appearance::overrideIncreasedContrast(std::optional<bool> on) {
    const auto before = resolved(*this);
    m_contrastOverride = on;
    if (resolved(*this) != before)
        emit changed();
}

void Appearance::overrideReduceMotion(std::optional<bool> on) {
    const auto before = resolved(*this);
    m_motionOverride = on;
    if (resolved(*this) != before)
        emit changed();
}

// An absent argument means "leave as it is", so each setting can be updated alone. Values arriving
// under an override are still stored, ready for when it is lifted.
void Appearance::setDesktop(std::optional<ColorScheme> scheme, std::optional<bool> contrast,
                            std::optional<bool> reduceMotion) {
    // Must be taken before the first write, or the comparison at the end would find no difference.
    const auto before = resolved(*this);
    if (scheme)
        m_desktop->scheme = scheme;
    if (contrast)
        m_desktop->contrast = contrast;
    if (reduceMotion)
        m_desktop->reduceMotion = reduceMotion;
    if (resolved(*this) != before)
        emit changed();
}

} // namespace caldrix

#include "Appearance.moc"
