/*
 * Exercises an executor that runs jobs one at a time on a worker thread, and a hand-driven one
 * that runs them on the calling thread. In the threaded tests, jobs write to a log, counter or
 * promise while the test thread steers them with signals and a clock it moves by hand, then waits
 * with a time limit before comparing. Covered are posting order, deadlines, blocking calls and
 * their errors, the current-executor query, and what destruction does to queued jobs. Most locals
 * that jobs refer to are declared before the executor, so they are destroyed after it.
 */
#include "engine/SerialExecutor.h"

#include "engine/EngineClock.h"
#include "ManualClock.h"
#include "ManualExecutor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

using caldrix::EngineClock;
using caldrix::Executor;
using caldrix::ExecutorError;
using caldrix::runBlocking;
using caldrix::SerialExecutor;
using caldrix::testing::ManualClock;
using caldrix::testing::ManualExecutor;
using ::testing::ElementsAre;

// Only guards against a hang; never a statement about speed.
constexpr auto hangGuard = 10s;
// Longer than the worker's longest wait, so it has re-read the clock at least once.
constexpr auto quietPeriod = 300ms;

// Thread-safe event log that a test can wait on.
class Recorder {
public:
    // Notifies after the lock is released, so a woken waiter does not run straight into a mutex
    // that is still held.
    void add(std::string event) {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back(std::move(event));
        }
        m_changed.notify_all();
    }
    // Returns false when the count is not reached within hangGuard. More events than asked for
    // also satisfy it, so callers compare the exact list afterwards.
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, hangGuard, [&] { return m_events.size() >= count; });
    }
    // Hands out a copy made under the lock, so a matcher can walk it while the worker goes on
    // adding.
    std::vector<std::string> events() const {
        std::lock_guard lock(m_lock);
        return m_events;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

// One-shot flag a job can block on.
class Signal {
public:
    // The flag stays set, so a wait that starts after this call returns at once and no wake-up can
    // be lost.
    void open() {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Returns false if hangGuard runs out first. Tests assert on the result, while jobs ignore it
    // and simply carry on, which keeps a failed test from blocking the worker forever.
    bool wait() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, hangGuard, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Forwards to another executor and records each post, so a test knows a
// waiter's job is queued before it destroys the executor.
class PostRecordingExecutor : public Executor {
public:
    // Keeps references to both arguments and owns neither, so holding this wrapper does not keep
    // the inner executor alive.
    PostRecordingExecutor(Executor &inner, Recorder &posts) : m_inner(inner), m_posts(posts) {}
    // Forwards first and records second: once "posted" is in the log, the inner post has already
    // returned. Delayed posts are forwarded without a record.
    void post(Job job) override {
        m_inner.post(std::move(job));
        m_posts.add("posted");
    }
    void postAfter(double delay, Job job) override { m_inner.postAfter(delay, std::move(job)); }
    bool isCurrent() const override { return m_inner.isCurrent(); }
    const EngineClock &clock() const override { return m_inner.clock(); }

private:
    Executor &m_inner;
    Recorder &m_posts;
};

// Blocks the worker until the test releases it, so later posts stay queued.
void postGate(Executor &executor, Recorder &log, Signal &started, Signal &release) {
    // The job captures the caller's log and signals by reference, so they must live until it has
    // run. It adds "gate" last, which makes that the first event in the log and one more to
    // include in waitForCount.
    executor.post([&] {
        // Opened before blocking, so a test that has waited on started knows the worker is held
        // here and that whatever it posts next stays queued.
        started.open();
        release.wait();
        log.add("gate");
    });
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorOrder, ThousandJobsRunInPostingOrderWithoutOverlap) {
    // Set while a job is inside its body. exchange returns the previous value, so a job that finds
    // true has entered while another was still running and counts an overlap.
    std::atomic<bool> running{false};
    std::atomic<int> overlaps{0};
    std::vector<int> order; // touched only by the worker until the barrier
    // Declared last and so destroyed first: no job can still be running when the locals above go
    // away.
    SerialExecutor executor;
    for (int i = 0; i < 1000; ++i) {
        executor.post([&, i] {
            if (running.exchange(true))
                ++overlaps;
            order.push_back(i);
            // Gives other threads a chance to run in the middle of the job, which makes an overlap
            // more likely to show.
            std::this_thread::yield();
            running = false;
        });
    }
    // An empty blocking job serves as the barrier. It is posted last, so its return means the
    // thousand jobs before it are done and order can be read here without a lock.
    runBlocking(executor, [] {});

    EXPECT_EQ(overlaps.load(), 0);
    // Asserted rather than expected, because the loop below indexes up to 999.
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i) << "at position " << i;
}

// The interleaving between posters is left open; what must hold is that each poster's own jobs run
// in the order it posted them, and that no two jobs overlap.
TEST(SerialExecutorOrder, JobsFromSeveralThreadsKeepEachPostersOrder) {
    constexpr int posters = 4;
    constexpr int perPoster = 250;
    std::atomic<bool> running{false};
    std::atomic<int> overlaps{0};
    std::vector<std::pair<int, int>> order;
    SerialExecutor executor;
    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perPoster; ++i) {
                // p and i are captured by value, since both loops move on before the job runs.
                executor.post([&, p, i] {
                    if (running.exchange(true))
                        ++overlaps;
                    order.emplace_back(p, i);
                    running = false;
                });
            }
        });
    }
    // All posters must be finished before the barrier is posted, or it could be queued ahead of
    // some of their jobs.
    for (auto &thread : threads)
        thread.join();
    runBlocking(executor, [] {});

    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(posters * perPoster));
    // Holds the index expected next from each poster. For the order (0,0), (1,0), (0,1) it goes
    // from 0,0,0,0 to 1,0,0,0, then 1,1,0,0, then 2,1,0,0. Had (0,1) come first, it would fail
    // against 0.
    std::vector<int> next(posters, 0);
    for (const auto &[poster, index] : order) {
        ASSERT_EQ(index, next[static_cast<std::size_t>(poster)]) << "poster " << poster;
        ++next[static_cast<std::size_t>(poster)];
    }
}

