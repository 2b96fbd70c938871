#pragma once

#include "engine/EngineClock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace caldrix {

// Runs jobs one at a time, in posting order. A timed job joins the back of the
// queue when its monotonic deadline comes (equal deadlines keep posting
// order), so jobs queued before that run first.
class Executor {
public:
    using Job = std::function<void()>;

    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
    // Runs job once delay seconds of the monotonic clock have passed.
    virtual void postAfter(double delay, Job job) = 0;
    // Whether the caller is running one of this executor's jobs.
    virtual bool isCurrent() const = 0;
    virtual const EngineClock &clock() const = 0;
};

// Thrown to a waiter whose job could not run (the executor went away), or
// who waited from inside the executor, which would never finish.
class ExecutorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Posts work and waits for its result: for command-line modes, tools and
// tests, never from the executor's own jobs.
template <class Work> auto runBlocking(Executor &executor, Work work) -> decltype(work()) {
    using Result = decltype(work());
    if (executor.isCurrent())
        throw ExecutorError("a job cannot wait for the executor it runs on");
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    // The job owns the only promise, so a dropped job breaks it and wakes us.
    executor.post([promise = std::move(promise), work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise->set_value();
            } else {
                promise->set_value(work());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    try {
        return future.get();
    } catch (const std::future_error &) {
        throw ExecutorError("the executor ended before the job ran");
    }
}

// The engine's executor: one worker thread.
class SerialExecutor : public Executor {
public:
    explicit SerialExecutor(std::shared_ptr<const EngineClock> clock = std::make_shared<SystemClock>());
    // Lets the running job finish, drops the rest and joins.
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;

    void post(Job job) override;
    void postAfter(double delay, Job job) override;
    bool isCurrent() const override { return std::this_thread::get_id() == m_worker.get_id(); }
    const EngineClock &clock() const override { return *m_clock; }

private:
    void run();
    void moveDueJobs(double now);

    std::shared_ptr<const EngineClock> m_clock;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::multimap<double, Job> m_timed; // by deadline; equal keys keep insertion order
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace caldrix
