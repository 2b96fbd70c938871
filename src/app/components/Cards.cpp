#include "app/components/Cards.h"

#include "app/components/Fonts.h"
#include "app/components/StillLayer.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <map>
#include <memory>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPaintEvent>
#include <tuple>
#include <vector>

namespace caldrix {

namespace {

// How far a continuous corner reaches along each edge, in corner radii, and
// where its control points sit along that reach.
constexpr double cornerReach = 1.528;
constexpr double controlShare = 0.64;

struct Shadow {
    double lightOpacity;
    double darkOpacity;
    double radius;
    double offset; // down
};
constexpr Shadow shadows[] = {{0.035, 0.10, 1, 1}, {0.025, 0.08, 8, 3}};

// Three box passes approximate a Gaussian blur of the alpha channel.
void blurAlpha(std::vector<float> &alpha, int width, int height, int halfWidth) {
    std::vector<float> line;
    auto pass = [&](int count, int length, auto at) {
        for (int i = 0; i < count; ++i) {
            line.assign(static_cast<std::size_t>(length), 0);
            for (int j = 0; j < length; ++j)
                line[static_cast<std::size_t>(j)] = at(i, j);
            double sum = 0;
            int window = 2 * halfWidth + 1;
            for (int j = -halfWidth; j < length + halfWidth; ++j) {
                int add = j + halfWidth, drop = j - halfWidth - 1;
                if (add >= 0 && add < length)
                    sum += line[static_cast<std::size_t>(add)];
                if (drop >= 0 && drop < length)
                    sum -= line[static_cast<std::size_t>(drop)];
                if (j >= 0 && j < length)
                    at(i, j) = static_cast<float>(sum / window);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) -> float & { return alpha[static_cast<std::size_t>(y * width + x)]; });
        pass(width, height, [&](int x, int y) -> float & { return alpha[static_cast<std::size_t>(y * width + x)]; });
    }
}

int shadowMargin(double blurRadius, double scale) {
    return static_cast<int>(std::ceil(blurRadius * 2 * scale)) + 1;
}

// The blurred black shape of a card of one size.
QImage blurredShape(QSizeF size, double cornerRadius, double blurRadius, double scale, int margin) {
    int width = static_cast<int>(std::ceil(size.width() * scale)) + 2 * margin;
    int height = static_cast<int>(std::ceil(size.height() * scale)) + 2 * margin;
    QImage shape(width, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(margin, margin);
        painter.scale(scale, scale);
        painter.fillPath(continuousRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius), Qt::black);
    }
    std::vector<float> alpha(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[static_cast<std::size_t>(y * width + x)] = static_cast<float>(qAlpha(row[x]));
    }
    blurAlpha(alpha, width, height, std::max(1, qRound(blurRadius * scale / 2)));
    for (int y = 0; y < height; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shape.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(0, 0, 0, std::clamp(qRound(alpha[static_cast<std::size_t>(y * width + x)]), 0, 255));
    }
    return shape;
}

// small with its column and row at the given places repeated, columns and
// rows more times.
QImage widened(const QImage &small, int column, int columns, int row, int rows) {
    QImage large(small.width() + columns, small.height() + rows, small.format());
    for (int y = 0; y < large.height(); ++y) {
        int from = y < row ? y : y <= row + rows ? row : y - rows;
        const QRgb *source = reinterpret_cast<const QRgb *>(small.constScanLine(from));
        QRgb *target = reinterpret_cast<QRgb *>(large.scanLine(y));
        std::copy(source, source + column, target);
        std::fill(target + column, target + column + columns + 1, source[column]);
        std::copy(source + column + 1, source + small.width(), target + column + columns + 1);
    }
    return large;
}

QString translated(const std::string &english) {
    return QString::fromStdString(AppLocalization::shared().text(english));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF &rect, double radius) {
    QPainterPath path;
    double reach = std::min({radius * cornerReach, rect.width() / 2, rect.height() / 2});
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    double control = reach * controlShare;
    double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - reach + control, t, r, t + reach - control, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - reach + control, r - reach + control, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + reach - control, b, l, b - reach + control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + reach - control, l + reach - control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

// Away from its corners the shadow is the same all along each edge, so only a
// card small enough to be all corners is blurred: a larger one repeats its
// middle column and row. A card that grows as content arrives then costs a
// copy per size, not a blur.
const QImage &CardPainter::shadow(QSizeF size, double cornerRadius, double blurRadius, double scale) {
    using Key = std::tuple<int, int, int, int, int>;
    static std::map<Key, QImage> cache;
    Key key{qRound(size.width() * 4), qRound(size.height() * 4), qRound(cornerRadius * 4), qRound(blurRadius * 4),
            qRound(scale * 4)};
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    if (cache.size() > 64)
        cache.clear();
    int margin = shadowMargin(blurRadius, scale);
    // How far in from each side, in pixels, a corner or the blur of one
    // reaches (three box passes, and a pixel of antialiasing each side).
    double corner = cornerRadius * cornerReach * scale + 3 * std::max(1, qRound(blurRadius * scale / 2)) + 4;
    // Whole pixels, so that the far corners fall on the pixel grid as the
    // card's own do.
    auto repeated = [corner](double length) { return std::max(0, static_cast<int>(std::floor(length - 2 * corner))); };
    int columns = repeated(size.width() * scale), rows = repeated(size.height() * scale);
    QSizeF small(size.width() - columns / scale, size.height() - rows / scale);
    QImage shape = blurredShape(small, cornerRadius, blurRadius, scale, margin);
    if (columns > 0 || rows > 0)
        shape = widened(shape, shape.width() / 2, columns, shape.height() / 2, rows);
    shape.setDevicePixelRatio(scale);
    shape.setText("margin", QString::number(margin));
    return cache.emplace(key, std::move(shape)).first->second;
}

QImage CardPainter::blurredShadow(QSizeF size, double cornerRadius, double blurRadius, double scale) {
    QImage shape = blurredShape(size, cornerRadius, blurRadius, scale, shadowMargin(blurRadius, scale));
    shape.setDevicePixelRatio(scale);
    return shape;
}

QMargins CardPainter::shadowMargins() {
    // The larger shadow's blur around it, pushed down by its offset.
    return QMargins(8, 5, 8, 11);
}

void CardPainter::paint(QPainter &painter, const QRectF &card, const CardStyle &style, ColorScheme scheme,
                        bool increasedContrast) {
    bool dark = scheme == ColorScheme::dark;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape = continuousRoundedRect(card, style.cornerRadius);

    // Shadows only outside the card, so a translucent card never shows them.
    painter.save();
    QPainterPath outside;
    outside.addRect(card.adjusted(-40, -40, 40, 40));
    painter.setClipPath(outside.subtracted(shape), Qt::IntersectClip);
    double scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
    for (const Shadow &shadow : shadows) {
        const QImage &image = CardPainter::shadow(card.size(), style.cornerRadius, shadow.radius, scale);
        double margin = image.text("margin").toDouble() / scale;
        painter.setOpacity(dark ? shadow.darkOpacity : shadow.lightOpacity);
        painter.drawImage(QPointF(card.left() - margin, card.top() - margin + shadow.offset), image);
    }
    painter.restore();

    painter.fillPath(shape, Palette::card.resolve(scheme));
    if (style.tint) {
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, Palette::withOpacity(style.tint->resolve(scheme), dark ? 0.10 : 0.045));
        gradient.setColorAt(1, Qt::transparent);
        painter.fillPath(shape, gradient);
    }
    double borderOpacity = increasedContrast ? 0.24 : dark ? 0.06 : 0;
    if (borderOpacity > 0) {
        QPen pen(Palette::withOpacity(Palette::primary.resolve(scheme), borderOpacity), 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), style.cornerRadius - 0.5));
    }
    painter.restore();
}

