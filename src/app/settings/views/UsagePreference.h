#pragma once

#include "app/base/Observed.h"

#include <QWidget>
#include <string>

namespace caldrix {

class HallInfoButton;
class PaletteLabel;
class ServiceClient;
class Switch;

// The settings row of the usage-statistics choice: title, subtitle and info
// button beside the switch, and under them a note while the choice has not
// reached the service or could not be saved. In a build without a service
// the switch is off and disabled, and the note says why. It shows the client's values
// and redraws the moment they change; flipping the switch is its one action.
class UsagePreference : public QWidget {
public:
    // privacy: the detail text, English (the tooltip and the popover's body).
    UsagePreference(ServiceClient &client, std::string privacy, QWidget *parent = nullptr);

    static constexpr const char *detailText =
        "Sends a random installation ID, app version and the day used. No processes, projects, files or "
        "achievements. Turning this off stops reporting and requests deletion of this installation\u2019s usage "
        "history.";
    static constexpr const char *pendingNote = "Preference will sync when you\u2019re online.";
    static constexpr const char *refusedNote = "Couldn\u2019t save this choice. Try again.";
    static constexpr const char *unsavedNote =
        "Couldn\u2019t save this choice yet. Caldrix keeps trying while it runs.";
    static constexpr const char *noServiceNote = "This build has no service to share usage statistics with.";
    static constexpr int popoverWidth = 290;

    Switch *toggle() const { return m_switch; }
    HallInfoButton *infoButton() const { return m_info; }
    PaletteLabel *note() const { return m_note; }
    bool showingDetails() const;

private:
    void flip(bool on);
    void show();

    ServiceClient &m_client; // Not owned.
    std::string m_privacy;
    Switch *m_switch;
    HallInfoButton *m_info;
    PaletteLabel *m_note;
    bool m_refused = false; // the last flip could not be kept
    Subscription m_telemetry;
    Subscription m_pending;
    Subscription m_unsaved;
};

} // namespace caldrix
