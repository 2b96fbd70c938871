/*
 * Checks the symbol registry in two ways. The first tests render glyphs through image() and
 * draw(), then reduce the pixels to a small tally of coverage, colour and extent, or compare them
 * with another render. The last two tests work on text: a small lexer blanks comments and
 * literals, regular expressions find the places where a symbol name is handed over, and the
 * literals in those places are looked up in the registry. The lexer keeps offsets unchanged, so a
 * position found in the blanked code also points into the original source and gives a line number.
 */
#include "app/components/Symbols.h"
#include "ComponentProbes.h"
#include "OffscreenApplication.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <QApplication>
#include <QPainter>
#include <QtGlobal>
#include <QWidget>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

class SymbolRegistry : public ::testing::Test {
protected:
    // The widget test below constructs a QWidget, which Qt allows only once a QApplication exists.
    void SetUp() override { application(); }
};

// The three channels are far apart, so a swap of red and blue would show up as off colour. It is
// opaque, so a pixel's alpha is the glyph's coverage alone.
const QColor kTint(30, 140, 220);

// The side is in device pixels, not logical ones: a side of 48 at ratio 2 is a canvas 24 units
// wide to a painter. It starts transparent, so any alpha found later was painted.
QImage symbolCanvas(int side, double ratio) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

struct Ink {
    int pixels = 0; // any coverage
    // At least three quarters covered: a thin diagonal stroke at 16 px never
    // covers a whole pixel, but a glyph that draws covers some this much.
    int solid = 0;
    int offColour = 0; // pixels whose colour is not the tint at their coverage
    // Stays a null rectangle when nothing was drawn.
    QRect extent;      // device pixels holding ink
};

// The tint is applied with SourceIn, so every premultiplied channel is the
// tint's channel scaled by the pixel's coverage.
Ink inkOf(const QImage &source, const QColor &tint) {
    // In this format pixel() gives the stored premultiplied channels, which is what the comparison
    // below expects.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            int alpha = qAlpha(pixel);
            if (alpha == 0)
                continue;
            ++ink.pixels;
            // 192 of 255 is just over 75 percent.
            if (alpha >= 192)
                ++ink.solid;
            // The tint's channel is scaled by alpha, with a tolerance of 2 for rounding. For
            // example a tint channel of 140 at alpha 128 gives 140 * 128 / 255 = 70, so 68 to 72
            // pass.
            auto near = [alpha](int channel, int tintChannel) {
                return std::abs(channel - tintChannel * alpha / 255) <= 2;
            };
            if (!near(qRed(pixel), tint.red()) || !near(qGreen(pixel), tint.green()) ||
                !near(qBlue(pixel), tint.blue()))
                ++ink.offColour;
            // Uniting with a null rectangle yields the other one, so the first inked pixel sets
            // the extent and later ones grow it.
            ink.extent |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

TEST_F(SymbolRegistry, EveryNameDrawsItsGlyphInTheTint) {
    std::vector<std::string> all = Symbols::names();
    // Without this stop an empty table would let the loop below pass with nothing checked.
    ASSERT_FALSE(all.empty()) << "the bundled table did not load";
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    struct Case {
        double size;
        double ratio;
        int pixels;
    };
    // The last case has a fractional device size: 12.5 * 1.5 = 18.75, which must come out as a
    // whole 19 pixels.
    const Case cases[] = {{16, 1, 16}, {16, 2, 32}, {12.5, 1.5, 19}};
    for (const std::string &name : all) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Symbols::contains(name));
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.size << " at " << c.ratio);
            QImage image = Symbols::image(name, c.size, kTint, c.ratio);
            // A null image has no pixels to measure, so the test ends here; the trace messages
            // tell which name and size it was.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(c.pixels, c.pixels));
            EXPECT_DOUBLE_EQ(image.devicePixelRatio(), c.ratio);
            Ink ink = inkOf(image, kTint);
            EXPECT_GT(ink.solid, 0);
            EXPECT_EQ(ink.offColour, 0);
        }
    }
}