TEST(SerialExecutorOrder, JobPostedFromJobRunsAfterItAndAfterJobsQueuedBefore) {
    Recorder log;
    Signal started, release;
    SerialExecutor executor;
    postGate(executor, log, started, release);
    ASSERT_TRUE(started.wait());
    // While this job runs, "second" is already waiting, so the job it posts goes behind that one.
    // Running the nested job inline would put its event between "first begins" and "first ends".
    executor.post([&] {
        log.add("first begins");
        executor.post([&] { log.add("posted by first"); });
        log.add("first ends");
    });
    executor.post([&] { log.add("second"); });
    release.open();
    // Five events: the gate, two from the first job, one from the second and one from the nested
    // job.
    ASSERT_TRUE(log.waitForCount(5));

    EXPECT_THAT(log.events(), ElementsAre("gate", "first begins", "first ends", "second", "posted by first"));
}

TEST(SerialExecutorOrder, DueTimedJobRunsAfterJobsAlreadyQueued) {
    Recorder log;
    Signal started, release;
    auto clock = std::make_shared<ManualClock>();
    // setMonotonic takes an absolute reading, so the tests add their offsets to the clock's value
    // at the start.
    const double start = clock->monotonicNow();
    SerialExecutor executor(clock);
    postGate(executor, log, started, release);
    ASSERT_TRUE(started.wait());
    // Posted ahead of "first" and "second" but expected after them: its place in the queue comes
    // from the moment it falls due, not from the moment it was posted.
    executor.postAfter(0.25, [&] { log.add("timed"); });
    executor.post([&] {
        log.add("first");
        // Posted after the timed job fell due, so it queues behind it.
        executor.post([&] { log.add("posted by first"); });
    });
    executor.post([&] { log.add("second"); });
    // Moved while the gate still holds the worker. When the worker gets free, both plain jobs are
    // queued and the timed one has just reached its deadline.
    clock->setMonotonic(start + 0.25);
    release.open();
    ASSERT_TRUE(log.waitForCount(5));

    EXPECT_THAT(log.events(), ElementsAre("gate", "first", "second", "timed", "posted by first"));
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorTimed, RunsByDeadlineThenPostingOrderOnlyAsTheMonotonicClockMoves) {
    Recorder log;
    auto clock = std::make_shared<ManualClock>();
    const double start = clock->monotonicNow();
    SerialExecutor executor(clock);
    // A is posted first with the latest deadline, and B and C share an earlier one. The expected
    // B, C, A therefore differs from posting order and also shows that equal deadlines fall back
    // to it.
    executor.postAfter(0.5, [&] { log.add("A"); });
    executor.postAfter(0.25, [&] { log.add("B"); });
    executor.postAfter(0.25, [&] { log.add("C"); });

    // Real time passes here while the manual clock stands still, so a worker that measured delays
    // in real time would have run B and C by now, as 300 ms is more than 0.25 s.
    std::this_thread::sleep_for(quietPeriod);
    EXPECT_TRUE(log.events().empty()) << "ran while the clock stood still";

    clock->setMonotonic(start + 0.125);
    std::this_thread::sleep_for(quietPeriod);
    EXPECT_TRUE(log.events().empty()) << "ran before its deadline";

    // Exactly the deadline of B and C, so a job counts as due when the clock equals its deadline,
    // not just when it has passed it.
    clock->setMonotonic(start + 0.25);
    ASSERT_TRUE(log.waitForCount(2));
    // Leaves time for A to show up wrongly before the log is compared.
    std::this_thread::sleep_for(quietPeriod);
    EXPECT_THAT(log.events(), ElementsAre("B", "C"));

    clock->setMonotonic(start + 0.5);
    ASSERT_TRUE(log.waitForCount(3));
    EXPECT_THAT(log.events(), ElementsAre("B", "C", "A"));
}

