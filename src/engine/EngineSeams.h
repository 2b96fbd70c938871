#pragma once

#include "engine/BatteryReader.h"
#include "engine/EngineClock.h"
#include "probe/cx_probe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace caldrix {

// Everything the engine asks of the machine, in one place: the probes, the
// battery reader, the clocks and the facts read once. The defaults are the
// real ones; tests replace single members.
struct EngineSeams {
    // A process list read in place: its records and their paths stay valid
    // until the next call of either list.
    using ProcessRecords = std::span<const CXProcessRecord>;

    // The full and the light process list; nullopt when the list cannot be
    // read. The real ones share one reader, so they are called on one thread.
    std::function<std::optional<ProcessRecords>()> processes;
    std::function<std::optional<ProcessRecords>()> processGraph;
    // Per-process probes: text, or nullopt on failure. The real path reads a
    // process of the last list through the lists' reader.
    std::function<std::optional<std::string>(std::int32_t pid)> path;
    // The argument block: each argument ended by a NUL, as cx_arguments gives it.
    std::function<std::optional<std::string>(std::int32_t pid)> arguments;
    std::function<std::optional<std::string>(std::int32_t pid)> cwd;
    // Listening ports, for many processes from one reading of the machine's
    // sockets: listeningPorts() takes the reading and returns its reader, which
    // gives up to capacity ports of pid in probe order (nullopt when that
    // process's ports cannot be read); an empty reader when the machine's
    // sockets cannot be read at all.
    using PortReader = std::function<std::optional<std::vector<std::uint16_t>>(std::int32_t pid, int capacity)>;
    std::function<PortReader()> listeningPorts;
    // Whether an agent origin that left the list is really gone: its start
    // time now (nullopt when unreadable), kill(pid, 0)'s errno (0 on
    // success), and whether it is an unreaped zombie (nullopt when unknown).
    std::function<std::optional<std::uint64_t>(std::int32_t pid)> startTime;
    std::function<int(std::int32_t pid)> signalZero;
    std::function<std::optional<bool>(std::int32_t pid)> exited;
    // The identity-checked signal: 0 when sent, else an errno (ESTALE for
    // another start time or owner, ESRCH when gone, EPERM or EACCES refused).
    std::function<int(std::int32_t pid, std::uint64_t start, std::uint32_t uid, int signal)> signalChecked;
    // Whole-machine readings.
    std::function<std::optional<CXCPUTicks>()> cpuTicks;
    std::function<CXSystemMemory()> systemMemory;
    // Fan records, or nullopt when the fans cannot be read.
    std::function<std::optional<std::vector<CXFan>>()> fans;
    std::function<BatteryReading(Date)> battery;
    // Facts read once.
    std::function<std::uint64_t()> bootTime; // 0 when unknown
    std::function<std::string()> model;      // empty when unknown
    std::function<std::uint32_t()> uid;
    std::function<int()> cores;
    std::function<std::uint64_t()> physicalMemory;
    std::shared_ptr<const EngineClock> clock;
    // A line for the person about the engine's files: standard error.
    std::function<void(const std::string &)> report;

    // Fills every member left empty with the real implementation.
    static EngineSeams system(EngineSeams overrides = {});
};

} // namespace caldrix
