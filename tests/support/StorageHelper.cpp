// Storage calls run in a process of their own, optionally as the unprivileged
// user 65534 (root reads every folder, so unreadable ones need another user)
// or with at most N open descriptors, all but M of them taken as the rest of
// the program would hold them (the process reader keeps one per process).
//   storage_helper [--as-nobody [--no-threads]] [--descriptors N [--free M]] scan DIR   prints {"notes": [...],
//   "partial": bool}
//       (exit 4: M free descriptors could not be arranged, the limit does not hold)
//   storage_helper [--as-nobody] trash PATH  moves PATH to the Trash, prints where it went
//   storage_helper [--as-nobody] check PATH PROJECT  validates PATH for cleanup, prints "ok" or the refusal
//   storage_helper [--as-nobody] active-paths  prints the active paths, one a line, or the refusal
//   storage_helper [--as-nobody] hold DIR  works in DIR as a non-dumpable process, prints "ready", waits
//   storage_helper swap PATH OTHER COUNT MICROSECONDS  exchanges the two entries (renameat2 RENAME_EXCHANGE)
//       until COUNT exchanges happened, pausing between tries; prints "ready" first, the count at the end
#include "core/base/PlatformError.h"
#include "core/storage/ActivePaths.h"
#include "core/storage/StorageCleanup.h"
#include "core/storage/StorageScanner.h"
#include "platform/Trash.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t nobody = 65534;

bool dropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && getuid() == nobody;
}

// Fills every free slot below the limit, then lets go of the highest M.
// Slots are filled by number with copies of one descriptor, so neither the
// order the kernel hands them out in nor a full system file table changes how
// many stay free; then the limit itself is checked to hold.
bool leaveFree(rlim_t limit, long free) {
    int source = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        std::cerr << "storage_helper: cannot open /dev/null\n";
        return false;
    }
    std::vector<int> held;
    for (int fd = 0; fd < static_cast<int>(limit); ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            if (dup3(source, fd, O_CLOEXEC) != fd) {
                std::cerr << "storage_helper: cannot fill descriptor " << fd << '\n';
                return false;
            }
            held.push_back(fd);
        }
    for (long i = 0; i < free && !held.empty(); ++i) {
        close(held.back());
        held.pop_back();
    }
    std::vector<int> probes;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        probes.push_back(fd);
    bool enforced = errno == EMFILE && static_cast<long>(probes.size()) == free;
    for (int fd : probes)
        close(fd);
    if (!enforced)
        std::cerr << "storage_helper: " << probes.size() << " descriptors opened where " << free
                  << " were left free; the limit does not hold here\n";
    return enforced;
}

int scan(const std::string &folder) {
    const char *home = std::getenv("HOME");
    caldrix::StorageScanner scanner(std::make_shared<caldrix::StorageCancellation>(), std::nullopt, std::nullopt,
                                    home != nullptr ? home : "/nonexistent");
    caldrix::StorageScan result = scanner.scan({{folder, "Focused scan"}}, false);
    std::cout << nlohmann::json{{"notes", result.notes}, {"partial", result.partial}}.dump() << '\n';
    return 0;
}

int trash(const std::string &path) {
    std::size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    int folder = open(parent.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (folder < 0)
        return 1;
    try {
        std::cout << caldrix::Trash().move(folder, path.substr(slash + 1), path) << '\n';
    } catch (const caldrix::PlatformError &error) {
        std::cerr << "storage_helper: " << error.what() << '\n';
        close(folder);
        return 1;
    }
    close(folder);
    return 0;
}

int check(const std::string &path, const std::string &project) {
    std::optional<caldrix::DiskIdentity> identity = caldrix::DiskIdentity::read(path);
    if (!identity)
        return 1;
    try {
        caldrix::StorageCleanup::validate({path, project, caldrix::StorageBucket::dependencies, 0, *identity}, {});
        std::cout << "ok\n";
    } catch (const caldrix::StorageCleanupRefusal &refusal) {
        std::cout << refusal.what() << '\n';
    }
    return 0;
}

int activePaths() {
    try {
        for (const std::string &path : caldrix::activePaths())
            std::cout << path << '\n';
    } catch (const caldrix::StorageCleanupRefusal &refusal) {
        std::cout << refusal.what() << '\n';
        return 1;
    }
    return 0;
}

// A process whose /proc entries only root may read, as after a setuid exec.
int hold(const std::string &folder) {
    if (chdir(folder.c_str()) != 0 || prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return 1;
    std::cout << "ready" << std::endl;
    for (;;)
        pause();
}

// A folder and a link traded places in a tight loop, as a racing process
// would; an exchange fails while one of the two names is gone.
int swap(const std::string &path, const std::string &other, long count, long micros) {
    std::cout << "ready" << std::endl;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long done = 0;
    while (done < count && std::chrono::steady_clock::now() < deadline) {
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
            ++done;
        usleep(static_cast<useconds_t>(micros));
    }
    std::cout << done << std::endl;
    return done == count ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    int next = 1;
    if (next < argc && std::string(argv[next]) == "--as-nobody") {
        if (!dropToNobody()) {
            std::cerr << "storage_helper: cannot become user 65534\n";
            return 3;
        }
        ++next;
    }
    if (next < argc && std::string(argv[next]) == "--no-threads") {
        // Counted per user: 65534 has this process and no room for another.
        rlimit none{0, 0};
        if (getuid() == 0 || setrlimit(RLIMIT_NPROC, &none) != 0) {
            std::cerr << "storage_helper: cannot take away threads (needs --as-nobody)\n";
            return 3;
        }
        ++next;
    }
    if (next + 1 < argc && std::string(argv[next]) == "--descriptors") {
        rlim_t count = static_cast<rlim_t>(std::atol(argv[next + 1]));
        rlimit limit{count, count};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::cerr << "storage_helper: cannot limit descriptors\n";
            return 3;
        }
        next += 2;
        if (next + 1 < argc && std::string(argv[next]) == "--free") {
            if (!leaveFree(count, std::atol(argv[next + 1])))
                return 4;
            next += 2;
        }
    }
    if (next + 1 < argc && std::string(argv[next]) == "scan")
        return scan(argv[next + 1]);
    if (next + 2 < argc && std::string(argv[next]) == "check")
        return check(argv[next + 1], argv[next + 2]);
    if (next + 1 < argc && std::string(argv[next]) == "trash")
        return trash(argv[next + 1]);
    if (next < argc && std::string(argv[next]) == "active-paths")
        return activePaths();
    if (next + 1 < argc && std::string(argv[next]) == "hold")
        return hold(argv[next + 1]);
    if (next + 4 < argc && std::string(argv[next]) == "swap")
        return swap(argv[next + 1], argv[next + 2], std::atol(argv[next + 3]), std::atol(argv[next + 4]));
    std::cerr << "usage: storage_helper [--as-nobody [--no-threads]] [--descriptors N [--free M]] scan DIR | trash "
                 "PATH | check PATH PROJECT | active-paths | "
                 "hold DIR | swap PATH OTHER COUNT MICROSECONDS\n";
    return 2;
}
