/*
 * Parses JSON from outside, writes numbers and dates, and reads values with errors that name their
 * place. Outside text is first checked for depth, then freed of numbers too large for a double,
 * and only then parsed. A JsonReader points into the parsed tree, which must outlive it and stay
 * unchanged, and each step into a member or element extends its path. Failures leave as JsonError,
 * with JsonSyntaxError for text that does not parse.
 */
#include "core/base/Json.h"

#include <clocale>
#include <cmath>
#include <cstdlib>

namespace caldrix {

// The message is built from path before path is moved into m_path, as a base class is initialized
// before the members.
JsonError::JsonError(std::string path, const std::string &problem)
    : std::runtime_error((path.empty() ? std::string("(root)") : path) + ": " + problem), m_path(std::move(path)) {}

JsonError::JsonError(const std::string &description, Described) : std::runtime_error(description) {}

namespace {

// The end of the string that starts at text[start], or text.size().
std::size_t stringEnd(std::string_view text, std::size_t start) {
    // A backslash skips the character after it, so an escaped quote does not end the string. An
    // unclosed string runs to the end of the text and is left for the parser to refuse.
    for (std::size_t index = start + 1; index < text.size(); ++index) {
        if (text[index] == '\\')
            ++index;
        else if (text[index] == '"')
            return index + 1;
    }
    return text.size();
}

bool overflows(std::string_view token) {
    // The fixed "C" locale keeps the point as decimal sign whatever locale the process runs in; it
    // is made once and kept.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(token);
    char *end = nullptr;
    double value = strtod_l(copy.c_str(), &end, posix);
    // The whole token must have been read as one number: something like "1e400-2" stays as it is,
    // for the parser to refuse.
    return end == copy.c_str() + copy.size() && std::isinf(value);
}

// nlohmann refuses the whole text over one number beyond a double's range
// ("1e400"); such a number reads as null instead, so only its value counts as
// missing. Empty when the text has none.
std::string withoutOverflows(std::string_view text) {
    std::string result;
    std::size_t copied = 0;
    for (std::size_t index = 0; index < text.size();) {
        char c = text[index];
        if (c == '"') {
            // Strings are jumped over whole, so "1e400" in quotes keeps its text.
            index = stringEnd(text, index);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = text.find_first_not_of("0123456789+-.eE", index);
            end = end == std::string_view::npos ? text.size() : end;
            if (overflows(text.substr(index, end - index))) {
                // copied marks how far the input has been dealt with. For [1e400,2] this appends
                // "[" and "null" and sets copied to 6; the tail ",2]" follows after the loop.
                result.append(text.substr(copied, index - copied)).append("null");
                copied = end;
            }
            index = end;
        } else {
            ++index;
        }
    }
    if (copied > 0)
        result.append(text.substr(copied));
    return result;
}

// Whether a container opens deeper than limit, brackets inside strings aside.
// One pass: nlohmann's parser can check depth only through its callback
// form, which rescans each container's parent as a child closes and takes
// minutes over a few megabytes of small objects.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    for (std::size_t index = 0; index < text.size();) {
        char c = text[index];
        if (c == '"') {
            index = stringEnd(text, index);
            continue;
        }
        // With a limit of 256 the 257th open container stops the scan. Bracket kinds are not
        // matched up here, since the parser refuses a mismatch.
        if ((c == '[' || c == '{') && ++depth > limit)
            return true;
        if (c == ']' || c == '}')
            --depth;
        ++index;
    }
    return false;
}

} // namespace

nlohmann::json parseOutsideJson(std::string_view text) {
    // Must come before the parse, so that no tree too deep for nlohmann's recursion is ever built.
    if (nestsDeeperThan(text, outsideJsonDepth))
        throw JsonSyntaxError();
    std::string tamed = withoutOverflows(text);
    // An empty result means nothing was replaced, and the original text is parsed without a copy.
    if (!tamed.empty())
        text = tamed;
    try {
        return nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &) {
        throw JsonSyntaxError();
    }
}

