#include "app/overview/views/MotionMetricCard.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MotionWidget.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTextLayout>
#include <QtGlobal>
#include <tuple>
#include <utility>

namespace caldrix {

namespace {

struct Measures {
    double padding;
    double figureSize;
    double minimumScale;
    double figureTop;
    double artworkHeight;
    double detailTop;
    double detailHeight;
    int detailLines;
};
constexpr Measures regular{16, 27, 0.65, 8, 105, 5, 25, 2};
constexpr Measures compact{13, 25, 0.72, 5, 58, 3, 13, 1};

constexpr double headerSpacing = 6;
constexpr double headerSymbolSide = 12;
constexpr double infoSide = 10;
constexpr double figureToArtwork = 8; // compact, side by side
constexpr double artworkTop = 5;      // regular, below the figure
const QString ellipsis = QStringLiteral("\u2026");

const Measures &measuresOf(const MetricCardContent &content) {
    return content.compact ? compact : regular;
}

QFont headerFont() {
    return Fonts::system(11, QFont::DemiBold);
}
QFont figureFont(const Measures &measures) {
    return Fonts::rounded(measures.figureSize, QFont::DemiBold);
}
QFont detailFont() {
    return Fonts::system(9);
}

// A size within the widget's own limits.
QSize withinLimits(const QWidget &widget, QSize size) {
    return size.expandedTo(widget.minimumSize()).boundedTo(widget.maximumSize());
}

QString translated(const std::string &english) {
    return QString::fromStdString(AppLocalization::shared().text(english));
}

// The detail as one string with a colour range per coloured run; line breaks
// become the layout's own.
void setDetail(QTextLayout &layout, const MetricCardContent &content, ColorScheme scheme) {
    StyledText runs = content.detailText.value_or(StyledText{{translated(content.detail), std::nullopt}});
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const StyledRun &run : runs) {
        if (run.color) {
            QTextLayout::FormatRange range;
            range.start = int(text.size());
            range.length = int(run.text.size());
            range.format.setForeground(run.color->text().resolve(scheme));
            formats.append(range);
        }
        text += run.text;
    }
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFormats(formats);
}

// Lines of width, at most maxLines of them; whether text was left over.
bool breakLines(QTextLayout &layout, double width, int maxLines) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool more = false;
    for (int count = 0;; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (count == maxLines) {
            more = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return more;
}

// The detail in at most maxLines lines, the last one elided when cut short.
void fitDetail(QTextLayout &layout, const MetricCardContent &content, ColorScheme scheme, double width) {
    int maxLines = measuresOf(content).detailLines;
    layout.setFont(detailFont());
    setDetail(layout, content, scheme);
    if (!breakLines(layout, width, maxLines))
        return;
    // The last line shown ends at its own line break, or where it wraps,
    // with an ellipsis for what follows.
    QString text = layout.text();
    int start = layout.lineAt(maxLines - 1).textStart();
    QString last = text.mid(start);
    qsizetype lineBreak = last.indexOf(QChar::LineSeparator);
    if (lineBreak >= 0)
        last = last.left(lineBreak) + ellipsis;
    layout.clearLayout();
    layout.setText(text.left(start) + QFontMetricsF(detailFont()).elidedText(last, Qt::ElideRight, width));
    breakLines(layout, width, maxLines);
}

// The figure's scale and text: smaller down to the minimum scale until it
// fits, then cut short with an ellipsis; never more than one line.
std::pair<double, QString> fitFigure(const QString &figure, const Measures &measures, double width) {
    QFont font = figureFont(measures);
    double natural = Fonts::monospacedDigitsWidth(font, figure);
    if (natural <= width)
        return {1, figure};
    if (natural * measures.minimumScale <= width)
        return {width / natural, figure};
    QString shown = figure;
    while (!shown.isEmpty() && Fonts::monospacedDigitsWidth(font, shown + ellipsis) * measures.minimumScale > width) {
        shown.chop(1);
        if (!shown.isEmpty() && shown.back().isHighSurrogate())
            shown.chop(1);
    }
    return {measures.minimumScale, shown + ellipsis};
}

// The card as one element without children: its artwork stays hidden.
class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(QWidget *card) : QAccessibleWidget(card, QAccessible::Grouping) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *cardAccessible(const QString &className, QObject *object) {
    auto *card = className == QLatin1String("QWidget") ? dynamic_cast<MotionMetricCard *>(object) : nullptr;
    return card != nullptr ? new CardAccessible(card) : nullptr;
}

// The baseline of the figure at scale: its ink centred in the figure's
// rectangle.
double figureBaseline(const QRectF &figure, double scale, const QFontMetricsF &metrics) {
    return figure.center().y() + scale * (metrics.ascent() - metrics.descent()) / 2;
}

// Where a fading piece's image goes: the figure's corner on whole pixels, so
// that blending it does not move its text by a fraction.
QPointF pieceCorner(const QRectF &figure) {
    return {std::floor(figure.left()), std::floor(figure.top())};
}

} // namespace

MotionMetricCard::MotionMetricCard(MetricCardContent content, QWidget *artwork, QWidget *parent, MotionClock &clock)
    : QWidget(parent), m_content(std::move(content)), m_artwork(artwork), m_clock(clock) {
    static const bool accessible = (QAccessible::installFactory(cardAccessible), true);
    (void)accessible;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_artwork != nullptr)
        m_artwork->setParent(this);
    // The artwork lies on the card's opaque inside, away from the texts: a
    // frame of it repaints the card's pixels under it from the still
    // bitmap, and nothing else.
    if (auto *moving = dynamic_cast<MotionWidget *>(m_artwork)) {
        moving->setBackdrop([this, moving](QPainter &painter) {
            painter.translate(-QPointF(moving->pos()));
            drawStill(painter);
        });
    }
    followLanguage(this);
}

