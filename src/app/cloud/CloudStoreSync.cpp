// One backup run against the service: a pending disconnect, else a pending
// mode change, else status and the upload of the outbox's dirty batches. Each
// step is a continuation on the main thread after a request or a recorder
// job; a failure anywhere ends the run through failRun.
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudSteps.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/cloud/CloudRecorder.h"
#include "platform/SecretStore.h"

#include <algorithm>

namespace caldrix {

namespace {

constexpr double routineInterval = 300; // seconds from a run's start to the next
constexpr double firstRetry = 30;
constexpr double longestRetry = 3600;
constexpr double refusedDelay = 3600; // after a refused token, no disconnect pending
constexpr int batchesPerRun = 30;
constexpr const char *cloudStoreSyncPolicyVersion = "2026-10-cloud-v1";

// Whether the service refused the account's token.
bool refused(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CloudServiceError &error) {
        return error.code() == "session" || error.code() == "owner";
    } catch (...) {
    }
    return false;
}

} // namespace

// The credentials as the run began, which every decision reads; writes go to
// the store's current ones.
struct CloudStore::Run {
    CloudCredentials account;
    std::function<void()> finished;
    int uploaded = 0;
};

void CloudStore::sync(std::function<void()> finished) {
    if (busy.get() || !credentials.get()) {
        if (finished)
            finished();
        return;
    }
    auto run = std::make_shared<Run>(Run{*credentials.get(), std::move(finished)});
    m_busy = true;
    m_nextAttempt = m_services.clock->monotonicNow() + routineInterval;
    if (run->account.pendingDisconnect == true)
        deliverDisconnect(run);
    else if (run->account.pendingMode)
        deliverMode(run);
    else
        askStatus(run);
}

void CloudStore::request(const std::shared_ptr<Run> &run, const char *operation, nlohmann::json values,
                         std::function<void(CloudReply)> answered) {
    client().cloudRequest(operation, values, m_readers, m_alive,
                          [this, run, answered = std::move(answered)](std::exception_ptr failure, CloudReply reply) {
                              if (failure)
                                  return failRun(run, failure);
                              try {
                                  answered(std::move(reply));
                              } catch (...) {
                                  failRun(run, std::current_exception());
                              }
                          });
}

void CloudStore::storeCredentials(const std::function<void(CloudCredentials &)> &change) {
    if (std::optional<CloudCredentials> current = credentials.get()) {
        change(*current);
        m_credentials = std::move(current);
    }
    CloudKeychain::save(secrets(), credentials.get());
}

void CloudStore::deliverDisconnect(const std::shared_ptr<Run> &run) {
    request(run, "disconnect", {{"token", run->account.token}}, [this, run](const CloudReply &) {
        // A failed delete keeps the account and its pending disconnect.
        CloudKeychain::save(secrets(), std::nullopt);
        m_credentials = std::nullopt;
        m_devices = std::vector<CloudDevice>{};
        finishRun(run);
    });
}

void CloudStore::deliverMode(const std::shared_ptr<Run> &run) {
    nlohmann::json values = {
        {"token", run->account.token}, {"mode", *run->account.pendingMode}, {"policy", cloudStoreSyncPolicyVersion}};
    request(run, "consent", std::move(values), [this, run](const CloudReply &) {
        storeCredentials([](CloudCredentials &account) { account.pendingMode.reset(); });
        finishRun(run);
    });
}

void CloudStore::askStatus(const std::shared_ptr<Run> &run) {
    request(run, "status", {{"token", run->account.token}},
            [this, run](CloudReply reply) { readStatus(run, std::move(reply)); });
}

void CloudStore::readStatus(const std::shared_ptr<Run> &run, CloudReply reply) {
    nlohmann::json &answer = reply.json();
    if (!answer.is_object())
        answer = nlohmann::json::object();
    // A mode this program does not know would be kept with the account: the
    // whole answer is unusable, and nothing of it is taken.
    auto mode = answer.find("mode");
    if (mode != answer.end() && mode->is_string() && !isBackupMode(mode->get<std::string>()))
        throw PlatformError(PlatformError::badServerResponse);
    if (auto listed = answer.find("devices"); listed != answer.end()) {
        // One device that does not read fails the whole list.
        std::vector<CloudDevice> read;
        for (const JsonReader &device : JsonReader(*listed, "devices").elements())
            read.push_back(CloudDevice::fromJson(device));
        m_devices = std::move(read);
    }
    auto generation = answer.find("generation");
    if (generation == answer.end() || !generation->is_string() ||
        generation->get<std::string>() != run->account.generation) {
        storeCredentials([](CloudCredentials &account) { account.mode = "off"; });
        m_message = std::string(archiveDeletedMessage);
        return finishRun(run);
    }
    if (mode != answer.end() && mode->is_string() && mode->get<std::string>() != run->account.mode) {
        std::string adopted = mode->get<std::string>();
        storeCredentials([&](CloudCredentials &account) { account.mode = adopted; });
        return finishRun(run);
    }
    if (run->account.mode == "off")
        return finishRun(run);
    uploadNext(run);
}

void CloudStore::uploadNext(const std::shared_ptr<Run> &run) {
    // What is left after the last batch of a run waits for the next run.
    if (run->uploaded == batchesPerRun)
        return completeUpload(run);
    auto batch = std::make_shared<CloudBatch>();
    std::string scope = run->account.scope();
    auto failed = [this, run](std::exception_ptr failure) { failRun(run, failure); };
    onRecorder([batch, scope](CloudRecorder &recorder) { *batch = recorder.batch(scope); },
               [this, run, batch, scope, failed] {
                   if (batch->acknowledgements.empty())
                       return completeUpload(run);
                   nlohmann::json records;
                   try {
                       records = parseOutsideJson(batch->data);
                   } catch (...) {
                       return failRun(run, std::current_exception());
                   }
                   nlohmann::json values = {
                       {"token", run->account.token}, {"generation", run->account.generation}, {"records", records}};
                   request(run, "sync", std::move(values), [this, run, batch, scope, failed](const CloudReply &) {
                       onRecorder([batch, scope](CloudRecorder &recorder) { recorder.ack(*batch, scope); },
                                  [this, run] {
                                      m_lastBackup = m_services.clock->wallNow();
                                      ++run->uploaded;
                                      uploadNext(run);
                                  },
                                  failed);
                   });
               },
               failed);
}

void CloudStore::completeUpload(const std::shared_ptr<Run> &run) {
    m_retrySeconds = firstRetry;
    m_message = std::nullopt;
    finishRun(run);
}

void CloudStore::finishRun(const std::shared_ptr<Run> &run) {
    m_busy = false;
    if (run->finished)
        run->finished();
}

void CloudStore::failRun(const std::shared_ptr<Run> &run, std::exception_ptr failure) {
    double now = m_services.clock->monotonicNow();
    m_message = cloudSteps::describe(failure);
    m_nextAttempt = now + m_retrySeconds;
    m_retrySeconds = std::min(m_retrySeconds * 2, longestRetry);
    if (refused(failure)) {
        if (run->account.pendingDisconnect == true) {
            // Forgotten here although the service never confirmed it.
            m_credentials = std::nullopt;
            try {
                CloudKeychain::save(secrets(), std::nullopt);
            } catch (const std::exception &) {
            }
            m_devices = std::vector<CloudDevice>{};
        } else {
            try {
                storeCredentials([](CloudCredentials &account) { account.mode = "off"; });
            } catch (const std::exception &) {
            }
            m_nextAttempt = now + refusedDelay;
        }
    }
    finishRun(run);
}

} // namespace caldrix