nlohmann::json JsonWriter::number(double value) const {
    if (!std::isfinite(value))
        throw JsonError({}, "a number that is not finite cannot be written");
    return value;
}

nlohmann::json JsonWriter::date(Date value) const {
    if (!std::isfinite(value.secondsSince2001))
        throw JsonError({}, "a date that is not finite cannot be written");
    if (m_dates == DateEncoding::secondsSince2001)
        return value.secondsSince2001;
    std::string text = value.iso8601();
    // iso8601 signals a year outside 1 to 9999 by an empty text, which must not be stored as if it
    // were a date.
    if (text.empty())
        throw JsonError({}, "the date is outside the years ISO 8601 can write");
    return text;
}

void JsonWriter::optionalNumber(nlohmann::json &object, const char *key, const std::optional<double> &value) const {
    if (value)
        object[key] = number(*value);
}

void JsonWriter::optionalDate(nlohmann::json &object, const char *key, const std::optional<Date> &value) const {
    if (value)
        object[key] = date(*value);
}

// Strings in value must be valid UTF-8: dump throws nlohmann's own exception for others, not a
// JsonError.
std::string jsonText(const nlohmann::json &value) {
    return value.dump();
}

void JsonReader::fail(const std::string &problem) const {
    throw JsonError(m_path, problem);
}

JsonReader JsonReader::operator[](std::string_view key) const {
    std::optional<JsonReader> member = optional(key);
    // The missing key is added to the path here because no reader exists for it: "sessions[0]" and
    // "observedSeconds" give "sessions[0].observedSeconds".
    if (!member)
        throw JsonError(m_path.empty() ? std::string(key) : m_path + "." + std::string(key), "missing");
    return *member;
}

std::optional<JsonReader> JsonReader::optional(std::string_view key) const {
    // Absence is tolerated but a wrong container is not: asking an array or a number for a key
    // fails.
    if (!m_value->is_object())
        fail("expected an object");
    auto found = m_value->find(key);
    if (found == m_value->end() || found->is_null())
        return std::nullopt;
    return JsonReader(*found, m_path.empty() ? std::string(key) : m_path + "." + std::string(key));
}

std::vector<JsonReader> JsonReader::elements() const {
    if (!m_value->is_array())
        fail("expected an array");
    std::vector<JsonReader> elements;
    elements.reserve(m_value->size());
    for (std::size_t index = 0; index < m_value->size(); ++index)
        elements.emplace_back((*m_value)[index], m_path + "[" + std::to_string(index) + "]");
    return elements;
}

// Unlike optional, this keeps members whose value is null. They come sorted by key, the order in
// which nlohmann::json stores objects, not in that of the text.
std::vector<std::pair<std::string, JsonReader>> JsonReader::members() const {
    if (!m_value->is_object())
        fail("expected an object");
    std::vector<std::pair<std::string, JsonReader>> members;
    for (auto it = m_value->begin(); it != m_value->end(); ++it)
        members.emplace_back(it.key(), JsonReader(it.value(), (m_path.empty() ? "" : m_path + ".") + it.key()));
    return members;
}

// Integers are accepted too; beyond 2^53 they may be rounded to the nearest double.
double JsonReader::number() const {
    if (!m_value->is_number())
        fail("expected a number");
    return m_value->get<double>();
}

bool JsonReader::boolean() const {
    if (!m_value->is_boolean())
        fail("expected true or false");
    return m_value->get<bool>();
}

std::string JsonReader::text() const {
    if (!m_value->is_string())
        fail("expected a text");
    return m_value->get<std::string>();
}

Uuid JsonReader::uuid() const {
    std::optional<Uuid> value = Uuid::parse(text());
    if (!value)
        fail("expected a UUID");
    return *value;
}

std::optional<std::int64_t> JsonReader::integralDouble(double value) {
    // 2^63 is exact as a double; everything below it converts without overflow.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -9223372036854775808.0 ||
        value >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace caldrix
