#pragma once

#include "engine/SerialExecutor.h"
#include "ManualClock.h"

#include <deque>
#include <map>
#include <memory>
#include <thread>

namespace caldrix::testing {

// Runs queued and due jobs on the test's thread, when told, against a manual
// clock: the same ordering rules as the engine's executor, without threads.
class ManualExecutor : public Executor {
public:
    explicit ManualExecutor(std::shared_ptr<ManualClock> clock) : m_clock(std::move(clock)) {}

    void post(Job job) override { m_queue.push_back(std::move(job)); }
    void postAfter(double delay, Job job) override {
        m_timed.emplace(m_clock->monotonicNow() + std::max(delay, 0.0), std::move(job));
    }
    bool isCurrent() const override { return m_running; }
    const EngineClock &clock() const override { return *m_clock; }

    // Runs every queued job and every timed job already due, including jobs
    // they post; returns how many ran.
    int runUntilIdle() {
        int count = 0;
        for (;;) {
            while (!m_timed.empty() && m_timed.begin()->first <= m_clock->monotonicNow()) {
                m_queue.push_back(std::move(m_timed.begin()->second));
                m_timed.erase(m_timed.begin());
            }
            if (m_queue.empty())
                return count;
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
            job();
            m_running = false;
            ++count;
        }
    }
    // Moves the clock forward and runs what becomes due.
    int advance(double seconds) {
        m_clock->advance(seconds);
        return runUntilIdle();
    }
    std::size_t pending() const { return m_queue.size() + m_timed.size(); }

private:
    std::shared_ptr<ManualClock> m_clock;
    std::deque<Job> m_queue;
    std::multimap<double, Job> m_timed;
    bool m_running = false;
};

} // namespace caldrix::testing
