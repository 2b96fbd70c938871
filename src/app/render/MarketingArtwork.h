#pragma once

#include "app/components/mascot/FlameExpression.h"

#include <functional>
#include <memory>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>
#include <vector>

class QPainter;

namespace caldrix {

class CaldrixStore;
class FlameArtwork;

// The pictures only the marketing render draws. Their words are fixed
// English: pictures of the product, not screens of it.
namespace MarketingAssets {

// The flame face of the marketing pictures: calm, the given expression, eyes
// open, in the artwork's own colours.
FlameArtwork *marketingFlame(FlameExpression expression, QWidget *parent = nullptr);

// The flame mark and the tray glyph at the sizes the brand uses, one row on
// white, 283 x 125 points.
std::unique_ptr<QWidget> brandSizes();
// The twelve faces with their names, three rows of four, on paper.
std::unique_ptr<QWidget> expressionSheet();

// Lines of one font and colour, each line as wide as its text, drawn at
// extra points apart and aligned within the widest.
struct TextBlock {
    QStringList lines;
    QFont font;
    QColor color;
    double extra = 0;
    Qt::Alignment alignment = Qt::AlignLeft;

    QSizeF size() const;
    void draw(QPainter &painter, QPointF topLeft) const;
};

// One drawing placed by its centre.
struct Layer {
    QPointF centre;
    QSizeF size;
    std::function<void(QPainter &, const QRectF &)> draw;

    QRectF rect() const {
        return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
    }
};

// The main window around the store's current page, 1081 x 1041 points: a
// 40-point title bar, a divider, then the sidebar, a divider and the page
// at the top of an 890 x 1000 frame. The page is chosen when it is made.
class ProductWindowPreview : public QWidget {
public:
    static constexpr QSize windowSize{1081, 1041};
    static constexpr QSize pageSize{890, 1000};

    explicit ProductWindowPreview(CaldrixStore &store, QWidget *parent = nullptr);

    // The frame the page sits in.
    QWidget *pageFrame() const { return m_pageFrame; }
    QSize sizeHint() const override { return windowSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_pageFrame = nullptr; // Owned, as a child.
};

// A strip of the desktop's top bar with the application's item beside the
// system's, 420 x 28 points.
class MacMenuBarPreview : public QWidget {
public:
    explicit MacMenuBarPreview(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {420, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The words of the installer's background.
struct InstallerWords {
    QString eyebrow = "ONE DRAG. LESS DRAMA.";
    QString title = "Give the flame a home.";
    QString subtitle = "Drag the app into your programs folder.";
    QString hint = "Then open it from your app menu.\nLook for the flame in your tray.";
    QString brand = "CALDRIX";
};

// The background of the installer's window, 640 x 440 points: headline, a
// winking flame, two cards with an arrow between them and a hint below.
class InstallerBackground : public QWidget {
public:
    using Words = InstallerWords;

    explicit InstallerBackground(Words words = {}, QWidget *parent = nullptr);
    // Every layer over the paper, back to front.
    std::vector<Layer> layers() const;
    QSize sizeHint() const override { return {640, 440}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Words m_words;
};

// The card of a link shared on social media, 1200 x 630 points.
class SocialArtwork : public QWidget {
public:
    explicit SocialArtwork(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {1200, 630}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace MarketingAssets

} // namespace caldrix