TEST(SerialExecutorTimed, LongDelayFallsDueWhenTheClockJumps) {
    // A monotonic jump (e.g. after suspend) must not wait out the old delay in real time.
    Recorder log;
    auto clock = std::make_shared<ManualClock>();
    const double start = clock->monotonicNow();
    SerialExecutor executor(clock);
    executor.postAfter(3600, [&] { log.add("hourly"); });
    // Lets the worker settle into waiting on the distant deadline first, so the jump has to reach
    // a wait already in progress.
    std::this_thread::sleep_for(quietPeriod);
    clock->setMonotonic(start + 3600);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_THAT(log.events(), ElementsAre("hourly"));
}

TEST(SerialExecutorTimed, SteppingTheWallClockMovesNoTimedJob) {
    // A forward step would make the job run early if deadlines followed wall time, and a backward
    // step would make it run late. Both directions are needed to rule that out.
    for (double step : {3600.0, -3600.0}) {
        SCOPED_TRACE(step);
        Recorder log;
        auto clock = std::make_shared<ManualClock>();
        const double start = clock->monotonicNow();
        SerialExecutor executor(clock);
        executor.postAfter(1.0, [&] { log.add("timed"); });

        clock->stepWall(step);
        std::this_thread::sleep_for(quietPeriod);
        EXPECT_TRUE(log.events().empty());

        clock->setMonotonic(start + 0.5);
        std::this_thread::sleep_for(quietPeriod);
        EXPECT_TRUE(log.events().empty());

        // The wall clock is still an hour off at this point, yet the full second of monotonic time
        // is enough to make the job due.
        clock->setMonotonic(start + 1.0);
        ASSERT_TRUE(log.waitForCount(1));
        EXPECT_THAT(log.events(), ElementsAre("timed"));
    }
}

TEST(SerialExecutorTimed, ZeroOrNegativeDelayIsDueWithoutTheClockMoving) {
    Recorder log;
    auto clock = std::make_shared<ManualClock>();
    SerialExecutor executor(clock);
    executor.postAfter(0, [&] { log.add("zero"); });
    ASSERT_TRUE(log.waitForCount(1));
    // Posted after "zero" has run, so the expected order does not depend on how a past deadline
    // sorts against a present one.
    executor.postAfter(-5, [&] { log.add("negative"); });
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_THAT(log.events(), ElementsAre("zero", "negative"));
}

