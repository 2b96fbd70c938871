/*
 * Turns a Content into a modal question and gives back which button answered it. ask() builds the
 * sheet on the stack, blocks in exec() and reads chosen() before the sheet goes. The constructor
 * lays out the header, texts and button row, and has each button store its index and then close
 * the sheet. Closing through dismiss() stores nothing, so the caller gets no index.
 */
#include "app/components/AlertSheet.h"

#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int sheetWidth = 420;

// The prominent look tells the default, so no action wears it.
SheetButton::Look lookOf(qsizetype index, const AlertSheet::Content &content) {
    if (index == 0)
        return content.cancelIsDefault ? SheetButton::Look::prominent : SheetButton::Look::bordered;
    if (index == 1 && !content.critical)
        return SheetButton::Look::bordered;
    return SheetButton::Look::destructive;
}

} // namespace

AlertSheet::AlertSheet(Content content, QWidget *parent) : GuardedSheet(parent) {
    dressAsSheet(*this);
    PaletteLabel *title = nullptr;
    PaletteLabel *message = nullptr;
    auto *symbol =
        new SymbolMark("exclamationmark.triangle", 28, content.critical ? Palette::red : Palette::orange, this);
    QVBoxLayout *stack = stackWithHeader(symbol, PaletteLabel::Fit::wrap, title, message);
    title->setText(content.message);
    message->setText(content.informative);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    for (qsizetype i = 0; i < content.buttons.size(); ++i) {
        auto *button = new SheetButton(lookOf(i, content), this);
        button->setText(content.buttons[i]);
        if (i > 0)
            button->refuseReturn();
        // i is captured by value because the loop variable is gone when the click comes. The index
        // is stored before done() ends exec(), so ask() finds it.
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_chosen = static_cast<int>(i);
            done(QDialog::Accepted);
        });
        m_buttons.push_back(button);
        row->addWidget(button);
    }
    if (!m_buttons.empty()) {
        if (content.cancelIsDefault)
            m_buttons.front()->makeDefault();
        m_buttons.front()->setFocus();
    }
    // The row joins the stack before the height is measured, or the sheet would be too short for
    // its buttons.
    stack->addLayout(row);
    // The wrapped texts decide the height at the sheet's width.
    setFixedSize(sheetWidth, stack->totalHeightForWidth(sheetWidth));
}

std::optional<int> AlertSheet::ask(Content content, QWidget *host) {
    if (host == nullptr)
        host = QApplication::activeWindow();
    AlertSheet sheet(std::move(content), host != nullptr ? host->window() : nullptr);
    sheet.exec();
    return sheet.chosen();
}

} // namespace caldrix
