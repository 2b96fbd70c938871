/*
 * Tests the bundled fonts from choosing a face to the pixels drawn. The fixture loads the fonts
 * before each test. The first tests ask Qt which face, size and glyph runs a request resolved to,
 * the next ones measure and draw digits in equal cells, and the last compares whole renders. For
 * that comparison the program starts itself again under several fontconfig setups, and a test that
 * is otherwise disabled writes images and family names to a folder for the parent to read. The
 * child's test name, environment variable and file names must therefore agree on both sides.
 */
#include "app/components/Fonts.h"

#include "ChildProcess.h"
#include "ComponentProbes.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"

#include <gtest/gtest.h>
#include <ostream>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace caldrix::fontstest {
namespace {

// Czech text with many accented letters, used to check coverage and, through its width, to tell
// the weights apart.
const QString pangram = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
// A glyph that Quicksand lacks and Inter has, so drawing it in the rounded font has to use the
// fallback.
const QString arrow = QStringLiteral("→");

// The face itself, without fallback fonts filling in glyphs it lacks.
QFont alone(QFont font) {
    // Both steps are needed: the family list names the fallbacks the request asks for, and Qt
    // merges in further fonts of its own unless the strategy forbids it. The list must not be
    // empty.
    font.setFamilies({font.families().constFirst()});
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// Returns the characters the font has no glyph for, in text order and with repeats, or an empty
// string when it covers them all. Going through UCS-4 tests whole code points, not the halves of
// surrogate pairs.
QString missingGlyphs(const QFont &font, const QString &text) {
    QFontMetricsF metrics(font);
    QString missing;
    for (char32_t codePoint : text.toUcs4()) {
        if (!metrics.inFontUcs4(codePoint))
            missing += QString::fromUcs4(&codePoint, 1);
    }
    return missing;
}

// The families that lay out text, one per glyph run, without the foundry
// the request may have named.
QStringList runFamilies(const QFont &font, const QString &text) {
    // A real layout is used because it applies font fallback, so its glyph runs show the fonts
    // that supply the glyphs, which the requested QFont alone does not reveal.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        // A name such as "Inter [RSMS]" has " [" at index 5 and is cut to "Inter". Without a
        // foundry indexOf() gives -1, and left(-1) returns the whole name.
        const QString name = run.rawFont().familyName();
        families << name.left(name.indexOf(QStringLiteral(" [")));
    }
    return families;
}

// Every bundled face, with text that needs the fallback and the digit cells.
QImage sampleRender(double scale) {
    // The image has 560 by 420 logical units, so at scale 2 it is 1120 by 840 pixels. Setting the
    // device pixel ratio before painting keeps the coordinates below the same at both scales.
    QImage image(QSize(560, 420) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    double y = 20;
    // Draws one line and moves the baseline down by 22. The 14 lines drawn through it start at 20,
    // which puts the digit line after them at 20 + 14 * 22 = 328, still inside the 420 units.
    auto line = [&](const QFont &font, const QString &text) {
        painter.setFont(font);
        painter.drawText(QPointF(8, y), text);
        y += 22;
    };
    for (QFont::Weight weight : {QFont::Thin, QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold,
                                 QFont::ExtraBold, QFont::Black})
        line(caldrix::Fonts::system(15, weight), pangram);
    for (QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::Bold})
        line(caldrix::Fonts::rounded(15.4, weight), pangram + QStringLiteral(" ") + arrow);
    line(caldrix::Fonts::monospaced(12.6), QStringLiteral("PID 4182  cpu 93.5 %"));
    line(caldrix::Fonts::monospaced(12.6, QFont::Bold), QStringLiteral("PID 4182  cpu 93.5 %"));
    // Goes through the digit cells instead of drawText(), so the cell placement takes part in the
    // comparison between font setups as well.
    caldrix::Fonts::drawMonospacedDigits(painter, QPointF(8, y), caldrix::Fonts::system(13, QFont::Medium),
                                         QStringLiteral("11:18 — 1 010 884 kB"));
    return image;
}

// Inside this namespace the fixture hides caldrix::Fonts, which is why the tests spell out the
// qualified name. The name is also part of the filter that the render test passes to its child
// process, so the two have to be renamed together.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's font classes need the application object, so it has to exist before the fonts are
        // loaded. A failed load ends the test here, before its body runs.
        application();
        ASSERT_TRUE(caldrix::Fonts::load());
    }
};