CardBackground::CardBackground(CardStyle style, QWidget *parent) : QWidget(parent), m_style(std::move(style)) {
    setContentsMargins(CardPainter::shadowMargins());
}

QRectF CardBackground::cardRect() const {
    return QRectF(rect()).marginsRemoved(CardPainter::shadowMargins());
}

void CardBackground::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    CardPainter::paint(painter, cardRect(), m_style, Palette::scheme(this), Palette::increasedContrast(this));
}

std::function<void(QPainter &)> cardBackdrop(const CardBackground *card, const QWidget *over) {
    auto still = std::make_shared<StillLayer>();
    return [card, over, still](QPainter &painter) {
        ColorScheme scheme = Palette::scheme(card);
        bool contrast = Palette::increasedContrast(card);
        QSize size = card->size();
        std::size_t key = std::hash<long long>{}((static_cast<long long>(size.width()) << 24) ^
                                                 (static_cast<long long>(size.height()) << 4) ^
                                                 (scheme == ColorScheme::dark ? 2 : 0) ^ (contrast ? 1 : 0));
        painter.save();
        painter.translate(-QPointF(over->mapTo(card, QPoint(0, 0))));
        still->draw(painter, QSizeF(size), key, [card, scheme, contrast](QPainter &drawn) {
            CardPainter::paint(drawn, card->cardRect(), card->style(), scheme, contrast);
        });
        painter.restore();
    };
}

