#pragma once

#include "core/base/Json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What the cloud backup exchanges with the web service and keeps about the
// account. Reading is strict: a required key missing, null or of another type,
// or an optional key of another type, fails the whole record with JsonError.
// Absent optionals are left out when written, never null.
namespace caldrix {

// The error a service call ends with; what() is the message, shown as it is.
class CloudServiceError : public std::runtime_error {
public:
    static constexpr const char *unavailableMessage = "Cloud is unavailable. Local monitoring continues.";
    static constexpr const char *configurationMessage = "Cloud is not configured in this build.";

    CloudServiceError(std::string code, std::string message);
    static CloudServiceError unavailable() { return {"unavailable", unavailableMessage}; }
    static CloudServiceError configuration() { return {"configuration", configurationMessage}; }

    const std::string &code() const { return m_code; }
    const std::string &message() const { return m_message; }

    static CloudServiceError fromJson(const JsonReader &json);
    nlohmann::json toJson() const;

    friend bool operator==(const CloudServiceError &a, const CloudServiceError &b) {
        return a.m_code == b.m_code && a.m_message == b.m_message;
    }

private:
    std::string m_code;    // "error"
    std::string m_message; // "message"
};

// One device of the account; the service's time texts are kept unparsed.
struct CloudDevice {
    std::string id;
    std::string name;
    std::string platform;
    std::string mode;
    std::optional<std::string> archivedAt;
    std::optional<std::string> lastBackupAt;

    static CloudDevice fromJson(const JsonReader &json);
    nlohmann::json toJson() const;
    friend bool operator==(const CloudDevice &, const CloudDevice &) = default;
};

// The paired account of this installation. The token is a secret: it is kept
// only in the secret store and sent only in request bodies.
struct CloudCredentials {
    std::string token;
    std::string deviceID;
    std::string accountID;
    std::string email;
    std::string generation;
    std::string mode; // "private", "community" or "off"
    std::optional<std::string> pendingMode;
    std::optional<bool> pendingDisconnect;

    // accountID:deviceID:generation, the key of this installation's outbox rows.
    std::string scope() const { return accountID + ":" + deviceID + ":" + generation; }

    static CloudCredentials fromJson(const JsonReader &json);
    nlohmann::json toJson() const;
    friend bool operator==(const CloudCredentials &, const CloudCredentials &) = default;
};

// Whether text is a backup mode: "private", "community" or "off".
bool isBackupMode(std::string_view text);

// The account and devices of the rendered cloud images: placeholders only,
// never sent anywhere.
namespace cloudPreview {
CloudCredentials credentials();
std::vector<CloudDevice> devices();
} // namespace cloudPreview

} // namespace caldrix
