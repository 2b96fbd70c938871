#pragma once

#include "app/components/mascot/FlameExpression.h"
#include "app/components/Palette.h"

#include <optional>
#include <QWidget>

namespace caldrix {

// The flame character: its body with one of the twelve faces, fitted 25 : 32
// into its rectangle. Every picture of the flame with a face (mascot, mark,
// window icon, renders) is drawn by paint.
class FlameArtwork : public QWidget {
public:
    // What the face shows.
    struct Face {
        MascotMood mood = MascotMood::calm; // decides when there is no expression
        std::optional<FlameExpression> expression;
        bool blink = false; // both eyes closed, whatever the face

        FlameExpression shown() const { return expression ? *expression : FlameExpression::ofMood(mood); }
    };

    // The artwork's own colours, fixed in both schemes.
    static QColor ink();           // pupils, lines, mouths
    static QColor cream();         // eye whites and teeth
    static QColor standardInner(); // the inner flame everywhere but the panicking window icon

    FlameArtwork(Face face, AdaptiveColor bodyColor = Palette::orange,
                 AdaptiveColor innerColor = {standardInner(), standardInner()}, QWidget *parent = nullptr);

    const Face &face() const { return m_face; }
    void setFace(Face face);

    static void paint(QPainter &painter, const QRectF &rect, const Face &face, const QColor &bodyColor,
                      const QColor &innerColor);
    QSize sizeHint() const override { return {50, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Face m_face;
    AdaptiveColor m_body;
    AdaptiveColor m_inner;
};

} // namespace caldrix
