/*
 * Builds the callback that shows a short text in a popover by a control; the English form wraps
 * its lookup in a function and hands it to the general form.
 */
#include "app/components/HandOffNote.h"

#include "app/components/Fonts.h"
#include "app/components/MetricPopover.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {

HandOffFailed handOffNote(QWidget *control, std::string english) {
    return handOffNote(control, [english = std::move(english)] { return lookedUp(english); });
}

HandOffFailed handOffNote(QWidget *control, std::function<QString()> made) {
    // QPointer turns null when the control is deleted, so the callback may outlive it.
    return [control = QPointer<QWidget>(control), made = std::move(made)] {
        if (!control || !control->isVisible())
            return;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(14, 10, 14, 10);
        auto *text = new PaletteLabel(Fonts::system(12), Palette::primary, PaletteLabel::Fit::wrap, content);
        // The text is made on each call, so it follows a language change since the callback was
        // built.
        text->setText(made());
        text->setFixedWidth(260);
        column->addWidget(text);
        auto *note = new MetricPopover(content, {});
        note->setObjectName(QStringLiteral("handOffNote"));
        note->setAccessibleName(text->text());
        note->showBy(control);
    };
}

} // namespace caldrix
