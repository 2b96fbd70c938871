/*
 * Follows the store's login error and rebuilds the line from the message the settings word for it.
 * refresh() sets text and visibility together, so message() can rely on the hidden state.
 */
#include "app/settings/views/LoginItemFeedback.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreLogin.h"
#include "app/text/AppLocalization.h"

#include <QVBoxLayout>

namespace caldrix {

LoginItemFeedback::LoginItemFeedback(const StoreLogin &login, const SettingsActions &settings, QWidget *parent)
    : QWidget(parent), m_login(login), m_settings(settings),
      m_label(new PaletteLabel(Fonts::system(11), Palette::warningText, PaletteLabel::Fit::wrap)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_errorChanged = m_login.loginError.observe([this] { refresh(); });
    refresh();
}

QString LoginItemFeedback::message() const {
    // isHidden() tells whether this widget itself was hidden, so the message can be read even
    // before the surrounding window is shown.
    return isHidden() ? QString() : m_label->text();
}

void LoginItemFeedback::refresh() {
    std::optional<std::string> message = m_settings.loginMessage();
    // The platform's own words come inside it: never markup.
    m_label->setText(message ? lookedUp(*message) : QString());
    if (!message)
        hide();
    else if (parentWidget() != nullptr)
        show();
}

} // namespace caldrix