TEST(SerialExecutorTimed, SelfRepostingJobDoesNotStarvePostedJobs) {
    // Bounds the reposting. If the posted job were starved, the loop would end here and the test
    // would fail instead of running on without end.
    constexpr int cap = 200'000;
    std::atomic<bool> otherRan{false};
    std::atomic<int> rounds{0};
    Signal ticking, done;
    auto clock = std::make_shared<ManualClock>();
    // Declared before the executor because queued copies of the job refer back to this variable
    // each time they repost.
    std::function<void()> tick;
    SerialExecutor executor(clock);
    tick = [&] {
        ticking.open();
        // Once otherRan is set the count is left alone, so rounds reaches the cap just when the
        // loop ended without seeing the other job run.
        if (otherRan || ++rounds >= cap) {
            done.open();
            return;
        }
        executor.postAfter(0, tick); // always due at once
    };
    executor.post(tick);
    // The other job is posted after the loop has started, so it has to get in between rounds that
    // keep falling due.
    ASSERT_TRUE(ticking.wait());
    executor.post([&] { otherRan = true; });
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(otherRan.load());
    EXPECT_LT(rounds.load(), cap);
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorRunBlocking, ReturnsTheJobsResult) {
    SerialExecutor executor;
    EXPECT_EQ(runBlocking(executor, [] { return 42; }), 42);
    EXPECT_EQ(runBlocking(executor, [] { return std::string("text"); }), "text");
    // A unique_ptr cannot be copied, so this compiles just when the result is moved all the way
    // out to the caller.
    auto owned = runBlocking(executor, [] { return std::make_unique<int>(7); });
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(*owned, 7);

    // A plain bool is enough: the job writes it before runBlocking returns, and the test reads it
    // afterwards.
    bool ranOnWorker = false;
    runBlocking(executor, [&] { ranOnWorker = executor.isCurrent(); });
    EXPECT_TRUE(ranOnWorker);
}

TEST(SerialExecutorRunBlocking, RethrowsTheJobsExceptionAndKeepsWorking) {
    // A type local to this test, so catching it shows that the job's own exception type arrives
    // and not merely its base class.
    struct JobFailure : std::logic_error {
        using std::logic_error::logic_error;
    };
    SerialExecutor executor;
    try {
        // The explicit int return type selects a job with a value; without it the lambda would
        // return void, which is the case tested further down.
        runBlocking(executor, []() -> int { throw JobFailure("job failed"); });
        FAIL() << "no exception";
    } catch (const JobFailure &error) {
        EXPECT_STREQ(error.what(), "job failed");
    }
    EXPECT_THROW(runBlocking(executor, [] { throw std::runtime_error("void job failed"); }), std::runtime_error);
    // The worker must have survived both throwing jobs to deliver this.
    EXPECT_EQ(runBlocking(executor, [] { return 3; }), 3);
}

TEST(SerialExecutorRunBlocking, FromInsideAJobThrowsAtOnceInsteadOfDeadlocking) {
    std::atomic<bool> innerRan{false};
    std::promise<std::string> outcome;
    auto result = outcome.get_future();
    // Held by pointer so that the deadlock branch below can give up ownership without running the
    // destructor.
    auto executor = std::make_unique<SerialExecutor>();
    // Waiting here for a job on the same worker could not end, because that worker is busy with
    // this very job. The promise carries out which way the inner call ended.
    executor->post([&] {
        try {
            runBlocking(*executor, [&] {
                innerRan = true;
                return 0;
            });
            outcome.set_value("returned");
        } catch (const ExecutorError &) {
            outcome.set_value("ExecutorError");
        } catch (...) {
            outcome.set_value("other exception");
        }
    });
    if (result.wait_for(hangGuard) != std::future_status::ready) {
        (void)executor.release(); // its worker is stuck; joining would hang the suite
        FAIL() << "runBlocking inside a job deadlocked";
    }
    EXPECT_EQ(result.get(), "ExecutorError");
    // Also acts as a barrier: a job queued by the refused call would have run before this one, so
    // the check of innerRan below is conclusive.
    EXPECT_EQ(runBlocking(*executor, [] { return 1; }), 1);
    EXPECT_FALSE(innerRan.load()) << "the refused job must not be queued";
}