// draw() renders at the target's resolution: the device pixels it leaves
// are exactly those of image() at that scale, inside the square.
TEST_F(SymbolRegistry, DrawRendersAtTheDeviceResolution) {
    struct Case {
        const char *what;
        double canvasRatio;
        double painterScale;
        // The canvas ratio times the painter's scale: device pixels per unit of the drawn
        // rectangle.
        double effective;
    };
    const Case cases[] = {
        {"plain", 1, 1, 1},
        {"2x canvas", 2, 1, 2},
        {"scaled painter", 1, 2, 2},
    };
    for (const std::string &name : Symbols::names()) {
        SCOPED_TRACE(name);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // The drawn square in device pixels. At an effective scale of 2 the rectangle (4, 4,
            // 16, 16) becomes offset 8 and side 32, on a canvas 48 pixels wide.
            int offset = int(4 * c.effective), side = int(16 * c.effective);
            QImage target = symbolCanvas(int(24 * c.effective), c.canvasRatio);
            {
                // The painter lives in its own block so that painting has ended before the pixels
                // are read.
                QPainter painter(&target);
                painter.scale(c.painterScale, c.painterScale);
                Symbols::draw(painter, QRectF(4, 4, 16, 16), name, kTint);
            }
            Ink ink = inkOf(target, kTint);
            EXPECT_GT(ink.solid, 0);
            EXPECT_EQ(ink.offColour, 0);
            // The canvas leaves a margin of 4 units round the square, so ink spilling over any
            // edge would be caught here.
            EXPECT_TRUE(QRect(offset, offset, side, side).contains(ink.extent));

            QImage expected = Symbols::image(name, 16, kTint, c.effective);
            QImage drawn = target.copy(offset, offset, side, side);
            drawn.setDevicePixelRatio(c.effective);
            // Both sides are brought to one format first, because QImage's comparison treats
            // images of different formats as unequal.
            EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
}

// A widget rendered into a 2x image paints on itself, at ratio 1; its glyph
// still comes out at the image's resolution, not enlarged from 1x.
TEST_F(SymbolRegistry, DrawInAWidgetRenderedAtTwiceTheScaleIsSharp) {
    class Glyph : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            Symbols::draw(painter, QRectF(4, 4, 16, 16), "fan.fill", kTint);
        }
    };
    Glyph widget;
    widget.resize(24, 24);
    QImage target = symbolCanvas(48, 2);
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the image; a
    // filled background would differ from the transparent one around the expected glyph.
    widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    // The widget's rectangle (4, 4, 16, 16) at twice the scale.
    QImage drawn = target.copy(8, 8, 32, 32);
    drawn.setDevicePixelRatio(2);
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Symbols::image("fan.fill", 16, kTint, 2).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(SymbolRegistry, DrawFitsAWideRectangleWithACentredSquare) {
    QImage target = symbolCanvas(40, 1);
    {
        QPainter painter(&target);
        Symbols::draw(painter, QRectF(0, 12, 40, 16), "circle.fill", kTint);
    }
    Ink ink = inkOf(target, kTint);
    // The square's side is the smaller dimension, 16, and it is centred at x = (40 - 16) / 2 = 12.
    // The filled circle reaches all four edges of its square, so its ink gives the square exactly.
    EXPECT_EQ(ink.extent, QRect(12, 12, 16, 16));
}

// Zero or negative sizes and a zero ratio yield a null image, and drawing into a rectangle without
// width leaves the target untouched.
TEST_F(SymbolRegistry, EmptySizesGiveNothing) {
    EXPECT_TRUE(Symbols::image("cpu", 0, kTint).isNull());
    EXPECT_TRUE(Symbols::image("cpu", -4, kTint).isNull());
    EXPECT_TRUE(Symbols::image("cpu", 16, kTint, 0).isNull());
    QImage target = symbolCanvas(24, 1);
    {
        QPainter painter(&target);
        Symbols::draw(painter, QRectF(4, 4, 0, 16), "cpu", kTint);
    }
    EXPECT_EQ(inkOf(target, kTint).pixels, 0);
}

