// The backup mode and the disconnect. What shares less with the service
// (backup off, private after community, unpairing) acts here first and stays
// pending in the credentials, so a later sync delivers it when the service
// cannot be reached now; what shares more waits for the service. Nothing is
// rolled back: each step that succeeded stays in force.
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudSteps.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"

namespace caldrix {

namespace {

constexpr const char *policyVersion = "2026-10-cloud-v1";

bool sharesLess(const std::string &mode, const CloudCredentials &current) {
    return mode == "off" || (mode == "private" && current.mode == "community");
}

// The "generation" of a consent answer, when it is a text of an object.
std::optional<std::string> answeredGeneration(const nlohmann::json &answer) {
    if (!answer.is_object())
        return std::nullopt;
    auto generation = answer.find("generation");
    if (generation == answer.end() || !generation->is_string())
        return std::nullopt;
    return generation->get<std::string>();
}

} // namespace

// The credentials as the change began, which it writes back changed.
struct CloudStore::ModeChange {
    CloudCredentials copy;
    std::string mode;
};

void CloudStore::setMode(const std::string &mode) {
    if (busy.get() || !credentials.get())
        return;
    auto change = std::make_shared<ModeChange>(ModeChange{*credentials.get(), mode});
    m_busy = true;
    m_message = std::nullopt;
    if (!sharesLess(mode, change->copy))
        return sendConsent(change);
    auto failed = [this](std::exception_ptr failure) {
        m_nextAttempt.reset();
        endOperation(failure);
    };
    change->copy.mode = mode;
    change->copy.pendingMode = mode;
    m_credentials = change->copy;
    try {
        CloudKeychain::save(secrets(), credentials.get());
    } catch (...) {
        return failed(std::current_exception());
    }
    if (mode == "off")
        discardScope(
            change->copy.scope(), [this, change] { sendConsent(change); }, failed);
    else
        sendConsent(change);
}

void CloudStore::sendConsent(const std::shared_ptr<ModeChange> &change) {
    auto failed = [this](std::exception_ptr failure) {
        m_nextAttempt.reset();
        endOperation(failure);
    };
    nlohmann::json values = {{"token", change->copy.token}, {"mode", change->mode}, {"policy", policyVersion}};
    ask(
        "consent", std::move(values),
        [this, change, failed](CloudReply reply) {
            std::optional<std::string> generation = answeredGeneration(cloudSteps::readAnswer(reply));
            // Rows of the old generation never reach the new archive; with
            // backup off they are emptied a second time, as captures may
            // have run while the request was out.
            if (change->mode == "off" || generation != change->copy.generation)
                discardScope(
                    change->copy.scope(), [this, change, generation] { confirmMode(change, generation); }, failed);
            else
                confirmMode(change, generation);
        },
        failed);
}

void CloudStore::confirmMode(const std::shared_ptr<ModeChange> &change, std::optional<std::string> generation) {
    change->copy.mode = change->mode;
    change->copy.pendingMode.reset();
    if (generation)
        change->copy.generation = *generation;
    m_credentials = change->copy;
    m_nextAttempt.reset();
    try {
        CloudKeychain::save(secrets(), credentials.get());
    } catch (...) {
        return endOperation(std::current_exception());
    }
    m_message = std::string(change->mode == "off" ? backupOffMessage : backupOnMessage);
    m_busy = false;
}

void CloudStore::disconnect() {
    if (busy.get() || !credentials.get())
        return;
    CloudCredentials copy = *credentials.get();
    m_busy = true;
    auto failed = [this](std::exception_ptr failure) { endOperation(failure); };
    CloudCredentials leaving = copy;
    leaving.mode = "off";
    leaving.pendingDisconnect = true;
    m_credentials = leaving;
    try {
        CloudKeychain::save(secrets(), credentials.get());
    } catch (...) {
        return failed(std::current_exception());
    }
    std::string scope = copy.scope();
    discardScope(
        scope,
        [this, scope, token = copy.token, failed] {
            // From here on a sync is due at once, whatever follows.
            m_nextAttempt.reset();
            ask(
                "disconnect", {{"token", token}},
                [this, scope, failed](const CloudReply &) {
                    discardScope(
                        scope,
                        [this, failed] {
                            try {
                                CloudKeychain::save(secrets(), std::nullopt);
                            } catch (...) {
                                return failed(std::current_exception());
                            }
                            m_credentials = std::nullopt;
                            m_devices = std::vector<CloudDevice>{};
                            m_message = std::string(disconnectedMessage);
                            m_busy = false;
                        },
                        failed);
                },
                failed);
        },
        failed);
}

} // namespace caldrix
