#pragma once

#include <memory>
#include <optional>
#include <QDBusConnection>
#include <QObject>

namespace caldrix {

enum class ColorScheme { light, dark };

// The application's light or dark appearance and the desktop's accessibility
// wishes. "Light" and "Dark" are fixed choices; System follows the desktop
// portal's color-scheme (1 is dark, anything else light), live, and is light
// until the portal answers, without a bus or portal, or when it does not
// answer within 300 ms. Increased contrast: the portal's "contrast" = 1, else
// GNOME's high-contrast key; reduce motion: GNOME's enable-animations false.
// Tests and renders override each. Main thread only.
class Appearance : public QObject {
    Q_OBJECT

public:
    enum class Choice { system, light, dark };

    // The process's state, following the session bus's portal once
    // followDesktop() has been called.
    static Appearance &shared();

    Appearance();
    ~Appearance() override;

    // Reads the portal (asynchronously) and subscribes to its changes.
    // connection: the session bus by default.
    void followDesktop(std::optional<QDBusConnection> connection = std::nullopt);

    void setChoice(Choice choice);
    Choice choice() const { return m_choice; }

    // The scheme the application draws in: the choice, else the desktop's.
    ColorScheme scheme() const;
    ColorScheme desktopScheme() const;
    bool increasedContrast() const;
    bool reduceMotion() const;

    // Renders and tests fix what the desktop would say; none follows it again.
    void overrideDesktopScheme(std::optional<ColorScheme> scheme);
    void overrideIncreasedContrast(std::optional<bool> on);
    void overrideReduceMotion(std::optional<bool> on);

signals:
    // After any change of the resolved scheme, contrast or motion.
    void changed();

private:
    struct Desktop;
    void setDesktop(std::optional<ColorScheme> scheme, std::optional<bool> contrast, std::optional<bool> reduceMotion);

    Choice m_choice = Choice::system;
    std::unique_ptr<Desktop> m_desktop;
    std::optional<ColorScheme> m_schemeOverride;
    std::optional<bool> m_contrastOverride;
    std::optional<bool> m_motionOverride;
};

} // namespace caldrix
