/*
 * Lets one process at a time hold a file lock on a data folder, and lets later launches ask it
 * over a Unix socket to reopen. claim() takes the lock and starts a thread that serves the socket.
 * For each valid request the thread puts a byte in a pipe, and a notifier turns that byte into a
 * handler call on the thread that called onRequest(). A launch that finds the lock taken uses
 * askToReopen() with the socket path claim() has already worked out.
 */
#include "app/shell/SingleInstance.h"

#include "core/base/AtomicFile.h"
#include "core/base/Sha256.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <QSocketNotifier>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr std::string_view request = "reopen\n";
constexpr std::string_view reply = "ok\n";
// A client that connects and says nothing is dropped after this.
constexpr int clientPatience = 1000; // ms

// Strictly less, to leave room for the terminating zero that address() copies.
bool fits(const std::string &path) {
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un address(const std::string &path) {
    sockaddr_un result{};
    result.sun_family = AF_UNIX;
    std::memcpy(result.sun_path, path.c_str(), path.size() + 1);
    return result;
}

// The kernel supplies these credentials, not the peer's message. Both ends use the check: the
// server on its clients, the client on whoever listens.
bool sameUser(int connection) {
    ucred peer{};
    socklen_t length = sizeof(peer);
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

// Reads until a line ends, the peer closes, or the deadline passes.
std::string readLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    char buffer[16];
    // Both messages are shorter than 16 bytes, so a longer text cannot match. Whatever has arrived
    // by the end is returned, and the callers' exact comparison rejects a partial line.
    while (text.size() < 16 && text.find('\n') == std::string::npos) {
        // Worked out anew each round, so a peer sending one byte at a time cannot stretch the
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    return text;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a closed peer an error here; otherwise SIGPIPE could end the process.
        // A short send is continued with the remaining bytes.
        ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(std::size_t(sent));
    }
    return true;
}

void closeFd(int &fd) {
    if (fd >= 0)
        close(fd);
    // Marking it closed makes a second call harmless, which release() relies on when it runs by
    // hand and again in the destructor.
    fd = -1;
}

} // namespace

SingleInstance::SingleInstance(std::string dataFolder, std::optional<std::string> runtimeFolder)
    : m_dataFolder(std::move(dataFolder)), m_runtimeFolder(std::move(runtimeFolder)) {}

SingleInstance::~SingleInstance() {
    release();
    // Closed only after release(), which has joined the thread that writes to this pipe and
    // removed the notifier that watches it.
    closeFd(m_requests[0]);
    closeFd(m_requests[1]);
}

SingleInstance::Claim SingleInstance::claim() {
    try {
        atomicFile::createFolders(m_dataFolder);
    } catch (const std::system_error &error) {
        m_error = error.what();
        return Claim::failed;
    }
    char canonical[PATH_MAX];
    // Resolving symbolic links makes every spelling of the folder lead to the same lock and
    // socket.
    if (realpath(m_dataFolder.c_str(), canonical) == nullptr) {
        m_error = std::strerror(errno);
        return Claim::failed;
    }
    // The hash tells data folders apart inside a shared runtime folder. The name is 31 characters,
    // so with Linux's 108-byte sun_path a runtime folder of up to 75 fits (75 + 1 + 31 = 107). The
    // path is settled before the lock is tried because a launch that loses needs it to ask.
    std::string name = "caldrix-" + sha256Hex(canonical).substr(0, 16) + ".socket";
    if (m_runtimeFolder && m_runtimeFolder->starts_with('/') && fits(*m_runtimeFolder + "/" + name))
        m_socketPath = *m_runtimeFolder + "/" + name;
    else if (fits(std::string(canonical) + "/caldrix.socket"))
        m_socketPath = std::string(canonical) + "/caldrix.socket";

    std::string lockPath = std::string(canonical) + "/caldrix.lock";
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor and holding the
    // lock after this process ends. O_NOFOLLOW refuses a symbolic link in the file's place.
    m_lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lock < 0) {
        m_error = lockPath + ": " + std::strerror(errno);
        return Claim::failed;
    }
    // The kernel drops this lock when the process ends, even by a crash, so a lock file left on
    // disk blocks nobody.
    if (flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        // Kept before closeFd(), which may change errno.
        int error = errno;
        closeFd(m_lock);
        if (error == EWOULDBLOCK)
            return Claim::another;
        m_error = lockPath + ": " + std::strerror(error);
        return Claim::failed;
    }

    // The request pipe does not block: a full one fails the write instead of stalling the serving
    // thread. The stop pipe carries no data; closing its write end is the signal.
    if (pipe2(m_requests, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(m_stop, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return Claim::first; // holds the lock; later launches hear no answer
    }
    if (m_socketPath.empty())
        return Claim::first;
    // Nobody else holds the lock, so whatever socket is there is stale.
    struct stat existing {};
    // bind() fails while the old name exists, even if its process is dead. Only a socket is
    // removed; a file of another kind stays, and bind() then fails below.
    if (lstat(m_socketPath.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode))
        unlink(m_socketPath.c_str());
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where = address(m_socketPath);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&where), sizeof(where)) != 0 ||
        listen(m_listener, 8) != 0) {
        m_error = m_socketPath + ": " + std::strerror(errno);
        closeFd(m_listener);
        return Claim::first;
    }
    chmod(m_socketPath.c_str(), 0600);
    // Started last, since the thread uses the listener and both pipes without a lock.
    m_server = std::thread([this] { serve(); });
    return Claim::first;
}

