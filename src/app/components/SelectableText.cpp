#include "app/components/SelectableText.h"

#include <QPalette>

namespace caldrix {

SelectableText::SelectableText(QFont font, AdaptiveColor color, QWidget *parent)
    : QLabel(parent), m_color(color.text()) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// The colour follows the scheme the label is drawn in, which a render may
// set after the text.
void SelectableText::paintEvent(QPaintEvent *event) {
    QColor wanted = m_color.in(this);
    if (palette().color(QPalette::WindowText) != wanted) {
        QPalette shown = palette();
        shown.setColor(QPalette::WindowText, wanted);
        shown.setColor(QPalette::Text, wanted);
        setPalette(shown);
    }
    QLabel::paintEvent(event);
}

} // namespace caldrix