// SetUp has loaded the fonts once already, so these are the second and third loads. The resource
// checks name a missing file directly, where other tests would merely show a wrong family.
TEST_F(Fonts, LoadsEveryBundledFontAndLoadingAgainIsHarmless) {
    EXPECT_TRUE(caldrix::Fonts::load());
    EXPECT_TRUE(caldrix::Fonts::load());
    for (const char *resource :
         {":/fonts/Inter-Regular.otf", ":/fonts/Quicksand-Bold.ttf", ":/fonts/DejaVuSansMono.ttf"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(resource))) << resource;
}

// One request and the face it must resolve to. make is a plain function pointer, so the default
// weight of the font functions does not apply and each row gives its own.
struct FaceCase {
    const char *name;
    QFont (*make)(double size, QFont::Weight weight);
    QFont::Weight weight;
    const char *family;
    const char *style;
    // Differs from weight where no bundled face has the requested one: Thin resolves to Light, and
    // Black to ExtraBold.
    QFont::Weight resolvedWeight;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaceCase. Without it, a failing row would be printed as raw bytes.
void PrintTo(const FaceCase &face, std::ostream *out) {
    *out << face.name;
}

// Derives from the fixture above, so the fonts are loaded before each row as well.
class FontsFace : public Fonts, public ::testing::WithParamInterface<FaceCase> {};

// Requests between two bundled faces take the nearer one, never a face the
// machine may have installed under the same family.
TEST_P(FontsFace, PicksTheBundledFace) {
    const FaceCase &face = GetParam();
    // QFontInfo describes the font that was actually matched, whereas the QFont would just repeat
    // what was asked for.
    QFontInfo info(face.make(13, face.weight));
    EXPECT_EQ(info.family(), face.family);
    EXPECT_EQ(info.styleName(), face.style);
    EXPECT_EQ(info.weight(), face.resolvedWeight);
    EXPECT_EQ(info.style(), QFont::StyleNormal);
}

using caldrix::Fonts::monospaced;
using caldrix::Fonts::rounded;
using caldrix::Fonts::system;

// The light and medium Quicksand faces are families of their own with the style "Regular", so for
// them the weight shows in the family name. Regular and bold share the family "Quicksand". A
// semi-bold request there resolves to Bold, since that family has nothing between the two. The
// final lambda turns each row's name into the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Bundled, FontsFace,
    ::testing::Values(FaceCase{"SystemThin", system, QFont::Thin, "Inter", "Light", QFont::Light},
                      FaceCase{"SystemLight", system, QFont::Light, "Inter", "Light", QFont::Light},
                      FaceCase{"SystemRegular", system, QFont::Normal, "Inter", "Regular", QFont::Normal},
                      FaceCase{"SystemMedium", system, QFont::Medium, "Inter", "Medium", QFont::Medium},
                      FaceCase{"SystemSemiBold", system, QFont::DemiBold, "Inter", "Semi Bold", QFont::DemiBold},
                      FaceCase{"SystemBold", system, QFont::Bold, "Inter", "Bold", QFont::Bold},
                      FaceCase{"SystemExtraBold", system, QFont::ExtraBold, "Inter", "Extra Bold", QFont::ExtraBold},
                      FaceCase{"SystemBlack", system, QFont::Black, "Inter", "Extra Bold", QFont::ExtraBold},
                      FaceCase{"RoundedLight", rounded, QFont::Light, "Quicksand Light", "Regular", QFont::Light},
                      FaceCase{"RoundedRegular", rounded, QFont::Normal, "Quicksand", "Regular", QFont::Normal},
                      FaceCase{"RoundedMedium", rounded, QFont::Medium, "Quicksand Medium", "Regular", QFont::Medium},
                      FaceCase{"RoundedSemiBold", rounded, QFont::DemiBold, "Quicksand", "Bold", QFont::Bold},
                      FaceCase{"RoundedBlack", rounded, QFont::Black, "Quicksand", "Bold", QFont::Bold},
                      FaceCase{"Monospaced", monospaced, QFont::Normal, "DejaVu Sans Mono", "Book", QFont::Normal},
                      FaceCase{"MonospacedSemiBold", monospaced, QFont::DemiBold, "DejaVu Sans Mono", "Bold",
                               QFont::Bold}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Fonts, EachSystemWeightIsItsOwnFace) {
    // Must stay in order from lightest to heaviest, because the loop expects each width to exceed
    // the one before. Thin and Black are left out: they resolve to the Light and Extra Bold faces
    // and would repeat a width.
    const QFont::Weight weights[] = {QFont::Light,    QFont::Normal, QFont::Medium,
                                     QFont::DemiBold, QFont::Bold,   QFont::ExtraBold};
    double previous = 0;
    QStringList styles;
    for (QFont::Weight weight : weights) {
        QFont font = caldrix::Fonts::system(20, weight);
        // Inter widens with weight; a face reused or emboldened by the engine would not.
        double advance = QFontMetricsF(font).horizontalAdvance(pangram);
        EXPECT_GT(advance, previous) << weight;
        previous = advance;
        // Collects the style of the face really used. Six different names must remain after
        // duplicates are removed, one for each weight.
        styles << QRawFont::fromFont(font).styleName();
    }
    styles.removeDuplicates();
    EXPECT_EQ(styles.size(), 6) << styles.join(u',').toStdString();
}

TEST_F(Fonts, PixelSizeIsTheRoundedPointSize) {
    struct Case {
        double size;
        int pixels;
    };
    // 12.4 goes down to 12 and 12.6 up to 13. 0.2 would round to 0, which Qt does not accept as a
    // pixel size, so 1 is the smallest result.
    for (Case c : {Case{13, 13}, Case{12.4, 12}, Case{12.6, 13}, Case{0.2, 1}}) {
        // The system font is checked on the request itself, the other two on the font Qt resolved,
        // so rounding is covered on both sides of the matching.
        EXPECT_EQ(caldrix::Fonts::system(c.size).pixelSize(), c.pixels) << c.size;
        EXPECT_EQ(QFontInfo(caldrix::Fonts::rounded(c.size)).pixelSize(), c.pixels) << c.size;
        EXPECT_EQ(QFontInfo(caldrix::Fonts::monospaced(c.size)).pixelSize(), c.pixels) << c.size;
    }
}

TEST_F(Fonts, CzechTextNeedsNoFallback) {
    struct Case {
        QFont font;
        QString family;
    };
    // The expected family is the resolved one, which for the rounded font changes with the weight.
    const Case cases[] = {
        {caldrix::Fonts::system(13, QFont::Light), "Inter"},
        {caldrix::Fonts::system(13), "Inter"},
        {caldrix::Fonts::system(13, QFont::ExtraBold), "Inter"},
        {caldrix::Fonts::rounded(13, QFont::Light), "Quicksand Light"},
        {caldrix::Fonts::rounded(13), "Quicksand"},
        {caldrix::Fonts::rounded(13, QFont::Medium), "Quicksand Medium"},
        {caldrix::Fonts::rounded(13, QFont::Bold), "Quicksand"},
        {caldrix::Fonts::monospaced(13), "DejaVu Sans Mono"},
    };
    for (const Case &c : cases) {
        QFont face = alone(c.font);
        // Stops here if the lone face resolved to something else, because the glyph check below
        // would then describe the wrong font.
        ASSERT_EQ(QFontInfo(face).family(), c.family);
        EXPECT_EQ(missingGlyphs(face, pangram), QString()) << c.font.key().toStdString();
        // A list with a single entry means the whole text was laid out in one run of the expected
        // family. One letter taken from a fallback would split the text and add entries.
        EXPECT_EQ(runFamilies(c.font, pangram), QStringList{c.family}) << c.font.key().toStdString();
    }
}

TEST_F(Fonts, RoundedTakesGlyphsQuicksandLacksFromInter) {
    for (QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::Bold}) {
        QFont font = caldrix::Fonts::rounded(13, weight);
        // The test rests on the arrow being absent from Quicksand, so this is asserted first. If
        // the face had the glyph, no fallback would take place and the next check would have
        // nothing to show.
        ASSERT_EQ(missingGlyphs(alone(font), arrow), arrow) << "Quicksand gained the arrow; pick another glyph";
        EXPECT_EQ(runFamilies(font, arrow), QStringList{QStringLiteral("Inter")}) << weight;
        // The neighbouring characters must stay in Quicksand while the arrow alone moves to Inter,
        // which gives exactly two runs.
        QStringList mixed = runFamilies(font, QStringLiteral("5 ") + arrow);
        // Sorted so that the order of the runs does not matter. The expected list is written in
        // sorted order too, with "Inter" before the Quicksand names.
        mixed.sort();
        EXPECT_EQ(mixed, (QStringList{QStringLiteral("Inter"), QFontInfo(font).family()})) << weight;
    }
}

