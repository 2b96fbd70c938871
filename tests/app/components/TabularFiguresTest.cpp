// Figures marked monospaced or tabular draw every digit, "1" included, at
// one width: the face's own tabular digits where it has them (Inter), equal
// cells where it has none (Quicksand).

#include "app/components/FontFeatures.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <utility>

namespace caldrix {
namespace {

struct Marked {
    const char *place;
    QFont font;
};

// The faces of the figures marked so, at their sizes and weights.
std::vector<Marked> markedFigures() {
    return {
        {"tile figure", Fonts::rounded(27, QFont::DemiBold)},
        {"compact tile figure", Fonts::rounded(25, QFont::DemiBold)},
        {"help panel figure", Fonts::rounded(23, QFont::DemiBold)},
        {"fan reading", Fonts::system(9, QFont::Medium)},
        {"earned count", Fonts::system(11, QFont::Medium)},
        {"bucket size", Fonts::system(12)},
        {"items checked", Fonts::system(10)},
        {"mapped total", Fonts::system(12)},
        {"menu bar figure", Fonts::system(12, QFont::DemiBold)},
    };
}

// Leftmost column, in pixels, with dark ink at or right of from; -1: none.
int inkFrom(const QImage &image, int from) {
    for (int x = from; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 160)
                return x;
    return -1;
}

QImage drawnFigure(const QFont &font, const QString &text) {
    QImage image(240, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    painter.setPen(Qt::black);
    Fonts::drawMonospacedDigits(painter, QPointF(4, 22), font, text);
    return image;
}

class TabularFigures : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        ASSERT_TRUE(Fonts::load());
    }
};

TEST_F(TabularFigures, OneAndFourTakeOneWidthInEveryMarkedFigure) {
    for (const Marked &marked : markedFigures()) {
        SCOPED_TRACE(marked.place);
        const double cell = Fonts::monospacedDigitsWidth(marked.font, QStringLiteral("4"));
        ASSERT_GT(cell, 0);
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            EXPECT_DOUBLE_EQ(Fonts::monospacedDigitsWidth(marked.font, QString(QChar(digit))), cell) << char(digit);
        // Drawn: what follows the digit starts at one place after "1" or "4".
        const int after = int(std::ceil(2 * (4 + cell)));
        QImage one = drawnFigure(marked.font, QStringLiteral("1%"));
        QImage four = drawnFigure(marked.font, QStringLiteral("4%"));
        ASSERT_GE(inkFrom(one, after), 0);
        EXPECT_TRUE(one.copy(after, 0, one.width() - after, one.height()) ==
                    four.copy(after, 0, four.width() - after, four.height()))
            << "the % moved";
        EXPECT_FALSE(one == four);
    }
}

// Inter's digits run 1,331-1,842 units wide; its tabular ones share one
// advance, and that advance is the cell.
TEST_F(TabularFigures, InterDrawsItsOwnTabularDigitsAndQuicksandHasNone) {
    for (QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        QFont font = Fonts::system(20, weight);
        QRawFont raw = QRawFont::fromFont(font);
        QHash<quint32, quint32> tnum = FontFeatures::singleSubstitutions(raw.fontTable("GSUB"), "tnum");
        QList<quint32> plain = raw.glyphIndexesForString(QStringLiteral("0123456789"));
        ASSERT_EQ(plain.size(), 10);
        QList<quint32> tabular;
        for (quint32 glyph : plain) {
            ASSERT_TRUE(tnum.contains(glyph)) << weight;
            tabular.append(tnum.value(glyph));
        }
        // Advances come in 1/64 px: the glyphs' own round apart by one step.
        for (const QPointF &advance : raw.advancesForGlyphIndexes(tabular))
            EXPECT_NEAR(advance.x(), Fonts::monospacedDigitsWidth(font, QStringLiteral("1")), 1.0 / 32) << weight;
        EXPECT_NE(raw.advancesForGlyphIndexes({plain[1]}).front().x(),
                  raw.advancesForGlyphIndexes({plain[4]}).front().x())
            << "proportional digits differ, or the test proves nothing";
    }
    for (QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
        QRawFont raw = QRawFont::fromFont(Fonts::rounded(20, weight));
        EXPECT_TRUE(FontFeatures::singleSubstitutions(raw.fontTable("GSUB"), "tnum").isEmpty()) << weight;
    }
}

TEST_F(TabularFigures, ATableCutShortOrMissingGivesNoSubstitutions) {
    QRawFont raw = QRawFont::fromFont(Fonts::system(20));
    const QByteArray gsub = raw.fontTable("GSUB");
    ASSERT_FALSE(FontFeatures::singleSubstitutions(gsub, "tnum").isEmpty());
    EXPECT_TRUE(FontFeatures::singleSubstitutions(gsub, "zzzz").isEmpty());
    EXPECT_TRUE(FontFeatures::singleSubstitutions(QByteArray(), "tnum").isEmpty());
    for (qsizetype cut : {qsizetype(4), qsizetype(9), gsub.size() / 3, gsub.size() / 2})
        EXPECT_TRUE(FontFeatures::singleSubstitutions(gsub.left(cut), "tnum").size() <
                    FontFeatures::singleSubstitutions(gsub, "tnum").size())
            << "cut at " << cut;
}

// The labels that show counts the Parts mark (earned badges, bucket sizes,
// items checked, mapped total) keep their width as a digit changes.
TEST_F(TabularFigures, ALabelInTabularDigitsKeepsItsWidthAndItsText) {
    for (PaletteLabel::Fit fit : {PaletteLabel::Fit::line, PaletteLabel::Fit::elide}) {
        auto width = [&](const QString &text, bool tabular) {
            PaletteLabel label(Fonts::system(11, QFont::Medium), Palette::secondary, fit);
            label.setTabularDigits(tabular);
            label.setText(text);
            return label.sizeHint().width();
        };
        EXPECT_EQ(width(QStringLiteral("11 / 20 earned"), true), width(QStringLiteral("14 / 20 earned"), true));
        EXPECT_NE(width(QStringLiteral("11 / 20 earned"), false), width(QStringLiteral("14 / 20 earned"), false));
        EXPECT_EQ(width(QStringLiteral("Scan"), true), width(QStringLiteral("Scan"), false));
    }
}

} // namespace
} // namespace caldrix