void SingleInstance::serve() {
    for (;;) {
        pollfd waiting[2] = {{m_listener, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Closing the write end shows up as POLLHUP, which poll reports without being asked, hence
        // the test for any event.
        if (waiting[1].revents != 0)
            return;
        if ((waiting[0].revents & POLLIN) == 0)
            continue;
        int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            // One client at a time: a silent one holds the thread for up to clientPatience, and a
            // release() made meanwhile waits for it.
            answer(connection);
            close(connection);
        }
    }
}

void SingleInstance::answer(int connection) {
    if (!sameUser(connection))
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(clientPatience);
    if (readLine(connection, deadline) != request)
        return;
    // Queued first: the asking process may end as soon as it hears back.
    char one = 'r';
    // If the byte cannot be queued no reply is sent, so the asker does not take the request as
    // accepted.
    if (write(m_requests[1], &one, 1) != 1)
        return;
    writeAll(connection, reply);
}

bool SingleInstance::askToReopen(std::chrono::milliseconds timeout) const {
    if (m_socketPath.empty())
        return false;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un where = address(m_socketPath);
    // Only a failed connection is tried again, every 50 ms until the deadline; once connected, the
    // outcome is final. A timeout of 0 still makes one attempt to connect.
    for (;;) {
        int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connection < 0)
            return false;
        if (connect(connection, reinterpret_cast<sockaddr *>(&where), sizeof(where)) == 0) {
            bool answered =
                sameUser(connection) && writeAll(connection, request) && readLine(connection, deadline) == reply;
            close(connection);
            return answered;
        }
        close(connection);
        // The first instance may hold the lock and not listen yet.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void SingleInstance::onRequest(std::function<void()> handler) {
    m_handler = std::move(handler);
    // Needs the pipe from claim(): while its descriptor is negative the handler is stored but
    // nothing watches for requests. A later call only swaps the handler.
    if (m_requests[0] < 0 || m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_requests[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        char bytes[16];
        ssize_t got = read(m_requests[0], bytes, sizeof(bytes));
        // Each byte is one request, so three queued requests call the handler three times. A
        // failed read gives -1 and skips the loop; bytes beyond 16 make the notifier fire again.
        for (ssize_t i = 0; i < got; ++i) {
            if (m_handler)
                m_handler();
        }
    });
}

void SingleInstance::release() {
    // Closing the write end wakes the serving thread's poll.
    closeFd(m_stop[1]);
    if (m_server.joinable())
        m_server.join();
    m_notifier.reset();
    // Only the process that listens removes the socket, so a launch that lost the lock leaves the
    // first one's in place.
    if (m_listener >= 0) {
        closeFd(m_listener);
        unlink(m_socketPath.c_str());
    }
    closeFd(m_stop[0]);
    // Given up last: until then no new instance can bind the path, so the unlink above cannot
    // remove a successor's socket.
    closeFd(m_lock);
}

} // namespace caldrix
