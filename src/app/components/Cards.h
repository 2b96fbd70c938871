#pragma once

#include "app/components/Palette.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;

#include <functional>
#include <optional>
#include <string>

namespace caldrix {

// A rounded rectangle with continuous corners: the curve starts earlier than
// a circular arc and eases into the straight edge, so the corner has no kink.
// Every rounded shape of the interface comes from here.
QPainterPath continuousRoundedRect(const QRectF &rect, double radius);

// The rounded card every surface sits on: the card fill, an optional tint
// gradient, a hairline border in dark or increased contrast, and two soft
// shadows below it. Paintable without a widget (renders, other painters).
struct CardStyle {
    double cornerRadius = 18;
    std::optional<AdaptiveColor> tint;
};

struct CardPainter {
    // The room the shadows take outside the card (left, top, right, bottom).
    static QMargins shadowMargins();
    // Draws the card filling card (its shadows fall outside it).
    static void paint(QPainter &painter, const QRectF &card, const CardStyle &style, ColorScheme scheme,
                      bool increasedContrast);
    // One shadow's shape: the card in black, blurred by blurRadius, with room
    // for the blur around it, at scale pixels per point; made once per size.
    static const QImage &shadow(QSizeF size, double cornerRadius, double blurRadius, double scale);
    // The same made by blurring the whole card, however large.
    static QImage blurredShadow(QSizeF size, double cornerRadius, double blurRadius, double scale);
};

// A widget drawn as a card; its children lie on the card, inside the shadow
// margins.
class CardBackground : public QWidget {
public:
    explicit CardBackground(CardStyle style = {}, QWidget *parent = nullptr);
    const CardStyle &style() const { return m_style; }
    // The card's own rectangle inside the widget.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CardStyle m_style;
};

// What card draws under over, a widget lying on the card's inside, painted
// in over's coordinates from a still bitmap of the card: the backdrop that
// lets something moving on a card repaint itself alone.
std::function<void(QPainter &painter)> cardBackdrop(const CardBackground *card, const QWidget *over);

// Content padded on every side and stretched to the full width, leading
// aligned, on a card with corner radius 18.
class Surface : public CardBackground {
public:
    Surface(QWidget *content, double padding = 16, std::optional<AdaptiveColor> tint = std::nullopt,
            QWidget *parent = nullptr);
};

// The small upper-case caption: the translation of text, upper-cased in the
// interface language, size 10 semibold, letter spacing 1.5, secondary.
class Eyebrow : public QWidget {
public:
    explicit Eyebrow(std::string text, QWidget *parent = nullptr);
    // What it shows now.
    QString shownText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;
    std::string m_text;
};

// A capsule label: optional symbol and the translated text, size 10 medium,
// in color's text tone, padded 8 by 5, on the colour at 0.09.
class Pill : public QWidget {
public:
    Pill(std::string text, std::optional<std::string> symbol, AdaptiveColor color, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 5;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownText() const;
    std::string m_text;
    std::optional<std::string> m_symbol;
    AdaptiveColor m_color;
};

// The plain flame shape fitted (aspect kept) into its rectangle, in the
// caller's colour.
class FlameSilhouette : public QWidget {
public:
    explicit FlameSilhouette(AdaptiveColor color = Palette::primary, QWidget *parent = nullptr);
    // Draws the flame's own outline, not its glyph box, fitted into rect.
    static void paint(QPainter &painter, const QRectF &rect, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_color;
};

// Adds card, a child of layout's widget, to a column laid out by the card's
// visible top and bottom: its shadows reach over the spacing around it, so
// the gaps between cards are the spacing. Sideways the column keeps out of
// the shadows (see besideCards).
void addCard(QBoxLayout *layout, QWidget *card, int stretch = 0);

// A grid of cards laid out by their visible edges, so its spacing is the gap
// between cards; its margins leave room for the outer cards' shadows.
QGridLayout *cardGrid();
void addCard(QGridLayout *grid, QWidget *card, int row, int column);

// A row of text beside the cards of a page, in owner: inset by the room the
// cards' shadows take, so it lines up with their edges.
QHBoxLayout *besideCards(QWidget *owner);

} // namespace caldrix
