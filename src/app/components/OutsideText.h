#pragma once

#include "core/text/AppLanguage.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

namespace caldrix {

// A name from outside (process, application, project, server, path, file
// name, command) as every view draws it, and as tooltips and accessible
// names carry it: each direction control in it (U+061C, U+200E, U+200F,
// U+202A–U+202E, U+2066–U+2069) and each other control character (C0, DEL,
// C1, U+2028, U+2029) shows as a marker such as "‹U+202E›" instead of acting,
// and the whole is isolated (U+2068 … U+2069), so the name neither reorders
// the text around it nor takes its direction from it. UTF-8 in and out;
// invalid bytes read as U+FFFD. Texts of the catalogue never go through it.
std::string outsideText(std::string_view name);

// Only the markers, without the isolation: for a text of unknown make-up,
// whose words may be the catalogue's.
std::string visibleControls(std::string_view text);

// Part of a text holding outside names, to be drawn as a line of its own:
// an isolate that began before the part is opened again at its start.
QString isolatedPart(const QString &text, qsizetype start, qsizetype length = -1);

// text wrapped at width into at most maxLines lines, each a part as
// isolatedPart gives it; when it needs more, the last one shown takes the
// rest, cut with "…".
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines);
// text with its last two words held together (a no-break space) when it
// wraps at width and they fit on one line, so no line holds one word alone.
QString withoutWidow(const QString &text, const QFont &font, double width);

// A text composed in English from a catalogue template and outside pieces
// (a finding's title, a stop result's detail) in language: translated like
// any other text, with every piece the template takes in unchanged (the
// names) shown through outsideText. English texts are matched against the
// catalogue's keys for the same reason. A text the catalogue does not know
// keeps its words and only shows its controls. Main thread only.
std::string composedWithNames(std::string_view english, AppLanguage language);
// The same in the shared interface language, as a widget shows it.
QString lookedUpWithNames(const std::string &english);

} // namespace caldrix
