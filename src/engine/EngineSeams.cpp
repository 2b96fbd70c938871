/*
 * Fills every seam the caller left empty with its real implementation, over the C probes, a few
 * system calls and the battery reader. The two process lists and the path lookup share one
 * ProcessLists object, so a path is read through the reader that made the list. That object lives
 * as long as a closure holding it. Most other seams are independent closures that turn a probe's
 * status code or count into an optional value.
 */
#include "engine/EngineSeams.h"

#include "core/base/UnicodeText.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace caldrix {

namespace {

// The list comes from the C probe, so it goes back through cx_free, not delete.
struct ProcessesDeleter {
    void operator()(CXProcess *processes) const { cx_free(processes); }
};

struct ReaderDeleter {
    void operator()(CXReader *reader) const { cx_reader_close(reader); }
};

// The engine's lists: one stateful reader, and the stateless list for a pass
// the reader cannot serve (it could not allocate its records).
class ProcessLists {
public:
    // full chooses between the complete and the light list. The returned span points into storage
    // of the reader or of this object, so the caller must finish with it before the next call.
    std::optional<EngineSeams::ProcessRecords> list(bool full) {
        // Opened on first use; if opening fails, the next call tries again.
        if (!m_reader)
            m_reader.reset(cx_reader_open());
        const CXProcessRecord *records = nullptr;
        int count = m_reader ? cx_reader_list(m_reader.get(), full ? 1 : 0, &records) : -1;
        // A negative count or a null list falls through to the stateless list for this pass only;
        // the reader is kept for the next one.
        if (count >= 0 && records != nullptr)
            return EngineSeams::ProcessRecords(records, static_cast<std::size_t>(count));
        return stateless(full);
    }

    // A process of the last list: read over the reader's descriptor of it.
    std::optional<std::string> executable(std::int32_t pid) {
        char path[CX_PATH_SIZE];
        // Without a reader the path is looked up by pid alone.
        int read =
            m_reader ? cx_reader_executable(m_reader.get(), pid, path, sizeof path) : cx_path(pid, path, sizeof path);
        return read == 0 ? std::optional(unicode::fieldText(path, sizeof path)) : std::nullopt;
    }

private:
    std::optional<EngineSeams::ProcessRecords> stateless(bool full) {
        CXProcess *raw = nullptr;
        int count = full ? cx_processes(&raw) : cx_process_graph(&raw);
        // Ownership is taken before the count is checked, so the list is freed on failure too.
        // This also frees the previous list, whose paths the old records point to, so those
        // records are cleared next.
        m_statelessList.reset(raw);
        m_statelessRecords.clear();
        if (count < 0 || raw == nullptr)
            return std::nullopt;
        for (const CXProcess &process : std::span(raw, static_cast<std::size_t>(count))) {
            // Starts zeroed, so a field not copied below reads as 0.
            CXProcessRecord record{};
            record.pid = process.pid;
            record.ppid = process.ppid;
            record.uid = process.uid;
            record.flags = process.flags;
            record.start_us = process.start_us;
            record.cpu_ns = process.cpu_ns;
            record.footprint = process.footprint;
            record.idle_wakeups = process.idle_wakeups;
            record.has_usage = process.has_usage;
            std::memcpy(record.name, process.name, sizeof record.name);
            // Copies the pointer, not the text: it stays valid only while m_statelessList holds
            // this list.
            record.path = process.path;
            m_statelessRecords.push_back(record);
        }
        return EngineSeams::ProcessRecords(m_statelessRecords);
    }

