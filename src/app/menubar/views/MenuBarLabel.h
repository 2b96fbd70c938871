#pragma once

#include "app/base/Observed.h"
#include "app/scenes/LaunchPresentation.h"
#include "platform/Appearance.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <QImage>
#include <QObject>
#include <QString>
#include <vector>

namespace caldrix {

class AppUpdater;
class PageActions;
class SettingsActions;
class StoreMonitoring;
class StoreWindows;

// What the label reads of the store and asks of it: the tray figures and the
// CPU setting, and, to open the main window, its visibility and a publish.
struct MenuBarLabelStore {
    const StoreMonitoring &monitoring;
    const SettingsActions &settings;
    StoreWindows &windows;
    PageActions &pages;

    template <class Store>
    requires std::derived_from<Store, StoreWindows> MenuBarLabelStore(Store &store)
        : monitoring(store), settings(store), windows(store), pages(store) {}
    MenuBarLabelStore(const StoreMonitoring &monitoring, const SettingsActions &settings, StoreWindows &windows,
                      PageActions &pages)
        : monitoring(monitoring), settings(settings), windows(windows), pages(pages) {}
};

// The tray item's label: the flame, a badge while an update is available and
// the whole machine's CPU figure while the user wants it, spoken as
// "Caldrix N findings". It is also how the application opens its main window:
// at creation it registers openMainWindow with the launch presentation, which
// every opener goes through. Main thread only.
class MenuBarLabel : public QObject {
    Q_OBJECT

public:
    // What opening the main window needs of the application.
    struct Environment {
        // Makes or finds the main window, shows and raises it.
        std::function<void()> openWindow;
        // The delegate's application-wide setter.
        std::function<void(ActivationPolicy)> setActivationPolicy;
        // Brings the application and the window to the front.
        std::function<void()> activate;
    };

    MenuBarLabel(MenuBarLabelStore store, AppUpdater &updater, Environment environment,
                 LaunchPresentation &presentation = LaunchPresentation::shared(), QObject *parent = nullptr);
    ~MenuBarLabel() override;

    // Marks the window visible, publishes the newest snapshot, makes the
    // application regular, opens the window and activates it, in this order.
    void openMainWindow();

    // The row's pieces as they stand.
    bool showsBadge() const;
    // The CPU figure ("7.3%", "46%", "—"); none while it is turned off.
    std::optional<QString> cpuText() const;
    QString accessibilityLabel() const;

    // The row drawn as a template: black on a light tray, white on a dark
    // one, transparent elsewhere; 22 points high.
    QImage image(ColorScheme scheme, double ratio = 2) const;
    // The tray item's icon: the square glyph tinted like the row, at each of
    // trayIconSizes pixels, with the badge in its lower right corner while
    // it shows. The figure goes beside it as text.
    std::vector<QImage> trayIcons(ColorScheme scheme) const;
    static const std::vector<int> &trayIconSizes();
    // The icon for a host that draws no label, where the figure could not
    // be seen otherwise: the figure across the foot of the square, its
    // digits over two fifths of its height (narrowed where the figure is
    // wider than the square), and a small flame above it, with the badge
    // beside the flame while it shows, tinted like trayIcons, at each of
    // trayIconSizes pixels. Hosts draw items in square
    // slots (xfce4-panel's default, KDE Plasma), so a wider picture would be
    // shrunk to fit.
    std::vector<QImage> trayIconsWithFigure(ColorScheme scheme) const;
    // The text a host shows beside the icon: the figure while shown, else
    // nothing; the guide is the widest figure, so the room stays steady.
    QString trayLabel() const;
    static QString trayLabelGuide() { return QStringLiteral("100%"); }
    // The tooltip's body: the figure, and the update's word while one waits.
    QString trayToolTipText() const;

    // Images made by image() and trayIcons() in this process, all labels together: how a
    // test sees that a hidden program draws nothing.
    static std::size_t imagesMade();

signals:
    // After a change of any value the row shows.
    void changed();

private:
    MenuBarLabelStore m_store; // Its parts not owned.
    AppUpdater &m_updater;
    Environment m_environment;
    Subscription m_showCPU;
    Subscription m_cpu;
    Subscription m_findings;
    Subscription m_version;
};

} // namespace caldrix
