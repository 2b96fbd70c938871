#pragma once

#include "core/base/Date.h"
#include "core/base/Uuid.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The JSON coding that every persisted record shares: dates as seconds since
// 2001 (or ISO 8601 for reports), UUIDs in upper case, absent optionals left
// out, and decoding that fails as a whole with the path of the faulty key.
namespace caldrix {

// A value that could not be decoded or encoded; path names the key, as in
// "sessions[0].observedSeconds".
class JsonError : public std::runtime_error {
public:
    JsonError(std::string path, const std::string &problem);
    const std::string &path() const { return m_path; }

private:
    std::string m_path;

protected:
    struct Described {};
    // what() is description alone.
    JsonError(const std::string &description, Described);
};

// Outside text that is not JSON, or nests deeper than outsideJsonDepth.
class JsonSyntaxError : public JsonError {
public:
    static constexpr const char *description = "The data is not valid JSON.";
    JsonSyntaxError() : JsonError(description, Described{}) {}
};

// Arrays and objects nested deeper than this are refused: nlohmann's dump and
// comparisons recurse, so a few megabytes of "[" would overflow the stack.
constexpr int outsideJsonDepth = 256;

// Parses text from outside the program (restored records, service answers,
// release manifests). Throws JsonSyntaxError for text that is not JSON,
// invalid UTF-8 included, and for nesting deeper than outsideJsonDepth. A
// number beyond a double's range ("1e400") reads as null, so it counts as
// missing where it stands instead of refusing the whole text.
nlohmann::json parseOutsideJson(std::string_view text);

enum class DateEncoding {
    secondsSince2001, // a number with fraction: what files store
    iso8601,          // "2001-01-01T00:00:00Z": what reports print
};

class JsonWriter {
public:
    explicit JsonWriter(DateEncoding dates = DateEncoding::secondsSince2001) : m_dates(dates) {}

    // Throws JsonError for a number that is not finite: JSON cannot hold it and
    // writing null would silently lose the value.
    nlohmann::json number(double value) const;
    nlohmann::json date(Date value) const;
    static nlohmann::json uuid(const Uuid &value) { return value.text(); }

    // Sets key only when the value is present.
    void optionalNumber(nlohmann::json &object, const char *key, const std::optional<double> &value) const;
    void optionalDate(nlohmann::json &object, const char *key, const std::optional<Date> &value) const;
    template <std::integral T>
    static void optionalInteger(nlohmann::json &object, const char *key, const std::optional<T> &value) {
        if (value)
            object[key] = *value;
    }

private:
    DateEncoding m_dates;
};

// Compact text of a JSON value.
std::string jsonText(const nlohmann::json &value);

// A view of one JSON value and its path for error messages. Every accessor
// throws JsonError when the value has the wrong type or a required member is
// missing or null.
class JsonReader {
public:
    explicit JsonReader(const nlohmann::json &value, std::string path = {})
        : m_value(&value), m_path(std::move(path)) {}

    const nlohmann::json &value() const { return *m_value; }
    const std::string &path() const { return m_path; }
    [[noreturn]] void fail(const std::string &problem) const;

    // A required member of an object.
    JsonReader operator[](std::string_view key) const;
    // An optional member: absent when missing or null.
    std::optional<JsonReader> optional(std::string_view key) const;
    // The reader of an optional member, read with one of the accessors below.
    template <class Read> auto optional(std::string_view key, Read read) const {
        using Value = decltype((std::declval<const JsonReader &>().*read)());
        std::optional<JsonReader> member = optional(key);
        return member ? std::optional<Value>(((*member).*read)()) : std::optional<Value>();
    }

    std::vector<JsonReader> elements() const;
    std::vector<std::pair<std::string, JsonReader>> members() const;

    double number() const;
    bool boolean() const;
    std::string text() const;
    std::int64_t int64() const { return integer<std::int64_t>(); }
    std::uint64_t uint64() const { return integer<std::uint64_t>(); }
    std::int32_t int32() const { return integer<std::int32_t>(); }
    std::uint32_t uint32() const { return integer<std::uint32_t>(); }
    Date date() const { return Date{number()}; }
    Uuid uuid() const;

    // An integer in T's range; a number with a fraction or out of range fails.
    template <std::integral T> T integer() const {
        const nlohmann::json &v = *m_value;
        if (v.is_number_unsigned()) {
            auto value = v.get<std::uint64_t>();
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return static_cast<T>(value);
        } else if (v.is_number_integer()) {
            auto value = v.get<std::int64_t>();
            if (std::in_range<T>(value))
                return static_cast<T>(value);
        } else if (v.is_number_float()) {
            std::optional<std::int64_t> whole = integralDouble(v.get<double>());
            if (whole && std::in_range<T>(*whole))
                return static_cast<T>(*whole);
        } else {
            fail("expected an integer");
        }
        fail("expected an integer in range");
    }

    // An enumeration read from its raw text with parse.
    template <class E> E raw(std::optional<E> (*parse)(std::string_view)) const {
        std::optional<E> value = parse(text());
        if (!value)
            fail("unknown value \"" + text() + "\"");
        return *value;
    }

private:
    static std::optional<std::int64_t> integralDouble(double value);

    const nlohmann::json *m_value;
    std::string m_path;
};

} // namespace caldrix