TEST_F(SymbolRegistry, UnknownNameDrawsNothingAndWarnsOnce) {
    // Static because the handler below is passed as a plain function pointer, so its lambda cannot
    // capture a local. It outlives the test body and is therefore cleared first.
    static std::vector<std::string> warnings;
    warnings.clear();
    // The handler is global to the process and must be put back at the end. An ASSERT between here
    // and the restore would return early and leave it installed for later tests.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings.push_back(text.toStdString());
        });

    const std::string name = "no.such.symbol";
    EXPECT_FALSE(Symbols::contains(name));
    EXPECT_TRUE(Symbols::image(name, 16, kTint).isNull());
    EXPECT_TRUE(Symbols::image(name, 32, kTint, 2).isNull());
    EXPECT_TRUE(Symbols::glyphBounds(name).isEmpty());
    QImage target = symbolCanvas(24, 1);
    {
        QPainter painter(&target);
        Symbols::draw(painter, QRectF(4, 4, 16, 16), name, kTint);
    }
    EXPECT_EQ(inkOf(target, kTint).pixels, 0);
    // A name that only differs by case is a different, unknown name.
    EXPECT_TRUE(Symbols::image("Flame.Fill", 16, kTint).isNull());

    qInstallMessageHandler(previous);
    auto mentioning = [](const std::string &text) {
        return std::count_if(warnings.begin(), warnings.end(),
                             [&](const std::string &warning) { return warning.find(text) != std::string::npos; });
    };
    // One warning for the name although it was passed to contains(), image() at two sizes,
    // glyphBounds() and draw().
    EXPECT_EQ(mentioning(name), 1);
    EXPECT_EQ(mentioning("Flame.Fill"), 1);
}

TEST_F(SymbolRegistry, CacheReturnsTheSameImageForTheSameKey) {
    QImage first = Symbols::image("server.rack", 20, kTint, 2);
    QImage again = Symbols::image("server.rack", 20, kTint, 2);
    // Copies of a QImage share one cache key until one is modified, so equal keys mean the second
    // call rendered nothing new.
    EXPECT_EQ(first.cacheKey(), again.cacheKey());

    // Every part of the key makes its own image.
    QImage otherColour = Symbols::image("server.rack", 20, QColor(200, 40, 40), 2);
    EXPECT_NE(otherColour.cacheKey(), first.cacheKey());
    EXPECT_EQ(inkOf(otherColour, QColor(200, 40, 40)).offColour, 0);
    QImage translucent = Symbols::image("server.rack", 20, QColor(30, 140, 220, 128), 2);
    EXPECT_NE(translucent.cacheKey(), first.cacheKey());
    // With a tint alpha of 128, even a fully covered pixel stays below the 192 that counts as
    // solid.
    EXPECT_EQ(inkOf(translucent, kTint).solid, 0);
    EXPECT_EQ(Symbols::image("server.rack", 20, kTint, 1).size(), QSize(20, 20));
    EXPECT_EQ(Symbols::image("server.rack", 21, kTint, 2).size(), QSize(42, 42));
    EXPECT_NE(Symbols::image("info.circle", 20, kTint, 2).cacheKey(), first.cacheKey());

    // A caller painting on its copy leaves the cached image alone.
    QImage copy = Symbols::image("server.rack", 20, kTint, 2);
    // QImage shares its data until it is written to; fill() detaches this copy, and the cached
    // pixels must keep the tint.
    copy.fill(Qt::red);
    EXPECT_EQ(inkOf(Symbols::image("server.rack", 20, kTint, 2), kTint).offColour, 0);
}

