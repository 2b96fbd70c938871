#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace caldrix {

// Threads that each run one job and are joined, never detached: a thread
// whose job has ended is joined when the next one starts, the rest by
// joinAll (and the destructor). One owner thread calls every member.
class JoinedThreads {
public:
    JoinedThreads() = default;
    ~JoinedThreads() { joinAll(); }
    JoinedThreads(const JoinedThreads &) = delete;
    JoinedThreads &operator=(const JoinedThreads &) = delete;

    // Runs job on a new thread. Throws std::system_error when none can be
    // started; job is then not run.
    void start(std::function<void()> job);
    // The same, but a job no thread can be started for runs here instead.
    void startOrRun(std::function<void()> job);
    // Waits until every job has ended, at most seconds on the boot clock.
    // Whether none is left running.
    bool waitIdle(double seconds);
    // Jobs that have not ended yet.
    int running() const;
    // Waits for every job, however long it takes.
    void joinAll();

private:
    struct Worker {
        std::thread thread;
        bool ended = false; // guarded by m_lock
    };

    void joinEnded();

    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    std::list<Worker> m_workers; // changed by the owner only; nodes never move
};

} // namespace caldrix
