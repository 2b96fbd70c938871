#pragma once

#include "app/base/Observed.h"
#include "core/base/Date.h"
#include "core/base/JoinedThreads.h"
#include "core/cloud/CloudServiceRecords.h"
#include "engine/EngineClock.h"
#include "engine/SerialExecutor.h"
#include "platform/UrlOpener.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {

class CloudRecorder;
class CloudReply;
class FlameCollectionStore;
class SecretStore;
class ServiceClient;
struct BatteryArchive;
struct FlameArchive;
class SharedSnapshot;

// The cloud backup's one observable store, on the main thread: the paired
// account, its devices, the status line, the busy flag of the account
// operations and the last backup. It files each snapshot through the
// recorder while backup is on and runs the backup loop, which wakes every
// 15 s and syncs when one is due. Every wait is a continuation on the main
// thread; nothing here blocks.
class CloudStore {
public:
    // What the store needs from the system; each empty member takes the
    // real one.
    struct Services {
        ServiceClient *client = nullptr; // ServiceClient::shared(). Not owned.
        SecretStore *secrets = nullptr;  // SecretStore::shared(). Not owned.
        // Where the recorder runs: a SerialExecutor of its own, made at the
        // first capture.
        std::shared_ptr<Executor> recorderExecutor;
        // The wall clock dates lastBackup; the monotonic one (CLOCK_BOOTTIME)
        // schedules the syncs.
        std::shared_ptr<const EngineClock> clock;
        // Calls back on the main thread after seconds of the monotonic clock.
        std::function<void(double seconds, std::function<void()>)> after;
        // The recorder's data folder: the application's.
        std::optional<std::string> dataFolder;
        // A render run never reads the secret store: the shared localization's.
        std::optional<bool> renderRun;
        // The service's base URL for pages (empty for none): the build's.
        std::optional<std::string> endpoint;
        UrlOpener opener; // the process's when empty
        // Where a restore hands the battery history (replaced on the engine's
        // thread; done gets the error, or null) and the collection: the
        // central store's, which the shell hands over (setRestoreTargets);
        // without them there is nothing to restore into. Not owned.
        std::function<void(BatteryArchive, std::function<void(std::exception_ptr)>)> restoreBattery;
        FlameCollectionStore *collection = nullptr;
        // count bytes from the system's secure generator; absent when it
        // fails. OpenSSL's when empty.
        std::function<std::optional<std::string>(std::size_t count)> random;
        // Brings the application forward after a sign-in: raises and
        // activates the visible top-level windows when empty.
        std::function<void()> activate;
        // The most pages one restore reads: a service that keeps sending
        // cursors must not hold busy for ever.
        int restorePageLimit = 1000;
    };

    static constexpr const char *keychainFailureMessage =
        "Couldn\u2019t read your cloud account. Unlock your computer and try again.";
    static constexpr const char *captureFailureMessage =
        "Cloud history could not be queued. Check available disk space.";
    static constexpr const char *archiveDeletedMessage =
        "This cloud archive was deleted. Enable backup again to start a new archive.";
    static constexpr const char *pairingMessage = "Finish sign-in in your browser. Connecting does not upload history.";
    static constexpr const char *connectedMessage = "Connected. Choose how to back up your history.";
    static constexpr const char *expiredMessage = "Sign-in expired. Please try again.";
    static constexpr const char *backupOffMessage = "Backup is off. Your cloud archive is kept.";
    static constexpr const char *backupOnMessage = "Backup enabled. Available local history will be included.";
    static constexpr const char *disconnectedMessage = "Disconnected. Local history and your cloud archive are kept.";
    static constexpr const char *noCollectionMessage = "No collection backup is available for this installation.";
    static constexpr const char *restoredMessage = "History restored. A local copy of the previous history was kept.";

