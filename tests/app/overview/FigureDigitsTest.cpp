// Big figures read as one number: measured from the pixels of a tile's card
// and a help panel's figure, no gap between two adjacent digits other than
// "1" is much wider than the one between "2" and "3", and a figure whose
// digits change keeps its width to within one digit cell.

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/overview/views/MotionMetricCard.h"
#include "ArtworkProbes.h"

#include <optional>
#include <QFontMetricsF>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace artwork;

constexpr double scale = 2;

// Columns of ink, in image pixels, left to right.
struct Run {
    int left;
    int right;
};

// The runs of columns inside area (points) that hold dark ink on a light card.
std::vector<Run> inkRuns(const QImage &image, const QRectF &area) {
    std::vector<Run> runs;
    const int top = int(std::floor(area.top() * scale));
    const int bottom = std::min(image.height(), int(std::ceil(area.bottom() * scale)));
    const int right = std::min(image.width(), int(std::ceil(area.right() * scale)));
    for (int x = std::max(0, int(std::floor(area.left() * scale))); x < right; ++x) {
        bool ink = false;
        for (int y = std::max(0, top); y < bottom && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 150;
        if (!ink)
            continue;
        if (!runs.empty() && runs.back().right == x - 1)
            runs.back().right = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Gaps in pixels between adjacent digits of figure, as drawn in image within
// area: one ink run per visible character, in order.
std::vector<int> digitGaps(const QImage &image, const QRectF &area, const QString &figure) {
    QString glyphs = figure;
    glyphs.remove(QChar(u' ')).remove(QChar(u'\u00A0'));
    std::vector<Run> runs = inkRuns(image, area);
    EXPECT_EQ(runs.size(), std::size_t(glyphs.size())) << figure.toStdString() << ": one run per character";
    std::vector<int> gaps;
    if (runs.size() != std::size_t(glyphs.size()))
        return gaps;
    for (qsizetype i = 0; i + 1 < glyphs.size(); ++i)
        if (isDigit(glyphs[i]) && isDigit(glyphs[i + 1]))
            gaps.push_back(runs[std::size_t(i) + 1].left - runs[std::size_t(i)].right - 1);
    return gaps;
}

// How a place draws its figures: the image, and the figure's area in it.
struct Drawn {
    QImage image;
    QRectF area;
};

MetricCardContent tileContent(const QString &figure, bool compact) {
    return MetricCardContent{"Process memory", figure.toStdString(), "", "memorychip", Palette::indigo, true,
                             compact,          std::nullopt};
}

// A tile's card at its natural width, as the overview shows it.
Drawn tile(const QString &figure, bool compact) {
    MotionMetricCard card(tileContent(figure, compact), new QWidget);
    card.resize(compact ? 240 : 260, card.sizeHint().height());
    Palette::setScheme(&card, ColorScheme::light);
    QImage image = drawn(card.size(), scale, Palette::canvas.resolve(ColorScheme::light),
                         [&](QPainter &painter) { card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); });
    EXPECT_EQ(card.parts().figureScale, 1) << figure.toStdString() << ": drawn at its full size";
    return {image, card.parts().figure};
}

// A help panel's figure (hero figures are drawn the same way).
Drawn panel(const QString &figure) {
    MetricFigure shown(Fonts::rounded(23, QFont::DemiBold), Palette::primary);
    shown.setText(figure);
    shown.resize(shown.sizeHint());
    Palette::setScheme(&shown, ColorScheme::light);
    QImage image = drawn(shown.size(), scale, Palette::card.resolve(ColorScheme::light), [&](QPainter &painter) {
        shown.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    });
    return {image, QRectF(QPointF(0, 0), QSizeF(shown.size()))};
}

struct Place {
    const char *name;
    std::function<Drawn(const QString &)> draw;
};

class FigureDigits : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }

    const std::vector<Place> places = {
        {"regular tile", [](const QString &figure) { return tile(figure, false); }},
        {"compact tile", [](const QString &figure) { return tile(figure, true); }},
        {"help panel", [](const QString &figure) { return panel(figure); }},
    };
};

