// Wrapped text never leaves one word alone on its last line ("This process
// has moved / on"): the last two words go down together when they fit.

#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "RenderingApplication.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QRegularExpression>

namespace caldrix {
namespace {

// Checks withoutWidow directly against a table of texts and widths, then through the lines
// PaletteLabel lays out. Both tests take their critical width from the fixture's widowWidth,
// measured in the same font that is used for wrapping, so no pixel count depends on the font's
// metrics.
const QChar noBreak(0x00A0);

class NoWidows : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }
    QFont font = Fonts::system(16, QFont::DemiBold);
    // Just wide enough for everything but the last word.
    double widowWidth(const QString &text) const {
        // For "This process has moved on" this measures "This process has moved" and adds one
        // pixel, so those words fit but the last does not. The text needs a space: without one,
        // lastIndexOf gives -1 and left returns the whole string.
        return QFontMetricsF(font).horizontalAdvance(text.left(text.lastIndexOf(u' '))) + 1;
    }
};

TEST_F(NoWidows, TheLastTwoWordsAreHeldTogetherOnlyWhereTheyWouldSplit) {
    const QString title = QStringLiteral("This process has moved on");
    struct Case {
        const char *name;
        QString text;
        double width;
        QString expected;
    };
    const Case cases[] = {
        {"a lone last word", title, widowWidth(title), QStringLiteral("This process has moved") + noBreak + "on"},
        {"one line", title, 1000, title},
        {"one word", QStringLiteral("Everything"), 20, QStringLiteral("Everything")},
        {"last two words wider than the line", title, QFontMetricsF(font).horizontalAdvance("moved") + 2, title},
        {"only the last paragraph", QStringLiteral("Short.\nAlso short"), 1000, QStringLiteral("Short.\nAlso short")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withoutWidow(c.text, font, c.width).toStdString(), c.expected.toStdString()) << c.name;
}

TEST_F(NoWidows, AWrappingLabelEndsWithTwoWords) {
    const QString note =
        QStringLiteral("Quit lets apps ask you to save. Force Quit closes immediately; unsaved work may "
                       "be lost.");
    for (int maximumLines : {0, 4}) {
        PaletteLabel label(font, Palette::secondary, PaletteLabel::Fit::wrap);
        label.setMaximumLines(maximumLines);
        label.setText(note);
        const int width = int(std::ceil(widowWidth(note)));
        const QStringList lines = label.lines(width);
        // On a single line the check below would pass without any wrapping.
        ASSERT_GE(lines.size(), 2);
        // The last two words may be joined by U+00A0, so the split takes either space; on a plain
        // space alone, "be lost." joined that way would count as one word.
        EXPECT_GE(lines.last().split(QRegularExpression(QStringLiteral("[ \u00A0]"))).size(), 2)
            << lines.join(u'|').toStdString();
    }
}

} // namespace
} // namespace caldrix
