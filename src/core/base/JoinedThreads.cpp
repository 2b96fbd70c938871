/*
 * Runs each job on a thread of its own and keeps the thread in a list until it is joined. The
 * worker sets its ended flag under m_lock and signals m_ended; the owner reads the flags to count,
 * to wait or to join finished threads. The list itself changes on the owner thread alone, so
 * workers touch just their own node.
 */
#include "core/base/JoinedThreads.h"

#include "core/base/SystemText.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace caldrix {

void JoinedThreads::start(std::function<void()> job) {
    joinEnded();
    // The thread keeps this reference, which stays valid because a std::list never moves its
    // nodes.
    Worker &worker = m_workers.emplace_back();
    try {
        worker.thread = std::thread([this, &worker, job = std::move(job)]() mutable {
            job();
            job = nullptr; // what the job holds goes before it counts as ended
            std::lock_guard lock(m_lock);
            worker.ended = true;
            m_ended.notify_all();
        });
    } catch (...) {
        // No thread came into being, so the entry goes; left in, it would count as running for
        // good.
        m_workers.pop_back();
        throw;
    }
}

void JoinedThreads::startOrRun(std::function<void()> job) {
    try {
        // Passes a copy, so job is still whole for the fallback below.
        start(job);
    } catch (const std::system_error &) {
        job();
    }
}

void JoinedThreads::joinEnded() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        bool ended = false;
        {
            std::lock_guard lock(m_lock);
            ended = it->ended;
        }
        if (!ended) {
            ++it;
            continue;
        }
        it->thread.join(); // past its job: ends at once
        it = m_workers.erase(it);
    }
}

bool JoinedThreads::waitIdle(double seconds) {
    const double deadline = bootClockSeconds() + seconds;
    std::unique_lock lock(m_lock);
    auto busy = [this] {
        return std::any_of(m_workers.begin(), m_workers.end(), [](const Worker &worker) { return !worker.ended; });
    };
    // Short waits, each measured again on the boot clock.
    while (busy()) {
        double left = deadline - bootClockSeconds();
        if (left <= 0)
            return false;
        m_ended.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.05)));
    }
    return true;
}

int JoinedThreads::running() const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const Worker &worker) { return !worker.ended; }));
}

void JoinedThreads::joinAll() {
    for (Worker &worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
    m_workers.clear();
}

} // namespace caldrix
