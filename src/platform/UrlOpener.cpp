/*
 * Hands a URL to xdg-open, or to a replacement set for the process, and reports a failed hand-off
 * through a callback. openUrl picks the opener; openWithDesktop spawns the child and, when a
 * callback was given, lets watchExit wait for its exit status. Because that status arrives through
 * the Qt event loop, openWithDesktop can return true and the callback still run later.
 */
#include "platform/UrlOpener.h"

#include "core/base/Spawn.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace caldrix {

namespace {

UrlOpener &replaced() {
    static UrlOpener opener;
    return opener;
}

// Reaps child on the main thread once it ends and tells ended its status.
// Where the kernel has no process descriptors, a thread reaps it and the
// status goes unheard.
void watchExit(pid_t child, std::function<void(int status)> ended) {
    int descriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0u));
    // The notifier below needs the application's event loop, so without an application the thread
    // does the waiting too.
    if (descriptor < 0 || QCoreApplication::instance() == nullptr) {
        if (descriptor >= 0)
            close(descriptor);
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return;
    }
    auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, descriptor, child, ended = std::move(ended)] {
                         int status = 0;
                         if (waitpid(child, &status, WNOHANG) == 0)
                             return; // not yet: the descriptor spoke early
                         // The notifier is switched off before its descriptor is closed, and
                         // deleted later because this code runs inside its own signal.
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         close(descriptor);
                         ended(status);
                     });
}

} // namespace

bool openWithDesktop(const std::string &url, HandOffFailed failed) {
    if (url.empty() || url.front() == '-')
        return false;
    SpawnOptions options;
    options.arguments = {"xdg-open", url};
    options.environment = processEnvironment();
    options.input = SpawnStream::nullDevice();
    // Without failed nobody waits for the child's status; with it, watchExit needs a child it can
    // wait for.
    options.detached = !failed;
    Spawned child = spawn(options);
    if (child.error != 0) {
        if (failed)
            failed();
        return false;
    }
    if (failed)
        watchExit(child.pid, [failed](int status) {
            // A child ended by a signal has no exit code and counts as failed too.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                failed();
        });
    return true;
}

void setUrlOpener(UrlOpener opener) {
    replaced() = std::move(opener);
}

bool openUrl(const std::string &url, HandOffFailed failed) {
    if (!replaced())
        return openWithDesktop(url, std::move(failed));
    bool opened = replaced()(url);
    if (!opened && failed)
        failed();
    return opened;
}

} // namespace caldrix