TEST(SerialExecutorRunBlocking, FromInsideAManualExecutorJobThrows) {
    auto clock = std::make_shared<ManualClock>();
    ManualExecutor executor(clock);
    bool threw = false;
    executor.post([&] {
        try {
            runBlocking(executor, [] { return 0; });
        } catch (const ExecutorError &) {
            threw = true;
        }
    });
    // A count of 1 is the outer job alone; together with the empty queue below it shows that the
    // refused inner job was neither run nor left behind.
    EXPECT_EQ(executor.runUntilIdle(), 1);
    EXPECT_TRUE(threw);
    EXPECT_EQ(executor.pending(), 0u);
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorIsCurrent, TrueOnlyInsideItsOwnJobs) {
    auto clock = std::make_shared<ManualClock>();
    SerialExecutor executor(clock);
    SerialExecutor other;
    EXPECT_FALSE(executor.isCurrent());

    // Starts as true, so the check passes just when the other thread has really stored false.
    std::atomic<bool> otherThread{true};
    std::thread([&] { otherThread = executor.isCurrent(); }).join();
    EXPECT_FALSE(otherThread.load());

    EXPECT_TRUE(runBlocking(executor, [&] { return executor.isCurrent(); }));
    // Being on one executor's worker must not count as being on another's; the two lines cover
    // both directions.
    EXPECT_FALSE(runBlocking(executor, [&] { return other.isCurrent(); }));
    EXPECT_FALSE(runBlocking(other, [&] { return executor.isCurrent(); }));

    // postAfter does not wait for its job, so the answer comes back through a promise.
    std::promise<bool> inTimed;
    auto timedResult = inTimed.get_future();
    executor.postAfter(0, [&] { inTimed.set_value(executor.isCurrent()); });
    ASSERT_EQ(timedResult.wait_for(hangGuard), std::future_status::ready);
    EXPECT_TRUE(timedResult.get());
    EXPECT_FALSE(executor.isCurrent());
}

TEST(SerialExecutorIsCurrent, ManualExecutorTrueOnlyWhileRunningAJob) {
    auto clock = std::make_shared<ManualClock>();
    ManualExecutor executor(clock);
    std::vector<bool> seen;
    executor.post([&] { seen.push_back(executor.isCurrent()); });
    executor.postAfter(0.25, [&] { seen.push_back(executor.isCurrent()); });
    EXPECT_FALSE(executor.isCurrent());
    // Runs the posted job and the one that falls due at 0.25 on this thread, so seen needs no
    // lock.
    executor.advance(0.25);
    EXPECT_THAT(seen, ElementsAre(true, true));
    EXPECT_FALSE(executor.isCurrent());
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorDestruction, LetsTheRunningJobFinishAndRunsNoPendingJob) {
    Recorder log;
    Signal started, destroying;
    std::atomic<bool> runningFinished{false};
    std::atomic<int> pendingRan{0};
    // Each queued closure holds a copy, so a use count back at 1 after destruction shows that the
    // closures themselves were destroyed, not just left unrun.
    auto token = std::make_shared<int>(0); // shared by every pending job
    auto clock = std::make_shared<ManualClock>();
    auto executor = std::make_unique<SerialExecutor>(clock);
    executor->post([&] {
        started.open();
        destroying.wait();
        // Outlasts the destructor's start, so the rest is still queued when it stops the worker.
        std::this_thread::sleep_for(200ms);
        runningFinished = true;
    });
    ASSERT_TRUE(started.wait());
    for (int i = 0; i < 100; ++i)
        executor->post([&pendingRan, token] { ++pendingRan; });
    for (int i = 0; i < 10; ++i) {
        executor->postAfter(0, [&pendingRan, token] { ++pendingRan; });
        executor->postAfter(5, [&pendingRan, token] { ++pendingRan; });
    }
    // Takes the clock past the 5 second delays as well, so all 120 pending jobs are due and still
    // must be dropped.
    clock->advance(10);

    // Must come before reset: the destructor waits for the running job, and that job waits for
    // this signal. The other way round, the test would stall until hangGuard ran out.
    destroying.open();
    executor.reset();

    EXPECT_TRUE(runningFinished.load());
    EXPECT_EQ(pendingRan.load(), 0);
    EXPECT_EQ(token.use_count(), 1) << "dropped jobs must be released";
}

