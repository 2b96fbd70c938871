/*
 * The stateless process list: the pids of /proc, then per process PID/stat and
 * PID/status (the light list) plus PID/exe (the full list), each opened, read
 * and closed. A pid that vanishes while it is read is left out and the records
 * stay packed. The pieces shared with the stateful reader live here too.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Returns 0 for names that are not a pid, which is unambiguous because a parsed 0 is refused too.
   "1234" gives 1234; "self", "12a" and "2147483648" (one above INT32_MAX) give 0. */
static int32_t numeric_name(const char *name) {
    uint64_t value;
    const char *cursor = name;
    if (!probe_parse_u64(&cursor, &value) || *cursor != '\0' || value < 1 || value > INT32_MAX)
        return 0;
    return (int32_t)value;
}

/* Capacity goes 0, 1024, 2048 and so on. When realloc fails the old array and capacity stay in
   place, so the entries listed so far remain valid and probe_pids_free still releases them. */
static bool grow_pids(ProbePids *list) {
    size_t capacity = list->capacity == 0 ? 1024 : list->capacity * 2;
    ProbePid *entries = realloc(list->entries, capacity * sizeof *entries);
    if (entries == NULL)
        return false;
    list->entries = entries;
    list->capacity = capacity;
    return true;
}

int probe_list_pids(int proc, ProbePids *list) {
    /* getdents64 over a buffer of our own: no DIR allocation per pass. */
    char buffer[32768];
    /* Only the count is reset: a caller that passes the same list again reuses its array. */
    list->count = 0;
    if (lseek(proc, 0, SEEK_SET) < 0)
        return -1;
    for (;;) {
        ssize_t length = getdents64(proc, buffer, sizeof buffer);
        if (length < 0)
            return -1;
        if (length == 0)
            return 0;
        for (ssize_t offset = 0; offset < length;) {
            const struct dirent64 *entry = (const struct dirent64 *)(buffer + offset);
            /* Advance before the name is tested, or the continue below would visit the same entry
               forever. */
            offset += entry->d_reclen;
            int32_t pid = numeric_name(entry->d_name);
            if (pid == 0)
                continue;
            if (list->count == list->capacity && !grow_pids(list))
                return -1;
            list->entries[list->count].pid = pid;
            list->entries[list->count].inode = entry->d_ino;
            list->count++;
        }
    }
}

void probe_pids_free(ProbePids *list) {
    free(list->entries);
    list->entries = NULL;
    list->count = list->capacity = 0;
}

void probe_name_from_arguments(char *name, const char *argument_zero) {
    const char *base = strrchr(argument_zero, '/');
    base = base == NULL ? argument_zero : base + 1;
    /* Argument zero is whatever the process set, so it is believed only when its base name agrees
       with all 15 bytes of comm. With name "background-work", "/usr/bin/background-worker" yields
       "background-worker", while "worker: idle" changes nothing. */
    if (strncmp(base, name, PROBE_COMM_TRUNCATED) != 0)
        return;
    size_t length = strnlen(base, CX_NAME_SIZE - 1);
    memcpy(name, base, length);
    name[length] = '\0';
}

bool probe_name_truncated(const CXProcess *record) {
    /* Kernel threads have no argv to take a longer name from. */
    return (record->flags & CX_FLAG_SYSTEM) == 0 && strlen(record->name) == PROBE_COMM_TRUNCATED;
}

void probe_fill_process(CXProcess *record, int32_t pid, const ProbeStat *stat, const ProbeStatus *status, bool full) {
    record->pid = pid;
    record->ppid = stat->ppid;
    record->uid = status->uid;
    record->flags = stat->flags;
    record->start_us = probe_start_us(stat->start_ticks);
    /* The two name arrays may differ in size, so the smaller one bounds the copy; the next line
       terminates the name if it was cut. */
    memcpy(record->name, stat->name, sizeof record->name < sizeof stat->name ? sizeof record->name : sizeof stat->name);
    record->name[CX_NAME_SIZE - 1] = '\0';
    record->path[0] = '\0';
    /* Zeros here mean "not read" until has_usage is set, which happens only when memory and switch
       counts are both available. */
    record->cpu_ns = record->footprint = record->idle_wakeups = 0;
    record->has_usage = 0;
    /* Kernel threads own no user memory: their status has no Rss or swap
     * lines, and their footprint is zero rather than unread. */
    bool kernel = (stat->flags & CX_FLAG_SYSTEM) != 0;
    if (full && (status->has_memory || kernel) && status->has_switches) {
        record->cpu_ns = probe_ticks_to_ns(stat->ticks);
        record->footprint = status->has_memory ? status->footprint : 0;
        record->idle_wakeups = status->voluntary_switches;
        record->has_usage = 1;
    }
}

