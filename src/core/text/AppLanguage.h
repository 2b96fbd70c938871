#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace caldrix {

// The interface language; its raw value is its id.
enum class AppLanguage { english, czech };

inline constexpr std::array<AppLanguage, 2> allLanguages = {AppLanguage::english, AppLanguage::czech};

std::string_view id(AppLanguage language);     // "en", "cs"
std::string_view name(AppLanguage language);   // "English", "Čeština"
std::string_view locale(AppLanguage language); // "en_US", "cs_CZ"
// Exactly "en" or "cs".
std::optional<AppLanguage> parseAppLanguage(std::string_view raw);

} // namespace caldrix
