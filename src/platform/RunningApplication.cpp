/*
 * Identifies, signals and raises other processes by pid without being fooled when the system
 * reuses a number. A pid is trusted only together with its start time: presence reads that
 * identity, attach compares it with the expected one and hands out a handle that owns a pidfd, and
 * the handle checks again at each signal. Activation first confirms through runs that the pid
 * still belongs to the application, then tries D-Bus and falls back to X11.
 */
#include "platform/RunningApplication.h"

#include "platform/ApplicationCatalog.h"
#include "platform/DesktopLaunch.h"
#include "platform/SessionBusCall.h"
#include "platform/X11Activation.h"
#include "probe/cx_probe.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <sys/syscall.h>
#include <unistd.h>

namespace caldrix {

namespace {

// A pidfd turns readable once its process has exited, reaped or not.
bool hasExited(int pidfd) {
    pollfd watched{pidfd, POLLIN, 0};
    int ready = 0;
    do {
        // The zero timeout makes this a check, not a wait; only an interrupted call is repeated.
        ready = poll(&watched, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// The pidfd serves to notice the exit, while signals go by pid, start and uid through the probe.
class PidfdApplication : public RunningApplication {
public:
    PidfdApplication(int pidfd, std::int32_t pid, std::uint64_t start, std::uint32_t uid)
        : m_pidfd(pidfd), m_pid(pid), m_start(start), m_uid(uid) {}
    ~PidfdApplication() override { close(m_pidfd); }
    // A copy would close the same descriptor a second time.
    PidfdApplication(const PidfdApplication &) = delete;
    PidfdApplication &operator=(const PidfdApplication &) = delete;

    bool terminate() override { return send(SIGTERM); }
    bool forceTerminate() override { return send(SIGKILL); }

    bool isTerminated() override {
        if (hasExited(m_pidfd))
            return true;
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        // An identity that cannot be read counts as ended, as does another start time under the
        // same pid.
        if (cx_identity(m_pid, &start, &uid) != 0 || start != m_start)
            return true;
        return cx_exited(m_pid) == 1;
    }

private:
    // The probe's checked signal pins the process again and sends only while
    // it is still the one this handle was opened for.
    bool send(int signal) { return cx_signal_checked(m_pid, m_start, m_uid, signal) == 0; }

    int m_pidfd; // owned; polled for the exit
    std::int32_t m_pid;
    std::uint64_t m_start;
    std::uint32_t m_uid;
};

} // namespace

bool RunningApplications::runs(const ApplicationDescriptor &application) {
    std::optional<std::string> root = bundlePath(application.pid);
    if (!root || *root != application.bundlePath)
        return false;
    // With no start recorded, the matching install root alone decides.
    if (!application.processStart)
        return true;
    ProcessPresence now = presence(application.pid);
    return now.state == ProcessPresence::State::running && now.start == *application.processStart;
}

SystemRunningApplications::SystemRunningApplications(ApplicationCatalog &catalog) : m_catalog(catalog) {}

SystemRunningApplications::SystemRunningApplications(ApplicationCatalog &catalog, const QDBusConnection &bus,
                                                     std::string display)
    : m_catalog(catalog), m_bus(std::make_unique<QDBusConnection>(bus)), m_display(std::move(display)) {}

SystemRunningApplications::~SystemRunningApplications() = default;

void SystemRunningApplications::activate(const ApplicationDescriptor &application) {
    if (!runs(application))
        return;
    // Captures copies of the pid and display, so it depends on neither this object nor the
    // descriptor when it runs.
    auto raiseWindow = [pid = application.pid, display = m_display] { activateX11Window(pid, display); };
    // Keeps the entries alive while entry points into them.
    std::shared_ptr<const DesktopEntries> entries = m_catalog.entries();
    const DesktopEntry *entry = nullptr;
    if (entries)
        for (const DesktopEntry &candidate : entries->entries())
            if (candidate.id == application.bundleID) {
                entry = &candidate;
                break;
            }
    // Empty when no entry matches or the entry is not activatable, so past the next check entry is
    // never null.
    std::string objectPath = entry != nullptr && entry->dbusActivatable ? applicationObjectPath(entry->id) : "";
    if (objectPath.empty()) {
        raiseWindow();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(entry->id), QString::fromStdString(objectPath),
                                       "org.freedesktop.Application", "Activate");
    call << QVariantMap(); // no platform data
    // Never through the bus's own start: a name nobody owns would be a
    // second copy of the application, not this one.
    call.setAutoStartService(false);
    callOrElse(m_bus ? *m_bus : QDBusConnection::sessionBus(), call, raiseWindow);
}

ProcessPresence SystemRunningApplications::presence(std::int32_t pid) {
    // kill takes zero and negative numbers as process groups, so they must not reach the call
    // below.
    if (pid < 1)
        return {ProcessPresence::State::refused};
    // A zombie still has its identity, but it has exited.
    if (cx_exited(pid) == 1)
        return {ProcessPresence::State::gone};
    std::uint64_t start = 0;
    std::uint32_t uid = 0;
    if (cx_identity(pid, &start, &uid) == 0)
        return {ProcessPresence::State::running, start, uid};
    // Signal 0 delivers nothing and only tests for the process. ESRCH means there is none; success
    // or a permission error means it exists although its identity could not be read.
    return {kill(pid, 0) != 0 && errno == ESRCH ? ProcessPresence::State::gone : ProcessPresence::State::refused};
}

std::optional<std::string> SystemRunningApplications::bundlePath(std::int32_t pid) {
    std::optional<ApplicationDescriptor> application = m_catalog.descriptor(pid);
    if (!application || application->bundlePath.empty())
        return std::nullopt;
    return application->bundlePath;
}

// Opens the pidfd first and compares afterwards. If pid 4200 was expected with start 1000 but now
// belongs to a process with start 5000, the comparison fails, the descriptor is closed and the
// caller gets null.
std::unique_ptr<RunningApplication> SystemRunningApplications::attach(std::int32_t pid, std::uint64_t start,
                                                                      std::uint32_t uid) {
    if (pid < 1)
        return nullptr;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
    if (pidfd < 0)
        return nullptr;
    // Read after the pidfd pins the process: a match now is the process the
    // pidfd holds.
    std::uint64_t liveStart = 0;
    std::uint32_t liveUid = 0;
    // The exit checks are needed besides the identity, because a zombie still matches its start
    // and uid.
    if (cx_identity(pid, &liveStart, &liveUid) != 0 || liveStart != start || liveUid != uid || hasExited(pidfd) ||
        cx_exited(pid) == 1) {
        // This function owns the descriptor until the handle below takes it over, so a mismatch
        // must close it here.
        close(pidfd);
        return nullptr;
    }
    return std::make_unique<PidfdApplication>(pidfd, pid, start, uid);
}

} // namespace caldrix
