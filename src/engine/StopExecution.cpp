/*
 * Runs one stop request as a small state machine kept alive by its own timed jobs. signal() sends
 * the signals and settles targets that fail at once, poll() settles those that exit later, and
 * finish() reports whatever is left as still running. m_results is the shared state: a target
 * missing from it is still awaited. The executor and the engine state are held by reference and
 * must outlive the run.
 */
#include "engine/StopExecution.h"

#include "core/base/SystemText.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>

namespace caldrix {

namespace {

// About 40 polls fit into the normal limit and 12 into the forced one.
constexpr double pollInterval = 0.25; // seconds
constexpr double waitLimit = 10;
constexpr double forcedWaitLimit = 3;

class StopRun : public std::enable_shared_from_this<StopRun> {
public:
    StopRun(Executor &executor, EngineState &state, StopPlan plan, bool force,
            std::function<void(std::vector<StopResult>)> done)
        : m_executor(executor), m_state(state), m_plan(std::move(plan)), m_force(force), m_done(std::move(done)) {}

    // A result of 0 records nothing, which leaves the target for poll() to watch. The pointers in
    // order stay valid because m_plan.targets is not changed during the run.
    void signal() {
        std::vector<const StopTarget *> order;
        for (const StopTarget &target : m_plan.targets)
            order.push_back(&target);
        // Newest first, so a parent does not respawn a child already stopped.
        std::stable_sort(order.begin(), order.end(), [](const StopTarget *a, const StopTarget *b) {
            return a->identity.start > b->identity.start;
        });
        for (const StopTarget *target : order) {
            // A pid and start time from another boot say nothing about today's processes, so no
            // signal is sent.
            if (target->identity.boot != m_state.boot) {
                settle(*target, StopOutcome::identityChanged);
                continue;
            }
            int result = m_state.seams.signalChecked(target->identity.pid, target->identity.start, target->uid,
                                                     m_force ? SIGKILL : SIGTERM);
            if (result == ESTALE)
                settle(*target, StopOutcome::identityChanged);
            else if (result == ESRCH)
                settle(*target, StopOutcome::alreadyStopped);
            else if (result != 0)
                settle(*target, StopOutcome::denied, errorText(result));
        }
        // The clock starts after the last signal, so a long list does not eat into the waiting
        // time.
        m_deadline = m_state.seams.clock->monotonicNow() + (m_force ? forcedWaitLimit : waitLimit);
        poll();
    }

private:
    // emplace keeps the first outcome recorded for an id; a later one is ignored.
    void settle(const StopTarget &target, StopOutcome outcome, std::string detail = {}) {
        m_results.emplace(target.id(), StopResult{target, outcome, std::move(detail)});
    }

    // Gone: another process holds the pid, it is an unreaped zombie, or no
    // process has the pid at all. Any other answer means it still runs.
    bool exited(const StopTarget &target) const {
        const EngineSeams &seams = m_state.seams;
        std::int32_t pid = target.identity.pid;
        // An unknown zombie state counts as running, so a failed query does not report a stop that
        // was not seen.
        if (std::optional<std::uint64_t> start = seams.startTime(pid))
            return *start != target.identity.start || seams.exited(pid).value_or(false);
        return seams.signalZero(pid) == ESRCH;
    }

    // Once the deadline is reached no target is looked at again. When nothing is left to wait for,
    // the run finishes before the limit.
    void poll() {
        if (m_state.seams.clock->monotonicNow() < m_deadline) {
            bool waiting = false;
            for (const StopTarget &target : m_plan.targets) {
                if (m_results.contains(target.id()))
                    continue;
                if (exited(target))
                    settle(target, StopOutcome::stopped);
                else
                    waiting = true;
            }
            if (waiting) {
                // The captured pointer is what keeps the run alive between polls. If the executor
                // drops the job, the run ends without a history entry and without calling done.
                m_executor.postAfter(pollInterval, [self = shared_from_this()] { self->poll(); });
                return;
            }
        }
        finish();
    }

    void finish() {
        std::vector<StopResult> results;
        std::size_t failures = 0;
        // Results follow the plan's order, not the order of the signals.
        for (const StopTarget &target : m_plan.targets) {
            auto found = m_results.find(target.id());
            StopResult result =
                found != m_results.end() ? found->second : StopResult{target, StopOutcome::stillRunning, {}};
            if (!result.gone())
                ++failures;
            results.push_back(std::move(result));
        }
        std::size_t total = m_plan.targets.size();
        // With three targets and one still running, failures is 1, so the title ends in "partial
        // result" and the detail begins "2 of".
        std::string title = m_plan.name + (failures == 0 ? " stopped" : ": partial result");
        std::string detail = std::to_string(total - failures) + " of " +
                             countedText(total, "reviewed process", "reviewed processes") + " exited.";
        m_state.action(HistoryRecord::make(m_state.seams.clock->wallNow(), std::move(title), std::move(detail)));
        if (m_done)
            m_done(std::move(results));
    }

    Executor &m_executor;
    EngineState &m_state;
    StopPlan m_plan;
    bool m_force;
    std::function<void(std::vector<StopResult>)> m_done;
    std::map<std::string, StopResult> m_results; // by identity id
    double m_deadline = 0;
};

} // namespace

// If every target is settled by the first poll, done is called before this function returns;
// otherwise it runs later, in one of the executor's jobs.
void executeStop(Executor &executor, EngineState &state, StopPlan plan, bool force,
                 std::function<void(std::vector<StopResult>)> done) {
    std::make_shared<StopRun>(executor, state, std::move(plan), force, std::move(done))->signal();
}

} // namespace caldrix