TEST_F(FigureDigits, NoGapBetweenDigitsIsWiderThanOneAndAHalfTimesTheGapOf23) {
    for (const Place &place : places) {
        SCOPED_TRACE(place.name);
        Drawn reference = place.draw(QStringLiteral("23"));
        std::vector<int> referenceGaps = digitGaps(reference.image, reference.area, QStringLiteral("23"));
        ASSERT_EQ(referenceGaps.size(), 1u);
        const int bound = int(std::floor(1.5 * referenceGaps.front()));
        ASSERT_GT(referenceGaps.front(), 0);
        // "1" stands in a full cell like every digit (TabularFigures), so the
        // narrow stem leaves room beside it by design: figures here have none.
        for (const char *text : {"38%", "4.92 GB", "72 GB", "2,456 RPM", "66.6 GB", "3,097 RPM"}) {
            QString figure = QString::fromUtf8(text);
            Drawn shown = place.draw(figure);
            std::vector<int> gaps = digitGaps(shown.image, shown.area, figure);
            ASSERT_FALSE(gaps.empty()) << text;
            for (int gap : gaps)
                EXPECT_LE(gap, bound) << text << ": a gap of " << gap << " px beside " << referenceGaps.front();
        }
    }
}

TEST_F(FigureDigits, TheMeasureSeesTheHoleOfACentredOneInAFullCell) {
    // The old drawing: every digit, "1" too, centred in the widest digit's cell.
    QFont font = Fonts::rounded(27, QFont::DemiBold);
    QFontMetricsF metrics(font);
    double cell = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        cell = std::max(cell, metrics.horizontalAdvance(QChar(digit)));
    auto fullCells = [&](const QString &figure) {
        QImage image = drawn(QSizeF(200, 40), scale, Qt::white, [&](QPainter &painter) {
            painter.setFont(font);
            painter.setPen(Qt::black);
            double x = 4;
            for (QChar c : figure) {
                double advance = metrics.horizontalAdvance(c);
                painter.drawText(QPointF(x + (isDigit(c) ? (cell - advance) / 2 : 0), 32), QString(c));
                x += isDigit(c) ? cell : advance;
            }
        });
        return digitGaps(image, QRectF(0, 0, 200, 40), figure);
    };
    std::vector<int> reference = fullCells(QStringLiteral("23"));
    std::vector<int> split = fullCells(QStringLiteral("12"));
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_EQ(split.size(), 1u);
    EXPECT_GT(split.front(), 1.5 * reference.front())
        << "the old cells must fail the bound, or the test proves nothing";
}

TEST_F(FigureDigits, AChangingFigureMovesByAtMostOneCell) {
    for (const QFont &font :
         {Fonts::rounded(27, QFont::DemiBold), Fonts::rounded(25, QFont::DemiBold), Fonts::rounded(23, QFont::DemiBold),
          Fonts::system(13, QFont::Medium), Fonts::system(12)}) {
        SCOPED_TRACE(font.key().toStdString());
        const double cell = Fonts::monospacedDigitsWidth(font, QStringLiteral("8"));
        struct Pair {
            const char *from;
            const char *to;
        };
        for (Pair pair : {Pair{"88.8 GB", "11.1 GB"}, Pair{"8,888 RPM", "1,111 RPM"}, Pair{"88%", "11%"},
                          Pair{"4.92 GB", "4.11 GB"}}) {
            double from = Fonts::monospacedDigitsWidth(font, QString::fromUtf8(pair.from));
            double to = Fonts::monospacedDigitsWidth(font, QString::fromUtf8(pair.to));
            EXPECT_LE(std::abs(from - to), cell + 1e-9) << pair.from << " to " << pair.to;
        }
        // Every digit but "1" keeps the one cell.
        for (const char *digits : {"0000", "2222", "4444", "7777", "9999"})
            EXPECT_DOUBLE_EQ(Fonts::monospacedDigitsWidth(font, QString::fromUtf8(digits)), 4 * cell) << digits;
    }
}

} // namespace
} // namespace caldrix
