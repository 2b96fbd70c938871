#include "engine/SerialExecutor.h"

#include <algorithm>
#include <chrono>

namespace caldrix {

namespace {

// The condition variable waits on CLOCK_MONOTONIC, which stops during suspend;
// short waits re-read the boot clock so a suspend never stretches a deadline.
constexpr double longestWait = 0.25; // seconds

} // namespace

SerialExecutor::SerialExecutor(std::shared_ptr<const EngineClock> clock)
    : m_clock(std::move(clock)), m_worker([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
    // Dropped jobs are destroyed here; their waiters' promises break.
    m_queue.clear();
    m_timed.clear();
}

void SerialExecutor::post(Job job) {
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialExecutor::postAfter(double delay, Job job) {
    double deadline = m_clock->monotonicNow() + std::max(delay, 0.0);
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        m_timed.emplace(deadline, std::move(job));
    }
    m_wake.notify_one();
}

void SerialExecutor::moveDueJobs(double now) {
    while (!m_timed.empty() && m_timed.begin()->first <= now) {
        m_queue.push_back(std::move(m_timed.begin()->second));
        m_timed.erase(m_timed.begin());
    }
}

void SerialExecutor::run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (m_stopping)
            return;
        moveDueJobs(m_clock->monotonicNow());
        if (!m_queue.empty()) {
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            job();
            job = nullptr; // release what it captured outside the lock
            lock.lock();
            continue;
        }
        if (m_timed.empty()) {
            m_wake.wait(lock);
            continue;
        }
        double wait = std::clamp(m_timed.begin()->first - m_clock->monotonicNow(), 0.0, longestWait);
        m_wake.wait_for(lock, std::chrono::duration<double>(wait));
    }
}

} // namespace caldrix
