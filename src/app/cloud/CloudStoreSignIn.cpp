// Sign-in by pairing: a one-time verifier whose digest the service keeps,
// the service's page in the browser, then "exchange" every 5 s until the
// browser side is done. The verifier, the pairing id and the token travel
// only in request bodies and the secret store, never in a message or a log.
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudSteps.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "core/base/Base64.h"
#include "core/base/PlatformError.h"
#include "core/cloud/CloudExport.h"
#include "core/cloud/CloudRecorder.h"

#include <QUrl>

namespace caldrix {

namespace {

constexpr std::size_t verifierBytes = 32;
constexpr double pollSeconds = 5;
constexpr int exchangeLimit = 120;

// The answer to "pair": its pairing id and the page, which must be https on
// the service's own host. QUrl lower-cases schemes, so the scheme is read
// from the text; hosts compare after Qt's normalisation.
std::pair<std::string, std::string> readPairing(CloudReply &reply, const std::string &endpoint) {
    nlohmann::json answer = cloudSteps::readAnswer(reply);
    const PlatformError unreadable(PlatformError::badServerResponse);
    if (!answer.is_object())
        throw unreadable;
    auto id = answer.find("pairingID");
    auto url = answer.find("url");
    if (id == answer.end() || !id->is_string() || url == answer.end() || !url->is_string())
        throw unreadable;
    std::string text = url->get<std::string>();
    QUrl page(QString::fromStdString(text), QUrl::StrictMode);
    QUrl base(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (!text.starts_with("https://") || !page.isValid() || page.host().isEmpty() || !base.isValid() ||
        page.host() != base.host())
        throw unreadable;
    return {id->get<std::string>(), page.toString(QUrl::FullyEncoded).toStdString()};
}

// Credentials, once the pairing is complete; anything else means not yet.
// Credentials with a mode this program does not know are an unusable answer:
// they would be kept as they are.
std::optional<CloudCredentials> readCredentials(CloudReply &reply) {
    std::optional<CloudCredentials> read;
    try {
        read = CloudCredentials::fromJson(JsonReader(reply.json()));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!isBackupMode(read->mode) || (read->pendingMode && !isBackupMode(*read->pendingMode)))
        throw PlatformError(PlatformError::badServerResponse);
    return read;
}

} // namespace

struct CloudStore::Pairing {
    std::string verifier;
    std::string pairingID;
    int unfinished = 0; // exchange answers without credentials
};

void CloudStore::signIn(UrlOpener openURL) {
    if (busy.get())
        return;
    m_busy = true;
    m_message = std::nullopt;
    if (!openURL)
        openURL =
            m_services.opener ? m_services.opener : UrlOpener([](const std::string &url) { return openUrl(url); });
    auto failed = [this](std::exception_ptr failure) { endOperation(failure); };
    std::optional<std::string> bytes = m_services.random(verifierBytes);
    if (!bytes || bytes->size() != verifierBytes)
        return failed(std::make_exception_ptr(PlatformError(PlatformError::featureUnsupported)));
    auto pairing = std::make_shared<Pairing>();
    pairing->verifier = base64::encode(*bytes);
    ask(
        "pair", {{"challenge", CloudExport::hash(pairing->verifier)}},
        [this, pairing, openURL = std::move(openURL)](CloudReply reply) {
            auto [id, page] = readPairing(reply, client().endpoint());
            pairing->pairingID = std::move(id);
            openURL(page);
            m_message = std::string(pairingMessage);
            pairing->unfinished = 0;
            later(pollSeconds, [this, pairing] { exchange(pairing); });
        },
        failed);
}

void CloudStore::exchange(const std::shared_ptr<Pairing> &pairing) {
    // Polling stops at the first failed request, whatever failed.
    ask(
        "exchange", {{"pairingID", pairing->pairingID}, {"verifier", pairing->verifier}},
        [this, pairing](CloudReply reply) {
            if (std::optional<CloudCredentials> received = readCredentials(reply))
                return adopt(std::move(*received));
            if (++pairing->unfinished == exchangeLimit) {
                m_message = std::string(expiredMessage);
                m_busy = false;
                return;
            }
            later(pollSeconds, [this, pairing] { exchange(pairing); });
        },
        [this](std::exception_ptr failure) { endOperation(failure); });
}

void CloudStore::adopt(CloudCredentials received) {
    auto take = [this, received = std::move(received)] {
        m_credentials = received;
        try {
            CloudKeychain::save(secrets(), credentials.get());
        } catch (...) {
            // The new account stays for this run; the next launch reads what was stored before.
            return endOperation(std::current_exception());
        }
        m_message = std::string(connectedMessage);
        m_services.activate();
        m_busy = false;
    };
    // A sign-in over another account: the old scope's rows go first, and the
    // old account stays when they cannot.
    if (const std::optional<CloudCredentials> &old = credentials.get())
        discardScope(old->scope(), std::move(take), [this](std::exception_ptr failure) { endOperation(failure); });
    else
        take();
}

} // namespace caldrix
