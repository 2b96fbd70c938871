#pragma once

#include "engine/EngineSeams.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace caldrix::testing {

// A reader's record that holds its own path text; it passes as the record
// itself wherever one is read.
struct FakeProcess : CXProcessRecord {
    FakeProcess() : CXProcessRecord{} { path = m_path.c_str(); }
    FakeProcess(const FakeProcess &other) : CXProcessRecord(other), m_path(other.m_path) { path = m_path.c_str(); }
    FakeProcess &operator=(const FakeProcess &other) {
        static_cast<CXProcessRecord &>(*this) = other;
        m_path = other.m_path;
        path = m_path.c_str();
        return *this;
    }
    void setPath(const std::string &text) {
        m_path = text;
        path = m_path.c_str();
    }

private:
    std::string m_path;
};

// A probe record as the probe layer would fill it.
inline FakeProcess processRecord(std::int32_t pid, const std::string &name, std::uint32_t uid = 1000,
                                 const std::string &path = {}, std::uint64_t startUs = 0) {
    FakeProcess record;
    record.pid = pid;
    record.ppid = 1;
    record.uid = uid;
    record.start_us = startUs != 0 ? startUs : 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(pid);
    std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
    record.setPath(path);
    return record;
}

// An argument block as cx_arguments gives it: each argument ended by a NUL.
inline std::string argumentBlock(const std::vector<std::string> &arguments) {
    std::string block;
    for (const std::string &argument : arguments)
        block += argument + '\0';
    return block;
}

inline FakeProcess withUsage(FakeProcess record, std::uint64_t cpuNs, std::uint64_t footprint,
                             std::uint64_t wakeups = 0) {
    record.cpu_ns = cpuNs;
    record.footprint = footprint;
    record.idle_wakeups = wakeups;
    record.has_usage = 1;
    return record;
}

// Seams answering from maps the test fills; counts the calls it gets. Facts
// default to a fixed machine (uid 1000, 8 cores, boot 1,700,000,000).
struct FakeProbes {
    std::optional<std::vector<FakeProcess>> full = std::vector<FakeProcess>{};
    std::optional<std::vector<FakeProcess>> light = std::vector<FakeProcess>{};
    std::map<std::int32_t, std::optional<std::string>> paths, cwds;
    std::map<std::int32_t, std::optional<std::string>> arguments; // blocks, see argumentBlock
    std::map<std::int32_t, std::optional<std::vector<std::uint16_t>>> ports;
    bool listeningReadable = true; // false: the machine's sockets cannot be read
    std::map<std::string, int> calls;
    // Origins that left the list: start time now, kill(pid, 0)'s errno
    // (ESRCH when missing), zombie state.
    std::map<std::int32_t, std::optional<std::uint64_t>> startTimes;
    std::map<std::int32_t, int> signalErrors;
    std::map<std::int32_t, std::optional<bool>> zombies;
    // The identity-checked signal: its result by pid (0 when missing) and
    // every signal asked, in order.
    std::map<std::int32_t, int> signalResults;
    std::vector<std::pair<std::int32_t, int>> signalsSent;
    // Whole-machine readings.
    std::optional<CXCPUTicks> ticks;
    CXSystemMemory memory{};
    std::optional<std::vector<CXFan>> fanRecords;
    std::string model;
    std::uint64_t installedMemory = std::uint64_t{16} << 30;
    std::uint64_t bootTime = 1'700'000'000;
    BatteryReading battery = BatteryReading::empty(Date{}, BatteryAvailability::absent);

    // Seams over this object, which must outlive them.
    EngineSeams seams(std::shared_ptr<const EngineClock> clock) {
        EngineSeams seams;
        seams.processes = [this] { return ++calls["processes"], records(full); };
        seams.processGraph = [this] { return ++calls["processGraph"], records(light); };
        seams.path = [this](std::int32_t pid) { return ++calls["path"], lookup(paths, pid); };
        seams.arguments = [this](std::int32_t pid) { return ++calls["arguments"], lookup(arguments, pid); };
        seams.cwd = [this](std::int32_t pid) { return ++calls["cwd"], lookup(cwds, pid); };
        seams.listeningPorts = [this]() -> EngineSeams::PortReader {
            ++calls["listening"];
            if (!listeningReadable)
                return {};
            return [this](std::int32_t pid, int capacity) -> std::optional<std::vector<std::uint16_t>> {
                ++calls["ports"];
                auto found = ports.find(pid);
                if (found == ports.end() || !found->second)
                    return std::nullopt;
                std::vector<std::uint16_t> list = *found->second;
                if (list.size() > static_cast<std::size_t>(capacity))
                    list.resize(static_cast<std::size_t>(capacity));
                return list;
            };
        };
        seams.startTime = [this](std::int32_t pid) { return ++calls["startTime"], lookup(startTimes, pid); };
        seams.signalZero = [this](std::int32_t pid) {
            ++calls["signalZero"];
            auto found = signalErrors.find(pid);
            return found == signalErrors.end() ? ESRCH : found->second;
        };
        seams.exited = [this](std::int32_t pid) { return ++calls["exited"], lookup(zombies, pid); };
        seams.signalChecked = [this](std::int32_t pid, std::uint64_t, std::uint32_t, int signal) {
            signalsSent.emplace_back(pid, signal);
            auto found = signalResults.find(pid);
            return found == signalResults.end() ? 0 : found->second;
        };
        seams.cpuTicks = [this] { return ++calls["cpuTicks"], ticks; };
        seams.systemMemory = [this] { return ++calls["systemMemory"], memory; };
        seams.fans = [this] { return ++calls["fans"], fanRecords; };
        seams.battery = [this](Date at) {
            ++calls["battery"];
            BatteryReading reading = battery;
            reading.date = at;
            return reading;
        };
        seams.bootTime = [this] { return bootTime; };
        seams.model = [this] { return model; };
        seams.uid = [] { return 1000u; };
        seams.cores = [] { return 8; };
        seams.physicalMemory = [this] { return installedMemory; };
        seams.clock = std::move(clock);
        return seams;
    }

private:
    // The list as the reader hands it out, valid until the next list.
    std::optional<EngineSeams::ProcessRecords> records(const std::optional<std::vector<FakeProcess>> &list) {
        if (!list)
            return std::nullopt;
        m_handedOut.assign(list->begin(), list->end());
        return EngineSeams::ProcessRecords(m_handedOut);
    }

    std::vector<CXProcessRecord> m_handedOut;

    template <class Map> static typename Map::mapped_type lookup(const Map &map, std::int32_t pid) {
        auto found = map.find(pid);
        return found == map.end() ? typename Map::mapped_type() : found->second;
    }
};

} // namespace caldrix::testing
