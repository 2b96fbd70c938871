#include "app/settings/views/LoginItemFeedback.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"

#include <QVBoxLayout>

namespace caldrix {

LoginItemFeedback::LoginItemFeedback(CaldrixStore &store, QWidget *parent)
    : QWidget(parent), m_store(store),
      m_label(new PaletteLabel(Fonts::system(11), Palette::warningText, PaletteLabel::Fit::wrap)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_errorChanged = m_store.loginError.observe([this] { refresh(); });
    refresh();
}

QString LoginItemFeedback::message() const { return isHidden() ? QString() : m_label->text(); }

void LoginItemFeedback::refresh() {
    std::optional<std::string> message = m_store.loginMessage();
    // The platform's own words come inside it: never markup.
    m_label->setText(message ? lookedUp(*message) : QString());
    if (!message)
        hide();
    else if (parentWidget() != nullptr)
        show();
}

} // namespace caldrix