TEST_F(SymbolRegistry, GlyphBoundsMeasureTheInkInGridUnits) {
    QRectF flame = Symbols::glyphBounds("flame.fill");
    ASSERT_FALSE(flame.isEmpty());
    EXPECT_TRUE(QRectF(0, 0, 16, 16).contains(flame));
    // Narrower than the 16 unit grid, which shows that the bounds follow the ink and not the grid
    // square.
    EXPECT_LT(flame.width(), 15);
    EXPECT_EQ(Symbols::glyphBounds("flame.fill"), flame);

    // The filled circle touches every edge of the grid.
    QRectF circle = Symbols::glyphBounds("circle.fill");
    EXPECT_NEAR(circle.left(), 0, 0.1);
    EXPECT_NEAR(circle.top(), 0, 0.1);
    EXPECT_NEAR(circle.right(), 16, 0.1);
    EXPECT_NEAR(circle.bottom(), 16, 0.1);

    // Agrees with the ink of a plain render, to a pixel of it.
    QImage render = Symbols::image("flame.fill", 64, kTint);
    QRect ink = inkOf(render, kTint).extent;
    // 64 pixels over a grid of 16 units makes 4 pixels per unit.
    QRectF scaled(flame.left() * 4, flame.top() * 4, flame.width() * 4, flame.height() * 4);
    EXPECT_NEAR(scaled.left(), ink.left(), 1);
    // QRect::right() is the last pixel inside, while QRectF::right() is the edge after it, hence
    // the added 1. Ink in columns 8 to 55 has right() 55 and its edge at 56.
    EXPECT_NEAR(scaled.right(), ink.right() + 1, 1);
    EXPECT_NEAR(scaled.top(), ink.top(), 1);
    EXPECT_NEAR(scaled.bottom(), ink.bottom() + 1, 1);
}

// ---- Names handed to the registry in the sources ----

// Source split for scanning: code keeps its layout with comments, character
// literals, raw strings and the insides of string literals blanked; the
// literals' texts are kept apart, keyed by the offset of their opening quote.
struct Scanned {
    // Has the same length as the source, so an offset in one is valid in the other.
    std::string code;
    // Ordered by offset, which lets literalsIn() jump to the start of a range.
    std::map<std::size_t, std::string> literals;
};

bool identifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// R" starting a raw string: alone or after one of the encoding prefixes.
bool rawStringAt(const std::string &source, std::size_t i) {
    if (source.compare(i, 2, "R\"") != 0)
        return false;
    // Walks back over the identifier characters before the R to get the whole prefix. For u8R"
    // that is "u8", a raw string; for FOOR" it is "FOO", an ordinary identifier followed by an
    // ordinary string.
    std::size_t start = i;
    while (start > 0 && identifierChar(source[start - 1]))
        --start;
    std::string prefix = source.substr(start, i - start);
    return prefix.empty() || prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L";
}