TEST(SerialExecutorDestruction, WaitersOfDroppedJobsGetExecutorError) {
    // Heap state and detached waiters: a waiter that never wakes fails the
    // test instead of hanging the suite on its join.
    struct Shared {
        Recorder posts;
        std::atomic<bool> droppedRan{false};
        std::promise<std::string> valueOutcome, voidOutcome;
    };
    auto shared = std::make_shared<Shared>();
    Signal started, destroying;
    std::atomic<bool> runningFinished{false};
    auto executor = std::make_unique<SerialExecutor>();
    // Refers to posts inside the shared state and to the executor without owning it, so resetting
    // the executor below really destroys it although both threads still hold this wrapper.
    auto recording = std::make_shared<PostRecordingExecutor>(*executor, shared->posts);
    executor->post([&] {
        started.open();
        destroying.wait();
        std::this_thread::sleep_for(200ms);
        runningFinished = true;
    });
    ASSERT_TRUE(started.wait());

    // Turns the way a wait ended into a string and sets the promise once on each path, so the test
    // can tell a normal return from the expected error and from a wrong one.
    auto describe = [](std::promise<std::string> &outcome, auto wait) {
        try {
            wait();
            outcome.set_value("returned");
        } catch (const ExecutorError &) {
            outcome.set_value("ExecutorError");
        } catch (...) {
            outcome.set_value("other exception");
        }
    };
    // One waiter expects a value and the other nothing, so both forms of runBlocking are checked
    // against a dropped job.
    std::thread([shared, recording, describe] {
        describe(shared->valueOutcome, [&] {
            return runBlocking(*recording, [shared] {
                shared->droppedRan = true;
                return 42;
            });
        });
    }).detach();
    std::thread([shared, recording, describe] {
        describe(shared->voidOutcome, [&] { runBlocking(*recording, [shared] { shared->droppedRan = true; }); });
    }).detach();
    // Two records mean both jobs are queued behind the running one. Destroying the executor sooner
    // could catch a waiter before it had posted.
    ASSERT_TRUE(shared->posts.waitForCount(2));
    auto valueOutcome = shared->valueOutcome.get_future();
    auto voidOutcome = shared->voidOutcome.get_future();

    destroying.open();
    executor.reset();

    EXPECT_TRUE(runningFinished.load());
    ASSERT_EQ(valueOutcome.wait_for(hangGuard), std::future_status::ready) << "waiter of a dropped job never woke";
    ASSERT_EQ(voidOutcome.wait_for(hangGuard), std::future_status::ready) << "waiter of a dropped job never woke";
    EXPECT_EQ(valueOutcome.get(), "ExecutorError");
    EXPECT_EQ(voidOutcome.get(), "ExecutorError");
    EXPECT_FALSE(shared->droppedRan.load());
}

// The clock stands still throughout, so destruction has to end the worker's wait for a deadline
// that would not come.
TEST(SerialExecutorDestruction, IdleExecutorWithTimedJobsDropsThem) {
    std::atomic<int> ran{0};
    auto clock = std::make_shared<ManualClock>();
    auto executor = std::make_unique<SerialExecutor>(clock);
    executor->postAfter(0.25, [&] { ++ran; });
    executor->postAfter(0.5, [&] { ++ran; });
    executor.reset();
    EXPECT_EQ(ran.load(), 0);
}

// ---------------------------------------------------------------------------