// The name is older than the rule: "1" now takes the same cell as every digit.
TEST_F(Fonts, DigitsShareOneCellAndOneTakesANarrowerOne) {
    // One font from each proportional family, at different sizes and weights, since the two reach
    // equal digit widths in different ways.
    for (const QFont &font : {caldrix::Fonts::system(13), caldrix::Fonts::rounded(17, QFont::Bold)}) {
        QFontMetricsF metrics(font);
        // Makes sure the plain digits differ in width. If "2222" and "8888" were equally wide
        // anyway, equal cells below would prove nothing.
        ASSERT_NE(metrics.horizontalAdvance(QStringLiteral("2222")), metrics.horizontalAdvance(QStringLiteral("8888")));
        // The width of four cells, so cells / 4 further down is the width of one.
        double cells = caldrix::Fonts::monospacedDigitsWidth(font, QStringLiteral("8888"));
        for (const char *digits : {"0000", "1111", "2222", "4444", "7777"})
            EXPECT_DOUBLE_EQ(caldrix::Fonts::monospacedDigitsWidth(font, QString::fromLatin1(digits)), cells) << digits;
        // The cell holds every digit's ink, so none runs into its neighbour,
        // yet no wider than the widest digit's advance.
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            EXPECT_LT(metrics.boundingRect(QChar(digit)).width(), cells / 4) << char(digit);
        double widest = 0;
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
        // Allows up to one pixel above the widest plain digit, so a cell may be rounded up but not
        // padded further.
        EXPECT_LE(cells / 4, widest + 1);
        // Letters and punctuation keep their own advances.
        EXPECT_DOUBLE_EQ(caldrix::Fonts::monospacedDigitsWidth(font, QStringLiteral("kB, %")),
                         metrics.horizontalAdvance(QStringLiteral("kB, %")));
        // In mixed text just the digit is put into a cell: the expected width is one cell for "1"
        // plus the plain advance of " kB".
        EXPECT_DOUBLE_EQ(caldrix::Fonts::monospacedDigitsWidth(font, QStringLiteral("1 kB")),
                         cells / 4 + metrics.horizontalAdvance(QStringLiteral(" kB")));
        // Empty text is exactly zero wide, with no cell reserved.
        EXPECT_EQ(caldrix::Fonts::monospacedDigitsWidth(font, QString()), 0.0);
    }
}