Surface::Surface(QWidget *content, double padding, std::optional<AdaptiveColor> tint, QWidget *parent)
    : CardBackground(CardStyle{18, std::move(tint)}, parent) {
    // The layout already keeps out of the shadow margins (contentsMargins).
    auto *layout = new QHBoxLayout(this);
    int inset = qRound(padding);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    if (content != nullptr) {
        content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
        layout->addWidget(content, 1);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

Eyebrow::Eyebrow(std::string text, QWidget *parent) : QWidget(parent), m_text(std::move(text)) {
    followLanguage(this);
}

QFont Eyebrow::font() const {
    QFont font = Fonts::system(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QString Eyebrow::shownText() const {
    AppLocalization &localization = AppLocalization::shared();
    QLocale locale(QString::fromUtf8(std::string(caldrix::locale(localization.language()))));
    return locale.toUpper(translated(m_text));
}

QSize Eyebrow::sizeHint() const {
    QFontMetricsF metrics(font());
    return QSizeF(metrics.horizontalAdvance(shownText()), metrics.height()).toSize() + QSize(1, 0);
}

void Eyebrow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Palette::secondary.in(this));
    QFontMetricsF metrics(font());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(shownText(), Qt::ElideRight, width()));
}

namespace {

QFont pillFont() {
    return Fonts::system(10, QFont::Medium);
}
constexpr double pillSpacing = 4;

} // namespace

Pill::Pill(std::string text, std::optional<std::string> symbol, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_symbol(std::move(symbol)), m_color(std::move(color)) {
    followLanguage(this);
}

QString Pill::shownText() const {
    return translated(m_text);
}

QSize Pill::sizeHint() const {
    QFontMetricsF metrics(pillFont());
    double width = metrics.horizontalAdvance(shownText());
    double symbolSide = metrics.height() * 0.8;
    if (m_symbol)
        width += symbolSide + pillSpacing;
    return QSizeF(width + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding).toSize() + QSize(1, 0);
}

void Pill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The capsule keeps the hue's own tone; the symbol and text take its text tone.
    QColor color = m_color.text().in(this);
    QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, bounds.height() / 2), Palette::withOpacity(m_color.in(this), 0.09));
    QFontMetricsF metrics(pillFont());
    double x = horizontalPadding;
    if (m_symbol) {
        double side = metrics.height() * 0.8;
        Symbols::draw(painter, QRectF(x, (bounds.height() - side) / 2, side, side), *m_symbol, color);
        x += side + pillSpacing;
    }
    painter.setFont(pillFont());
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, bounds.width() - x - horizontalPadding, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

FlameSilhouette::FlameSilhouette(AdaptiveColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {}

void FlameSilhouette::paint(QPainter &painter, const QRectF &rect, const QColor &color) {
    QRectF glyph = Symbols::glyphBounds("flame.fill");
    if (glyph.isEmpty() || rect.isEmpty())
        return;
    // Scale so the glyph's own ink, not its 16 x 16 box, fills the rectangle.
    double scale = std::min(rect.width() / glyph.width(), rect.height() / glyph.height());
    double box = 16 * scale;
    QPointF inkCentre = glyph.center() * scale;
    QRectF square(rect.center() - inkCentre, QSizeF(box, box));
    Symbols::draw(painter, square, "flame.fill", color);
}

void FlameSilhouette::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_color.in(this));
}

namespace {

// The card's place without its shadows: above and below in a column, on
// every side in a grid.
class CardItem : public QWidgetItem {
public:
    CardItem(QWidget *card, Qt::Orientations sides) : QWidgetItem(card), m_sides(sides) {}

    QSize sizeHint() const override { return shrunk(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return shrunk(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return shrunk(QWidgetItem::maximumSize()); }
    int heightForWidth(int width) const override {
        int height = QWidgetItem::heightForWidth(width + room().width());
        return height < 0 ? height : std::max(0, height - room().height());
    }
    // Straight to the widget: QWidgetItem would hold it to the maximum size
    // above, which leaves out the shadows.
    void setGeometry(const QRect &rect) override {
        if (!isEmpty())
            widget()->setGeometry(rect.marginsAdded(shadow()));
    }
    QRect geometry() const override { return QWidgetItem::geometry().marginsRemoved(shadow()); }

private:
    QMargins shadow() const {
        QMargins shadow = CardPainter::shadowMargins();
        if (!(m_sides & Qt::Horizontal)) {
            shadow.setLeft(0);
            shadow.setRight(0);
        }
        if (!(m_sides & Qt::Vertical)) {
            shadow.setTop(0);
            shadow.setBottom(0);
        }
        return shadow;
    }
    QSize room() const {
        QMargins margins = shadow();
        return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }
    QSize shrunk(QSize size) const {
        if (size.width() < QWIDGETSIZE_MAX)
            size.setWidth(std::max(0, size.width() - room().width()));
        if (size.height() < QWIDGETSIZE_MAX)
            size.setHeight(std::max(0, size.height() - room().height()));
        return size;
    }

    Qt::Orientations m_sides;
};

} // namespace

void addCard(QBoxLayout *layout, QWidget *card, int stretch) {
    layout->addItem(new CardItem(card, Qt::Vertical));
    layout->setStretch(layout->count() - 1, stretch);
}

QGridLayout *cardGrid() {
    auto *grid = new QGridLayout;
    grid->setContentsMargins(CardPainter::shadowMargins());
    return grid;
}

void addCard(QGridLayout *grid, QWidget *card, int row, int column) {
    grid->addItem(new CardItem(card, Qt::Horizontal | Qt::Vertical), row, column);
}

QHBoxLayout *besideCards(QWidget *owner) {
    QMargins shadow = CardPainter::shadowMargins();
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    return row;
}

} // namespace caldrix
