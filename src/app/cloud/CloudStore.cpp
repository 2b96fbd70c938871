// The cloud store's account, capture and backup loop; the sync's steps are
// in CloudStoreSync.cpp.
#include "app/cloud/CloudStore.h"

#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudSteps.h"
#include "app/cloud/ServiceClient.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/cloud/CloudRecorder.h"
#include "core/flame/FlameArchive.h"
#include "core/monitor/SharedSnapshot.h"
#include "platform/MainThread.h"
#include "platform/SecretStore.h"

#include <openssl/rand.h>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace caldrix {

namespace {

constexpr double loopInterval = 15; // seconds between the loop's checks

// The buffer starts zero-filled, so a failed call must return absent: handing the bytes on would
// pass off zeros as random. count has to fit an int.
std::optional<std::string> secureRandom(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1)
        return std::nullopt;
    return bytes;
}

// Raises the windows that are shown; opens none. A Wayland compositor may
// only mark them as wanting attention.
void raiseWindows() {
    // Widgets exist only under a QApplication; with a plain QCoreApplication, or none, the cast
    // gives null and there is nothing to raise.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        window->raise();
        window->activateWindow();
    }
}

} // namespace

// Fills the empty services first, because the rest depends on them: the recorder needs the data
// folder, and renderRun must be settled before the credentials may be read. The client, the secret
// store and the recorder's executor stay unset here and are looked up when needed.
CloudStore::CloudStore(Services services) : m_services(std::move(services)) {
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemClock>();
    // Seconds become whole milliseconds, so 15 gives 15000. The application object is the timer's
    // context: the callback runs on its thread, and is dropped if that object is destroyed first
    // or does not exist.
    if (!m_services.after)
        m_services.after = [](double seconds, std::function<void()> next) {
            // Qt's timers run on the monotonic clock.
            if (QCoreApplication::instance() != nullptr)
                QTimer::singleShot(static_cast<int>(seconds * 1000), QCoreApplication::instance(), std::move(next));
        };
    if (!m_services.random)
        m_services.random = secureRandom;
    if (!m_services.activate)
        m_services.activate = raiseWindows;
    if (!m_services.dataFolder)
        m_services.dataFolder = AppData::root().value_or(std::string());
    if (!m_services.endpoint)
        m_services.endpoint = ServiceClient::configuredEndpoint();
    m_recorder = std::make_shared<CloudRecorder>(*m_services.dataFolder);
    if (!m_services.renderRun)
        m_services.renderRun = AppLocalization::shared().rendering();
    // A render run stays signed out and never touches the secret store.
    if (!*m_services.renderRun)
        loadCredentials();
}

CloudStore::CloudStore(std::string endpoint, UrlOpener opener)
    : CloudStore(offline(std::move(endpoint), std::move(opener))) {}

// Member destruction starts with m_readers, which joins its threads while m_alive still exists. A
// weak handle can still be locked during that wait, so the flag has to say beforehand that the
// store is going.
CloudStore::~CloudStore() {
    *m_alive = false;
}

CloudStore::Services CloudStore::offline(std::string endpoint, UrlOpener opener) {
    Services services;
    // Set explicitly, so the constructor neither asks the localization nor loads credentials.
    services.renderRun = true;
    services.endpoint = std::move(endpoint);
    services.opener = std::move(opener);
    return services;
}

CloudStore &CloudStore::shared() {
    static CloudStore store{Services{}};
    return store;
}

// Looked up at the first request and then kept, so a run that never asks does not make the shared
// secret store.
SecretStore &CloudStore::secrets() {
    if (m_services.secrets == nullptr)
        m_services.secrets = &SecretStore::shared();
    return *m_services.secrets;
}

// After a failure the credentials stay absent, so the store behaves as signed out and the message
// is the only sign of the cause.
void CloudStore::loadCredentials() {
    try {
        m_credentials = CloudKeychain::load(secrets());
    } catch (const std::exception &) {
        // Not retried: the person signs in again.
        m_message = std::string(keychainFailureMessage);
    }
}

void CloudStore::start() {
    if (m_loopStarted)
        return;
    m_loopStarted = true;
    loopPass();
}

// Each pass must call sleep exactly once, itself or as sync's finished callback: without it the
// loop ends, and a second call would start a parallel loop.
void CloudStore::loopPass() {
    std::weak_ptr<bool> alive = m_alive;
    // The next check comes a whole interval after this pass, sync included.
    auto sleep = [this, alive] {
        m_services.after(loopInterval, [this, alive] {
            if (stillAlive(alive))
                loopPass();
        });
    };
    // An absent m_nextAttempt means due now. With m_nextAttempt at 100, a pass at 95 only sleeps
    // and the one at 110 syncs, so a sync can start up to an interval late.
    bool due = !m_nextAttempt || m_services.clock->monotonicNow() >= *m_nextAttempt;
    if (credentials.get() && !busy.get() && due)
        sync(sleep);
    else
        sleep();
}