// Horizontal extent of the dark pixels, in image pixels; {-1, -1} when blank.
std::pair<int, int> inkColumns(const QImage &image) {
    // Scans column by column from the left. The first dark column sets left once, each later one
    // moves right along, and both ends are inclusive.
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            // On the scale from 0 for black to 255 for white, pixels of 200 and above count as
            // blank. Faint antialiased edges therefore do not widen the measured ink.
            if (qGray(image.pixel(x, y)) < 200) {
                if (left < 0)
                    left = x;
                right = x;
                // One dark pixel settles the column, so the rest of it need not be read.
                break;
            }
        }
    }
    return {left, right};
}

// Draws the text with its baseline starting at (10, 30) on a white image, either in digit cells or
// plainly. Both ways share origin, size and pen, so the results can be compared pixel by pixel,
// and the expected positions below all count from x = 10.
QImage drawn(const QFont &font, const QString &text, bool cells) {
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    if (cells) {
        caldrix::Fonts::drawMonospacedDigits(painter, QPointF(10, 30), font, text);
    } else {
        painter.setFont(font);
        painter.drawText(QPointF(10, 30), text);
    }
    return image;
}

// Quicksand has no tabular digits of its own: its digits are centred in
// cells. (Inter draws its own tabular glyphs; TabularFigures covers those.)
TEST_F(Fonts, DrawnDigitsLineUpAndSitInTheMiddleOfTheirCells) {
    // Large enough that "7" misses more than two pixels of the cell.
    QFont font = caldrix::Fonts::rounded(36);
    // The width of one cell, measured on a single digit.
    const double cell = caldrix::Fonts::monospacedDigitsWidth(font, QStringLiteral("0"));
    // The second digit starts at the same place after a narrow or a wide one.
    QImage narrow = drawn(font, QStringLiteral("70"), true);
    QImage wide = drawn(font, QStringLiteral("80"), true);
    // The first column compared lies just inside the second cell. With a cell of 22.5, for
    // example, 10 + 22.5 is rounded up to 33 and one more is added, giving 34. The extra pixel
    // keeps the first digit's antialiased edge out of the comparison.
    const int secondCell = qCeil(10 + cell) + 1;
    EXPECT_TRUE(narrow.copy(secondCell, 0, 200 - secondCell, 40) == wide.copy(secondCell, 0, 200 - secondCell, 40));
    // Confirms that the first digits really differ. Two blank or identical images would pass the
    // comparison above without showing anything.
    EXPECT_FALSE(narrow == wide);
    // A narrow digit moves right by half its missing width.
    const double shift = (cell - QFontMetricsF(font).horizontalAdvance(QStringLiteral("7"))) / 2;
    // The comparisons below allow an error of 1 pixel, so the shift has to be larger than that.
    // Otherwise a digit that was not moved at all would pass.
    ASSERT_GT(shift, 1);
    auto [plainLeft, plainRight] = inkColumns(drawn(font, QStringLiteral("7"), false));
    auto [cellLeft, cellRight] = inkColumns(drawn(font, QStringLiteral("7"), true));
    // inkColumns() gives -1 for a blank image, and subtracting two such results would look like a
    // valid shift of 0.
    ASSERT_GE(plainLeft, 0);
    EXPECT_NEAR(cellLeft - plainLeft, shift, 1.0);
    EXPECT_NEAR(cellRight - plainRight, shift, 1.0);
    // "1" puts its ink, not its lopsided advance, in the middle of a full cell.
    EXPECT_DOUBLE_EQ(caldrix::Fonts::monospacedDigitsWidth(font, QStringLiteral("1")), cell);
    auto [oneLeft, oneRight] = inkColumns(drawn(font, QStringLiteral("1"), true));
    // Both ink columns are inclusive, hence the added 1: ink in columns 20 to 29 covers 20 to 30,
    // and its middle is (20 + 29 + 1) / 2 = 25.
    EXPECT_NEAR((oneLeft + oneRight + 1) / 2.0, 10 + cell / 2, 1.0);
    // Text without digits draws as it would without the cells.
    EXPECT_TRUE(drawn(font, QStringLiteral("kB · %"), true) == drawn(font, QStringLiteral("kB · %"), false));
}

