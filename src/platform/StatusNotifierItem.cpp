/*
 * Puts a tray item on D-Bus and keeps it registered with the tray's watcher. The item holds the
 * state and the bus name, while its StatusNotifierAdaptor child exports that state as properties,
 * signals and slots. A setter stores the new value and then emits the adaptor's signal, upon which
 * hosts read the property back; clicks arrive as slot calls and leave through Actions. The types
 * must be registered and the adaptor created before the object is put on the bus, since hosts may
 * ask at once.
 */
#include "platform/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QtEndian>
#include <unistd.h>

// The protocol's structures: a picture (iiay) and the tooltip (sa(iiay)ss).
struct SniPixmap {
    int width = 0;
    int height = 0;
    // Four bytes per pixel in the order alpha, red, green, blue, row after row without padding.
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;
struct SniToolTip {
    QString icon;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};
// Lets QVariant carry these types, as property values need. The macro has to stand at global
// scope.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap) {
    // The begin and end calls make the three values one structure; the order of the writes fixes
    // its signature.
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs both directions, and this one must read the fields in the order they
// are written.
const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &tip) {
    argument.beginStructure();
    // Qt's own list operator writes the pictures and calls the SniPixmap operator for each.
    argument << tip.icon << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &tip) {
    argument.beginStructure();
    argument >> tip.icon >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace caldrix {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

// The protocol's form of one picture.
StatusNotifierItem::Pixmap pixmap(const QImage &image) {
    // Makes each pixel one 32-bit number 0xAARRGGBB with colours not premultiplied, whatever
    // format the image came in.
    QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierItem::Pixmap made{plain.width(), plain.height(), {}};
    // Widened first so that the product is not computed in int. A picture of 22 by 22 takes 1936
    // bytes.
    made.argb.resize(qsizetype(plain.width()) * plain.height() * 4);
    auto *out = reinterpret_cast<uchar *>(made.argb.data());
    for (int y = 0; y < plain.height(); ++y) {
        // Fetched line by line, as an image's lines may be longer in memory than its width, while
        // the output runs on without gaps. The pixel 0x80FF0000 becomes the bytes 80 FF 00 00 on
        // any machine.
        const auto *line = reinterpret_cast<const quint32 *>(plain.constScanLine(y));
        for (int x = 0; x < plain.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return made;
}

void registerTypes() {
    // A static's initializer runs once, so later items skip the registration.
    static bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)done;
}

// One bus name per item in this process.
int nextItemNumber() {
    // Starts at 1 and never goes back, so an item made after another is gone still gets a new
    // name.
    static int number = 0;
    return ++number;
}

} // namespace

// The exported interface. Properties are read from the item each time a
// host asks; the item's setters announce changes through the signals.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    // Being a child of the item is what lets ExportAdaptors find this object; it is also deleted
    // with the item.
    explicit StatusNotifierAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    // Constant: the item disappears by leaving the bus, not by changing its status.
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves all the icon name and path properties, which leaves IconPixmap as the only source of
    // a picture.
    QString empty() const { return {}; }
    SniPixmaps noPixmaps() const { return {}; }
    // Builds a new list at each read, but QByteArray shares its data, so the pixels are not
    // copied.
    SniPixmaps iconPixmap() const {
        SniPixmaps list;
        for (const StatusNotifierItem::Pixmap &pixmap : m_item->pixmaps())
            list.append({pixmap.width, pixmap.height, pixmap.argb});
        return list;
    }
    SniToolTip toolTip() const { return {QString(), {}, m_item->toolTipTitle(), m_item->toolTipText()}; }
    // Activate opens the panel; the menu comes through ContextMenu.
    bool itemIsMenu() const { return false; }
    // Nothing is exported at this path. An empty string would not be a valid D-Bus object path.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const { return m_item->label(); }
    QString labelGuide() const { return m_item->labelGuide(); }

public slots:
    // Passes on the host's coordinates unchanged; without a function the click does nothing.
    void Activate(int x, int y) {
        if (m_item->actions().activate)
            m_item->actions().activate(QPoint(x, y));
    }
    void SecondaryActivate(int x, int y) { Activate(x, y); }
    void ContextMenu(int x, int y) {
        if (m_item->actions().contextMenu)
            m_item->actions().contextMenu(QPoint(x, y));
    }
    // Accepted and ignored, so a host that sends it gets a normal reply instead of an unknown
    // method error.
    void Scroll(int, const QString &) {}

signals:
    // Hosts subscribe by these exact names. The item's setters emit NewIcon, NewToolTip and
    // XAyatanaNewLabel; the values behind the other signals do not change after construction.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    StatusNotifierItem *m_item; // Not owned: the parent.
};

StatusNotifierItem::StatusNotifierItem(QString id, QString title, Actions actions, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_title(std::move(title)), m_actions(std::move(actions)), m_bus(bus) {
    registerTypes();
    // Created even without a bus, because the setters emit through this pointer unconditionally.
    m_adaptor = new StatusNotifierAdaptor(this);
    if (!m_bus.isConnected())
        return;
    // The first item of process 4321 is org.kde.StatusNotifierItem-4321-1.
    QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(nextItemNumber());
    // Both registrations hold or neither does: if the object cannot be exported, the name is given
    // back and m_service stays empty.
    if (!m_bus.registerService(name) || !m_bus.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)) {
        m_bus.unregisterService(name);
        return;
    }
    m_service = name;
    m_watcher = new QDBusServiceWatcher(watcherService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    // Connected before the first attempt, so a watcher that appears in between is not missed. A
    // watcher that restarts has forgotten its items and is told again the same way.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { registerWithWatcher(); });
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    // An empty name means that nothing was registered, so there is nothing to undo.
    if (m_service.isEmpty())
        return;
    m_bus.unregisterObject(itemPath);
    m_bus.unregisterService(m_service);
}

void StatusNotifierItem::registerWithWatcher() {
    // Without a watcher there is no one to tell; its arrival calls again.
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                       watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    // Only the bus name is sent; the watcher then looks for the item at the protocol's usual path,
    // which is itemPath.
    call << m_service;
    // The reply is not looked at: with no watcher running it is merely an error.
    m_bus.asyncCall(call);
}

StatusNotifierItem::Icon StatusNotifierItem::icon(const std::vector<QImage> &pictures) {
    Icon made;
    made.reserve(pictures.size());
    for (const QImage &picture : pictures)
        made.push_back(pixmap(picture));
    return made;
}

// Does not compare with the old pictures, so each call makes hosts fetch the icon again.
void StatusNotifierItem::setIcon(Icon icon) {
    m_pixmaps = std::move(icon);
    emit m_adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &text) {
    if (title == m_toolTipTitle && text == m_toolTipText)
        return;
    m_toolTipTitle = title;
    m_toolTipText = text;
    emit m_adaptor->NewToolTip();
}

// The text is stored even when it is not announced, so a host that reads the property gets the
// current one. The comparison is with the last announced text, not the last stored: setting "5"
// silently and then "5" with announce still emits the signal.
void StatusNotifierItem::setLabel(const QString &label, const QString &guide, bool announce) {
    m_label = label;
    m_guide = guide;
    if (!announce || (label == m_announcedLabel && guide == m_announcedGuide))
        return;
    m_announcedLabel = label;
    m_announcedGuide = guide;
    emit m_adaptor->XAyatanaNewLabel(label, guide);
}

} // namespace caldrix

#include "StatusNotifierItem.moc"
