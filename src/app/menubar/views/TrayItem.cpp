#include "app/menubar/views/TrayItem.h"

#include "app/menubar/TrayHost.h"
#include "app/menubar/views/MenuBarLabel.h"
#include "app/store/StoreWindows.h"
#include "app/text/AppLocalization.h"
#include "platform/Appearance.h"

#include <algorithm>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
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
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.center().y() < area.center().y() ? anchor.bottom() + 1 : anchor.top() - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

// Some hosts send 0, 0 where they know no position.
std::optional<QPoint> known(QPoint at) {
    if (at.isNull())
        return std::nullopt;
    return at;
}

} // namespace

TrayItem::TrayItem(MenuBarLabel &label, const StoreWindows &windows, PanelMaker makePanel,
                   const std::function<void(QMenu &)> &fillMenu, QObject *parent, std::unique_ptr<TrayHost> host)
    : QObject(parent), m_label(label), m_windows(windows), m_makePanel(std::move(makePanel)),
      m_item(QStringLiteral("caldrix"), QStringLiteral("Caldrix"),
             {[this](QPoint at) { activate(known(at)); },
              [this](QPoint at) { m_menu.popup(known(at).value_or(QCursor::pos())); }}),
      m_host(host ? std::move(host) : TrayHost::live()) {
    fillMenu(m_menu);
    connect(&m_label, &MenuBarLabel::changed, this, [this] { refresh(); });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { refresh(); });
    onLanguageChange(this, [this] {
        refresh();
        if (m_panel)
            fillPanel();
    });
    connect(m_host.get(), &TrayHost::changed, this, [this] { refresh(); });
    refresh();
}

// Hidden before it is destroyed: the panel redraws its closed state as it
// hides, which it cannot do once its window is being torn down.
TrayItem::~TrayItem() {
    if (QWidget *panel = m_panel.data()) {
        panel->hide();
        delete panel;
    }
}

// Texts cost nothing to keep current; the icon is drawn only while a host
// shows it, and kept for when a host that left comes back.
void TrayItem::refresh() {
    m_item.setToolTip(m_label.accessibilityLabel(), m_label.trayToolTipText());
    m_item.setLabel(m_label.trayLabel(), MenuBarLabel::trayLabelGuide(), m_host->drawsLabels());
    if (!m_host->shows())
        return;
    // Drawn for the panel it sits on: its own scheme where the host tells
    // it, else the desktop's; never the program's own appearance.
    ColorScheme scheme = m_host->panelScheme().value_or(Appearance::shared().desktopScheme());
    // A host that draws no label gets the figure in the icon.
    QString figure = m_host->drawsLabels() ? QString() : m_label.trayLabel();
    bool badge = m_label.showsBadge();
    if (m_scheme == scheme && m_iconFigure == figure && m_iconBadge == badge)
        return;
    m_scheme = scheme;
    m_iconFigure = figure;
    m_iconBadge = badge;
    m_item.setIcon(icons(scheme, figure, badge));
}

// Kept in the protocol's form: a figure shown again is neither drawn nor
// converted again.
const StatusNotifierItem::Icon &TrayItem::icons(ColorScheme scheme, const QString &figure, bool badge) {
    auto same = [&](const DrawnIcons &drawn) {
        return drawn.scheme == scheme && drawn.figure == figure && drawn.badge == badge;
    };
    auto found = std::find_if(m_drawn.begin(), m_drawn.end(), same);
    if (found == m_drawn.end()) {
        if (m_drawn.size() == keptIcons)
            m_drawn.pop_back();
        m_drawn.push_front({scheme, figure, badge,
                            StatusNotifierItem::icon(figure.isEmpty() ? m_label.trayIcons(scheme)
                                                                      : m_label.trayIconsWithFigure(scheme))});
    } else if (found != m_drawn.begin()) {
        std::rotate(m_drawn.begin(), found, found + 1);
    }
    return m_drawn.front().icon;
}

void TrayItem::activate(std::optional<QPoint> at) {
    if (m_makePanel) {
        showPanel(at.value_or(QCursor::pos()));
        return;
    }
    if (const std::function<void()> &open = m_windows.openMain.get())
        open();
}

void TrayItem::showPanel(QPoint at) {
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
    m_panel = popup;
    fillPanel();
    m_anchor = QRect(at, QSize(1, 1));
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
    if (watched == m_panel && event->type() == QEvent::Resize)
        place();
    return QObject::eventFilter(watched, event);
}

void TrayItem::fillPanel() {
    // Later: the old content may be what changed the language.
    if (m_panelContent)
        m_panelContent->deleteLater();
    m_panelContent = m_makePanel(m_panel);
    m_panel->layout()->addWidget(m_panelContent);
}

} // namespace caldrix
