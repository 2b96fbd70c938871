/*
 * Whole-machine counters: CPU ticks and boot time from /proc/stat, memory
 * from /proc/meminfo and zram, and the hardware model from DMI or the
 * device tree.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>

/* Takes fresh readings on every call and keeps no state between calls. cx_cpu_ticks folds the
   kernel's counters into four groups, cx_system_memory combines meminfo and zram figures that each
   carry their own valid flag, and cx_model takes the first source that yields usable text. Failure
   shows as -1 for ticks and model, but only through the flags for memory. */
int cx_cpu_ticks(CXCPUTicks *ticks) {
    char path[CX_PATH_SIZE];
    ProbeLines lines;
    if (ticks == NULL || probe_path(path, sizeof path, "/proc/stat") != 0 || probe_lines_open(&lines, -1, path, 0) != 0)
        return -1;
    /* cpu  user nice system idle iowait irq softirq steal guest guest_nice */
    uint64_t values[8] = {0};
    int parsed = -1;
    char *line = probe_lines_next(&lines);
    /* The space after "cpu" matters: it accepts the line for the whole machine and refuses a
       single core's, such as "cpu0". */
    if (line != NULL && strncmp(line, "cpu ", 4) == 0) {
        const char *cursor = line + 4;
        parsed = 0;
        /* Stops after steal because the kernel already includes guest time in user and guest_nice
           in nice; adding them would count it twice. */
        while (parsed < 8) {
            cursor = probe_skip_blanks(cursor);
            if (!probe_parse_u64(&cursor, &values[parsed]))
                break;
            parsed++;
        }
    }
    probe_lines_close(&lines);
    if (parsed < 4) /* old kernels stop after idle */
        return -1;
    ticks->user = values[0];
    ticks->nice = values[1];
    /* Interrupt, soft interrupt and steal time count as system, and iowait as idle. "cpu 100 5 40
       800 20 1 2 3" gives system 46 and idle 820. Fields that an older kernel leaves out are still
       0 here. */
    ticks->system = values[2] + values[5] + values[6] + values[7];
    ticks->idle = values[3] + values[4];
    return 0;
}

/* The has_ flags tell a value reported as 0 from a line that was absent or did not parse. */
typedef struct MemInfo {
    uint64_t total, available, swap_total, swap_free, zswap;
    bool has_total, has_available, has_swap_total, has_swap_free, has_zswap;
} MemInfo;

static void meminfo_field(const char *line, const char *key, uint64_t *value, bool *present) {
    size_t length = strlen(key);
    /* Keys carry their colon, so "Zswap:" does not also match the "Zswapped:" line. */
    if (strncmp(line, key, length) != 0)
        return;
    const char *cursor = probe_skip_blanks(line + length);
    uint64_t kilobytes;
    /* The bound is checked before multiplying so that the byte count can't wrap; 2048 kB becomes
       2097152. */
    if (probe_parse_u64(&cursor, &kilobytes) && kilobytes <= UINT64_MAX / 1024) {
        *value = kilobytes * 1024;
        *present = true;
    }
}

static void read_meminfo(MemInfo *info) {
    char path[CX_PATH_SIZE];
    ProbeLines lines;
    if (probe_path(path, sizeof path, "/proc/meminfo") != 0 || probe_lines_open(&lines, -1, path, 0) != 0)
        return;
    for (char *line = probe_lines_next(&lines); line != NULL; line = probe_lines_next(&lines)) {
        meminfo_field(line, "MemTotal:", &info->total, &info->has_total);
        meminfo_field(line, "MemAvailable:", &info->available, &info->has_available);
        meminfo_field(line, "SwapTotal:", &info->swap_total, &info->has_swap_total);
        meminfo_field(line, "SwapFree:", &info->swap_free, &info->has_swap_free);
        meminfo_field(line, "Zswap:", &info->zswap, &info->has_zswap);
    }
    /* A read that failed midway drops all the fields, so callers never combine values from a
       partial file. */
    if (lines.failed)
        memset(info, 0, sizeof *info);
    probe_lines_close(&lines);
}

/* Memory used by every zram device (mm_stat's third field), or false when
 * there is none. */
static bool zram_used(uint64_t *bytes) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/sys/block") != 0)
        return false;
    DIR *block = opendir(path);
    if (block == NULL)
        return false;
    bool found = false;
    struct dirent *entry;
    while ((entry = readdir(block)) != NULL) {
        char stat_path[CX_PATH_SIZE];
        char text[256];
        /* A device whose mm_stat can't be read is passed over without failing the others. */
        if (strncmp(entry->d_name, "zram", 4) != 0 ||
            probe_path(stat_path, sizeof stat_path, "/sys/block/%s/mm_stat", entry->d_name) != 0 ||
            probe_read_file(AT_FDCWD, stat_path, text, sizeof text, 0) <= 0)
            continue;
        /* orig_data_size compr_data_size mem_used_total ... */
        const char *cursor = text;
        uint64_t value = 0;
        bool parsed = true;
        /* Each round overwrites value, so after three it holds the third field: "4096 1200 8192"
           leaves 8192. */
        for (int field = 0; field < 3 && parsed; field++) {
            cursor = probe_skip_blanks(cursor);
            parsed = probe_parse_u64(&cursor, &value);
        }
        if (parsed) {
            *bytes += value;
            found = true;
        }
    }
    closedir(block);
    return found;
}

/* The return value is 0 on every path, so callers have to look at the valid flags before using a
   figure. */
int cx_system_memory(CXSystemMemory *memory) {
    if (memory == NULL)
        return 0;
    memset(memory, 0, sizeof *memory);
    MemInfo info = {0};
    read_meminfo(&info);
    /* Both lines must be present, and free must not exceed total, or the unsigned subtraction
       would wrap to a huge number. */
    if (info.has_swap_total && info.has_swap_free && info.swap_free <= info.swap_total) {
        memory->swap_used = info.swap_total - info.swap_free;
        memory->swap_valid = 1;
    }
    if (info.has_total && info.has_available && info.available <= info.total) {
        memory->used = info.total - info.available;
        memory->used_valid = 1;
    }
    uint64_t zram = 0;
    bool has_zram = zram_used(&zram);
    /* Either source is enough; the absent one adds 0, as info and zram both start zeroed. */
    if (info.has_zswap || has_zram) {
        memory->compressed = info.zswap + zram;
        memory->compressed_valid = 1;
    }
    return 0;
}

static int copy_model(const char *text, char *buffer, uint32_t size) {
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == ' '))
        length--;
    /* Text that is blank after trimming or leaves no room for the NUL is refused, not cut short: a
       size of 8 takes at most 7 characters. */
    if (length == 0 || length >= size)
        return -1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

int cx_model(char *buffer, uint32_t size) {
    static const char *const sources[] = {"/sys/class/dmi/id/product_name", "/proc/device-tree/model"};
    if (buffer == NULL || size == 0)
        return -1;
    /* Sources are tried in order, and one that is missing, blank or too long gives way to the
       next. The buffer is written only on success, so -1 leaves it untouched. */
    for (size_t index = 0; index < sizeof sources / sizeof sources[0]; index++) {
        char path[CX_PATH_SIZE];
        char text[256];
        /* The device tree's text ends in NUL, DMI's in a newline. */
        if (probe_path(path, sizeof path, "%s", sources[index]) == 0 &&
            probe_read_file(AT_FDCWD, path, text, sizeof text, 0) > 0 && copy_model(text, buffer, size) == 0)
            return 0;
    }
    return -1;
}