TEST(SerialExecutorManualExecutor, TimedJobsRunByDeadlineThenPostingOrder) {
    auto clock = std::make_shared<ManualClock>();
    ManualExecutor executor(clock);
    // Needs no lock, as the manual executor runs jobs on this thread inside runUntilIdle and
    // advance.
    std::vector<std::string> log;
    executor.postAfter(0.5, [&] { log.push_back("A"); });
    executor.postAfter(0.25, [&] { log.push_back("B"); });
    executor.postAfter(0.25, [&] { log.push_back("C"); });

    EXPECT_EQ(executor.runUntilIdle(), 0);
    // The clock goes to 0.125, where nothing is due, then to 0.25 for B and C, then to 0.5 for A;
    // the return values 0, 2 and 1 count the jobs run in each step.
    EXPECT_EQ(executor.advance(0.125), 0);
    EXPECT_EQ(executor.advance(0.125), 2);
    EXPECT_THAT(log, ElementsAre("B", "C"));
    EXPECT_EQ(executor.advance(0.25), 1);
    EXPECT_THAT(log, ElementsAre("B", "C", "A"));
    EXPECT_EQ(executor.pending(), 0u);
}

TEST(SerialExecutorManualExecutor, SteppingTheWallClockMovesNoTimedJob) {
    for (double step : {3600.0, -3600.0}) {
        SCOPED_TRACE(step);
        auto clock = std::make_shared<ManualClock>();
        ManualExecutor executor(clock);
        int ran = 0;
        executor.postAfter(1.0, [&] { ++ran; });
        // Moves wall time alone; the job is due after two half-second advances, whichever way the
        // step went.
        clock->stepWall(step);
        EXPECT_EQ(executor.runUntilIdle(), 0);
        EXPECT_EQ(executor.advance(0.5), 0);
        EXPECT_EQ(executor.advance(0.5), 1);
        EXPECT_EQ(ran, 1);
    }
}

TEST(SerialExecutorManualExecutor, DueTimedJobAndJobsPostedFromJobsKeepFifoOrder) {
    auto clock = std::make_shared<ManualClock>();
    ManualExecutor executor(clock);
    std::vector<std::string> log;
    executor.postAfter(0.25, [&] { log.push_back("timed"); });
    executor.post([&] {
        log.push_back("first");
        executor.post([&] { log.push_back("posted by first"); });
    });
    executor.post([&] { log.push_back("second"); });
    // The count of 4 includes the job posted during the run, so advance keeps going until the
    // queue is empty. The timed job falls due as time moves, behind the two already queued and
    // ahead of the nested one.
    EXPECT_EQ(executor.advance(0.25), 4);
    EXPECT_THAT(log, ElementsAre("first", "second", "timed", "posted by first"));
}

TEST(SerialExecutorManualExecutor, RepostingJobLetsOtherJobsRunBetweenRounds) {
    auto clock = std::make_shared<ManualClock>();
    ManualExecutor executor(clock);
    std::vector<std::string> log;
    // Each round schedules the next 0.25 after itself until round 3, so the rounds fall at 0,
    // 0.25, 0.5 and 0.75. The closure takes round by value because the parameter is gone by the
    // time it runs.
    std::function<void(int)> tick = [&](int round) {
        log.push_back("tick" + std::to_string(round));
        if (round < 3)
            executor.postAfter(0.25, [&tick, round] { tick(round + 1); });
    };
    executor.post([&] { tick(0); });
    EXPECT_EQ(executor.runUntilIdle(), 1);

    executor.post([&] { log.push_back("a"); });
    EXPECT_EQ(executor.advance(0.125), 1); // a runs; the next round is not due yet
    executor.post([&] {
        log.push_back("b");
        executor.post([&] { log.push_back("posted by b"); });
    });
    // The clock reaches 0.25 and three jobs run: b was queued already, tick1 falls due behind it,
    // and the job posted by b comes last.
    EXPECT_EQ(executor.advance(0.125), 3);
    executor.post([&] { log.push_back("c"); });
    EXPECT_EQ(executor.advance(0.25), 2);
    EXPECT_EQ(executor.advance(0.25), 1);
    // Round 3 did not repost, so another quarter second finds nothing to run.
    EXPECT_EQ(executor.advance(0.25), 0);

    EXPECT_THAT(log, ElementsAre("tick0", "a", "b", "tick1", "posted by b", "c", "tick2", "tick3"));
    EXPECT_EQ(executor.pending(), 0u);
}

} // namespace
