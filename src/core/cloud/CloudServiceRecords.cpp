/*
 * Converts service errors, devices and account credentials to JSON and back, and supplies fixed
 * sample values for preview images. Each toJson writes the keys its fromJson reads, so a written
 * record can be read again. Mode texts pass through both directions as they stand; isBackupMode is
 * a separate test that the readers here do not apply.
 */
#include "core/cloud/CloudServiceRecords.h"

namespace caldrix {

// The base class is initialized before the members, so it copies message while the text is still
// there; only then does m_message take it by move.
CloudServiceError::CloudServiceError(std::string code, std::string message)
    : std::runtime_error(message), m_code(std::move(code)), m_message(std::move(message)) {}

CloudServiceError CloudServiceError::fromJson(const JsonReader &json) {
    return CloudServiceError(json["error"].text(), json["message"].text());
}

nlohmann::json CloudServiceError::toJson() const {
    return {{"error", m_code}, {"message", m_message}};
}

CloudDevice CloudDevice::fromJson(const JsonReader &json) {
    return CloudDevice{json["id"].text(),
                       json["name"].text(),
                       json["platform"].text(),
                       json["mode"].text(),
                       json.optional("archivedAt", &JsonReader::text),
                       json.optional("lastBackupAt", &JsonReader::text)};
}

nlohmann::json CloudDevice::toJson() const {
    nlohmann::json json = {{"id", id}, {"name", name}, {"platform", platform}, {"mode", mode}};
    if (archivedAt)
        json["archivedAt"] = *archivedAt;
    // Each optional is tested on its own, so a device may carry a backup time without an archive
    // time or the reverse.
    if (lastBackupAt)
        json["lastBackupAt"] = *lastBackupAt;
    return json;
}

CloudCredentials CloudCredentials::fromJson(const JsonReader &json) {
    return CloudCredentials{json["token"].text(),
                            json["deviceID"].text(),
                            json["accountID"].text(),
                            json["email"].text(),
                            json["generation"].text(),
                            json["mode"].text(),
                            json.optional("pendingMode", &JsonReader::text),
                            json.optional("pendingDisconnect", &JsonReader::boolean)};
}

nlohmann::json CloudCredentials::toJson() const {
    nlohmann::json json = {{"token", token}, {"deviceID", deviceID},     {"accountID", accountID},
                           {"email", email}, {"generation", generation}, {"mode", mode}};
    if (pendingMode)
        json["pendingMode"] = *pendingMode;
    // The test is for presence, not for the value: a pendingDisconnect of false is written as
    // false and reads back as false, distinct from absent.
    if (pendingDisconnect)
        json["pendingDisconnect"] = *pendingDisconnect;
    return json;
}

// The comparison is exact and case-sensitive, so "Private" and an empty text are both refused.
bool isBackupMode(std::string_view text) {
    return text == "private" || text == "community" || text == "off";
}

CloudCredentials cloudPreview::credentials() {
    const std::string placeholder = "preview-placeholder";
    CloudCredentials account;
    account.token = placeholder;
    account.deviceID = placeholder;
    account.accountID = placeholder;
    account.generation = placeholder;
    account.email = "you@example.com";
    account.mode = "off";
    return account;
}

// The values follow the field order of CloudDevice, so the date of the second device is its
// archivedAt, and neither device has a lastBackupAt.
std::vector<CloudDevice> cloudPreview::devices() {
    return {
        {"laptop", "work-laptop", "linux", "private", std::nullopt, std::nullopt},
        {"pc", "Previous PC", "windows", "off", "2026-09-01", std::nullopt},
    };
}

} // namespace caldrix
