/*
 * Wraps Qt's line and plain text editors in a shared painted frame. FieldFrame owns the editor,
 * paints fill, border and focus ring around it, and keeps the label and placeholder in English so
 * that retranslate() can look them up again. The subclasses create the editor, strip its own
 * decoration and say how a placeholder is shown. Construction order matters: retranslate() calls
 * the pure virtual showPlaceholder(), so the first call comes from the subclass constructors, once
 * their m_edit is set.
 */
#include "app/components/TextField.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/GroupedForm.h"
#include "app/components/LazyRowList.h"
#include "app/components/Palette.h"
#include "app/text/AppLocalization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace caldrix {

namespace {

constexpr int fieldPadding = 9;

// The frame paints the field; the editor draws only its text.
void seeThrough(QWidget *editor) {
    QPalette clear = editor->palette();
    // Base is the colour text editors fill their background with; left opaque, it would cover the
    // frame's fill.
    clear.setColor(QPalette::Base, Qt::transparent);
    editor->setPalette(clear);
    editor->setAutoFillBackground(false);
}

} // namespace

FieldFrame::FieldFrame(QWidget *editor, double verticalPadding, QWidget *parent) : QWidget(parent), m_editor(editor) {
    auto *layout = new QHBoxLayout(this);
    int vertical = static_cast<int>(verticalPadding);
    layout->setContentsMargins(fieldPadding, vertical, fieldPadding, vertical);
    // Adding the editor to the layout makes it a child of the frame, which then deletes it.
    layout->addWidget(editor);
    setFont(GroupedForm::rowFont());
    // Focus given to the frame goes on to the editor. The subclass constructors also get their
    // typed editor back from this proxy, so it has to be set here.
    setFocusProxy(editor);
    // The padding belongs to the frame, so it needs the text cursor too if the whole field is to
    // feel like one editor.
    setCursor(Qt::IBeamCursor);
    seeThrough(editor);
    editor->installEventFilter(this);
    // Registered but not run here, because showPlaceholder() has no implementation until the
    // subclass is built.
    onLanguageChange(this, [this] { retranslate(); });
}

void FieldFrame::setAccessibleLabel(std::string english) {
    m_label = std::move(english);
    retranslate();
}

void FieldFrame::setPlaceholder(std::string english) {
    m_placeholder = std::move(english);
    retranslate();
}

void FieldFrame::retranslate() {
    // An empty text is passed on as empty instead of being looked up.
    m_editor->setAccessibleName(m_label.empty() ? QString() : lookedUp(m_label));
    showPlaceholder(m_placeholder.empty() ? QString() : lookedUp(m_placeholder));
}

QColor FieldFrame::fillColor() const {
    // The page's canvas: set back from the card in both schemes.
    return Palette::canvas.in(this);
}

QColor FieldFrame::borderColor() const {
    return Palette::withOpacity(Palette::primary.in(this), 0.12);
}

bool FieldFrame::focusShown() const {
    return m_editor->hasFocus();
}

void FieldFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, radius), fillColor());
    painter.setPen(QPen(borderColor(), 1));
    // A 1 wide stroke is centred on its path, so the path moves in by 0.5 to stay inside the
    // widget, and the radius drops from 7 to 6.5 to keep the corners concentric with the fill.
    painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    paintFocusRing(painter, this, radius, focusShown());
}

void FieldFrame::mousePressEvent(QMouseEvent *event) {
    m_editor->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

bool FieldFrame::eventFilter(QObject *watched, QEvent *event) {
    // The frame paints the ring but the editor gets the focus events, so without this the ring
    // would appear or vanish only at some later repaint. The event itself still reaches the
    // editor.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// The editor is created in the base call and fetched back through focusProxy(); the cast holds
// because the same line made it a QLineEdit.
TextField::TextField(std::string accessibleLabel, QWidget *parent)
    : FieldFrame(new QLineEdit, 6, parent), m_edit(static_cast<QLineEdit *>(focusProxy())) {
    m_edit->setFrame(false);
    m_edit->setTextMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Last, because it reaches showPlaceholder(), which uses m_edit.
    setAccessibleLabel(std::move(accessibleLabel));
}

QString TextField::text() const {
    return m_edit->text();
}

void TextField::setText(const QString &text) {
    m_edit->setText(text);
}

void TextField::clear() {
    m_edit->clear();
}

void TextField::showPlaceholder(const QString &shown) {
    m_edit->setPlaceholderText(shown);
}

TextArea::TextArea(std::string accessibleLabel, QWidget *parent)
    : FieldFrame(new QPlainTextEdit, 7, parent), m_edit(static_cast<QPlainTextEdit *>(focusProxy())) {
    m_edit->setFrameShape(QFrame::NoFrame);
    // The viewport is a widget of its own with its own background, which seeThrough() does not
    // touch on the outer editor.
    m_edit->viewport()->setAutoFillBackground(false);
    // The document's own margin would add to the frame's padding.
    m_edit->document()->setDocumentMargin(0);
    m_edit->setTabChangesFocus(true);
    // Lines wrap at the editor's width by default, so there is nothing to scroll to sideways.
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slimScrollIndicator(m_edit->verticalScrollBar());
    setAccessibleLabel(std::move(accessibleLabel));
}

QString TextArea::text() const {
    return m_edit->toPlainText();
}

void TextArea::setText(const QString &text) {
    m_edit->setPlainText(text);
}

void TextArea::clear() {
    m_edit->clear();
}

void TextArea::showPlaceholder(const QString &shown) {
    m_edit->setPlaceholderText(shown);
}

} // namespace caldrix
