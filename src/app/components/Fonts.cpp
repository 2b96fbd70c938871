#include "app/components/Fonts.h"

#include "app/components/FontFeatures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <QtGlobal>

// rcc names its initialiser in the global namespace. Calling it from load()
// keeps the resource's object file in every program that links the static
// library, which would otherwise drop it as unreferenced.
static void initFontResources() {
    Q_INIT_RESOURCE(fonts);
}

namespace caldrix::Fonts {

namespace {

constexpr std::array kFiles{
    "Inter-Light.otf",      "Inter-Regular.otf",   "Inter-Medium.otf",    "Inter-SemiBold.otf",
    "Inter-Bold.otf",       "Inter-ExtraBold.otf", "Quicksand-Light.ttf", "Quicksand-Regular.ttf",
    "Quicksand-Medium.ttf", "Quicksand-Bold.ttf",  "DejaVuSansMono.ttf",  "DejaVuSansMono-Bold.ttf",
};

// The faces each family ships with; a request between two takes the nearer
// (the heavier on a tie), so no system-installed face of the same family is
// ever chosen.
constexpr std::array kInterWeights{QFont::Light,    QFont::Normal, QFont::Medium,
                                   QFont::DemiBold, QFont::Bold,   QFont::ExtraBold};
constexpr std::array kMonoWeights{QFont::Normal, QFont::Bold};

// Families named with the foundry (the vendor id in the files) that made the
// bundled faces: a copy of the family from another vendor installed on the
// machine is then never chosen, even where Qt would prefer it on a tie.
QString inter() {
    return QStringLiteral("Inter [RSMS]");
}
QString quicksand(const char *member) {
    return QLatin1String(member) + QStringLiteral(" [PfEd]");
}
QString dejaVuMono() {
    return QStringLiteral("DejaVu Sans Mono [PfEd]");
}

template <std::size_t N> QFont::Weight nearest(const std::array<QFont::Weight, N> &weights, QFont::Weight weight) {
    QFont::Weight best = weights.front();
    for (QFont::Weight candidate : weights) {
        if (std::abs(int(candidate) - int(weight)) <= std::abs(int(best) - int(weight)))
            best = candidate;
    }
    return best;
}

QFont make(const QStringList &families, double size, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    // Fontconfig's hinting settings differ between machines; unhinted glyphs
    // also keep a layout the same at every scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The cells digits are drawn in, all of one width so that a figure keeps
// its width and a rolling one moves only the digits that change. A face with
// tabular digits (Inter's "tnum") draws those glyphs, each its own cell.
// Otherwise (Quicksand has none) a cell holds the widest digit's ink with the
// side bearings the font gives "0", so that digits stand as close as the font
// sets them and one wide digit (Quicksand's "4") does not loosen every figure.
struct DigitCells {
    double digit = 0;
    // Tabular glyphs by digit, from `raw`; empty when the face has none.
    QRawFont raw;
    std::array<quint32, 10> tabular{};
    bool hasTabular = false;
};

// The face's tabular digits, when its "tnum" feature gives all ten. Qt of
// this version turns no OpenType feature on through QFont, so they are read
// from the font's own tables.
bool readTabular(const QFont &font, DigitCells &cells) {
    QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    const QHash<quint32, quint32> tnum = FontFeatures::singleSubstitutions(raw.fontTable("GSUB"), "tnum");
    const QList<quint32> plain = raw.glyphIndexesForString(QStringLiteral("0123456789"));
    if (tnum.isEmpty() || plain.size() != 10)
        return false;
    for (int digit = 0; digit < 10; ++digit) {
        auto found = tnum.constFind(plain[digit]);
        if (found == tnum.constEnd() || *found == 0)
            return false;
        cells.tabular[std::size_t(digit)] = *found;
    }
    const QList<QPointF> advances =
        raw.advancesForGlyphIndexes(QList<quint32>(cells.tabular.begin(), cells.tabular.end()));
    double widest = 0;
    for (const QPointF &advance : advances)
        widest = std::max(widest, advance.x());
    cells.raw = raw;
    cells.digit = widest;
    cells.hasTabular = true;
    return true;
}

DigitCells measureCells(const QFont &font) {
    DigitCells cells;
    if (readTabular(font, cells))
        return cells;
    QFontMetricsF metrics(font);
    const QRectF zero = metrics.boundingRect(QChar(u'0'));
    const double bearings = metrics.horizontalAdvance(QChar(u'0')) - zero.width();
    double widestInk = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widestInk = std::max(widestInk, metrics.boundingRect(QChar(digit)).width());
    cells.digit = widestInk + bearings;
    return cells;
}

// key() names only the first family. Building it prints the whole font
// description, and a few fonts draw every figure: the last ones are
// remembered (a copy of a font compares equal at once). Never destroyed, so
// no font outlives the application's font data at exit.
QString cacheKey(const QFont &font) {
    struct Named {
        QFont font;
        QString key;
    };
    struct Recent {
        std::mutex mutex;
        std::array<std::optional<Named>, 8> names;
        std::size_t next = 0;
    };
    static Recent *recent = new Recent;
    std::lock_guard lock(recent->mutex);
    for (const std::optional<Named> &named : recent->names) {
        if (named && named->font == font)
            return named->key;
    }
    QString key = font.key() + u'|' + font.families().join(u',');
    recent->names[recent->next] = Named{font, key};
    recent->next = (recent->next + 1) % recent->names.size();
    return key;
}

// The advance of a run of a figure: the same few runs come back at every
// pass, and measuring one shapes it.
double runAdvance(const QString &fontKey, const QFontMetricsF &metrics, const QString &run) {
    thread_local QHash<QString, double> advances;
    const QString key = fontKey + u'\x1f' + run;
    auto found = advances.constFind(key);
    if (found != advances.constEnd())
        return *found;
    if (advances.size() > 1024)
        advances.clear();
    return *advances.insert(key, metrics.horizontalAdvance(run));
}

// key: the font's cacheKey.
DigitCells digitCells(const QFont &font, const QString &key) {
    static std::mutex mutex;
    static QHash<QString, DigitCells> cache;
    std::lock_guard lock(mutex);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    DigitCells cells = measureCells(font);
    cache.insert(key, cells);
    return cells;
}

// Walks text as runs of non-digits and single digits.
template <typename Visit> void forEachRun(const QString &text, Visit visit) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            continue;
        if (i > start)
            visit(text.mid(start, i - start), false);
        visit(text.mid(i, 1), true);
        start = i + 1;
    }
    if (start < text.size())
        visit(text.mid(start), false);
}

} // namespace