    explicit CloudStore(Services services);
    // An offline store, as in a render run: endpoint, the service's base URL, empty for none;
    // opener, how pages open, the process's opener when empty.
    CloudStore(std::string endpoint, UrlOpener opener);
    ~CloudStore();
    CloudStore(const CloudStore &) = delete;
    CloudStore &operator=(const CloudStore &) = delete;

    // The application's store, made on first use.
    static CloudStore &shared();
    // A render run: signed out, and the secret store never asked.
    bool renderRun() const { return m_services.renderRun.value_or(false); }
    // Whether the client has a service to talk to; a build without one
    // invites nobody to back up.
    bool serviceAvailable() const;

    // Starts the backup loop; a second call does nothing. The first pass runs
    // at once.
    void start();
    // Where restoreCollection hands what it brings back (Services::engine).
    void setRestoreTargets(decltype(Services::restoreBattery) restoreBattery, FlameCollectionStore &collection);
    // Files the snapshot and the collection under the current account's
    // scope on the recorder, unless signed out, backup is off, or a capture
    // still runs. Returns at once; the recorder shares the snapshot, never
    // copies it.
    void observe(const SharedSnapshot &snapshot, const FlameArchive &collection);
    // One run of the backup against the service (see CloudStoreSync.cpp); does
    // nothing while busy or signed out. finished runs when the run ends,
    // at once when it did nothing.
    void sync(std::function<void()> finished = {});

    // The account operations. Each returns at once while busy (and, but for
    // signIn, while signed out); otherwise it holds busy until its outcome
    // lands in message and the other fields. None throws.
    //
    // Pairs this installation with an account in the browser: "pair", then
    // openURL with the service's page, then "exchange" every 5 s, at most
    // 120 times (CloudStoreSignIn.cpp). An empty openURL takes the store's opener.
    void signIn(UrlOpener openURL = {});
    // Changes the backup mode: "private", "community" or "off". A change that
    // shares less acts here at once and stays pending until the service
    // confirms it (CloudStoreModeChange.cpp).
    void setMode(const std::string &mode);
    // Unpairs this installation, locally first, so that an offline
    // disconnect is delivered by a later sync.
    void disconnect();
    // Brings the backed-up battery history and collection back from the
    // service, each store keeping a copy of the file it replaces
    // (CloudStoreRestore.cpp).
    void restoreCollection();

    const Observed<std::optional<CloudCredentials>, true> &credentials = m_credentials;
    const Observed<std::vector<CloudDevice>, true> &devices = m_devices;
    const Observed<std::optional<std::string>> &message = m_message;
    const Observed<bool> &busy = m_busy;
    const Observed<std::optional<Date>> &lastBackup = m_lastBackup;

    // The fields checks set to put the store in a given state without the
    // service; each write notifies as the store's own do. Views never stage.
    struct Staged {
        ObservedValue<std::optional<CloudCredentials>, true> &credentials;
        ObservedValue<std::vector<CloudDevice>, true> &devices;
        ObservedValue<std::optional<std::string>> &message;
        ObservedValue<bool> &busy;
        ObservedValue<std::optional<Date>> &lastBackup;
    };
    void stage(const std::function<void(Staged &)> &edit) {
        Staged fields{m_credentials, m_devices, m_message, m_busy, m_lastBackup};
        edit(fields);
    }

    // The monotonic instant from which the loop may sync; absent: now.
    std::optional<double> nextAttempt() const { return m_nextAttempt; }
    double retrySeconds() const { return m_retrySeconds; }
    // Whether a capture runs on the recorder.
    bool capturing() const { return m_capturing; }

    // A new store for rendered images, never reading the secret store; it
    // holds the preview account and devices only when connected and
    // arguments hold exactly "--render-cloud". secrets: the store it would
    // use, SecretStore::shared() when none.
    static std::unique_ptr<CloudStore> preview(bool connected, const std::vector<std::string> &arguments,
                                               SecretStore *secrets = nullptr);
    // The same over the process's arguments.
    static std::unique_ptr<CloudStore> preview(bool connected);

