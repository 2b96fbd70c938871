/*
 * Carries a release from the feed check to the restarted program as a chain of callbacks, each
 * method starting one request or file step and naming the next. A timer or the person starts a
 * check; its outcome may open a session, and the driver's install closure then leads through
 * staging, download, signature, extraction, swap and relaunch. An Install object passes along that
 * chain and holds its folder, descriptor and digest. Two shared flags decide whether late
 * callbacks still count: one lives as long as the engine, the other is replaced when a session
 * ends. Errors after the staging step starts meet in fail.
 */
#include "app/updates/LinuxUpdateEngine.h"

#include "app/updates/LinuxUpdateFactory.h"
#include "app/updates/UpdateInstall.h"
#include "app/updates/UpdateRelaunch.h"
#include "BuildInfo.h"
#include "core/base/SystemText.h"
#include "core/release/ArchiveRules.h"
#include "core/release/UpdateSchedule.h"
#include "core/release/UpdateSignature.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace caldrix {

namespace {

// The person reads this one sentence whatever went wrong; fail hands the specific reason to the
// delegate instead.
const char *const finishFailure = "Couldn’t finish the update. Try again when you’re ready.";

QDateTime toQt(Date date) {
    // Date counts seconds and Qt milliseconds, so 1.5 becomes 1500 and fromQt turns it back into
    // 1.5. The cast drops any fraction of a millisecond.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixSeconds() * 1000.0), Qt::UTC);
}

std::optional<Date> fromQt(const std::optional<QDateTime> &date) {
    // A missing date and an invalid one both read as no date, so a damaged setting counts as never
    // set.
    if (!date || !date->isValid())
        return std::nullopt;
    return Date::fromUnix(static_cast<double>(date->toMSecsSinceEpoch()) / 1000.0);
}

// Request addresses and the final URL compared in downloadOptions both pass through here, so the
// same address cannot differ merely in its escaping.
std::string encoded(const std::string &url) {
    return QUrl(QString::fromStdString(url)).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

// One download, from the person's "Install and Restart" to the restart.
struct LinuxUpdateEngine::Install {
    AppRelease release;
    UpdateItem item;
    std::unique_ptr<ScratchFolder> staging; // removed with everything in it
    std::string archive;
    // Set once the download's digest has matched the manifest's; the signed message is built from
    // it.
    std::string sha256;
    // Open only while the archive is written; -1 tells the destructor and showProgress that there
    // is nothing to close or measure.
    int descriptor = -1;
    std::optional<std::uint64_t> total; // as the reply's head announced it
    // The flag of the session that started this install, not of whichever session is open later.
    std::weak_ptr<bool> alive;

    // A download its session left behind goes with its staging folder.
    ~Install() {
        if (descriptor >= 0)
            close(descriptor);
    }

    // Lies beside the archive inside the staging folder, so removing that folder takes both.
    // extract fills it and swap takes it from there.
    std::string tree() const { return staging->path() + "/tree"; }
};

// Leaves address and files unset: the constructor fills in the first, onFiles the second.
LinuxUpdateEngine::Environment LinuxUpdateEngine::buildEnvironment(UpdateUserDriver *driver) {
    Environment environment;
    environment.feed = ReleaseFeedDiagnostic::buildSettings();
    environment.defaults = &UserDefaults::standard();
    environment.version = std::string(BuildInfo::version);
    environment.build = std::string(BuildInfo::build);
    environment.publicKey = std::string(BuildInfo::updatePublicKey);
    environment.installRoot = UpdateInstall::installRoot(ownExecutable());
    environment.euid = geteuid();
    QStringList arguments = QCoreApplication::arguments();
    // Starts at 1 to skip the program's own path, because relaunch puts the installed program's
    // path in front of these.
    for (qsizetype index = 1; index < arguments.size(); ++index)
        environment.arguments.push_back(arguments.at(index).toStdString());
    environment.now = [] { return Date::now(); };
    environment.driver = driver;
    environment.quit = [] { QCoreApplication::exit(0); };
    return environment;
}

// The environment is read when the returned function runs, not when it is made. The driver is
// captured as a bare pointer, so it must outlive the engine.
UpdateEngineFactory LinuxUpdates::factory(UpdateUserDriver *driver) {
    return [driver](UpdateEngineDelegate &delegate) -> std::unique_ptr<UpdateEngine> {
        return std::make_unique<LinuxUpdateEngine>(LinuxUpdateEngine::buildEnvironment(driver), delegate);
    };
}

std::string LinuxUpdates::buildVersion() {
    return std::string(BuildInfo::version);
}

std::string LinuxUpdates::buildNumber() {
    return std::string(BuildInfo::build);
}

LinuxUpdateEngine::LinuxUpdateEngine(Environment environment, UpdateEngineDelegate &delegate)
    : m_environment(std::move(environment)), m_delegate(delegate) {
    if (!m_environment.now)
        m_environment.now = [] { return Date::now(); };
    if (!m_environment.address)
        m_environment.address = [](const std::string &url) { return url; };
    if (UserDefaults *defaults = m_environment.defaults) {
        // Automatic checks are on until a stored setting says otherwise.
        m_automatic = defaults->boolean(automaticChecksKey).value_or(true);
        m_lastCheck = fromQt(defaults->date(lastCheckedKey));
    }
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    m_timer.setInterval(checkTimer);
    // The timers themselves are the connections' context, so the handlers holding this go away
    // with these members.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { scheduledCheck(); });
    m_progress.setInterval(progressInterval);
    QObject::connect(&m_progress, &QTimer::timeout, &m_progress, [this] { showProgress(); });
}

// Clearing both flags drops callbacks still on their way: m_alive covers feed replies and finished
// file steps, m_sessionAlive the downloads.
LinuxUpdateEngine::~LinuxUpdateEngine() {
    *m_alive = false;
    *m_sessionAlive = false;
}

std::optional<std::string> LinuxUpdateEngine::start() {
    if (m_environment.feed.releaseHost.empty())
        return std::string("No release host is configured in this build.");
    if (m_started)
        return std::nullopt;
    // Must be set before the calls below, since updateCanCheck and scheduledCheck both read it. A
    // repeated start returns above and runs no second check.
    m_started = true;
    m_timer.start();
    updateCanCheck();
    scheduledCheck();
    return std::nullopt;
}

void LinuxUpdateEngine::setAutomaticallyChecksForUpdates(bool on) {
    if (UserDefaults *defaults = m_environment.defaults) {
        defaults->setBoolean(automaticChecksKey, on);
        // Read back rather than copied from on, so observers see what the settings now give.
        m_automatic = defaults->boolean(automaticChecksKey).value_or(true);
    } else {
        m_automatic = on;
    }
}

Subscription LinuxUpdateEngine::observe(Property property, std::function<void()> changed) {
    switch (property) {
    case Property::canCheckForUpdates:
        return m_canCheck.observe(std::move(changed));
    case Property::sessionInProgress:
        return m_session.observe(std::move(changed));
    case Property::automaticallyChecks:
        return m_automatic.observe(std::move(changed));
    case Property::lastUpdateCheckDate:
        return m_lastCheck.observe(std::move(changed));
    }
    return {};
}

// Recomputes a derived value, so it has to run after a change to the three inputs that could alter
// the result. checkForUpdates may skip it when it joins a running check, as m_checking already
// holds the value at false.
void LinuxUpdateEngine::updateCanCheck() {
    m_canCheck = m_started && !m_checking && !m_session.get();
}

bool LinuxUpdateEngine::installable() const {
    return !m_environment.publicKey.empty() && m_environment.installRoot &&
           UpdateInstall::selfUpdatable(*m_environment.installRoot, m_environment.euid);
}

void LinuxUpdateEngine::scheduledCheck() {
    if (!m_started || m_checking || m_session.get())
        return;
    std::optional<Date> lastAttempt;
    // Measured from the last attempt rather than the last success, so an unreachable host is not
    // asked again before the next check is due.
    if (m_environment.defaults)
        lastAttempt = fromQt(m_environment.defaults->date(lastAttemptKey));
    if (UpdateSchedule::isDue(m_automatic.get(), lastAttempt, m_environment.now()))
        check(false);
}

void LinuxUpdateEngine::checkForUpdates() {
    if (!m_started)
        return;
    if (m_session.get()) {
        // "View update": the running session's window comes forward.
        if (m_environment.driver)
            m_environment.driver->bringForward();
        return;
    }
    // The session opens before the request goes out, because checked shows a result to the person
    // only while a session is open.
    m_session = true;
    if (m_environment.driver)
        m_environment.driver->showChecking([this] { endSession(); });
    // A scheduled check already asking answers the person too.
    if (m_checking)
        m_userWaiting = true;
    else
        check(true);
}

void LinuxUpdateEngine::check(bool userInitiated) {
    m_checking = true;
    updateCanCheck();
    // Stored before the reply is known, so a failed check counts as an attempt too.
    if (m_environment.defaults)
        m_environment.defaults->setDate(lastAttemptKey, toQt(m_environment.now()));
    std::weak_ptr<bool> alive = m_alive;
    ReleaseFeedDiagnostic::fetchRelease(m_environment.feed, alive,
                                        [this, userInitiated](ReleaseFeedDiagnostic::FeedOutcome outcome) {
                                            checked(userInitiated, std::move(outcome));
                                        });
}

void LinuxUpdateEngine::checked(bool userInitiated, ReleaseFeedDiagnostic::FeedOutcome outcome) {
    m_checking = false;
    // Reads and clears the flag in one step, so this request to be answered cannot leak into the
    // next check.
    bool waiting = std::exchange(m_userWaiting, false);
    // A scheduled check the person joined has userInitiated false and waiting true, and is shown.
    // If the window was closed meanwhile, the session is over and the result is handled like a
    // scheduled one.
    bool shown = (userInitiated || waiting) && m_session.get();
    if (!outcome.release) {
        // A scheduled check fails quietly and is tried again when due.
        if (shown) {
            m_delegate.didAbort(outcome.failure);
            if (m_environment.driver)
                m_environment.driver->showFailure("Couldn’t check for updates. Try again later.");
        }
    } else {
        // Reached for every decoded manifest, newer release or not; a failed check leaves the
        // last-checked date alone.
        Date now = m_environment.now();
        if (m_environment.defaults)
            m_environment.defaults->setDate(lastCheckedKey, toQt(now));
        m_lastCheck = now;
        if (outcome.availability == ReleaseAvailability::available) {
            UpdateItem item{outcome.release->version, std::to_string(outcome.release->build)};
            m_delegate.didFindValidUpdate(item);
            if (shown || m_delegate.shouldShowScheduledUpdate(item)) {
                // A check the person asked for already has its session; a scheduled find opens one
                // here, so that the offer's closures have a session to end.
                if (!m_session.get())
                    m_session = true;
                offer(*outcome.release);
            }
        } else {
            m_delegate.didNotFindUpdate(std::string(rawValue(outcome.availability)));
            if (shown && m_environment.driver)
                m_environment.driver->showUpToDate(m_environment.version.empty() ? "Development"
                                                                                 : m_environment.version,
                                                   m_environment.build.empty() ? "0" : m_environment.build);
        }
    }
    // Last, since the branches above may have opened a session, which keeps checking disabled.
    updateCanCheck();
    m_delegate.didFinishUpdateCycle();
}

void LinuxUpdateEngine::offer(const AppRelease &release) {
    UpdateItem item{release.version, std::to_string(release.build)};
    m_delegate.willHandleShowingUpdate(item);
    if (!m_environment.driver)
        return;
    UpdateUserDriver::Release shown;
    shown.item = item;
    shown.notes = release.notes;
    shown.installable = installable();
    // Captures the release by value: the outcome it came from is gone by the time the person
    // chooses.
    shown.install = [this, release] { install(release); };
    shown.later = [this] { endSession(); };
    m_environment.driver->showRelease(std::move(shown));
}

void LinuxUpdateEngine::endSession() {
    // Makes a repeated call harmless, for instance when a closure given to the driver runs after
    // the session has ended.
    if (!m_session.get())
        return;
    *m_sessionAlive = false;
    // The old flag was just cleared for the jobs holding it; a new one lets the next session's
    // downloads report. Reusing the old flag would silence them or revive the closed ones.
    m_sessionAlive = std::make_shared<bool>(true);
    m_userWaiting = false;
    m_delegate.willFinishUpdateSession();
    // Has to precede updateCanCheck, which reads it.
    m_session = false;
    updateCanCheck();
    if (m_environment.driver)
        m_environment.driver->dismiss();
}

HttpsRequest::Options LinuxUpdateEngine::downloadOptions(const std::string &url, std::uint64_t cap) const {
    HttpsRequest::Options options;
    options.method = "GET";
    options.idleTimeout = m_environment.downloadIdle;
    options.bodyCap = cap;
    // The exact address asked for: a redirect is refused, not followed.
    options.onHead = [url = encoded(m_environment.address(url))](const HttpsRequest::Head &head) {
        return head.status == 200 && head.finalURL == url;
    };
    return options;
}

void LinuxUpdateEngine::install(const AppRelease &release) {
    // Also guards the dereference of installRoot below, since installable is false without a root.
    if (!installable())
        return;
    auto job = std::make_shared<Install>();
    job->release = release;
    job->item = UpdateItem{release.version, std::to_string(release.build)};
    job->alive = m_sessionAlive;
    // Written by the worker step and read afterwards on the main thread; an empty text means the
    // step succeeded.
    auto failure = std::make_shared<std::string>();
    onFiles(
        [job, failure, root = *m_environment.installRoot] {
            job->staging = UpdateInstall::makeStaging(root);
            if (!job->staging) {
                *failure = "no staging folder";
                return;
            }
            job->archive = job->staging->path() + "/update.zip";
            // O_EXCL refuses a name that already exists, O_CLOEXEC keeps the descriptor out of
            // programs started later, and 0600 limits the file to its owner.
            job->descriptor = open(job->archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (job->descriptor < 0)
                *failure = "no archive file";
        },
        [this, job, failure] {
            if (failure->empty())
                download(job);
            else
                fail(job, *failure);
        });
}

void LinuxUpdateEngine::download(const std::shared_ptr<Install> &job) {
    // The person closed the window while the staging folder was made.
    if (!stillAlive(job->alive))
        return onFiles([job] { job->staging.reset(); }, {});
    m_delegate.willDownloadUpdate(job->item);
    if (m_environment.driver)
        m_environment.driver->showDownload(job->item, 0, std::nullopt);
    HttpsRequest::Options options = downloadOptions(job->release.downloadURL, largestArchive);
    options.sinkDescriptor = job->descriptor;
    std::weak_ptr<Install> announced = job;
    // Wraps the check from downloadOptions to note the announced length first; the verdict on the
    // head stays with the original.
    options.onHead = [judge = std::move(options.onHead), announced](const HttpsRequest::Head &head) {
        if (auto living = announced.lock())
            living->total = head.contentLength;
        return judge(head);
    };
    // A weak reference, so progress reporting does not keep a dropped download, its descriptor and
    // its folder alive.
    m_downloading = job;
    m_progress.start();
    HttpsRequest(m_environment.feed.authorities)
        .start(encoded(m_environment.address(job->release.downloadURL)), options, job->alive,
               [this, job](HttpsRequest::Outcome outcome) { downloaded(job, std::move(outcome)); });
}

void LinuxUpdateEngine::showProgress() {
    std::shared_ptr<Install> job = m_downloading.lock();
    struct stat status {};
    // Stops itself once the job is gone or its descriptor closed, which covers a session closed in
    // mid-download.
    if (!job || job->descriptor < 0 || fstat(job->descriptor, &status) != 0) {
        m_progress.stop();
        return;
    }
    // The file's current size serves as the count of bytes so far, so no counter is shared with
    // the request.
    if (m_environment.driver)
        m_environment.driver->showDownload(job->item, static_cast<std::uint64_t>(status.st_size), job->total);
}

void LinuxUpdateEngine::downloaded(const std::shared_ptr<Install> &job, HttpsRequest::Outcome outcome) {
    m_progress.stop();
    close(job->descriptor);
    // Without this the destructor would close the same number again, by then perhaps another open
    // file.
    job->descriptor = -1;
    if (std::holds_alternative<HttpsRequest::Error>(outcome))
        return fail(job, std::get<HttpsRequest::Error>(outcome).what());
    const HttpsRequest::Result &result = std::get<HttpsRequest::Result>(outcome);
    // Compared before the signature is even requested, so a damaged archive costs no second
    // request.
    if (result.sha256 != job->release.sha256)
        return fail(job, "the archive's SHA-256 differs from the manifest's");
    job->sha256 = result.sha256;
    if (m_environment.driver)
        m_environment.driver->showDownload(job->item, result.bytesWritten, result.bytesWritten);
    std::string signatureURL = job->release.downloadURL + ".sig";
    // One byte over the size tells a longer file from the signature.
    HttpsRequest(m_environment.feed.authorities)
        .start(encoded(m_environment.address(signatureURL)),
               downloadOptions(signatureURL, UpdateSignature::signatureSize + 1), job->alive,
               [this, job](HttpsRequest::Outcome reply) { signatureFetched(job, std::move(reply)); });
}

void LinuxUpdateEngine::signatureFetched(const std::shared_ptr<Install> &job, HttpsRequest::Outcome outcome) {
    if (std::holds_alternative<HttpsRequest::Error>(outcome))
        return fail(job, std::get<HttpsRequest::Error>(outcome).what());
    const std::string &signature = std::get<HttpsRequest::Result>(outcome).body;
    // Binds the version and build on offer to the digest of the bytes received, rather than
    // checking the archive alone.
    std::string message = UpdateSignature::message(job->item.displayVersion, job->item.build, job->sha256);
    if (!UpdateSignature::verifies(m_environment.publicKey, message, signature))
        return fail(job, "the signature does not verify");
    // Empty means extracted; a text is the reason for refusal. relaunch reads the result of swap
    // the same way.
    auto refused = std::make_shared<std::optional<std::string>>();
    onFiles([job, refused] { *refused = UpdateInstall::extract(job->archive, job->tree()); },
            [this, job, refused] { extracted(job, *refused); });
}

void LinuxUpdateEngine::extracted(const std::shared_ptr<Install> &job, const std::optional<std::string> &refused) {
    if (refused)
        return fail(job, *refused);
    m_delegate.didExtractUpdate(job->item);
    if (m_environment.driver)
        m_environment.driver->showReady(job->item);
    std::weak_ptr<bool> alive = m_alive;
    // The delegate may keep this and call it much later, hence the check that the engine still
    // exists. A delegate that answers false must not call it as well, or the swap would run twice.
    auto proceed = [this, alive, job] {
        if (stillAlive(alive))
            relaunch(job);
    };
    if (!m_delegate.shouldPostponeRelaunch(job->item, proceed))
        relaunch(job);
}

void LinuxUpdateEngine::relaunch(const std::shared_ptr<Install> &job) {
    // A copy, because the swap runs on the worker and must not reach into the engine.
    const std::string root = *m_environment.installRoot;
    auto failed = std::make_shared<std::optional<std::string>>();
    onFiles(
        [job, root, failed] {
            *failed = UpdateInstall::swap(job->tree(), root);
            if (!*failed)
                job->staging.reset(); // the old install went there
        },
        [this, job, root, failed] {
            if (*failed)
                return fail(job, **failed);
            // The path is built from the install root, so after the swap it names the new program;
            // this run's own arguments follow it.
            std::vector<std::string> arguments{root + "/" + ArchiveRules::programPath};
            arguments.insert(arguments.end(), m_environment.arguments.begin(), m_environment.arguments.end());
            // Requested before quit, which ends the event loop.
            UpdateRelaunch::request(std::move(arguments));
            if (m_environment.quit)
                m_environment.quit();
        });
}

// Also fits a job without a staging folder, where the reset does nothing. The session stays open
// until the driver calls a closure that ends it.
void LinuxUpdateEngine::fail(const std::shared_ptr<Install> &job, const std::string &reason) {
    // Told once the staging folder is gone.
    onFiles([job] { job->staging.reset(); },
            [this, reason] {
                m_delegate.didAbort(reason);
                if (m_environment.driver)
                    m_environment.driver->showFailure(finishFailure);
            });
}

void LinuxUpdateEngine::onFiles(std::function<void()> step, std::function<void()> done) {
    if (!m_environment.files)
        m_environment.files = std::make_shared<SerialExecutor>();
    // The flag guards only done: step runs without asking whether the engine is still there, so a
    // step must capture what it needs and not this.
    m_environment.files->post([step = std::move(step), done = std::move(done), alive = std::weak_ptr<bool>(m_alive)] {
        step();
        toMainThread(alive, done);
    });
}

} // namespace caldrix
