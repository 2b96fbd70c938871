#pragma once

#include <QByteArray>
#include <QHash>

namespace caldrix::FontFeatures {

// The single substitutions (glyph index to glyph index) that an OpenType
// feature such as "tnum" makes, read from a font's GSUB table: what a text
// shaper would apply with the feature on. Empty when the table is missing or
// malformed or has no such feature; other kinds of substitution are left out.
QHash<quint32, quint32> singleSubstitutions(const QByteArray &gsub, const char (&tag)[5]);

} // namespace caldrix::FontFeatures