// A new figure or detail repaints only where it stands, which leaves the
// artwork between them alone; anything else draws the card anew.
void MotionMetricCard::setContent(MetricCardContent content, bool rolls) {
    if (content == m_content)
        return;
    bool sameFrame = content.label == m_content.label && content.symbol == m_content.symbol &&
                     content.color == m_content.color && content.showsInfo == m_content.showsInfo &&
                     content.compact == m_content.compact;
    bool newFigure = content.value != m_content.value;
    bool newDetail = content.detail != m_content.detail || content.detailText != m_content.detailText;
    bool roll = sameFrame && rolls && newFigure;
    if (newFigure && !roll) {
        m_roll.reset();
        m_rolling.reset();
    }
    Parts before = parts();
    m_content = std::move(content);
    if (sameFrame) {
        placeArtwork();
        const Parts &after = parts();
        QRegion changed;
        if (newFigure)
            changed += before.figure.united(after.figure).toAlignedRect();
        if (newDetail)
            changed += before.detail.united(after.detail).toAlignedRect();
        if (roll)
            rollTo(before, after);
        update(changed);
        return;
    }
    ++m_generation;
    updateGeometry();
    placeArtwork();
    update();
}

// A roll starts from what is shown now, mid-roll included: the newer figure.
void MotionMetricCard::rollTo(const Parts &before, const Parts &after) {
    if (before.figureText == after.figureText && before.figureScale == after.figureScale)
        return;
    m_roll = Roll{before.figureText, before.figureScale, m_clock.now()};
    m_pieces.clear();
    QRect figure = after.figure.toAlignedRect();
    m_rolling = m_clock.subscribe(
        [this, figure](double now) {
            if (m_roll && now - m_roll->start >= rollSeconds) {
                m_roll.reset();
                m_rolling.reset();
            }
            update(figure);
        },
        rollFramesPerSecond);
}

// In its frame, centred where its own limits keep it smaller.
void MotionMetricCard::placeArtwork() {
    if (m_artwork == nullptr)
        return;
    QRectF frame = parts().artwork;
    QRectF placed(QPointF(), withinLimits(*m_artwork, frame.size().toSize()));
    placed.moveCenter(frame.center());
    m_artwork->setGeometry(placed.toRect());
}

QRectF MotionMetricCard::cardRect() const {
    return QRectF(rect()).marginsRemoved(CardPainter::shadowMargins());
}

