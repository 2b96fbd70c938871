#pragma once

#include "app/base/Observed.h"

#include <QWidget>
#include <vector>

namespace caldrix {

class AppUpdater;
class PaletteLabel;
class SheetButton;
class Switch;

// The content of the settings section "Software updates": the automatic-check
// switch, what the updates do, the updater's status line, the last check and
// the check button; in a private preview one line only. It keeps nothing of
// its own: every row follows the updater live. Coming on screen starts the
// updater.
class UpdateSettings : public QWidget {
public:
    explicit UpdateSettings(AppUpdater &updater, QWidget *parent = nullptr);

    // None in a private preview.
    Switch *automaticSwitch() const { return m_automatic; }
    PaletteLabel *status() const { return m_status; }
    PaletteLabel *lastChecked() const { return m_lastChecked; }
    SheetButton *checkButton() const { return m_check; }
    // The private preview's line; none otherwise.
    PaletteLabel *previewLine() const { return m_preview; }
    // The rows shown, top to bottom: texts as shown (the switch's and the
    // button's titles).
    QStringList shownRows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void refresh();

    AppUpdater &m_updater; // Not owned.
    // Owned, as children.
    Switch *m_automatic = nullptr;
    PaletteLabel *m_caption = nullptr;
    PaletteLabel *m_status = nullptr;
    PaletteLabel *m_lastChecked = nullptr;
    SheetButton *m_check = nullptr;
    PaletteLabel *m_preview = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
