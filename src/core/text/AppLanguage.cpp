/*
 * Maps each language to its id, own name and locale, with English for anything but czech; parsing
 * compares against id, so both directions share one spelling and case matters.
 */
#include "core/text/AppLanguage.h"

namespace caldrix {

std::string_view id(AppLanguage language) {
    return language == AppLanguage::czech ? "cs" : "en";
}

std::string_view name(AppLanguage language) {
    return language == AppLanguage::czech ? "Čeština" : "English";
}

std::string_view locale(AppLanguage language) {
    return language == AppLanguage::czech ? "cs_CZ" : "en_US";
}

std::optional<AppLanguage> parseAppLanguage(std::string_view raw) {
    for (AppLanguage language : allLanguages)
        if (id(language) == raw)
            return language;
    return std::nullopt;
}

} // namespace caldrix