void CloudStore::observe(const SharedSnapshot &snapshot, const FlameArchive &collection) {
    const std::optional<CloudCredentials> &account = credentials.get();
    // Only the mode in force counts, never one still waiting for the service.
    if (!account || account->mode == "off" || m_capturing)
        return;
    // Stays set until the outcome is back on the main thread, so at most one capture is pending
    // and snapshots arriving meanwhile are skipped, not queued. The collection is copied because
    // the caller's reference may not last until the job runs.
    m_capturing = true;
    // The scope of the credentials as they are now, whatever replaces them.
    onRecorder([snapshot, collection = std::make_shared<const FlameArchive>(collection),
                scope = account->scope()](CloudRecorder &recorder) { recorder.capture(*snapshot, *collection, scope); },
               [this] { m_capturing = false; },
               [this](std::exception_ptr) {
                   m_message = std::string(captureFailureMessage);
                   // Cleared on failure too; otherwise one failed capture would block all later
                   // ones.
                   m_capturing = false;
               });
}

// Captures and discards share this executor. The default one is serial, so a discard posted after
// a capture also runs after it.
Executor &CloudStore::recorderExecutor() {
    if (!m_services.recorderExecutor)
        m_services.recorderExecutor = std::make_shared<SerialExecutor>();
    return *m_services.recorderExecutor;
}

namespace {

// Runs work and hands its outcome to then or failed on the main thread.
void thenOnMainThread(const std::function<void()> &work, std::function<void()> then,
                      std::function<void(std::exception_ptr)> failed, std::weak_ptr<bool> alive) {
    // Holds the work's exception so that it can cross to the main thread, where exactly one of
    // then and failed is called. Exceptions thrown by those two are not caught here.
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    toMainThread(std::move(alive), [then = std::move(then), failed = std::move(failed), failure] {
        if (failure)
            failed(failure);
        else
            then();
    });
}

} // namespace

void CloudStore::onRecorder(std::function<void(CloudRecorder &)> work, Step then,
                            std::function<void(std::exception_ptr)> failed) {
    // The job shares ownership of the recorder but holds the store only weakly, so it can finish
    // after the store is gone. For the same reason work must not use the store itself.
    recorderExecutor().post([recorder = m_recorder, work = std::move(work), then = std::move(then),
                             failed = std::move(failed), alive = std::weak_ptr<bool>(m_alive)]() mutable {
        thenOnMainThread([&] { work(*recorder); }, std::move(then), std::move(failed), std::move(alive));
    });
}

void CloudStore::onReader(std::function<void()> work, Step then, Failed failed) {
    std::function<void()> job = [work = std::move(work), then = std::move(then), failed = std::move(failed),
                                 alive = std::weak_ptr<bool>(m_alive)] { thenOnMainThread(work, then, failed, alive); };
    // Destroying the store waits for this work, because m_readers joins its threads.
    m_readers.startOrRun(std::move(job));
}

bool CloudStore::serviceAvailable() const {
    // Asked without making the shared client, which reads the secret store.
    return m_services.client != nullptr ? m_services.client->serviceAvailable()
                                        : ServiceClient::serviceAvailable(ServiceClient::configuredEndpoint());
}

ServiceClient &CloudStore::client() {
    return m_services.client != nullptr ? *m_services.client : ServiceClient::shared();
}

void CloudStore::ask(const char *operation, nlohmann::json values, std::function<void(CloudReply)> answered,
                     Failed failed) {
    client().cloudRequest(operation, values, m_readers, m_alive,
                          [answered = std::move(answered), failed](std::exception_ptr failure, CloudReply reply) {
                              if (failure)
                                  return failed(failure);
                              // An exception from answered also ends in failed, so a reply that
                              // does not read properly still finishes the operation. A step must
                              // therefore not call failed and then throw, or failed would run
                              // twice.
                              try {
                                  answered(std::move(reply));
                              } catch (...) {
                                  failed(std::current_exception());
                              }
                          });
}

void CloudStore::later(double seconds, Step step) {
    std::weak_ptr<bool> alive = m_alive;
    // The handle is checked when the timer fires, not when it is set, since the store may go
    // during the wait. Check and step run on the same thread, so nothing can destroy the store
    // between them.
    m_services.after(seconds, [alive, step = std::move(step)] {
        if (stillAlive(alive))
            step();
    });
}

void CloudStore::discardScope(const std::string &scope, Step then, Failed failed) {
    // The scope is captured by value, since the caller's string may be gone before the job runs.
    onRecorder([scope](CloudRecorder &recorder) { recorder.discard(scope); }, std::move(then), std::move(failed));
}

void CloudStore::endOperation(std::exception_ptr failure) {
    // The text is set before busy clears, so whoever reacts to the end of the operation already
    // finds its message.
    m_message = cloudSteps::describe(failure);
    m_busy = false;
}

} // namespace caldrix
