#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// How project storage asks git: read-only commands with fixed safety options,
// a fixed environment, output captured in a private file, and a deadline.
// Every failure is an absent result; nothing throws.
namespace caldrix::StorageGit {

struct Result {
    int code = 0;       // exit status, or the signal that ended git
    std::string output; // standard output, at most 4,000,000 bytes

    // output as UTF-8 (invalid bytes as U+FFFD) without surrounding white space.
    std::string text() const;
};

// Asked on the waiting thread while git runs: true once nobody will read
// the answer (the scan stopped), and git with what it started is killed at
// once instead of waited for.
using Unwanted = std::function<bool()>;

// Runs git in folder with the caller's arguments after the fixed options.
// Nothing when git is missing or cannot start, misses the deadline (timeout
// seconds on the monotonic clock), writes more than 4,000,000 bytes, or its
// answer became unwanted first. A non-zero exit status is a result.
std::optional<Result> run(const std::string &folder, const std::vector<std::string> &arguments, double timeout,
                          const Unwanted &unwanted = {});

// path lies strictly inside root, git ignores it and tracks nothing at or
// below it. False whenever git gives no clear answer.
bool ignoredAndUntracked(const std::string &path, const std::string &root, const Unwanted &unwanted = {});

// Where the output files go: the program's cache folder (cacheFolder(),
// made when missing); $TMPDIR when absolute, else /tmp, when there is none or
// it cannot be made.
std::string temporaryFolder();

// Replaces the git executable while the object lives (tests); an empty path
// means no git at all. Not for use while runs are in flight.
class ExecutableOverride {
public:
    explicit ExecutableOverride(std::string path);
    ~ExecutableOverride();
    ExecutableOverride(const ExecutableOverride &) = delete;
    ExecutableOverride &operator=(const ExecutableOverride &) = delete;

private:
    std::optional<std::optional<std::string>> m_previous;
};

} // namespace caldrix::StorageGit
