#pragma once

// Helpers that the cloud store's operations share (CloudStore.cpp,
// CloudStoreSync.cpp and the account operations); not for other callers.

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace caldrix::cloudSteps {

// What a failure shows: the service's own message, else the platform's text.
std::string describe(std::exception_ptr failure);

// Whether the store behind a continuation still exists.
inline bool living(const std::weak_ptr<bool> &alive) {
    auto held = alive.lock();
    return held && *held;
}

// A service answer through the outside-JSON reader; a top level other than
// an object or an array is the reader's error too.
nlohmann::json readAnswer(std::string_view body);

} // namespace caldrix::cloudSteps