// Goes through the source once, one token per round. Each branch sets end past its token, so a
// quote inside a comment or a comment mark inside a string is never taken for the start of
// something new.
Scanned scan(const std::string &source) {
    Scanned out{source, {}};
    // Newlines survive, so the blanked code keeps the line structure of the source.
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.code.size(); ++k)
            if (out.code[k] != '\n')
                out.code[k] = ' ';
    };
    std::size_t i = 0;
    while (i < source.size()) {
        std::size_t end = i + 1;
        if (source.compare(i, 2, "//") == 0) {
            // Without a final newline find() gives npos, and the minimum turns that into the end
            // of the source. Unclosed block comments and raw strings run to the end too.
            end = std::min(source.find('\n', i), source.size());
            blank(i, end);
        } else if (source.compare(i, 2, "/*") == 0) {
            std::size_t close = source.find("*/", i + 2);
            end = close == std::string::npos ? source.size() : close + 2;
            blank(i, end);
        } else if (rawStringAt(source, i)) {
            std::size_t open = std::min(source.find('(', i + 2), source.size());
            // The closing mark includes the delimiter between the quote and the bracket: a string
            // opened with R"x( ends only at )x", so a plain )" inside it does not close it. Raw
            // strings are blanked without being recorded as literals.
            std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            std::size_t found = source.find(close, open);
            end = found == std::string::npos ? source.size() : found + close.size();
            blank(i, end);
        } else if (source[i] == '"' || source[i] == '\'') {
            char quote = source[i];
            std::size_t k = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. That step can carry k past the end of the source, which is why the uses
            // below are clamped. A newline ends an unclosed literal.
            while (k < source.size() && source[k] != quote && source[k] != '\n')
                k += source[k] == '\\' ? 2 : 1;
            end = std::min(k + 1, source.size());
            if (quote == '"') {
                out.literals[i] = source.substr(i + 1, std::min(k, source.size()) - i - 1);
                // The quotes stay but the text goes, so words, brackets and commas inside a string
                // can neither match the patterns nor disturb the bracket depth.
                blank(i + 1, k);
            } else {
                blank(i, end);
            }
        } else if (std::isdigit(static_cast<unsigned char>(source[i]))) {
            // A whole number, so a digit separator (1'000) never opens a character literal.
            while (end < source.size() && (identifierChar(source[end]) || source[end] == '\'' || source[end] == '.'))
                ++end;
        } else if (identifierChar(source[i])) {
            // Stops before the R of a prefixed raw string. In u8R"(...)" the identifier ends after
            // u8 and the next round sees the raw string; otherwise the R would be swallowed and
            // the quote read as an ordinary string.
            while (end < source.size() && identifierChar(source[end]) && !rawStringAt(source, end))
                ++end;
        }
        i = end;
    }
    return out;
}

// The end of the expression or argument list starting at from: the closing
// bracket that is not its own, or a ';' (or ',' when stopAtComma) outside
// brackets.
std::size_t expressionEnd(const std::string &code, std::size_t from, bool stopAtComma) {
    int depth = 0;
    for (std::size_t k = from; k < code.size(); ++k) {
        char c = code[k];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            // At depth 0 the bracket belongs to the enclosing call, so the range ends there;
            // otherwise the decrement leaves the inner group. Starting inside f( with "g(1), 2)",
            // the bracket after 1 returns to depth 0 and the one after 2 ends the range, or the
            // comma does when stopAtComma is set.
            if (depth-- == 0)
                return k;
        } else if (depth == 0 && (c == ';' || (stopAtComma && c == ','))) {
            return k;
        }
    }
    return code.size();
}

struct Found {
    std::string name;
    // Position of the literal's opening quote in the source, from which its line is counted.
    std::size_t offset;
};

// Literals shaped like symbol names ("flame.fill", "cpu") in [from, to).
void literalsIn(const Scanned &scanned, std::size_t from, std::size_t to, std::vector<Found> &out) {
    // The whole literal must fit: "Fans" fails on its capital and "14 items" on its digit and
    // space. A plain word such as "memory" does fit, so the range searched has to be narrow.
    static const std::regex shape(R"re([a-z][a-z0-9]*(\.[a-z0-9]+)*)re");
    for (auto it = scanned.literals.lower_bound(from); it != scanned.literals.end() && it->first < to; ++it) {
        if (std::regex_match(it->second, shape))
            out.push_back({it->second, it->first});
    }
}