/* Only stat and status decide success, and record is not written before both were read. A missing
   cmdline or exe merely leaves the cut name or an empty path. */
bool probe_read_process(int proc, int32_t pid, bool full, CXProcess *record) {
    char pid_dir[16];
    char path[32];
    ProbeStat stat;
    ProbeStatus status;
    snprintf(pid_dir, sizeof pid_dir, "%d", (int)pid);
    /* Passing full as want_usage lets a light read stop after the Uid line. */
    if (probe_read_stat(proc, pid_dir, &stat) != 0 || probe_read_status(proc, pid_dir, full, &status) != 0)
        return false;
    probe_fill_process(record, pid, &stat, &status, full);
    if (probe_name_truncated(record)) {
        char argument_zero[CX_PATH_SIZE];
        snprintf(path, sizeof path, "%s/cmdline", pid_dir);
        /* An empty cmdline, as a zombie has, returns 0 and keeps the name from comm. */
        if (probe_read_file(proc, path, argument_zero, sizeof argument_zero, PROBE_PROC_ENTRY) > 0)
            probe_name_from_arguments(record->name, argument_zero);
    }
    if (full && (record->flags & CX_FLAG_SYSTEM) == 0) { /* kernel threads have no executable */
        snprintf(path, sizeof path, "%s/exe", pid_dir);
        probe_executable(proc, path, record->path, sizeof record->path);
    }
    return true;
}

int probe_open_proc(void) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/proc") != 0)
        return -1;
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

static int collect_processes(CXProcess **processes, bool full) {
    ProbePids list = {0};
    if (processes == NULL)
        return -1;
    *processes = NULL;
    int proc = probe_open_proc();
    if (proc < 0)
        return -1;
    int count = -1;
    CXProcess *records = NULL;
    /* The result is an int, so a longer listing could not be counted in it. */
    if (probe_list_pids(proc, &list) != 0 || list.count == 0 || list.count > INT32_MAX)
        goto done;
    /* The listing's length is an upper bound; fewer records may be filled. */
    records = calloc(list.count, sizeof *records);
    if (records == NULL)
        goto done;
    count = 0;
    for (size_t index = 0; index < list.count; index++) {
        /* A failed read leaves count alone, so the next process takes that slot: with pids 10, 11,
           12 and 11 gone, records 0 and 1 hold 10 and 12. */
        if (probe_read_process(proc, list.entries[index].pid, full, &records[count]))
            count++;
    }
    *processes = records;
/* Failures after the open arrive here with count still -1 and no records allocated, so only the
   listing and descriptor need releasing. */
done:
    probe_pids_free(&list);
    close(proc);
    return count;
}

/* On -1 the caller's process is left as it was. */
int cx_process(int32_t pid, int full, CXProcess *process) {
    if (process == NULL || pid < 1)
        return -1;
    int proc = probe_open_proc();
    if (proc < 0)
        return -1;
    bool read = probe_read_process(proc, pid, full != 0, process);
    close(proc);
    return read ? 0 : -1;
}

int cx_processes(CXProcess **processes) {
    return collect_processes(processes, true);
}

/* Light records have an empty path and has_usage 0. */
int cx_process_graph(CXProcess **processes) {
    return collect_processes(processes, false);
}

/* Releases an array from cx_processes or cx_process_graph, which is one block with names and paths
   inside the records. */
void cx_free(void *pointer) {
    free(pointer);
}
