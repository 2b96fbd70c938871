#pragma once

#include "app/base/Observed.h"

#include <functional>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QTimer;

namespace caldrix {

class CloudBackupSetup;
class CloudPrimaryButton;
class CloudStore;
class PaletteLabel;
class SymbolButton;
class UserDefaults;

// What the banner needs from the system; each empty member takes the real one.
struct CloudBannerServices {
    UserDefaults *defaults = nullptr; // UserDefaults::standard(). Not owned.
    std::function<double()> now;      // wall seconds since 1970
    // Makes the setup sheet over the banner's window: a CloudBackupSetup,
    // shown window-modal, when empty.
    std::function<QDialog *(CloudStore &, QWidget *window)> makeSetup;
};

// The slim card atop the main window that invites to the cloud backup: a
// "sign-in" stage while signed out, a "backup" stage while signed in with
// backup off, nothing once backup is on. Its close control snoozes the
// current stage for a week; its main button opens the setup sheet (and, in
// the sign-in stage, starts the sign-in). A build without a service shows
// no card outside renders. The widget stays in its place
// while the card is hidden, so the sheet and the mode observer stay too.
class CloudBackupBanner : public QWidget {
public:
    // rendering: a render draws the card whatever the snooze.
    CloudBackupBanner(CloudStore &cloud, bool rendering, CloudBannerServices services = {}, QWidget *parent = nullptr);
    ~CloudBackupBanner() override;

    static constexpr const char *snoozedUntilKey = "cloudPrompt.snoozedUntil";
    static constexpr const char *snoozedStageKey = "cloudPrompt.snoozedStage";
    static constexpr double snoozeSeconds = 604800;

    // "sign-in" or "backup".
    std::string stage() const;
    // Whether the card shows now.
    bool cardShown() const;
    // The close control: snoozes the current stage for a week.
    void snooze();
    // The main button.
    void openSetup();
    // Looks at the store, the snooze and the clock again.
    void evaluate();

    QWidget *card() const { return m_card; }
    PaletteLabel *title() const { return m_title; }
    PaletteLabel *body() const { return m_body; }
    CloudPrimaryButton *mainButton() const { return m_main; }
    SymbolButton *closeButton() const { return m_close; }
    QDialog *setup() const { return m_setup; } // none while no sheet is open

private:
    bool wanted() const;
    std::string mode() const;

    CloudStore &m_cloud; // Not owned.
    bool m_rendering;
    CloudBannerServices m_services;
    QWidget *m_card;
    PaletteLabel *m_title;
    PaletteLabel *m_body;
    CloudPrimaryButton *m_main;
    SymbolButton *m_close;
    QPointer<QDialog> m_setup;
    std::string m_lastMode;
    QTimer *m_snoozeEnd; // Owned, as a child.
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