    // Opens the service's account page in the browser; nothing without a base URL.
    void openAccount() const;

private:
    ObservedValue<std::optional<CloudCredentials>, true> m_credentials;
    ObservedValue<std::vector<CloudDevice>, true> m_devices;
    ObservedValue<std::optional<std::string>> m_message;
    ObservedValue<bool> m_busy{false};
    ObservedValue<std::optional<Date>> m_lastBackup;
    struct Run;
    struct Pairing;
    struct ModeChange;
    struct Restoring;
    using Step = std::function<void()>;
    using Failed = std::function<void(std::exception_ptr)>;

    static Services offline(std::string endpoint, UrlOpener opener);
    void loadCredentials();
    SecretStore &secrets();
    void loopPass();
    Executor &recorderExecutor();
    // Runs work on the recorder's executor and then on the main thread,
    // unless the store went meanwhile; the work's exception reaches failed.
    void onRecorder(std::function<void(CloudRecorder &)> work, Step then,
                    std::function<void(std::exception_ptr)> failed);
    // The same on a thread of m_readers, for work that reads answers.
    void onReader(std::function<void()> work, Step then, Failed failed);

    // The sync's steps (CloudStoreSync.cpp).
    void request(const std::shared_ptr<Run> &run, const char *operation, nlohmann::json values,
                 std::function<void(CloudReply)> answered);
    void deliverDisconnect(const std::shared_ptr<Run> &run);
    void deliverMode(const std::shared_ptr<Run> &run);
    void askStatus(const std::shared_ptr<Run> &run);
    void readStatus(const std::shared_ptr<Run> &run, CloudReply reply);
    void uploadNext(const std::shared_ptr<Run> &run);
    void completeUpload(const std::shared_ptr<Run> &run);
    void finishRun(const std::shared_ptr<Run> &run);
    void failRun(const std::shared_ptr<Run> &run, std::exception_ptr failure);
    // Changes the current credentials, if any, and stores them.
    void storeCredentials(const std::function<void(CloudCredentials &)> &change);

    // The account operations' steps. ask sends one request and hands the
    // reply to answered, or the failure (also what answered throws)
    // to failed; later runs step after seconds of the monotonic clock; both
    // drop the step when the store is gone.
    ServiceClient &client();
    void ask(const char *operation, nlohmann::json values, std::function<void(CloudReply)> answered, Failed failed);
    void later(double seconds, Step step);
    void discardScope(const std::string &scope, Step then, Failed failed);
    // Ends an account operation with the failure's text in message.
    void endOperation(std::exception_ptr failure);
    void exchange(const std::shared_ptr<Pairing> &pairing);
    void adopt(CloudCredentials received);
    void sendConsent(const std::shared_ptr<ModeChange> &change);
    void confirmMode(const std::shared_ptr<ModeChange> &change, std::optional<std::string> generation);
    void requestPage(const std::shared_ptr<Restoring> &restoring);
    void readPage(const std::shared_ptr<Restoring> &restoring, CloudReply reply);
    // Checks a page and keeps its records; whether it was the last. Throws
    // for a page that does not read as one.
    static bool keepPage(Restoring &restoring, CloudReply &reply, int pageLimit);
    struct Rebuilt;
    static Rebuilt rebuild(const nlohmann::json &records);
    void handOver(const std::shared_ptr<Restoring> &restoring);
    void install(Rebuilt rebuilt);

    Services m_services;
    std::shared_ptr<CloudRecorder> m_recorder; // Shared with the recorder's jobs.
    bool m_loopStarted = false;
    bool m_capturing = false;
    std::optional<double> m_nextAttempt;
    double m_retrySeconds = 30;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // weak handle for continuations
    // Answers are read, and a restore rebuilt, off the main thread; last, so
    // they are joined before anything else goes.
    JoinedThreads m_readers;
};

} // namespace caldrix
