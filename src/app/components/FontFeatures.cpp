/*
 * Reads glyph replacements for a feature straight from the bytes of a GSUB table.
 * singleSubstitutions finds the feature's records, follows their indices into the lookup list, and
 * addLookup passes each single-substitution subtable on to be paired with its coverage glyphs.
 * Every offset is relative to the structure that holds it, and every read goes through Table, so a
 * truncated table yields fewer entries or none.
 */
#include "app/components/FontFeatures.h"

#include <optional>

namespace caldrix::FontFeatures {

namespace {

// Big-endian reads that fail, rather than read past the end, on a short table.
struct Table {
    const QByteArray &bytes;

    std::optional<quint32> u16(qsizetype at) const {
        if (at < 0 || at + 2 > bytes.size())
            return std::nullopt;
        return quint32(quint8(bytes[at])) << 8 | quint8(bytes[at + 1]);
    }
    std::optional<quint32> u32(qsizetype at) const {
        auto high = u16(at);
        auto low = u16(at + 2);
        if (!high || !low)
            return std::nullopt;
        return *high << 16 | *low;
    }
};

// Every glyph a coverage table lists, in coverage-index order (a range
// table's ranges follow one another, each starting where the last ended).
QList<quint32> coveredGlyphs(const Table &table, qsizetype at) {
    QList<quint32> glyphs;
    auto format = table.u16(at);
    auto count = table.u16(at + 2);
    if (!format || !count)
        return glyphs;
    for (quint32 i = 0; i < *count; ++i) {
        if (*format == 1) {
            if (auto glyph = table.u16(at + 4 + 2 * i))
                glyphs.append(*glyph);
        } else if (*format == 2) {
            // A range record is 6 bytes: first glyph, last glyph and a starting index, which is
            // not read because the list's order already supplies it.
            auto start = table.u16(at + 4 + 6 * i);
            auto end = table.u16(at + 6 + 6 * i);
            // The counter is 32 bits wide so that it can pass an end of 0xFFFF and stop; 16 bits
            // would wrap to 0 and never finish.
            for (quint32 glyph = start.value_or(1); start && end && glyph <= *end; ++glyph)
                glyphs.append(glyph);
        }
    }
    return glyphs;
}

void addSingleSubtable(const Table &table, qsizetype at, QHash<quint32, quint32> &out) {
    auto format = table.u16(at);
    auto coverage = table.u16(at + 2);
    if (!format || !coverage)
        return;
    const QList<quint32> glyphs = coveredGlyphs(table, at + *coverage);
    for (qsizetype index = 0; index < glyphs.size(); ++index) {
        const quint32 glyph = glyphs[index];
        if (*format == 1) {
            auto delta = table.u16(at + 4);
            // The delta is added modulo 65536, which makes negative shifts work: glyph 10 with
            // 0xFFFE gives 65544, masked to 8.
            if (delta)
                out.insert(glyph, (glyph + *delta) & 0xFFFF);
        } else if (*format == 2) {
            // Substitutes are stored in coverage order after three 16-bit fields, so the glyph's
            // position in the list picks its own: index 3 is at byte 12.
            if (auto substitute = table.u16(at + 6 + 2 * index))
                out.insert(glyph, *substitute);
        }
    }
}

void addLookup(const Table &table, qsizetype at, QHash<quint32, quint32> &out) {
    auto type = table.u16(at);
    auto count = table.u16(at + 4);
    if (!type || !count)
        return;
    for (quint32 i = 0; i < *count; ++i) {
        auto offset = table.u16(at + 6 + 2 * i);
        if (!offset)
            return;
        const qsizetype subtable = at + *offset;
        // Type 1 is a single substitution, and type 7 wraps another type, accepted here only when
        // that is 1. Other lookups add nothing.
        if (*type == 1) {
            addSingleSubtable(table, subtable, out);
        } else if (*type == 7 && table.u16(subtable + 2) == 1u) {
            // An extension: a 32-bit offset to a subtable of the real type.
            if (auto far = table.u32(subtable + 4))
                addSingleSubtable(table, subtable + *far, out);
        }
    }
}

} // namespace

QHash<quint32, quint32> singleSubstitutions(const QByteArray &gsub, const char (&tag)[5]) {
    QHash<quint32, quint32> out;
    const Table table{gsub};
    auto features = table.u16(6);
    auto lookups = table.u16(8);
    auto featureCount = features ? table.u16(*features) : std::nullopt;
    if (!lookups || !featureCount)
        return out;
    const QByteArray wanted(tag, 4);
    // A tag can occur in several records, for different scripts or languages; the loop goes on
    // after a match and merges them all.
    for (quint32 i = 0; i < *featureCount; ++i) {
        // Records are 6 bytes, a 4-byte tag and an offset, after a 2-byte count: record 2 starts
        // 14 bytes into the list.
        const qsizetype record = *features + 2 + 6 * i;
        if (record + 6 > gsub.size() || gsub.mid(record, 4) != wanted)
            continue;
        auto offset = table.u16(record + 4);
        // The 0 is never used to read: without an offset indexCount stays empty and the loop below
        // does not run.
        const qsizetype feature = *features + offset.value_or(0);
        auto indexCount = offset ? table.u16(feature + 2) : std::nullopt;
        for (quint32 j = 0; indexCount && j < *indexCount; ++j) {
            auto lookup = table.u16(feature + 4 + 2 * j);
            auto lookupOffset = lookup ? table.u16(*lookups + 2 + 2 * *lookup) : std::nullopt;
            if (lookupOffset)
                addLookup(table, *lookups + *lookupOffset, out);
        }
    }
    return out;
}

} // namespace caldrix::FontFeatures
