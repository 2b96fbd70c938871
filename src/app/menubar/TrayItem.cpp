/*
 * Keeps the system tray icon in step with the label and opens the panel or the main window when
 * the icon is activated. Changes of label, appearance, language and host all lead to refresh(),
 * which draws a new picture only when its Face differs from the last one drawn. The popup deletes
 * itself on closing and m_panel then turns null, so that pointer also tells whether a panel is
 * open.
 */
#include "TrayItem.h"

#include "MenuBarLabel.h"
#include "TrayHost.h"
#include "Appearance.h"
#include "scenes/SceneRegistry.h"
#include "store/CaldrixStore.h"
#include "text/AppLocalization.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {

namespace {

// Below an icon in the top half of its screen, above one in the bottom half,
// kept on the screen.
QPoint panelPosition(const QRect &anchor, const QSize &size) {
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(anchor.topLeft(), size);
    // On a 1920 x 1080 screen, a 24 pixel icon at (1800, 0) and a 300 x 400 panel give x = 1811 -
    // 150 = 1661, held back to 1620, and y = 24, just below the icon.
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < area.center().y() ? anchor.bottom() + 1 : anchor.top() - size.height();
    // QRect::right() is the last pixel inside, hence the + 1. The inner max keeps the upper bound
    // from falling below the lower when the panel is wider than the screen; the left edge then
    // wins.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace

TrayItem::TrayItem(MenuBarLabel &label, CaldrixStore &store, const SceneRegistry &scenes, AppCommands &commands,
                   const std::function<void(QMenu &)> &fillMenu, QObject *parent, std::unique_ptr<TrayHost> host)
    : QObject(parent), m_label(label), m_store(store), m_scenes(scenes), m_commands(commands),
      m_host(host ? std::move(host) : TrayHost::live()) {
    fillMenu(m_menu);
    // The icon does not own the menu; m_menu is declared before m_icon and so outlives it.
    m_icon.setContextMenu(&m_menu);
    connect(&m_label, &MenuBarLabel::changed, this, [this] { refresh(); });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { refresh(); });
    connect(&AppLocalization::shared(), &AppLocalization::languageChanged, this, [this] {
        refresh();
        if (m_panel)
            fillPanel();
    });
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            activate();
    });
    connect(m_host.get(), &TrayHost::changed, this, [this] { refresh(); });
    refresh();
}

TrayItem::~TrayItem() {
    // The popup has no parent, so an open one must be deleted here.
    delete m_panel.data();
    m_icon.hide();
}

// Shown from the first picture on: Qt shows no item without an icon. A host
// that leaves keeps the last picture, for when it comes back.
void TrayItem::refresh() {
    QString tip = m_label.accessibilityLabel();
    if (tip != m_icon.toolTip())
        m_icon.setToolTip(tip);
    if (!m_host->shows())
        return;
    ColorScheme scheme = Appearance::shared().scheme();
    Face face{scheme, m_label.showsBadge(), m_label.cpuText()};
    // Face must hold everything the picture depends on, or a change would not be drawn. It is
    // stored only when drawn, so changes made without a host are caught up when one returns.
    if (m_face == face)
        return;
    m_face = face;
    m_icon.setIcon(QIcon(QPixmap::fromImage(m_label.image(scheme, 2))));
    if (!m_icon.isVisible())
        m_icon.show();
}

void TrayItem::activate() {
    if (m_scenes.trayPanel) {
        showPanel();
        return;
    }
    if (const std::function<void()> &open = m_store.openMain.get())
        open();
}

void TrayItem::showPanel() {
    // A second activation closes the open panel.
    if (m_panel) {
        m_panel->close();
        return;
    }
    auto *popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popup is as large as the panel asks, whenever that changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Set before fillPanel(), which uses it as parent and adds to its layout.
    m_panel = popup;
    fillPanel();
    m_anchor = m_icon.geometry();
    // Where the tray reports no geometry, the pointer's position stands in as a one pixel anchor.
    if (m_anchor.isEmpty())
        m_anchor = QRect(QCursor::pos(), QSize(1, 1));
    // Gives the popup its final size now, since place() computes from it.
    layout->activate();
    place();
    popup->installEventFilter(this);
    popup->show();
    popup->activateWindow();
}

void TrayItem::place() {
    m_panel->move(panelPosition(m_anchor, m_panel->size()));
}

bool TrayItem::eventFilter(QObject *watched, QEvent *event) {
    // Growing or shrinking content resizes the popup, which would otherwise drift from its icon or
    // off the screen.
    if (watched == m_panel && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void TrayItem::fillPanel() {
    // Later: the old content may be what changed the language.
    if (m_panelContent)
        m_panelContent->deleteLater();
    m_panelContent = m_scenes.trayPanel(m_store, m_commands, m_panel);
    m_panel->layout()->addWidget(m_panelContent);
}

} // namespace caldrix
