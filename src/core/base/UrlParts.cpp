/*
 * Cuts a URL into its components and, separately, screens text for characters a URL cannot hold.
 * The split shrinks one view: scheme and authority come off the front, then fragment and query off
 * the back, and what remains is the path. A malformed scheme or authority discards the whole
 * result. Neither public check calls the other, so a successful split says nothing about spaces or
 * broken escapes.
 */
#include "core/base/UrlParts.h"

#include <algorithm>

namespace caldrix {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAsciiLetter(text.front()))
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// authority = [ userinfo "@" ] host [ ":" port ]; false when it breaks that.
bool splitAuthority(std::string_view authority, UrlParts &parts) {
    // The last "@" ends the userinfo, so "a@b@host" gives user "a@b" and host "host".
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        std::size_t colon = userinfo.find(':');
        parts.user = std::string(userinfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parts.password = std::string(userinfo.substr(colon + 1));
        authority.remove_prefix(at + 1);
    }
    std::size_t hostEnd = 0;
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        // The brackets stay in the host, and their inner colons are never taken for the port's:
        // "[::1]:443" gives "[::1]" and "443".
        hostEnd = close + 1;
        if (hostEnd < authority.size() && authority[hostEnd] != ':')
            return false;
    } else {
        if (authority.find(']') != std::string_view::npos)
            return false;
        // Without a colon rfind gives npos, the largest value, so the minimum makes the whole text
        // the host.
        hostEnd = std::min(authority.rfind(':'), authority.size());
    }
    parts.host = std::string(authority.substr(0, hostEnd));
    if (hostEnd < authority.size()) {
        std::string_view port = authority.substr(hostEnd + 1);
        // An empty port passes, so "host:" yields a port that is present but empty.
        if (!std::all_of(port.begin(), port.end(), isAsciiDigit))
            return false;
        parts.port = std::string(port);
    }
    return true;
}

} // namespace

std::optional<UrlParts> UrlParts::split(std::string_view text) {
    UrlParts parts;
    std::size_t colon = text.find(':');
    // A colon after the first "/", "?" or "#" belongs to a later component: "a/b:c" has no scheme,
    // while "host:80" reads as scheme "host" and path "80".
    if (colon != std::string_view::npos && colon < text.find_first_of("/?#")) {
        if (!isScheme(text.substr(0, colon)))
            return std::nullopt;
        parts.scheme = std::string(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        if (!splitAuthority(text.substr(0, end), parts))
            return std::nullopt;
        text.remove_prefix(end);
    }
    // The fragment goes first because it may itself contain "?": "p?q#f?g" gives query "q" and
    // fragment "f?g".
    std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    std::size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    parts.path = std::string(text);
    return parts;
}

bool UrlParts::formsURL(std::string_view text) {
    if (text.empty())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and pass as non-control
        // characters.
        auto byte = static_cast<unsigned char>(text[index]);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
        if (byte == '%' && (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2])))
            return false;
    }
    return true;
}

} // namespace caldrix
