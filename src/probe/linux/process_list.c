/*
 * The process list: readdir of /proc, numeric names only, then per process
 * PID/stat and PID/status (the light list) plus PID/exe (the full list).
 * A pid that vanishes while it is read is left out and the records stay packed.
 */
#include "cx_probe.h"
#include "probe_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { COMM_TRUNCATED_LENGTH = 15 };

typedef struct PidList {
    int32_t *pids;
    size_t count;
    size_t capacity;
} PidList;

static int32_t numeric_name(const char *name) {
    uint64_t value;
    const char *cursor = name;
    if (!probe_parse_u64(&cursor, &value) || *cursor != '\0' || value < 1 || value > INT32_MAX)
        return 0;
    return (int32_t)value;
}

static int list_pids(int proc, PidList *list) {
    int listing = dup(proc);
    DIR *directory = listing < 0 ? NULL : fdopendir(listing);
    if (directory == NULL) {
        if (listing >= 0)
            close(listing);
        return -1;
    }
    int result = 0;
    struct dirent *entry;
    while ((entry = readdir(directory)) != NULL) {
        int32_t pid = numeric_name(entry->d_name);
        if (pid == 0)
            continue;
        if (list->count == list->capacity) {
            size_t capacity = list->capacity == 0 ? 1024 : list->capacity * 2;
            int32_t *grown = realloc(list->pids, capacity * sizeof *grown);
            if (grown == NULL) {
                result = -1;
                break;
            }
            list->pids = grown;
            list->capacity = capacity;
        }
        list->pids[list->count++] = pid;
    }
    closedir(directory);
    return result;
}

/* comm is cut to 15 bytes; the base name of argv[0] has the whole name when it
 * starts with those 15 bytes. */
static void full_name(int proc, const char *pid_dir, char *name) {
    char path[64];
    char argument_zero[CX_PATH_SIZE];
    if (strlen(name) != COMM_TRUNCATED_LENGTH)
        return;
    snprintf(path, sizeof path, "%s/cmdline", pid_dir);
    if (probe_read_file(proc, path, argument_zero, sizeof argument_zero, PROBE_PROC_ENTRY) <= 0)
        return;
    const char *base = strrchr(argument_zero, '/');
    base = base == NULL ? argument_zero : base + 1;
    if (strncmp(base, name, COMM_TRUNCATED_LENGTH) != 0)
        return;
    size_t length = strnlen(base, CX_NAME_SIZE - 1);
    memcpy(name, base, length);
    name[length] = '\0';
}

/* The executable; a binary replaced on disk (an upgrade) keeps its old path. */
static void executable_path(int proc, const char *pid_dir, char *out) {
    static const char deleted[] = " (deleted)";
    char path[64];
    snprintf(path, sizeof path, "%s/exe", pid_dir);
    long length = probe_read_link(proc, path, out, CX_PATH_SIZE);
    if (length < 0) {
        out[0] = '\0';
        return;
    }
    size_t suffix = sizeof deleted - 1;
    struct stat status;
    if ((size_t)length > suffix && strcmp(out + length - suffix, deleted) == 0 && fstatat(proc, path, &status, 0) == 0 &&
        status.st_nlink == 0)
        out[length - suffix] = '\0';
}

static bool read_process(int proc, int32_t pid, bool full, CXProcess *record) {
    char pid_dir[16];
    ProbeStat stat;
    ProbeStatus status;
    snprintf(pid_dir, sizeof pid_dir, "%d", (int)pid);
    if (probe_read_stat(proc, pid_dir, &stat) != 0 || probe_read_status(proc, pid_dir, full, &status) != 0)
        return false;
    record->pid = pid;
    record->ppid = stat.ppid;
    record->uid = status.uid;
    record->flags = stat.flags;
    record->start_us = probe_start_us(stat.start_ticks);
    memcpy(record->name, stat.name, sizeof record->name < sizeof stat.name ? sizeof record->name : sizeof stat.name);
    record->name[CX_NAME_SIZE - 1] = '\0';
    if ((stat.flags & CX_FLAG_SYSTEM) == 0) /* kernel threads have no argv */
        full_name(proc, pid_dir, record->name);
    if (!full)
        return true;
    executable_path(proc, pid_dir, record->path);
    if (status.has_memory && status.has_switches) {
        record->cpu_ns = probe_ticks_to_ns(stat.ticks);
        record->footprint = status.footprint;
        record->idle_wakeups = status.voluntary_switches;
        record->has_usage = 1;
    }
    return true;
}

static int collect_processes(CXProcess **processes, bool full) {
    char path[CX_PATH_SIZE];
    PidList list = {0};
    if (processes == NULL)
        return -1;
    *processes = NULL;
    if (probe_path(path, sizeof path, "/proc") != 0)
        return -1;
    int proc = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return -1;
    int count = -1;
    CXProcess *records = NULL;
    if (list_pids(proc, &list) != 0 || list.count == 0 || list.count > INT32_MAX)
        goto done;
    records = calloc(list.count, sizeof *records);
    if (records == NULL)
        goto done;
    count = 0;
    for (size_t index = 0; index < list.count; index++) {
        if (read_process(proc, list.pids[index], full, &records[count]))
            count++;
        else
            memset(&records[count], 0, sizeof records[count]);
    }
    *processes = records;
done:
    free(list.pids);
    close(proc);
    return count;
}

int cx_processes(CXProcess **processes) { return collect_processes(processes, true); }

int cx_process_graph(CXProcess **processes) { return collect_processes(processes, false); }

void cx_free(void *pointer) { free(pointer); }
