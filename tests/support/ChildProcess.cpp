/*
 * Starts a program with its output on a pipe and lets the caller read that output by line or as a
 * whole, each under a deadline. The constructor prepares arguments, environment and pipes before
 * it forks; both readers then pull text through fill() into m_buffer, so what one read leaves over
 * serves the next. m_pid turns -1 as soon as the child is reaped, which keeps later calls from
 * waiting for or killing a pid the kernel may have given away.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

ChildProcess::ChildProcess(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
                           const ChildStreams &streams) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // Given entries replace inherited ones of the same name.
    auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<char *> envp;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        // With "LANG=cs_CZ.UTF-8" given, an inherited "LANG=C" compares equal by its name "LANG"
        // and is left out.
        bool replaced = std::any_of(environment.begin(), environment.end(),
                                    [&](const std::string &given) { return nameOf(given) == nameOf(*entry); });
        if (!replaced)
            envp.push_back(*entry);
    }
    for (const std::string &entry : environment)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);

    // Close-on-exec drops the child's spare descriptors; the copies made by dup2 don't carry the
    // flag and survive. A spare write end would keep the reader from seeing the end of output.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    int inputFds[2] = {-1, -1};
    if (streams.input) {
        if (pipe2(inputFds, O_CLOEXEC) != 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            throw std::runtime_error("pipe failed");
        }
        // Written before the child starts, while this end still holds the
        // reading side: no SIGPIPE. Short texts only (a pipe's buffer).
        const std::string &input = *streams.input;
        std::size_t written = 0;
        while (written < input.size()) {
            ssize_t count = ::write(inputFds[1], input.data() + written, input.size() - written);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
        // With the only write end closed before the fork, the child reads the text and then end of
        // file.
        close(inputFds[1]);
    }
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // A group of its own, so that what it starts goes with it.
        setpgid(0, 0);
        dup2(pipeFds[1], STDOUT_FILENO);
        if (streams.mergeErrors)
            dup2(pipeFds[1], STDERR_FILENO);
        if (streams.input)
            dup2(inputFds[0], STDIN_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // Set on both sides of the fork, so the group exists whichever process runs first and the
    // destructor's kill can reach it.
    setpgid(m_pid, m_pid);
    // While the parent held this end, read would never report the end of output.
    close(pipeFds[1]);
    m_output = pipeFds[0];
    if (streams.input)
        close(inputFds[0]);
}

ChildProcess::~ChildProcess() {
    // After reaping, m_pid is -1 and -m_pid would be 1, a real process id.
    if (m_pid > 0) {
        // The whole group: a grandchild left running would hold the test's
        // output open, and the test runner waits for it to close.
        kill(-m_pid, SIGKILL);
        wait();
    }
    if (m_output >= 0)
        close(m_output);
}

// True means look again, after new data or an interrupted poll; false means the output ended or
// read failed; a passed deadline throws. The deadline is a fixed point, so retries don't extend
// it.
bool ChildProcess::fill(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond rounds down to 0 and counts as expired. A negative timeout would
    // make poll wait forever.
    if (left.count() <= 0)
        throw std::runtime_error("the child did not answer in time");
    pollfd entry{m_output, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
        return true;
    if (ready <= 0)
        throw std::runtime_error("the child did not answer in time");
    char chunk[4096];
    ssize_t count = read(m_output, chunk, sizeof chunk);
    if (count <= 0)
        return false;
    m_buffer.append(chunk, static_cast<std::size_t>(count));
    return true;
}

std::string ChildProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            // From "ready\nab" this returns "ready" and leaves "ab" for the next read.
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return line;
        }
        if (!fill(deadline))
            throw std::runtime_error("the child closed its output");
    }
}

// Ends when the last holder of the write end closes it, which includes processes the child started
// with the same output.
std::string ChildProcess::readAll(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    std::string all;
    all.swap(m_buffer);
    return all;
}

int ChildProcess::wait() {
    int status = 0;
    // Once reaped, the status is no longer available and 0 comes back, so keep the value of the
    // first call.
    if (m_pid <= 0)
        return status;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

bool ChildProcess::exited() {
    if (m_pid <= 0)
        return true;
    int status = 0;
    // WNOHANG yields 0 while the child still runs. The status collected here is dropped.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
    }
    return false;
}

CommandResult runCommand(const std::vector<std::string> &arguments, const std::vector<std::string> &environment) {
    ChildProcess child(arguments, environment);
    // Read before waiting: a child that filled the pipe would block in its write and never exit.
    std::string output = child.readAll();
    return {child.wait(), output};
}