// Names handed to Symbols::image/draw/glyphBounds, or given to anything
// called symbol (a field, a variable, a parameter being set or compared).
std::vector<Found> symbolNamesIn(const std::string &source) {
    Scanned scanned = scan(source);
    const std::string &code = scanned.code;
    // Calls are collected first and fields second, so the result is not in source order. A literal
    // reached by both, as in symbol = Symbols::image("cpu"), is listed twice.
    std::vector<Found> found;
    static const std::regex call(R"re(\bSymbols\s*::\s*(image|draw|glyphBounds)\s*\()re");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
        std::size_t open = std::size_t(it->position(0) + it->length(0));
        // The whole argument list is searched, because the name is the first argument of image()
        // but the third of draw(). Both branches of a conditional are picked up.
        literalsIn(scanned, open, expressionEnd(code, open, false), found);
    }
    static const std::regex field(R"re(\b\w*[sS]ymbol\w*\s*(==?|\(|\{)\s*)re");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), field); it != std::sregex_iterator(); ++it) {
        // One value: the right-hand side, or the first argument.
        std::size_t start = std::size_t(it->position(0) + it->length(0));
        // Stopping at the comma keeps neighbours out: in {.symbol = "memorychip", .title =
        // "memory"} the search ends before .title, so "memory" is not taken for a symbol.
        literalsIn(scanned, start, expressionEnd(code, start, true), found);
    }
    return found;
}

std::vector<std::string> namesOf(const std::string &source) {
    std::vector<std::string> names;
    for (const Found &found : symbolNamesIn(source))
        names.push_back(found.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SymbolRegistry, SourceScanFindsTheNamesHandedOver) {
    struct Case {
        const char *source;
        // In sorted order, as namesOf() returns them, with duplicates kept.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {R"(Symbols::draw(painter, QRectF(0, 0, side, side),
                          "flame.fill", color);)",
         {"flame.fill"}},
        {R"(QImage i = Symbols::image(big ? "server.rack" : "cpu", 16, palette.text(), 2);)", {"cpu", "server.rack"}},
        {R"(auto b = Symbols::glyphBounds("fan.fill"); label.setText("Fans");)", {"fan.fill"}},
        {R"(row.symbol = worktrees > 0 ? "arrow.triangle.branch" : "folder.fill"; title = "other";)",
         {"arrow.triangle.branch", "folder.fill"}},
        {R"(Pill pill(text, symbol("waveform.path"), mint); m_symbol{"lock.shield"}, m_title{"none"})",
         {"lock.shield", "waveform.path"}},
        {R"(if (entry.symbol == "leaf") return;)", {"leaf"}},
        {R"(Tile tile{.symbol = "memorychip", .title = "memory"};)", {"memorychip"}},
        // Comments, other strings and character literals do not count.
        {R"(// Symbols::draw(p, r, "commented.out", c);
            /* symbol = "also.out"; */
            const char *q = "\"symbol = \"quoted\"";
            char c = '"'; int n = 1'000; Symbols::draw(p, r, name, c);)",
         {}},
        {R"(auto s = R"x(symbol = "raw.text")x"; symbol = "after.raw";)", {"after.raw"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(namesOf(c.source), c.names);
    }
}

TEST_F(SymbolRegistry, SourcesNameOnlyRegisteredSymbols) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(CALDRIX_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(root)) << root;
    // Gathered over the whole tree, so that one run reports every unknown name and not just the
    // first.
    std::vector<std::string> missing;
    int scanned = 0;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        ++scanned;
        std::ifstream file(entry.path());
        // The extra parentheses round the first iterator stop the line from being parsed as a
        // function declaration.
        std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (const Found &found : symbolNamesIn(source)) {
            if (Symbols::contains(found.name))
                continue;
            auto line = 1 + std::count(source.begin(), source.begin() + std::ptrdiff_t(found.offset), '\n');
            missing.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(line) + ": \"" +
                              found.name + "\"");
        }
    }
    // A tree without matching files would leave the missing list empty and pass unnoticed.
    EXPECT_GT(scanned, 0);
    std::ostringstream list;
    for (const std::string &text : missing)
        list << "\n  " << text;
    EXPECT_TRUE(missing.empty()) << "symbols the registry lacks:" << list.str();
}

} // namespace
} // namespace caldrix