// Child mode: writes the sample renders and the resolved families into the
// folder CALDRIX_FONT_RENDER_DIR names.
TEST_F(Fonts, DISABLED_WriteSampleRenders) {
    // The DISABLED_ prefix keeps this out of ordinary runs, where the variable is not expected to
    // be set. The parent test enables it by flag and filter and names a separate folder for each
    // run.
    const QString folder = qEnvironmentVariable("CALDRIX_FONT_RENDER_DIR");
    ASSERT_FALSE(folder.isEmpty());
    // The scale becomes part of the file name as "1" and "2", giving the render-1.png and
    // render-2.png that the parent reads back.
    for (double scale : {1.0, 2.0})
        ASSERT_TRUE(sampleRender(scale).save(folder + QStringLiteral("/render-%1.png").arg(scale)));
    QFile families(folder + QStringLiteral("/families.txt"));
    ASSERT_TRUE(families.open(QIODevice::WriteOnly));
    // One line each for the system, rounded and monospaced font, in that order. The line written
    // after the loop names the family that supplies the arrow.
    for (const QFont &font : {caldrix::Fonts::system(13), caldrix::Fonts::rounded(13), caldrix::Fonts::monospaced(13)})
        families.write((QFontInfo(font).family() + u'\n').toUtf8());
    families.write((runFamilies(caldrix::Fonts::rounded(13), arrow).join(u',') + u'\n').toUtf8());
}

