#pragma once

#include "core/monitor/ApplicationDescriptor.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/monitor/StopRecords.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace caldrix {

// One item chosen for a batch stop: a running application with the identity
// of its main process as shown, or a process (or a server's root).
struct BatchStopRequest {
    struct Application {
        ApplicationDescriptor application;
        ProcessIdentity identity;
        friend bool operator==(const Application &, const Application &) = default;
    };
    struct Process {
        ProcessIdentity identity;
        friend bool operator==(const Process &, const Process &) = default;
    };

    std::variant<Application, Process> item;

    static BatchStopRequest application(ApplicationDescriptor application, ProcessIdentity identity) {
        return {Application{std::move(application), identity}};
    }
    static BatchStopRequest process(ProcessIdentity identity) { return {Process{identity}}; }

    friend bool operator==(const BatchStopRequest &, const BatchStopRequest &) = default;
};

struct BatchApplicationStop {
    ApplicationDescriptor application;
    StopTarget target; // the reviewed identity, the planning uid, the application's name
};

struct BatchStopPlan {
    Uuid id;
    std::vector<BatchApplicationStop> applications; // in request order
    std::vector<StopPlan> processes;                // in request order

    // The process plans merged into one named "Selected processes": every
    // identity once, in first-seen order; the rest is the first plan's.
    std::optional<StopPlan> processPlan() const;
    // The applications' targets, then the merged plan's.
    std::vector<StopTarget> targets() const;
};

class BatchStopPlanner {
public:
    BatchStopPlanner() = delete;

    // Checks every request against the snapshot; the first failing one ends
    // the call with its error (changed when the snapshot no longer shows it).
    static BatchStopPlan make(const std::vector<BatchStopRequest> &requests, const MonitorSnapshot &snapshot,
                              std::uint32_t uid, std::int32_t selfPID);
};

} // namespace caldrix

template <> struct std::hash<caldrix::BatchStopRequest> {
    std::size_t operator()(const caldrix::BatchStopRequest &request) const noexcept;
};
