/*
 * The root folder of every /proc and /sys reader, and the boot time, which
 * is cached so identities read now and later compare equal even when the
 * wall clock is stepped (the kernel's btime moves with it).
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <linux/magic.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/vfs.h>
#include <unistd.h>

/* "" for the machine's own root, so paths read "/proc/...". */
static char root_prefix[CX_PATH_SIZE];
static _Atomic int64_t cached_boot_time;
/* 0 unknown, 1 procfs, 2 anything else (a fixture tree). */
static _Atomic int proc_kind;

int cx_set_root(const char *root) {
    if (root == NULL || strcmp(root, "/") == 0) {
        root_prefix[0] = '\0';
    } else {
        size_t length = strlen(root);
        while (length > 1 && root[length - 1] == '/')
            length--;
        if (length == 0 || root[0] != '/' || length >= sizeof root_prefix - 64)
            return -1;
        memcpy(root_prefix, root, length);
        root_prefix[length] = '\0';
    }
    atomic_store(&cached_boot_time, 0);
    atomic_store(&proc_kind, 0);
    return 0;
}

bool probe_proc_is_procfs(void) {
    int kind = atomic_load(&proc_kind);
    if (kind == 0) {
        char path[CX_PATH_SIZE];
        struct statfs info;
        kind =
            probe_path(path, sizeof path, "/proc") == 0 && statfs(path, &info) == 0 && info.f_type == PROC_SUPER_MAGIC
                ? 1
                : 2;
        atomic_store(&proc_kind, kind);
    }
    return kind == 1;
}

int probe_path(char *out, size_t size, const char *format, ...) {
    size_t prefix = strlen(root_prefix);
    if (prefix >= size)
        return -1;
    memcpy(out, root_prefix, prefix);
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(out + prefix, size - prefix, format, arguments);
    va_end(arguments);
    return written < 0 || (size_t)written >= size - prefix ? -1 : 0;
}

static int64_t read_boot_time(void) {
    char path[CX_PATH_SIZE];
    ProbeLines lines;
    if (probe_path(path, sizeof path, "/proc/stat") != 0 || probe_lines_open(&lines, -1, path, 0) != 0)
        return 0;
    int64_t boot = 0;
    for (char *line = probe_lines_next(&lines); line != NULL; line = probe_lines_next(&lines)) {
        if (strncmp(line, "btime ", 6) == 0) {
            const char *cursor = probe_skip_blanks(line + 6);
            uint64_t value;
            if (probe_parse_u64(&cursor, &value) && value <= INT64_MAX)
                boot = (int64_t)value;
            break;
        }
    }
    probe_lines_close(&lines);
    return boot;
}

int64_t probe_boot_time(void) {
    int64_t boot = atomic_load(&cached_boot_time);
    if (boot != 0)
        return boot;
    boot = read_boot_time();
    if (boot == 0)
        return 0;
    /* The first reader wins, so every caller sees one value. */
    int64_t expected = 0;
    if (!atomic_compare_exchange_strong(&cached_boot_time, &expected, boot))
        return expected;
    return boot;
}

uint64_t probe_clock_ticks(void) {
    long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? (uint64_t)ticks : 100;
}

int64_t cx_boot_time(void) {
    return probe_boot_time();
}
