/*
 * Shows an explanation in a popover that lives apart from the button that opened it. Clicks go
 * through setPresented, which builds a new popover each time and drops it on closing. Whether one
 * is open is read from m_popover alone, so that pointer has to be cleared whichever side ends
 * first.
 */
#include "app/flame/views/HallInfoButton.h"

#include "app/components/Fonts.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/text/AppLocalization.h"

#include <QVBoxLayout>

namespace caldrix {

namespace {

// The popover's column: the title over the explanation.
QWidget *explanation(const std::string &title, const std::string &message, const HallInfoButton::Look &look) {
    auto *content = new QWidget;
    content->setFixedWidth(look.width);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(look.inset, look.inset, look.inset, look.inset);
    stack->setSpacing(8);
    auto *heading = new PaletteLabel(Fonts::system(13, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    heading->setText(lookedUp(title));
    auto *text = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap);
    text->setText(lookedUp(message));
    stack->addWidget(heading);
    stack->addWidget(text);
    // A wrapped text's height follows from its width, so it is measured once both labels are
    // filled and added. The default look leaves 270 - 2 * 16 = 238 for the text.
    content->setFixedHeight(stack->totalHeightForWidth(look.width));
    return content;
}

} // namespace

HallInfoButton::HallInfoButton(std::string title, std::string message, QWidget *parent)
    : HallInfoButton(std::move(title), std::move(message), Look(), parent) {}

HallInfoButton::HallInfoButton(std::string title, std::string message, Look look, QWidget *parent)
    : SymbolButton("info.circle", 11, Palette::secondary, parent), m_title(std::move(title)),
      m_message(std::move(message)), m_look(std::move(look)) {
    setFixedSize(22, 22);
    setPlainHelp(this, lookedUp(m_message));
    setAccessibleName(lookedUp(m_look.accessibleName.empty() ? "About " + m_title : m_look.accessibleName));
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!presented()); });
}

HallInfoButton::~HallInfoButton() {
    // The popover is not a child of the button, so it would otherwise stay open without it.
    if (m_popover != nullptr)
        m_popover->close();
}

void HallInfoButton::setPresented(bool presented) {
    if (presented == this->presented())
        return;
    if (!presented) {
        // m_popover is left alone here; the popover's callback or its deletion clears it.
        m_popover->close();
        return;
    }
    // The callback may run after the button is gone; the guarded pointer is null by then.
    QPointer<HallInfoButton> self(this);
    auto *popover = new MetricPopover(explanation(m_title, m_message, m_look), [self] {
        if (self)
            self->m_popover = nullptr;
    });
    // A click on this button while it is open only closes it.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover = popover;
    popover->showBy(this);
}

} // namespace caldrix
