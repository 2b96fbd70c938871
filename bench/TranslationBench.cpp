// The text lookup against glibc's dgettext on a .mo file built by msgfmt
// from the same catalogue in the same run. Goals: a cached lookup within 2x
// of dgettext of the same key; 10,000 distinct composed texts (uncached)
// within 50x of dgettext of their template plus snprintf.

#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"
#include "core/text/TranslationCatalog.h"
#include "platform/UserDefaults.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <libintl.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace caldrix;
using namespace caldrix::bench;

// Quotes a text as a .po string: a quote or backslash gets a backslash before it, and a line break
// becomes the two characters \n, since a .po string may not run over a line end. For example, say
// "hi" becomes "say \"hi\"".
std::string poString(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

} // namespace

int main() {
    std::ifstream input(CALDRIX_SOURCE_DIR "/resources/cs.json");
    std::stringstream json;
    json << input.rdbuf();
    // Shared, because the lookup function handed to AppLocalization below captures a copy of this
    // pointer and so keeps the catalogue alive as long as itself.
    auto catalogue = std::make_shared<TranslationCatalog>(TranslationCatalog::fromJson(json.str()));

    // The same pairs for gettext, plus the printf form of the composed text.
    const BenchFolder folder("translation");
    // gettext looks for FOLDER/LANGUAGE/LC_MESSAGES/DOMAIN.mo, so these names must match the cs
    // language and the caldrix domain set below.
    std::filesystem::create_directories(folder / "cs/LC_MESSAGES");
    {
        // The inner block closes the stream, so the whole file is on disk before msgfmt reads it.
        std::ofstream po(folder / "caldrix.po");
        // The entry with the empty msgid is the catalogue's header; its charset tells gettext how
        // the Czech texts are encoded.
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        nlohmann::json pairs = nlohmann::json::parse(json.str());
        for (const auto &[key, value] : pairs.items())
            po << "msgid " << poString(key) << "\nmsgstr " << poString(value.get<std::string>()) << "\n\n";
        po << "msgid \"%d processes\"\nmsgstr \"%d procesů\"\n";
    }
    std::string compile = "msgfmt -o '" + (folder / "cs/LC_MESSAGES/caldrix.mo").string() + "' '" +
                          (folder / "caldrix.po").string() + "'";
    if (std::system(compile.c_str()) != 0) {
        std::cerr << "msgfmt failed\n";
        return 1;
    }
    // glibc heeds LANGUAGE only when the locale is not C, so the comparison needs cs_CZ.UTF-8
    // installed; without it dgettext returns the msgid itself.
    setenv("LANGUAGE", "cs", 1);
    std::setlocale(LC_ALL, "cs_CZ.UTF-8");
    bindtextdomain("caldrix", folder.path().c_str());

    UserDefaults defaults(QString::fromStdString((folder / "settings.conf").string()));
    AppLocalization localization({"--render-bench"}, defaults,
                                 [catalogue](std::string_view text) { return catalogue->translate(text); });
    localization.setLanguage(AppLanguage::czech);

    constexpr int lookups = 100000;
    const std::string key = "Selected processes";
    // Asked once before the timing, so that the timed lookups repeat a text already seen.
    localization.text(key);
    // Adds up the lengths of the results and is printed at the end, so the compiler cannot drop
    // the lookups as unused.
    std::size_t sink = 0;
    double cached = medianMicroseconds(
        [&] {
            for (int index = 0; index < lookups; ++index)
                sink += localization.text(std::string_view(key)).size();
        },
        5);
    double gettextCached = medianMicroseconds(
        [&] {
            // The std::string makes gettext's side pay for building a string too, not just for
            // returning a pointer.
            for (int index = 0; index < lookups; ++index)
                sink += std::string(dgettext("caldrix", key.c_str())).size();
        },
        5);

    // Each pass asks for 10,000 different texts, from "5 processes" to "10004 processes", so no
    // number repeats within a pass.
    constexpr int composed = 10000;
    double uncached = medianMicroseconds(
        [&] {
            for (int index = 0; index < composed; ++index)
                sink += localization.text(std::to_string(index + 5) + " processes").size();
        },
        3);
    double gettextComposed = medianMicroseconds(
        [&] {
            char text[64];
            for (int index = 0; index < composed; ++index) {
                // Looks up the template each time, as the composed side gets no ready template
                // either. The longest Czech result, for 10004, takes 14 bytes and fits the buffer
                // easily.
                std::snprintf(text, sizeof text, dgettext("caldrix", "%d processes"), index + 5);
                sink += std::string(text).size();
            }
        },
        3);

    // Each median is the time of a whole loop, not of one lookup. The ratios still hold, because
    // both sides of a pair run the same number of rounds.
    std::cout << "\ntranslation (median microseconds, " << sink % 2 << ")\n"
              << "  cached text x" << lookups << "      " << fixed(cached) << "\n"
              << "  dgettext x" << lookups << "         " << fixed(gettextCached) << "\n"
              << "  cached / dgettext = " << fixed(cached / gettextCached, 2) << "   goal <= 2    "
              << (cached <= 2 * gettextCached ? "met" : "MISSED") << "\n"
              << "  composed x" << composed << " (uncached) " << fixed(uncached) << "\n"
              << "  dgettext+snprintf x" << composed << "  " << fixed(gettextComposed) << "\n"
              << "  composed / gettext = " << fixed(uncached / gettextComposed, 2) << "   goal <= 50   "
              << (uncached <= 50 * gettextComposed ? "met" : "MISSED") << "\n";
    return 0;
}