bool load() {
    static std::mutex mutex;
    static bool loaded = false;
    std::lock_guard lock(mutex);
    if (loaded)
        return true;
    // The font database belongs to the GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    initFontResources();
    // Qt keeps, for each face, the handle registered last, and reads the
    // system's fonts lazily. Reading them first lets the bundled files replace
    // any installed copy of the same faces, whatever its version.
    QFontDatabase::families();
    QList<int> ids;
    bool complete = true;
    for (const char *file : kFiles) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file));
        if (id < 0) {
            qWarning("Fonts: cannot load %s", file);
            complete = false;
        } else {
            ids.append(id);
        }
    }
    // A failed attempt (say, before the application object exists) may be
    // repeated; a successful one registers nothing twice.
    if (!complete) {
        for (int id : ids)
            QFontDatabase::removeApplicationFont(id);
    }
    loaded = complete;
    return loaded;
}

QFont system(double size, QFont::Weight weight) {
    return make({inter()}, size, nearest(kInterWeights, weight));
}

QFont rounded(double size, QFont::Weight weight) {
    // Quicksand's Light and Medium are families of their own.
    if (weight >= QFont::DemiBold)
        return make({quicksand("Quicksand"), inter()}, size, QFont::Bold);
    if (weight >= QFont::Medium)
        return make({quicksand("Quicksand Medium"), inter()}, size, QFont::Medium);
    if (weight >= QFont::Normal)
        return make({quicksand("Quicksand"), inter()}, size, QFont::Normal);
    return make({quicksand("Quicksand Light"), inter()}, size, QFont::Light);
}

QFont monospaced(double size, QFont::Weight weight) {
    QFont font = make({dejaVuMono()}, size, nearest(kMonoWeights, weight));
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

double monospacedDigitsWidth(const QFont &font, const QString &text) {
    const QString key = cacheKey(font);
    const DigitCells cells = digitCells(font, key);
    QFontMetricsF metrics(font);
    double width = 0;
    forEachRun(text,
               [&](const QString &run, bool digit) { width += digit ? cells.digit : runAdvance(key, metrics, run); });
    return width;
}

void drawMonospacedDigits(QPainter &painter, const QPointF &origin, const QFont &font, const QString &text) {
    const QString key = cacheKey(font);
    const DigitCells cells = digitCells(font, key);
    QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    double x = origin.x();
    forEachRun(text, [&](const QString &run, bool digit) {
        if (digit && cells.hasTabular) {
            QGlyphRun glyph;
            glyph.setRawFont(cells.raw);
            glyph.setGlyphIndexes({cells.tabular[std::size_t(run.front().unicode() - u'0')]});
            glyph.setPositions({QPointF(0, 0)});
            painter.drawGlyphRun(QPointF(x, origin.y()), glyph);
            x += cells.digit;
        } else if (digit && run == u"1") {
            // Its bearings are made for proportional spacing (the flag leans
            // left): the ink, not the advance, goes in the middle.
            const QRectF ink = metrics.boundingRect(run.front());
            painter.drawText(QPointF(x + (cells.digit - ink.width()) / 2 - ink.left(), origin.y()), run);
            x += cells.digit;
        } else if (digit) {
            painter.drawText(QPointF(x + (cells.digit - runAdvance(key, metrics, run)) / 2, origin.y()), run);
            x += cells.digit;
        } else {
            painter.drawText(QPointF(x, origin.y()), run);
            x += runAdvance(key, metrics, run);
        }
    });
    painter.restore();
}

} // namespace caldrix::Fonts
