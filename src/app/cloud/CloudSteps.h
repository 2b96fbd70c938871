#pragma once

// Helpers that the cloud store's operations share (CloudStore.cpp,
// CloudStoreSync.cpp and the account operations); not for other callers.

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace caldrix {
class CloudReply;
}

namespace caldrix::cloudSteps {

// What a failure shows: the service's own message, else the platform's text.
std::string describe(std::exception_ptr failure);

// A service answer, read off the main thread; a body that was no JSON, or
// whose top level is neither an object nor an array, throws the reader's error.
nlohmann::json readAnswer(CloudReply &reply);

} // namespace caldrix::cloudSteps
