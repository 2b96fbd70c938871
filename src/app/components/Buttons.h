#pragma once

#include "app/components/Palette.h"

#include <QAbstractButton>
#include <string>

namespace caldrix {

// The small painted buttons of rows and fields. Each follows the colour
// scheme of whatever it sits in, shows the pointing hand while enabled and
// takes the keyboard focus by Tab only, drawing an orange ring then; a click
// never moves the focus. Their texts are set already looked up; a hue is
// drawn in its text tone (AdaptiveColor::text).

// Return on a focused TextButton or SymbolButton (a link, a close cross)
// clicks it, as a click would, and goes no further: a sheet's default
// button never takes it. SmallPushButton, whose rows' buttons quit, stop and
// restore, answers a click or Space only.

// A small bordered push button ("Quit", "Stop" in a row): 11-pt text,
// 22 high, 8 pt of room either side.
class SmallPushButton : public QAbstractButton {
public:
    explicit SmallPushButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Borderless text in one colour ("Ignore").
class TextButton : public QAbstractButton {
public:
    TextButton(QFont font, AdaptiveColor color, QWidget *parent = nullptr);
    // The size of such a button showing text.
    static QSize sizeFor(const QFont &font, const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QColor color() const { return m_color.in(this); }
    void setColor(AdaptiveColor color);
    // Centred by default; Qt::AlignLeft starts the text at the button's
    // edge, for a link that lines up with the text above it.
    void setTextAlignment(Qt::Alignment horizontal);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AdaptiveColor m_color;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};

// A borderless symbol at size points, centred in the button ("xmark.circle.fill").
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(std::string symbol, double size, AdaptiveColor color, QWidget *parent = nullptr);
    const std::string &symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::string m_symbol;
    double m_size;
    AdaptiveColor m_color;
};

// Return or Enter on button: clicks it while enabled and takes the key, so
// that no default button of its window takes it too. Whether it was such a
// key. For a painted button's keyPressEvent.
bool clickOnReturn(QAbstractButton &button, QKeyEvent *event);

// The keyboard focus ring every painted control draws around its rectangle.
void paintFocusRing(QPainter &painter, const QWidget *widget, double radius);
// The same ring, for a frame whose focus sits on a child it wraps.
void paintFocusRing(QPainter &painter, const QWidget *widget, double radius, bool focused);
// The ring of a control filled with the accent, on which the orange ring
// would not show: inset, in ink (the colour of the control's text).
void paintFocusRingOnFill(QPainter &painter, const QWidget *widget, double radius, const QColor &ink);

} // namespace caldrix