QPainterPath MotionMetricCard::hitShape() const {
    return continuousRoundedRect(cardRect(), cornerRadius);
}

const MotionMetricCard::Parts &MotionMetricCard::parts() const {
    double artworkWidth = m_artwork != nullptr ? withinLimits(*m_artwork, m_artwork->sizeHint()).width() : 0;
    PartsKey key{m_content, size(), int(AppLocalization::shared().language()), int(Palette::scheme(this)),
                 artworkWidth};
    if (!m_parts || !(m_parts->first == key))
        m_parts.emplace(std::move(key), measureParts());
    return m_parts->second;
}

MotionMetricCard::Parts MotionMetricCard::measureParts() const {
    const Measures &measures = measuresOf(m_content);
    QRectF inner = cardRect().adjusted(measures.padding, measures.padding, -measures.padding, -measures.padding);
    Parts placed;

    QFontMetricsF header(headerFont());
    placed.header = QRectF(inner.left(), inner.top(), inner.width(), header.height());
    double captionLeft = inner.left() + headerSymbolSide + headerSpacing;
    double captionRoom = inner.right() - captionLeft - (m_content.showsInfo ? headerSpacing + infoSide : 0);
    double captionWidth =
        std::clamp(header.horizontalAdvance(translated(m_content.label)), 0.0, std::max(captionRoom, 0.0));
    placed.caption = QRectF(captionLeft, inner.top(), captionWidth, header.height());
    if (m_content.showsInfo)
        placed.info = QRectF(placed.caption.right() + headerSpacing, placed.header.center().y() - infoSide / 2,
                             infoSide, infoSide);

    double figureHeight = QFontMetricsF(figureFont(measures)).height();
    double artworkWidth = m_artwork != nullptr ? withinLimits(*m_artwork, m_artwork->sizeHint()).width() : 0;
    if (m_content.compact) {
        double rowHeight = std::max(figureHeight, measures.artworkHeight);
        double rowMiddle = placed.header.bottom() + measures.figureTop + rowHeight / 2;
        placed.artwork = QRectF(inner.right() - artworkWidth, rowMiddle - measures.artworkHeight / 2, artworkWidth,
                                measures.artworkHeight);
        double figureRight = placed.artwork.left() - figureToArtwork;
        placed.figure =
            QRectF(inner.left(), rowMiddle - figureHeight / 2, std::max(figureRight - inner.left(), 0.0), figureHeight);
        placed.detail =
            QRectF(inner.left(), rowMiddle + rowHeight / 2 + measures.detailTop, inner.width(), measures.detailHeight);
    } else {
        placed.figure = QRectF(inner.left(), placed.header.bottom() + measures.figureTop, inner.width(), figureHeight);
        placed.artwork =
            QRectF(inner.left(), placed.figure.bottom() + artworkTop, inner.width(), measures.artworkHeight);
        placed.detail =
            QRectF(inner.left(), placed.artwork.bottom() + measures.detailTop, inner.width(), measures.detailHeight);
    }

    std::tie(placed.figureScale, placed.figureText) =
        fitFigure(translated(m_content.value), measures, placed.figure.width());
    auto detail = std::make_shared<QTextLayout>();
    fitDetail(*detail, m_content, Palette::scheme(this), placed.detail.width());
    for (int line = 0; line < detail->lineCount(); ++line) {
        QTextLine shown = detail->lineAt(line);
        placed.detailLines.append(detail->text().mid(shown.textStart(), shown.textLength()));
    }
    placed.detailLayout = std::move(detail);
    return placed;
}

QSize MotionMetricCard::sizeHint() const {
    const Measures &measures = measuresOf(m_content);
    double header = QFontMetricsF(headerFont()).height();
    double figure = QFontMetricsF(figureFont(measures)).height();
    double body =
        m_content.compact ? std::max(figure, measures.artworkHeight) : figure + artworkTop + measures.artworkHeight;
    double height =
        2 * measures.padding + header + measures.figureTop + body + measures.detailTop + measures.detailHeight;
    QMargins shadows = CardPainter::shadowMargins();
    return QSize(260 + shadows.left() + shadows.right(), int(std::ceil(height)) + shadows.top() + shadows.bottom());
}