// A file that cannot be opened reads as empty, so two missing files would compare equal. Callers
// have to check at least one side for content.
QByteArray readAll(const std::filesystem::path &path) {
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the fontconfig element without closing it, so each user adds its own content, if any, and
// then the end tag.
const char *const configStart = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";

// A machine with other fonts installed under the bundled families' names,
// their glyphs plainly different: another version from the same vendor
// (the foundry Qt knows the bundled faces by), or fonts from another vendor.
std::string writeImpostors(const FixtureTree &tree, const std::string &folder, bool sameVendor) {
    // One copied font file and the identity it pretends to have.
    struct Impostor {
        const char *file;
        const char *family;
        const char *style;
        const char *vendor;
    };
    // The rows swap the designs: a monospaced font claims to be Inter, and Inter claims to be
    // DejaVu Sans Mono. If one of these were picked by its name, the renders would differ visibly.
    const Impostor impostors[] = {
        {"DejaVuSansMono.ttf", "Inter", "Regular", "RSMS"},
        {"DejaVuSansMono-Bold.ttf", "Quicksand", "Bold", "PfEd"},
        {"Inter-Light.otf", "Quicksand Light", "Regular", "PfEd"},
        {"Inter-Regular.otf", "DejaVu Sans Mono", "Book", "PfEd"},
        {"Inter-Bold.otf", "DejaVu Sans Mono", "Bold", "PfEd"},
    };
    tree.makeFolder(folder);
    std::string config = configStart;
    // The folder of impostors is the one font directory listed, so the machine's own fonts do not
    // join in. The cache gets a folder in the tree too, apart from the machine's cache.
    config += "<dir>" + tree.path(folder).string() + "</dir>\n";
    config += "<cachedir>" + tree.path(folder + "-cache").string() + "</cachedir>\n";
    int index = 0;
    for (const Impostor &impostor : impostors) {
        // The running index goes in front of the file name, as in "0-DejaVuSansMono.ttf", which
        // keeps the paths distinct even if two rows used the same source file. The path also
        // serves as the key of the rule below.
        const std::string path = tree.path(folder + "/" + std::to_string(index++) + "-" + impostor.file).string();
        // An expectation and not an assertion, because GoogleTest's fatal assertions can be used
        // only in functions that return void.
        EXPECT_TRUE(
            QFile::copy(QStringLiteral(":/fonts/") + QLatin1String(impostor.file), QString::fromStdString(path)));
        // Builds one edit that replaces all values of the property, so the file's real family,
        // style or foundry does not remain beside the false one.
        auto edit = [](const char *name, const std::string &value) {
            return std::string("<edit name=\"") + name + "\" mode=\"assign_replace\"><string>" + value +
                   "</string></edit>";
        };
        // Rules with the target "scan" apply while fontconfig reads a font file, so the false
        // identity is what the font is listed under. The test on the path limits each rule to its
        // own copy.
        config += "<match target=\"scan\"><test name=\"file\"><string>" + path + "</string></test>";
        config += edit("family", impostor.family) + edit("style", impostor.style) +
                  edit("foundry", sameVendor ? impostor.vendor : "Other") + "</match>\n";
    }
    return config + "</fontconfig>\n";
}

// The machine's fonts and settings change nothing: its fontconfig setup,
// none at all, or impostors of the bundled families render alike.
TEST_F(Fonts, RendersTheSameWhateverFontsAreInstalled) {
    FixtureTree tree;
    // Lists no font directories at all, which leaves the bundled fonts as the ones to draw with.
    // This run is the reference for the others.
    tree.write("empty.conf", std::string(configStart) + "</fontconfig>\n");
    tree.write("same-vendor.conf", writeImpostors(tree, "same-vendor", true));
    tree.write("other-vendor.conf", writeImpostors(tree, "other-vendor", false));
    // Runs the sample test in a new process, since fontconfig takes up its configuration once per
    // process and this one has already loaded its fonts. The environment is taken by value because
    // two more variables are added to it.
    auto renderInto = [&](const std::string &folder, std::vector<std::string> environment) {
        tree.makeFolder(folder);
        environment.push_back("CALDRIX_FONT_RENDER_DIR=" + tree.path(folder).string());
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        // /proc/self/exe starts this same test program again. The filter limits the child to the
        // one sample test, which keeps it from running this test and starting children in turn.
        CommandResult result = runCommand(
            {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=Fonts.DISABLED_WriteSampleRenders"},
            environment);
        // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is tested first. A
        // failure leaves just the lambda, and the remaining setups are still run.
        ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.output;
    };
    // No FONTCONFIG_FILE is added here, so this run does not use one of the test's own
    // configurations.
    renderInto("installed", {});
    renderInto("none", {"FONTCONFIG_FILE=" + tree.path("empty.conf").string()});
    renderInto("same-vendor", {"FONTCONFIG_FILE=" + tree.path("same-vendor.conf").string()});
    renderInto("other-vendor", {"FONTCONFIG_FILE=" + tree.path("other-vendor.conf").string()});

    // The reference is held against fixed names first, so that the runs cannot pass by all being
    // wrong in the same way. The last "Inter" is the fallback that supplied the arrow.
    EXPECT_EQ(readAll(tree.path("none/families.txt")).toStdString(), "Inter\nQuicksand\nDejaVu Sans Mono\nInter\n");
    EXPECT_EQ(readAll(tree.path("installed/families.txt")), readAll(tree.path("none/families.txt")));
    for (const char *name : {"render-1.png", "render-2.png"}) {
        const QByteArray none = readAll(tree.path("none") / name);
        // Guards against comparing empty with empty, which is what readAll() would give if no
        // render had been written.
        ASSERT_FALSE(none.isEmpty()) << name;
        EXPECT_TRUE(readAll(tree.path("installed") / name) == none) << name << " differs with the installed fonts";
        // Covers both kinds of impostor: those that also carry the foundry of the bundled faces,
        // and those told apart by it.
        for (const char *impostors : {"same-vendor", "other-vendor"})
            EXPECT_TRUE(readAll(tree.path(impostors) / name) == none) << name << " differs with " << impostors;
    }
}

} // namespace
} // namespace caldrix::fontstest
