// cx-probe: prints what the probe layer reads, one JSON object per line.
// A developer tool; `top` prints the ten busiest processes as a table.

#include "probe/cx_probe.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

// Wrong usage has its own exit status, so a script can tell it from the 1 that failure() returns
// for a reading that did not work.
constexpr int usageStatus = 2;

const char *const usageText = "usage: cx-probe list|graph|boot|model|ticks|mem|fans|top\n"
                              "       cx-probe ident|path|cwd|args|ports PID\n"
                              "       cx-probe walk|walkvol DIR\n";

// Memory from the probe layer has to go back through its own functions, not through delete. The
// same holds for the walk handle below. A unique_ptr skips its deleter when it holds null, so a
// failed call releases nothing.
struct ProcessListDeleter {
    void operator()(CXProcess *processes) const { cx_free(processes); }
};
using ProcessList = std::unique_ptr<CXProcess[], ProcessListDeleter>;

struct DiskWalkDeleter {
    void operator()(CXDiskWalk *walk) const { cx_disk_close(walk); }
};

// Names and paths may hold bytes that are not valid UTF-8, for which dump() throws by default;
// here they are replaced. Line breaks inside strings are escaped, so one object stays on one line.
void print(const json &object) {
    std::cout << object.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

// Bytes before the first NUL, never beyond the field.
std::string fieldText(const char *field, std::size_t size) {
    // A field that is filled to its last byte has no NUL, so the length is capped by the field's
    // size.
    return {field, strnlen(field, size)};
}

// The whole text must be a number from 1 up. "12x" is refused because parsing stops before the
// end, "0" and "-5" by the range, and a number too large for 32 bits by the error code.
std::optional<int32_t> parsePid(std::string_view text) {
    int32_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid < 1)
        return std::nullopt;
    return pid;
}

int failure(const std::string &what) {
    std::cerr << "cx-probe: " << what << " could not be read\n";
    return 1;
}

json processJson(const CXProcess &process) {
    return {{"pid", process.pid},
            {"ppid", process.ppid},
            {"uid", process.uid},
            {"flags", process.flags},
            {"start_us", process.start_us},
            {"cpu_ns", process.cpu_ns},
            {"footprint", process.footprint},
            {"idle_wakeups", process.idle_wakeups},
            {"has_usage", process.has_usage},
            {"name", fieldText(process.name, sizeof process.name)},
            {"path", fieldText(process.path, sizeof process.path)}};
}

// The count may be negative for a failed reading, so callers test it before they index. The
// pointer gets its owner in any case, and starts as null in case the call leaves it unset.
std::pair<ProcessList, int> readList(bool full) {
    CXProcess *processes = nullptr;
    int count = full ? cx_processes(&processes) : cx_process_graph(&processes);
    return {ProcessList(processes), count};
}

int printList(bool full) {
    auto [processes, count] = readList(full);
    if (count < 0)
        return failure("the process list");
    for (int index = 0; index < count; ++index)
        print(processJson(processes[index]));
    return 0;
}

// Only the arguments come with a length, since their text contains NULs itself; path and working
// directory end at the first one. Any command other than those two is read as arguments, so the
// caller must pass nothing else.
int printProcessText(const std::string &command, int32_t pid) {
    std::vector<char> buffer(command == "args" ? CX_ARGUMENTS_SIZE : CX_PATH_SIZE);
    auto size = static_cast<uint32_t>(buffer.size());
    uint32_t length = 0;
    int result = command == "path"  ? cx_path(pid, buffer.data(), size)
                 : command == "cwd" ? cx_cwd(pid, buffer.data(), size)
                                    : cx_arguments(pid, buffer.data(), size, &length);
    if (result != 0)
        return failure(command + " of " + std::to_string(pid));
    json object = {{"pid", pid}};
    if (command == "args") {
        // One entry per NUL-ended argument, each converted on its own.
        json list = json::array();
        // For "ls", NUL, "-l", NUL the length is 6: the first round takes 0 to 2 and the second 3
        // to 5, then start is 6 and the loop ends. Two NULs in a row give an empty argument, which
        // is kept. A last argument without a NUL ends at the length.
        for (uint32_t start = 0; start < length;) {
            uint32_t end = start;
            while (end < length && buffer[end] != '\0')
                ++end;
            list.push_back(fieldText(buffer.data() + start, end - start));
            start = end + 1;
        }
        object["args"] = list;
    } else {
        object[command] = fieldText(buffer.data(), buffer.size());
    }
    print(object);
    return 0;
}

