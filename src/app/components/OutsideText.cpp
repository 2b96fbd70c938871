/*
 * Makes names from outside harmless to the text around them and fits text that holds them into
 * lines. Control characters become visible markers, and a name is then wrapped in a pair of
 * isolate characters. The line functions rely on that pairing: cutting a text can part an opening
 * isolate from its name, so each part gets back the ones still open. Composed texts pass through
 * the catalogue with these same functions as callbacks, and the results are cached.
 */
#include "app/components/OutsideText.h"

#include "app/text/AppLocalization.h"
#include "core/text/TranslationCatalog.h"

#include <algorithm>
#include <QFontMetricsF>
#include <QStringView>
#include <QTextLayout>
#include <unordered_map>

namespace caldrix {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
constexpr std::size_t composedCacheLimit = 1000;

bool directionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Line and paragraph separators break a line as a line feed does.
bool otherControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The marker that stands for one control character; empty for any other.
QString controlMarker(char32_t character) {
    if (!directionControl(character) && !otherControl(character))
        return {};
    // The bundled fonts draw these brackets; they lack the control pictures.
    return QStringLiteral("\u2039U+") +
           QString::number(static_cast<uint>(character), 16).toUpper().rightJustified(4, u'0') +
           QStringLiteral("\u203A");
}

QString markedText(std::string_view text) {
    QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString shown;
    shown.reserve(source.size());
    // Goes by code points, not UTF-16 units, so a character stored as a surrogate pair is tested
    // and copied whole.
    for (char32_t character : QStringView(source).toUcs4()) {
        QString marker = controlMarker(character);
        if (!marker.isEmpty())
            shown += marker;
        else
            shown += QString::fromUcs4(&character, 1);
    }
    return shown;
}

} // namespace

QString isolatedPart(const QString &text, qsizetype start, qsizetype length) {
    // outsideText leaves no isolate of the name's own: only its pairs count.
    qsizetype open = 0;
    // start is clamped because first() requires a length within the text.
    for (QChar c : QStringView(text).first(std::clamp<qsizetype>(start, 0, text.size()))) {
        if (c == QChar(firstStrongIsolate))
            ++open;
        else if (c == QChar(popDirectionalIsolate) && open > 0)
            --open;
    }
    // For a name isolated at index 0 and a part starting at index 4, open is 1 and the part gets
    // one opening isolate. No closing one is added for an isolate the part leaves open: in the
    // bidirectional algorithm it ends with the paragraph.
    return QString(open, QChar(firstStrongIsolate)) + text.mid(start, length);
}

QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines) {
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() + 1 == maxLines) {
            // The last allowed line takes all text from its start, not just what the layout put on
            // it, so the ellipsis appears exactly when that rest is wider than width.
            QString rest = isolatedPart(text, line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << isolatedPart(text, line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QString withoutWidow(const QString &text, const QFont &font, double width) {
    const qsizetype last = text.lastIndexOf(u' ');
    // Only the text after the last line feed is looked at; without one, lastIndexOf gives -1 and
    // the line starts at 0.
    const qsizetype lineStart = text.lastIndexOf(u'\n') + 1;
    if (last <= lineStart || width <= 0)
        return text;
    QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text.mid(lineStart)) <= width)
        return text;
    // The space before the last two words, or the position just ahead of the line when it has only
    // two. In "one two three" last is 7 and before is 3, so "two three" is measured; if that pair
    // is too wide, joining it would only force a break inside it.
    const qsizetype before = std::max(lineStart - 1, text.lastIndexOf(u' ', last - 1));
    if (metrics.horizontalAdvance(text.mid(before + 1)) > width)
        return text;
    QString held = text;
    held[last] = QChar(0x00A0);
    return held;
}

std::string visibleControls(std::string_view text) {
    return markedText(text).toStdString();
}

std::string outsideText(std::string_view name) {
    if (name.empty())
        return {};
    // Any isolate characters inside the name are already markers here, so the name can't close the
    // pair around it early.
    return (QChar(firstStrongIsolate) + markedText(name) + QChar(popDirectionalIsolate)).toStdString();
}

std::string composedWithNames(std::string_view english, AppLanguage language) {
    // Rows ask again on every paint and layout; the catalogue's templates are
    // regular expressions.
    static std::unordered_map<std::string, std::string> cache;
    // The leading letter keeps the English result for a text apart from the translated one in the
    // same map.
    std::string key = std::string(1, language == AppLanguage::english ? 'e' : 'c') + std::string(english);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    std::string composed = TranslationCatalog::shared().compose(english, language, outsideText, visibleControls);
    // The whole cache is dropped once it is full, which bounds it at 1000 entries; callers hold
    // copies, so clearing it doesn't affect them.
    if (cache.size() >= composedCacheLimit)
        cache.clear();
    cache.emplace(std::move(key), composed);
    return composed;
}

QString lookedUpWithNames(const std::string &english) {
    return QString::fromStdString(composedWithNames(english, AppLocalization::shared().language()));
}

} // namespace caldrix
