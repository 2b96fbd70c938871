#pragma once

#include "app/base/Observed.h"

#include <QWidget>
#include <vector>

class QAbstractButton;

namespace caldrix {

class LoginItemFeedback;
class MascotFrame;
class PaletteLabel;
class SheetButton;
class AppUpdater;
class CheckBox;
class SettingsActions;
class StoreLogin;

// The first-run welcome sheet: the flame, what the program does, the
// launch-at-login choice and "Start using the app", which applies that
// choice and finishes onboarding only when the login item took it. A failed
// change keeps the sheet open with the reason under the choice and "Continue
// for now", which finishes onboarding as things are. The sheet has no
// dismissal of its own: the window that shows it keeps Escape away. Return
// presses Start.
class OnboardingView : public QWidget {
public:
    // login: whose error keeps the sheet open; settings: the login choice and
    // onboarding it sets; updater: whose automatic checks the update choice
    // sets (AppUpdater::shared when none).
    OnboardingView(const StoreLogin &login, SettingsActions &settings, QWidget *parent = nullptr,
                   AppUpdater *updater = nullptr);

    static constexpr int sheetWidth = 510;

    // The height its texts need at its width: a window never squeezes it
    // below that, which would lay the headline over the flame.
    QSize minimumSizeHint() const override;

    // The launch-at-login choice, applied by Start; on at first.
    bool login() const { return m_login; }

    MascotFrame *mascot() const { return m_mascot; }
    CheckBox *loginChoice() const { return m_loginChoice; }
    LoginItemFeedback *feedback() const { return m_feedback; }
    SheetButton *startButton() const { return m_start; }
    QAbstractButton *continueButton() const { return m_continue; }
    // The private preview line in place of the update choice; none otherwise.
    PaletteLabel *previewLine() const { return m_previewLine; }
    // The daily update choice; none in a private preview.
    CheckBox *updateChoice() const { return m_updateChoice; }
    // The line under it: what checks send, or why none can run.
    PaletteLabel *updateCaption() const { return m_updateCaption; }

    // The steps of the two buttons.
    void start();
    void continueForNow();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeChips();
    QWidget *makeLoginChoice();
    QWidget *makeUpdateChoice();
    void showUpdateChoice();
    void refresh();

    const StoreLogin &m_loginStore; // Not owned.
    SettingsActions &m_settings;    // Not owned.
    bool m_login = true;
    MascotFrame *m_mascot;
    PaletteLabel *m_previewLine = nullptr;
    AppUpdater &m_updater; // Not owned.
    CheckBox *m_updateChoice = nullptr;
    PaletteLabel *m_updateCaption = nullptr;
    std::vector<Subscription> m_updateChanged;
    CheckBox *m_loginChoice = nullptr;
    LoginItemFeedback *m_feedback = nullptr;
    SheetButton *m_start;
    QAbstractButton *m_continue;
    Subscription m_errorChanged;
};

} // namespace caldrix