int printPidCommand(const std::string &command, int32_t pid) {
    if (command == "ident") {
        uint64_t start = 0;
        uint32_t uid = 0;
        if (cx_identity(pid, &start, &uid) != 0)
            return failure("the identity of " + std::to_string(pid));
        print({{"pid", pid}, {"start_us", start}, {"uid", uid}, {"boot_time", cx_boot_time()}});
        return 0;
    }
    if (command == "ports") {
        uint16_t ports[64];
        int count = cx_ports(pid, ports, 64);
        // The count is tested before it serves as the end of a range, as a negative one would put
        // the end before the beginning.
        if (count < 0)
            return failure("the ports of " + std::to_string(pid));
        print({{"pid", pid}, {"ports", std::vector<uint16_t>(ports, ports + count)}});
        return 0;
    }
    return printProcessText(command, pid);
}

// A figure that could not be read is printed as null, which keeps it apart from a true zero.
json validFigure(int32_t valid, uint64_t value) {
    return valid ? json(value) : json(nullptr);
}

// The last branch takes whatever is left as "fans". This relies on main() to refuse unknown
// commands and to handle list, graph and top before it calls here.
int printHostCommand(const std::string &command) {
    if (command == "boot") {
        int64_t boot = cx_boot_time();
        if (boot == 0)
            return failure("the boot time");
        print({{"boot_time", boot}});
    } else if (command == "model") {
        char model[256] = {};
        if (cx_model(model, sizeof model) != 0)
            return failure("the model");
        print({{"model", fieldText(model, sizeof model)}});
    } else if (command == "ticks") {
        CXCPUTicks ticks{};
        if (cx_cpu_ticks(&ticks) != 0)
            return failure("the CPU ticks");
        print({{"user", ticks.user}, {"system", ticks.system}, {"idle", ticks.idle}, {"nice", ticks.nice}});
    } else if (command == "mem") {
        // The call gives no status of its own. Each figure has its own flag, and the struct starts
        // zeroed, so a flag that is not set reads as invalid.
        CXSystemMemory memory{};
        cx_system_memory(&memory);
        print({{"used", validFigure(memory.used_valid, memory.used)},
               {"compressed", validFigure(memory.compressed_valid, memory.compressed)},
               {"swap_used", validFigure(memory.swap_valid, memory.swap_used)}});
    } else {
        CXFan fans[CX_FANS_MAX];
        int count = cx_fans(fans, CX_FANS_MAX);
        json list = json::array();
        for (int index = 0; index < count; ++index)
            list.push_back({{"id", fans[index].id}, {"rpm", fans[index].rpm}, {"maximum", fans[index].maximum}});
        // Null means that the fans could not be read and an empty array that none were found.
        // Neither counts as a failure of the command.
        print({{"fans", count < 0 ? json(nullptr) : list}});
    }
    return 0;
}

const char *kindName(int32_t kind) {
    switch (kind) {
    case CX_DISK_DIRECTORY:
        return "directory";
    case CX_DISK_FILE:
        return "file";
    case CX_DISK_SYMLINK:
        return "symlink";
    case CX_DISK_ERROR:
        return "error";
    default:
        return "other";
    }
}

int printWalk(const std::string &root, bool volume) {
    std::unique_ptr<CXDiskWalk, DiskWalkDeleter> walk(volume ? cx_disk_open_volume(root.c_str())
                                                             : cx_disk_open(root.c_str()));
    if (!walk)
        return failure(root);
    CXDiskEntry entry{};
    int result;
    // 1 means another entry, 0 the end, and anything else a walk that broke off. Entries printed
    // before a break stay printed, and only the status and the message tell that the list is
    // incomplete.
    while ((result = cx_disk_next(walk.get(), &entry)) == 1) {
        json object = {{"path", entry.path}, {"kind", entry.kind}, {"type", kindName(entry.kind)}};
        // An entry that failed carries its error code in place of the file figures, and the walk
        // goes on after it.
        if (entry.kind == CX_DISK_ERROR) {
            object["error"] = entry.error;
        } else {
            object.update({{"inode", entry.inode},
                           {"allocated", entry.allocated},
                           {"size", entry.size},
                           {"links", entry.links},
                           {"modified", entry.modified},
                           {"device", entry.device},
                           {"uid", entry.uid}});
        }
        print(object);
    }
    return result == 0 ? 0 : failure("the walk of " + root);
}