    std::unique_ptr<CXReader, ReaderDeleter> m_reader;
    std::unique_ptr<CXProcess, ProcessesDeleter> m_statelessList; // holds the paths of m_statelessRecords
    std::vector<CXProcessRecord> m_statelessRecords;
};

// A probe that fills a text buffer of size bytes.
std::function<std::optional<std::string>(std::int32_t)> textProbe(int (*probe)(int32_t, char *, uint32_t),
                                                                  std::size_t size) {
    // Each call has its own buffer, so the result does not depend on a later call. A nonzero probe
    // result means failure.
    return [probe, size](std::int32_t pid) -> std::optional<std::string> {
        std::string buffer(size, '\0');
        if (probe(pid, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0)
            return std::nullopt;
        return unicode::fieldText(buffer.data(), buffer.size());
    };
}

// Leaves a member the caller has set untouched, which is how tests replace single seams.
template <class T> void fill(std::function<T> &member, std::function<T> real) {
    if (!member)
        member = std::move(real);
}

} // namespace

EngineSeams EngineSeams::system(EngineSeams seams) {
    using ProcessRecords = EngineSeams::ProcessRecords;
    // When all three are replaced, no ProcessLists is made. When only some are, the remaining real
    // ones still share one.
    if (!seams.processes || !seams.processGraph || !seams.path) {
        // Shared ownership, because the three closures must use the same reader and std::function
        // needs captures it can copy.
        auto lists = std::make_shared<ProcessLists>();
        fill(seams.processes, std::function<std::optional<ProcessRecords>()>([lists] { return lists->list(true); }));
        fill(seams.processGraph,
             std::function<std::optional<ProcessRecords>()>([lists] { return lists->list(false); }));
        fill(seams.path, std::function<std::optional<std::string>(std::int32_t)>(
                             [lists](std::int32_t pid) { return lists->executable(pid); }));
    }
    fill(seams.arguments,
         std::function<std::optional<std::string>(std::int32_t)>([](std::int32_t pid) -> std::optional<std::string> {
             std::string block(32768, '\0');
             std::uint32_t length = 0;
             if (cx_arguments(pid, block.data(), static_cast<uint32_t>(block.size()), &length) != 0)
                 return std::nullopt;
             // The block holds NULs between arguments, so its end comes from the reported length,
             // not from the first NUL.
             block.resize(length);
             return block;
         }));
    fill(seams.cwd, textProbe(cx_cwd, CX_PATH_SIZE));
    fill(seams.listeningPorts, std::function<EngineSeams::PortReader()>([]() -> EngineSeams::PortReader {
             std::shared_ptr<CXListening> reading(cx_listening_open(), cx_listening_close);
             if (!reading)
                 return {};
             // Holding the reading here keeps it open until the last copy of this closure is gone,
             // so many processes can be asked from one reading.
             return [reading](std::int32_t pid, int capacity) -> std::optional<std::vector<std::uint16_t>> {
                 // capacity must not be negative, as it becomes an unsigned size here.
                 std::vector<std::uint16_t> ports(static_cast<std::size_t>(capacity));
                 int count = cx_listening_ports(reading.get(), pid, ports.data(), capacity);
                 if (count < 0)
                     return std::nullopt;
                 // No listening ports gives an empty vector, distinct from nullopt for a failed
                 // read.
                 ports.resize(static_cast<std::size_t>(count));
                 return ports;
             };
         }));
    fill(seams.startTime, std::function<std::optional<std::uint64_t>(std::int32_t)>(
                              [](std::int32_t pid) -> std::optional<std::uint64_t> {
                                  // The probe also fills in the owner, which is not passed on.
                                  uint64_t start = 0;
                                  uint32_t uid = 0;
                                  return cx_identity(pid, &start, &uid) == 0 ? std::optional(start) : std::nullopt;
                              }));
    // Signal 0 delivers nothing and only checks the target: ESRCH means no such process, while
    // EPERM means it exists but may not be signalled.
    fill(seams.signalZero,
         std::function<int(std::int32_t)>([](std::int32_t pid) { return kill(pid, 0) == 0 ? 0 : errno; }));
    fill(seams.exited, std::function<std::optional<bool>(std::int32_t)>([](std::int32_t pid) -> std::optional<bool> {
             int state = cx_exited(pid);
             // Three outcomes: negative is unknown, 1 is exited, and other values mean not exited.
             return state < 0 ? std::nullopt : std::optional<bool>(state == 1);
         }));
    fill(seams.signalChecked, std::function<int(std::int32_t, std::uint64_t, std::uint32_t, int)>(
                                  [](std::int32_t pid, std::uint64_t start, std::uint32_t uid, int signal) {
                                      return cx_signal_checked(pid, start, uid, signal);
                                  }));
    fill(seams.cpuTicks, std::function<std::optional<CXCPUTicks>()>([]() -> std::optional<CXCPUTicks> {
             CXCPUTicks ticks{};
             return cx_cpu_ticks(&ticks) == 0 ? std::optional(ticks) : std::nullopt;
         }));
    fill(seams.systemMemory, std::function<CXSystemMemory()>([] {
             // Zeroed first, so a field the probe does not fill reads as 0.
             CXSystemMemory memory{};
             cx_system_memory(&memory);
             return memory;
         }));
    fill(seams.fans, std::function<std::optional<std::vector<CXFan>>()>([]() -> std::optional<std::vector<CXFan>> {
             std::vector<CXFan> fans(CX_FANS_MAX);
             int count = cx_fans(fans.data(), CX_FANS_MAX);
             if (count < 0)
                 return std::nullopt;
             // Cuts the buffer to the records filled in; a count of 0 gives an empty list, not
             // nullopt.
             fans.resize(static_cast<std::size_t>(count));
             return fans;
         }));
    if (!seams.battery) {
        auto reader = std::make_shared<BatteryReader>();
        seams.battery = [reader](Date at) { return reader->read(at); };
    }
    fill(seams.bootTime, std::function<std::uint64_t()>([] {
             std::int64_t boot = cx_boot_time();
             // Zero and negative results both become 0, the value for unknown.
             return boot > 0 ? static_cast<std::uint64_t>(boot) : 0;
         }));
    fill(seams.model, std::function<std::string()>([] {
             char model[256] = {};
             return cx_model(model, sizeof model) == 0 ? unicode::fieldText(model, sizeof model) : std::string();
         }));
    fill(seams.uid, std::function<std::uint32_t()>([] { return static_cast<std::uint32_t>(getuid()); }));
    fill(seams.cores, std::function<int()>([] {
             long cores = sysconf(_SC_NPROCESSORS_ONLN);
             // Falls back to 1 when sysconf fails, so callers never get 0 cores.
             return cores > 0 ? static_cast<int>(cores) : 1;
         }));
    fill(seams.physicalMemory, std::function<std::uint64_t()>([] {
             long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
             // Both factors are widened before multiplying: 4,194,304 pages of 4096 bytes are
             // 17,179,869,184 bytes, too many for 32 bits. A failed query gives 0.
             return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
         }));
    // The clock is a shared pointer, not a std::function, so fill() does not apply.
    if (!seams.clock)
        seams.clock = std::make_shared<SystemClock>();
    fill(seams.report,
         std::function<void(const std::string &)>([](const std::string &line) { std::cerr << line << std::endl; }));
    return seams;
}

} // namespace caldrix