QSize MotionMetricCard::minimumSizeHint() const {
    return QSize(120, sizeHint().height());
}

void MotionMetricCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeArtwork();
}

// The card and its header drawn once per look and blitted on; the figure
// and the detail, which change with every reading, drawn over them.
void MotionMetricCard::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    drawStill(painter);
    paintTexts(painter, event->region());
}

// In the card's look now, whoever asks first: the artwork, opaque, may
// repaint before the card after a change of scheme, and the card's own paint
// then leaves the artwork's square alone.
void MotionMetricCard::drawStill(QPainter &painter) {
    int artworkWidth = m_artwork != nullptr ? withinLimits(*m_artwork, m_artwork->sizeHint()).width() : 0;
    std::size_t key =
        qHashMulti(0, m_generation, width(), height(), int(Palette::scheme(this)), Palette::increasedContrast(this),
                   int(AppLocalization::shared().language()), artworkWidth);
    m_still.draw(painter, QSizeF(size()), key, [this](QPainter &still) { paintStill(still); });
}

// An artwork that changes its size asks its parent for a new layout.
bool MotionMetricCard::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest) {
        placeArtwork();
        update();
    }
    return QWidget::event(event);
}

void MotionMetricCard::paintStill(QPainter &painter) const {
    ColorScheme scheme = Palette::scheme(this);
    // The card's tint keeps the hue's own tone; its caption and symbol take the text tone.
    QColor tint = m_content.color.text().resolve(scheme);
    const Parts &placed = parts();
    CardPainter::paint(painter, cardRect(), CardStyle{cornerRadius, m_content.color}, scheme,
                       Palette::increasedContrast(this));
    painter.setRenderHint(QPainter::Antialiasing);

    QRectF symbol(placed.header.left(), placed.header.center().y() - headerSymbolSide / 2, headerSymbolSide,
                  headerSymbolSide);
    Symbols::draw(painter, symbol, m_content.symbol, tint);
    painter.setFont(headerFont());
    painter.setPen(tint);
    // Half a point of slack: a caption measured to fit exactly must not elide.
    QString caption = QFontMetricsF(headerFont())
                          .elidedText(translated(m_content.label), Qt::ElideRight, placed.caption.width() + 0.5);
    painter.drawText(placed.caption, Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (m_content.showsInfo)
        Symbols::draw(painter, placed.info, "info.circle", Palette::tertiaryGlyph.resolve(scheme));
}

// Only what the repaint reaches: a rolling figure repaints its own
// rectangle many times a second.
void MotionMetricCard::paintTexts(QPainter &painter, const QRegion &region) const {
    ColorScheme scheme = Palette::scheme(this);
    const Parts &placed = parts();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (region.intersects(placed.figure.toAlignedRect())) {
        painter.setPen(Palette::primary.resolve(scheme));
        paintFigure(painter, placed);
    }
    if (region.intersects(placed.detail.toAlignedRect())) {
        painter.setPen(Palette::secondary.resolve(scheme));
        placed.detailLayout->draw(&painter, placed.detail.topLeft(), {}, placed.detail);
    }
    painter.restore();
}

// The figure on its baseline; while it rolls, the characters the two
// figures share stay put and the others slide up: the old ones out, fading,
// the new ones in from below.
void MotionMetricCard::paintFigure(QPainter &painter, const Parts &placed) const {
    QFont font = figureFont(measuresOf(m_content));
    QFontMetricsF metrics(font);
    auto draw = [&](const QString &text, double scale, double x, double lift, double opacity) {
        if (opacity <= 0 || text.isEmpty())
            return;
        painter.save();
        if (opacity < 1) {
            // Text under a painter's opacity is blended pixel by pixel and
            // spread over worker threads at every frame; the piece drawn
            // once and blended as an image costs one blit.
            // At the device's own resolution, whether a high-density screen
            // or a scaled painter makes it finer than the widget's points.
            const QTransform &device = painter.deviceTransform();
            qreal ratio = std::max(std::abs(device.m11()), std::abs(device.m22()));
            const QImage &piece = rolledPiece(text, scale, x, painter.pen().color().rgba(), ratio, placed);
            painter.setOpacity(opacity);
            painter.drawImage(pieceCorner(placed.figure) - QPointF(0, lift * placed.figure.height()), piece);
            painter.restore();
            return;
        }
        double baseline = figureBaseline(placed.figure, scale, metrics);
        painter.translate(placed.figure.left(), baseline - lift * placed.figure.height());
        painter.scale(scale, scale);
        Fonts::drawMonospacedDigits(painter, QPointF(x, 0), font, text);
        painter.restore();
    };
    const QString &to = placed.figureText;
    double scale = placed.figureScale;
    if (!m_roll) {
        draw(to, scale, 0, 0, 1);
        return;
    }
    double progress = easeInOut((m_clock.now() - m_roll->start) / rollSeconds);
    painter.save();
    painter.setClipRect(placed.figure);
    const QString &from = m_roll->from;
    if (m_roll->fromScale != scale) {
        draw(from, m_roll->fromScale, 0, progress, 1 - progress);
        draw(to, scale, 0, progress - 1, progress);
        painter.restore();
        return;
    }
    // What the figures share at each end stays; the end only when what lies
    // between is as wide in both, so it does not have to move sideways.
    qsizetype head = 0;
    while (head < from.size() && head < to.size() && from[head] == to[head])
        ++head;
    qsizetype tail = 0;
    while (tail < from.size() - head && tail < to.size() - head &&
           from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    QString fromMiddle = from.mid(head, from.size() - head - tail);
    QString toMiddle = to.mid(head, to.size() - head - tail);
    if (Fonts::monospacedDigitsWidth(font, fromMiddle) != Fonts::monospacedDigitsWidth(font, toMiddle)) {
        tail = 0;
        fromMiddle = from.mid(head);
        toMiddle = to.mid(head);
    }
    double middle = Fonts::monospacedDigitsWidth(font, to.left(head));
    draw(to.left(head), scale, 0, 0, 1);
    draw(fromMiddle, scale, middle, progress, 1 - progress);
    draw(toMiddle, scale, middle, progress - 1, progress);
    if (tail > 0)
        draw(to.right(tail), scale, Fonts::monospacedDigitsWidth(font, to.left(to.size() - tail)), 0, 1);
    painter.restore();
}

const QImage &MotionMetricCard::rolledPiece(const QString &text, double scale, double x, QRgb pen, qreal ratio,
                                            const Parts &placed) const {
    for (const RolledPiece &piece : m_pieces) {
        if (piece.text == text && piece.scale == scale && piece.x == x && piece.pen == pen && piece.ratio == ratio)
            return piece.image;
    }
    QFont font = figureFont(measuresOf(m_content));
    QPointF corner = pieceCorner(placed.figure);
    QSizeF size = placed.figure.size() + QSizeF(placed.figure.left() - corner.x(), placed.figure.top() - corner.y());
    QImage image((size * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor::fromRgba(pen));
    double baseline = figureBaseline(placed.figure, scale, QFontMetricsF(font));
    painter.translate(placed.figure.left() - corner.x(), baseline - corner.y());
    painter.scale(scale, scale);
    Fonts::drawMonospacedDigits(painter, QPointF(x, 0), font, text);
    painter.end();
    m_pieces.push_back({text, scale, x, pen, ratio, std::move(image)});
    return m_pieces.back().image;
}

// A press outside the rounded card (its corners, its shadows) stops here;
// inside it, the card ignores it so it reaches the button around the card.
// Releases always pass, so a button pressed inside is never left down.
void MotionMetricCard::keepOutsidePresses(QMouseEvent *event) const {
    event->setAccepted(!hitShape().contains(event->position()));
}

void MotionMetricCard::mousePressEvent(QMouseEvent *event) {
    keepOutsidePresses(event);
}
void MotionMetricCard::mouseDoubleClickEvent(QMouseEvent *event) {
    keepOutsidePresses(event);
}

} // namespace caldrix
