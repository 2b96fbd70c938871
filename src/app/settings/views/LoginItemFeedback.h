#pragma once

#include "app/base/Observed.h"

#include <QWidget>

namespace caldrix {

class PaletteLabel;
class SettingsActions;
class StoreLogin;

// Why the last change of the login item failed: the store's login message in
// the warning colour, wrapped, as plain text. Hidden while there is none, so
// a host places it unconditionally. A login item here never waits for
// approval, so there is nothing to open.
class LoginItemFeedback : public QWidget {
public:
    // login: whose error it follows; settings: the message it words.
    LoginItemFeedback(const StoreLogin &login, const SettingsActions &settings, QWidget *parent = nullptr);

    // The message as shown; empty while hidden.
    QString message() const;
    PaletteLabel *label() const { return m_label; }

private:
    void refresh();

    const StoreLogin &m_login;         // Not owned.
    const SettingsActions &m_settings; // Not owned.
    PaletteLabel *m_label;
    Subscription m_errorChanged;
};

} // namespace caldrix
