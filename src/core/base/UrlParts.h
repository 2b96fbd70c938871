#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace caldrix {

// A URL taken apart by the grammar of RFC 3986, without resolving it against a
// base and without decoding: every component keeps its percent escapes. A
// component that is present but empty ("https://host:/", a lone "?" or "#")
// is present.
struct UrlParts {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host; // present with an authority ("//"), possibly empty
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Absent when the text breaks the grammar: a scheme of other characters
    // than letters, digits, "+", "-" and "." (or not starting with a letter),
    // a port that is not digits, an unclosed or misplaced "[...]" host.
    static std::optional<UrlParts> split(std::string_view text);

    // Whether text can stand for a URL at all: not empty, no space or control
    // character, and every "%" followed by two hexadecimal digits.
    static bool formsURL(std::string_view text);

    friend bool operator==(const UrlParts &, const UrlParts &) = default;
};

} // namespace caldrix