// A value too long for the 32 characters yields "?" rather than a cut number. to_chars() ignores
// the locale, so the decimal sign is a point everywhere.
std::string fixed(double value, int precision) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(text, end) : std::string("?");
}

// A text wider than its column is returned whole: the table may shift, but no digit is lost.
std::string padded(const std::string &text, std::size_t width, bool right) {
    if (text.size() >= width)
        return text;
    std::string padding(width - text.size(), ' ');
    return right ? padding + text : text + padding;
}

// The ten busiest processes over one second, by CPU time used in it.
int printTop() {
    auto [before, beforeCount] = readList(true);
    auto started = std::chrono::steady_clock::now();
    if (beforeCount < 0)
        return failure("the process list");
    // The start time is part of the key, so a new process that got the pid of one that ended
    // during the second is not compared with it.
    std::map<std::pair<int32_t, uint64_t>, uint64_t> earlier;
    for (int index = 0; index < beforeCount; ++index)
        if (before[index].has_usage)
            earlier[{before[index].pid, before[index].start_us}] = before[index].cpu_ns;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto [after, afterCount] = readList(true);
    // The time is measured rather than taken as one second, because the sleep may run over and the
    // second reading takes time too.
    double elapsedNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
    if (afterCount < 0)
        return failure("the process list");

    struct Row {
        double cpu;
        const CXProcess *process;
    };
    std::vector<Row> rows;
    for (int index = 0; index < afterCount; ++index) {
        const CXProcess &process = after[index];
        auto found = earlier.find({process.pid, process.start_us});
        // Processes that are new or lack usage in either reading have no difference to show. A
        // counter below its earlier value is skipped as well, since the unsigned subtraction would
        // wrap to a huge number.
        if (!process.has_usage || found == earlier.end() || process.cpu_ns < found->second)
            continue;
        // 500000000 ns used in 1000000000 ns gives 50; a process that keeps two cores busy gives
        // 200. The row points into the second list, which must stay alive until the table is
        // printed.
        rows.push_back({static_cast<double>(process.cpu_ns - found->second) / elapsedNs * 100.0, &process});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.cpu > b.cpu; });
    // The minimum keeps a shorter list as it is; a plain resize to 10 would add rows with a null
    // process.
    rows.resize(std::min<std::size_t>(rows.size(), 10));

    std::cout << padded("PID", 8, true) << padded("CPU%", 8, true) << padded("MEMORY MB", 12, true) << "  NAME\n";
    for (const Row &row : rows) {
        // The name is printed as a quoted JSON string, so a line break or control character in it
        // cannot upset the table.
        std::cout << padded(std::to_string(row.process->pid), 8, true) << padded(fixed(row.cpu, 1), 8, true)
                  << padded(fixed(static_cast<double>(row.process->footprint) / (1024.0 * 1024.0), 1), 12, true) << "  "
                  << json(fieldText(row.process->name, sizeof row.process->name))
                         .dump(-1, ' ', false, json::error_handler_t::replace)
                  << '\n';
    }
    return 0;
}

int usage() {
    std::cerr << usageText;
    return usageStatus;
}

} // namespace

// Each command belongs to one of three groups, which fixes how many arguments it takes: one for
// plain commands, two for those with a PID or a folder. An unknown command is in none of them,
// passes both count checks and ends at the last usage().
int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty())
        return usage();
    const std::string &command = arguments[0];
    bool pidCommand =
        command == "ident" || command == "path" || command == "cwd" || command == "args" || command == "ports";
    bool folderCommand = command == "walk" || command == "walkvol";
    bool plainCommand = command == "list" || command == "graph" || command == "boot" || command == "model" ||
                        command == "ticks" || command == "mem" || command == "fans" || command == "top";
    if (plainCommand && arguments.size() != 1)
        return usage();
    if ((pidCommand || folderCommand) && arguments.size() != 2)
        return usage();
    if (command == "list" || command == "graph")
        return printList(command == "list");
    if (command == "top")
        return printTop();
    if (plainCommand)
        return printHostCommand(command);
    if (folderCommand)
        return arguments[1].empty() ? usage() : printWalk(arguments[1], command == "walkvol");
    if (pidCommand) {
        auto pid = parsePid(arguments[1]);
        return pid ? printPidCommand(command, *pid) : usage();
    }
    return usage();
}
