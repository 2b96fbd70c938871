/*
 * Paints the frame and magnifying glass itself and lays a line edit and a clear button over them.
 * The owner holds the text: typing and clearing report to the callback, and the field settles when
 * the owner answers with setText. A wish for focus is remembered in m_focusWanted, so it can be
 * made before the field is visible and is met again at each showing until withdrawn.
 */
#include "app/components/SearchField.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double searchFieldSpacing = 7;
constexpr double glyphSide = 12;

} // namespace

SearchField::SearchField(std::string placeholder, std::string text, Change onChange, bool inset, QWidget *parent)
    : QWidget(parent), m_onChange(std::move(onChange)), m_placeholder(std::move(placeholder)), m_inset(inset),
      m_edit(new QLineEdit(this)), m_clear(new SymbolButton("xmark.circle.fill", glyphSide, Palette::secondary, this)) {
    auto *row = new QHBoxLayout(this);
    int inner = static_cast<int>(padding);
    // The glyph is painted in the left margin. The edit takes the field's
    // whole height and centres its line: inset by the padding it would clip
    // the descenders of its placeholder.
    row->setContentsMargins(static_cast<int>(padding + glyphSide + searchFieldSpacing), 0, inner, 0);
    row->setSpacing(static_cast<int>(searchFieldSpacing));
    m_edit->setFrame(false);
    m_edit->setFont(Fonts::system(12));
    QPalette clear = m_edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(clear);
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_clear->setFixedSize(m_clear->sizeHint());
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // textEdited comes from the user's edits, not from setText, so the owner's answer doesn't call
    // back in a loop.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &edited) {
        if (m_onChange)
            m_onChange(edited.toStdString());
    });
    // The edit is left alone here: it empties when the owner answers with an empty text.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_onChange)
            m_onChange(std::string());
        m_edit->setFocus(Qt::OtherFocusReason);
    });
    onLanguageChange(this, [this] { retranslate(); });
    retranslate();
    setText(text);
}

void SearchField::setText(const std::string &text) {
    QString wanted = QString::fromStdString(text);
    // Setting an equal text again would move the cursor to the end while the user types in the
    // middle.
    if (m_edit->text() != wanted)
        m_edit->setText(wanted);
    m_clear->setVisible(!wanted.isEmpty());
}

void SearchField::setPlaceholder(std::string placeholder) {
    if (placeholder == m_placeholder)
        return;
    m_placeholder = std::move(placeholder);
    retranslate();
}

void SearchField::retranslate() {
    QString prompt = lookedUp(m_placeholder);
    m_edit->setPlaceholderText(prompt);
    m_edit->setAccessibleName(prompt);
    m_clear->setAccessibleName(QString::fromStdString(AppLocalization::shared().text("Clear search")));
}

void SearchField::requestFocus(bool wanted) {
    m_focusWanted = wanted;
    if (isVisible())
        takeFocusOnRequest();
}

void SearchField::followFocusRequests(const Observed<int> &request) {
    // The callback reads request by reference, and its subscription is held in m_focusRequests;
    // the call below takes in the count as it stands now.
    m_focusRequests = request.observe([this, &request] { requestFocus(request.get() >= 1); });
    requestFocus(request.get() >= 1);
}

void SearchField::takeFocusOnRequest() {
    if (m_focusWanted)
        m_edit->setFocus(Qt::ShortcutFocusReason);
}

void SearchField::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    takeFocusOnRequest();
}

bool SearchField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

QColor SearchField::borderColor() const {
    // Focus is checked first, so an inset field shows the orange border too while it is being
    // typed in.
    if (m_edit->hasFocus())
        return Palette::withOpacity(Palette::orange.in(this), 0.6);
    if (m_inset)
        return Qt::transparent;
    return Palette::withOpacity(Palette::primary.in(this), 0.1);
}

QColor SearchField::fillColor() const {
    return (m_inset ? Palette::canvas : Palette::card).in(this);
}

int SearchField::fieldHeight() {
    // With a line height of 15 the glyph's 12 + 4 = 16 wins, and 2 × 9 of padding makes 34.
    return static_cast<int>(
        std::ceil(std::max(QFontMetricsF(Fonts::system(12)).height(), glyphSide + 4) + 2 * padding));
}

QSize SearchField::sizeHint() const {
    return {220, fieldHeight()};
}

QSize SearchField::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void SearchField::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, radius), fillColor());
    QColor border = borderColor();
    if (border.alpha() > 0) {
        painter.setPen(QPen(border, 1));
        // Half a pixel in, the one-pixel stroke lies wholly inside the bounds; the radius shrinks
        // by the same half to follow the fill's corner.
        painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    QRectF glyph(padding, (bounds.height() - glyphSide) / 2, glyphSide, glyphSide);
    Symbols::draw(painter, glyph, "magnifyingglass", Palette::secondary.in(this));
}

} // namespace caldrix
