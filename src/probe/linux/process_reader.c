/*
 * The stateful process reader. Per identity it keeps /proc/PID open as a
 * directory with PID/stat, and from their first use PID/status,
 * PID/schedstat, PID/cmdline (for a cut name) and the PID/exe link, and
 * rereads them as each pass needs. A descriptor of an exited process fails its read,
 * even after the pid was reused, so a kept entry never reads another process;
 * under a fixture root, where files are plain files that keep their old
 * content, the listing's inode number tells a replaced folder.
 *
 * Status is the costliest file and, for a process that has not run, the one
 * that cannot have changed: a full list keeps what it read from it with the
 * stat and schedstat lines read just before, and carries it over while both
 * lines stay byte for byte the same. The stat line holds the whole process's
 * CPU times, resident pages and state; schedstat's run time and run count
 * move whenever the main thread ran, the one whose voluntary switches status
 * counts. The user is carried with the status of a process that has not
 * run, else taken from the directory's owner, which procfs computes at each
 * stat (read_through_entry). The executable path is carried with the status,
 * and read again every few full lists (full_executable). A kept kernel
 * thread, whose parent, user and flags never change, is not read at all by a
 * light list, and only for its schedstat line by a full one while it has not
 * run (kept_kernel_thread). A light list reads only the schedstat line of a
 * kept user process while that shows no run since its last stat read and its
 * parent is still listed (idle_since_record): on a machine with many
 * sleeping processes that is most of them.
 *
 * Kept entries are sorted by pid and found by a binary search for each
 * listed pid: an entry whose pid is no longer listed is closed.
 *
 * Listing /proc is most of a quiet machine's pass. The pid listing can only
 * change when a task is made or released, and /proc/loadavg tells both: its
 * last allocated pid moves with every new task and its task count with every
 * release (a zombie stays listed until it is reaped, which releases it). While
 * the two are what they were just before the last listing, that listing
 * stands (tasks_unchanged).
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    ENTRY_DESCRIPTORS = 2, /* directory and stat; the other files at their first use */
    SPARE_DESCRIPTORS = 256
};

enum { SCHEDSTAT_SIZE = 72 }; /* three decimal 64-bit counts */

enum { PATH_CARRIES = 5 }; /* full lists a kept executable path is taken without a read */

/* What a full list read from PID/status, with the lines it was read under. */
typedef struct KeptStatus {
    ProbeStatus status;
    char *stat; /* the stat line, not terminated; null when nothing is kept. Owned. */
    uint32_t stat_length;
    uint32_t stat_capacity;
    uint32_t schedstat_length;
    char schedstat[SCHEDSTAT_SIZE];
    bool carried;         /* by the last full list */
    char *path;           /* the executable as last read, terminated; null when none is kept. Owned. */
    uint8_t path_carried; /* full lists that carried the path since it was read */
} KeptStatus;

/* A PID/schedstat line ("run time, wait time, run count"). */
typedef struct Schedstat {
    char text[SCHEDSTAT_SIZE];
    uint32_t length; /* 0 when it could not be read */
} Schedstat;

/* The system's task count and last allocated pid, from /proc/loadavg. */
typedef struct TaskStamp {
    uint64_t tasks;
    uint64_t last_pid;
    bool known;
} TaskStamp;

/* The last record read of an entry. A kernel thread's parent, user and flags
 * never change, the rest only when it runs; a user process's light record
 * only when it runs or its parent goes. */
typedef struct KeptRecord {
    int32_t ppid;
    uint32_t uid;
    char name[CX_NAME_SIZE];
    uint64_t cpu_ns;
    uint64_t wakeups;
    int32_t has_usage;
    bool after_schedstat;  /* a kernel thread read by a full list after the kept status's schedstat line */
    Schedstat before;      /* read just before the stat line behind the record; empty when not */
    uint64_t parent_inode; /* of the parent's folder in the listing read with the record; 0 when unlisted */
    bool taken;            /* as kept by the last light list, without a stat read */
} KeptRecord;

typedef struct ReaderEntry {
    int32_t pid;
    uint64_t start_ticks;
    uint64_t inode; /* of /proc/PID in the listing */
    int directory;
    int stat;
    int status;     /* -1 until a full pass needs it */
    int schedstat;  /* -1 until a full pass needs it */
    int cmdline;    /* -1 until a cut name needs it */
    int executable; /* PID/exe as an O_PATH link, -1 until a full pass needs it */
    KeptStatus kept;
    bool kernel; /* a kernel thread */
    KeptRecord record;
    bool idle; /* the last pass read the stat line its kept status was read under */
} ReaderEntry;

struct CXReader {
    ReaderEntry *entries; /* kept identities, ascending pid. Owned. */
    size_t entry_count;
    size_t entry_capacity;
    ReaderEntry *next; /* the entries of the pass being read. Owned. */
    size_t next_capacity;
    int descriptors; /* open in all entries */
    int budget;      /* of this pass */
    ProbePids pids;
    CXProcessRecord *records; /* Owned, handed out until the next list. */
    size_t record_capacity;
    char *pool; /* NUL-terminated paths; offset 0 is the empty text. Owned. */
    size_t pool_size;
    size_t pool_capacity;
    int loadavg;      /* /proc/loadavg, -1 until first use */
    TaskStamp listed; /* read just before pids was listed */
};

void *(*probe_reader_reallocate)(void *, size_t) = realloc;

static bool reserve(void **array, size_t *capacity, size_t wanted, size_t item) {
    if (wanted <= *capacity)
        return true;
    size_t grown = *capacity < 64 ? 64 : *capacity;
    while (grown < wanted)
        grown *= 2;
    void *moved = probe_reader_reallocate(*array, grown * item);
    if (moved == NULL)
        return false;
    *array = moved;
    *capacity = grown;
    return true;
}

static int descriptor_budget(void) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > (rlim_t)INT_MAX)
        return INT_MAX - SPARE_DESCRIPTORS;
    return limit.rlim_cur > SPARE_DESCRIPTORS ? (int)(limit.rlim_cur - SPARE_DESCRIPTORS) : 0;
}

static void close_descriptor(CXReader *reader, int *fd) {
    if (*fd < 0)
        return;
    close(*fd);
    *fd = -1;
    reader->descriptors--;
}

static void forget_status(KeptStatus *kept) {
    free(kept->stat);
    kept->stat = NULL;
    kept->stat_length = kept->stat_capacity = 0;
    kept->carried = false;
    free(kept->path);
    kept->path = NULL;
    kept->path_carried = 0;
}

static void close_entry(CXReader *reader, ReaderEntry *entry) {
    close_descriptor(reader, &entry->directory);
    close_descriptor(reader, &entry->stat);
    close_descriptor(reader, &entry->status);
    close_descriptor(reader, &entry->schedstat);
    close_descriptor(reader, &entry->cmdline);
    close_descriptor(reader, &entry->executable);
    forget_status(&entry->kept);
}

/* Hands the kept entry's descriptors and status over to the pass's entry. */
static void move_entry(ReaderEntry *from, ReaderEntry *to) {
    *to = *from;
    from->directory = from->stat = from->status = from->schedstat = from->cmdline = from->executable = -1;
    from->kept.stat = NULL;
    from->kept.stat_length = from->kept.stat_capacity = 0;
    from->kept.path = NULL;
}

static bool open_entry(CXReader *reader, int proc, const ProbePid *listed, ReaderEntry *entry) {
    char name[16];
    if (reader->descriptors + ENTRY_DESCRIPTORS > reader->budget)
        return false;
    snprintf(name, sizeof name, "%d", (int)listed->pid);
    *entry = (ReaderEntry){.pid = listed->pid,
                           .inode = listed->inode,
                           .directory = -1,
                           .stat = -1,
                           .status = -1,
                           .schedstat = -1,
                           .cmdline = -1,
                           .executable = -1};
    entry->directory = openat(proc, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entry->directory >= 0) {
        reader->descriptors++;
        entry->stat = probe_open_regular(entry->directory, "stat", PROBE_PROC_ENTRY);
    }
    if (entry->stat >= 0) {
        reader->descriptors++;
        return true;
    }
    close_entry(reader, entry);
    return false;
}

/* Opens one more file of a kept entry at its first use, while the budget
 * allows; *fd stays -1 when it cannot be kept, and the caller reads the file
 * once instead. */
static void open_later(CXReader *reader, ReaderEntry *entry, int *fd, const char *name, int flags) {
    if (*fd >= 0 || reader->descriptors >= reader->budget)
        return;
    *fd = flags == 0 ? probe_open_regular(entry->directory, name, PROBE_PROC_ENTRY)
                     : openat(entry->directory, name, flags | O_CLOEXEC);
    if (*fd >= 0)
        reader->descriptors++;
}

/* The stat line as read, for the comparison of a kept status. */
typedef struct StatText {
    char text[PROBE_STAT_SIZE];
    long length;
} StatText;

static bool read_stat(const ReaderEntry *entry, StatText *line, ProbeStat *stat) {
    line->length = probe_pread_file(entry->stat, line->text, sizeof line->text, PROBE_PROC_ENTRY);
    return line->length >= 0 && probe_parse_stat(line->text, stat) == 0;
}

/* The entry that reads pid this pass: the kept one while it still reads the
 * same process (*same), else a new one. False when none can be opened. */
static bool current_entry(CXReader *reader, int proc, const ProbePid *listed, ReaderEntry *kept, ReaderEntry *entry,
                          StatText *line, ProbeStat *stat, bool *same) {
    *same = false;
    if (kept != NULL) {
        move_entry(kept, entry);
        if ((probe_proc_is_procfs() || entry->inode == listed->inode) && read_stat(entry, line, stat) &&
            stat->start_ticks == entry->start_ticks)
            return *same = true;
        close_entry(reader, entry); /* gone, or a new process under the pid */
    }
    if (!open_entry(reader, proc, listed, entry))
        return false;
    if (read_stat(entry, line, stat)) {
        entry->start_ticks = stat->start_ticks;
        return true;
    }
    close_entry(reader, entry);
    return false;
}

/* procfs gives /proc/PID the task's effective uid as its owner, computed at
 * each stat whatever the task's dumpable state (the kernel's task_dump_owner):
 * the Uid line of status without generating status. A task reaped meanwhile
 * shows root, so this is read before the stat read that proves it alive.
 * A light list takes the user from here unless the process has been idle. */
static bool owner_uid(const ReaderEntry *kept, uint32_t *uid) {
    struct stat owner;
    if (kept == NULL || !probe_proc_is_procfs() || fstat(kept->directory, &owner) != 0)
        return false;
    *uid = owner.st_uid;
    return true;
}

static void read_schedstat(CXReader *reader, ReaderEntry *entry, Schedstat *line) {
    char text[SCHEDSTAT_SIZE + 1];
    open_later(reader, entry, &entry->schedstat, "schedstat", 0);
    long count = entry->schedstat >= 0
                     ? probe_pread_file(entry->schedstat, text, sizeof text, PROBE_PROC_ENTRY)
                     : probe_read_file(entry->directory, "schedstat", text, sizeof text, PROBE_PROC_ENTRY);
    line->length = count > 0 && count < SCHEDSTAT_SIZE ? (uint32_t)count : 0;
    memcpy(line->text, text, line->length);
}

/* The kept status was read under this schedstat line. */
static bool same_schedstat(const KeptStatus *kept, const Schedstat *line) {
    return kept->stat != NULL && line->length > 0 && line->length == kept->schedstat_length &&
           memcmp(line->text, kept->schedstat, line->length) == 0;
}

/* The kept status was read under this stat line. */
static bool same_stat(const KeptStatus *kept, const StatText *line) {
    return kept->stat != NULL && (long)kept->stat_length == line->length &&
           memcmp(kept->stat, line->text, kept->stat_length) == 0;
}

/* Keeps a full list's status with the stat line it was read under. Nothing is
 * kept when the copy cannot be allocated: the next pass rereads. */
static void keep_status(ReaderEntry *entry, const StatText *line, const Schedstat *schedstat,
                        const ProbeStatus *status) {
    KeptStatus *kept = &entry->kept;
    size_t length = (size_t)line->length;
    if (length > kept->stat_capacity) {
        char *grown = probe_reader_reallocate(kept->stat, length);
        if (grown == NULL) {
            forget_status(kept);
            return;
        }
        kept->stat = grown;
        kept->stat_capacity = (uint32_t)length;
    }
    memcpy(kept->stat, line->text, length);
    kept->stat_length = (uint32_t)length;
    memcpy(kept->schedstat, schedstat->text, schedstat->length);
    kept->schedstat_length = schedstat->length;
    kept->status = *status;
}

static bool read_status(CXReader *reader, ReaderEntry *entry, bool full, const uint32_t *owner, ProbeStatus *status) {
    ProbeLines lines;
    if (owner != NULL) {
        memset(status, 0, sizeof *status);
        status->uid = *owner;
        status->has_uid = true;
        return true;
    }
    open_later(reader, entry, &entry->status, "status", 0);
    if (entry->status < 0)
        return probe_read_status(entry->directory, ".", full, status) == 0;
    probe_lines_attach(&lines, entry->status, PROBE_PROC_ENTRY);
    return probe_scan_status(&lines, full, status) == 0;
}

static void read_cut_name(CXReader *reader, ReaderEntry *entry, CXProcess *process) {
    char argument_zero[CX_PATH_SIZE];
    long length;
    open_later(reader, entry, &entry->cmdline, "cmdline", 0);
    if (entry->cmdline >= 0)
        length = probe_pread_file(entry->cmdline, argument_zero, sizeof argument_zero, PROBE_PROC_ENTRY);
    else
        length = probe_read_file(entry->directory, "cmdline", argument_zero, sizeof argument_zero, PROBE_PROC_ENTRY);
    if (length > 0)
        probe_name_from_arguments(process->name, argument_zero);
}

/* The link itself stays open, so each pass reads it without a path lookup;
 * it names whatever the process runs at the time of the read. */
static void read_executable(CXReader *reader, ReaderEntry *entry, char *buffer, size_t size) {
    open_later(reader, entry, &entry->executable, "exe", O_PATH | O_NOFOLLOW);
    if (entry->executable >= 0)
        probe_executable_from(entry->executable, "", entry->directory, "exe", buffer, size);
    else
        probe_executable(entry->directory, "exe", buffer, size);
}

/* The executable of a full list. A process that has not run since its path
 * was read cannot have exec'd, so the path is carried with its status; it
 * is read again at every PATH_CARRIES-th full list all the same, for the one
 * change that needs no run: a folder on the path renamed. */
static void full_executable(CXReader *reader, ReaderEntry *entry, char *buffer, size_t size) {
    KeptStatus *kept = &entry->kept;
    if (kept->carried && kept->path != NULL && kept->path_carried < PATH_CARRIES) {
        size_t length = strlen(kept->path);
        if (length < size) {
            memcpy(buffer, kept->path, length + 1);
            kept->path_carried++;
            return;
        }
    }
    read_executable(reader, entry, buffer, size);
    free(kept->path);
    kept->path = probe_proc_is_procfs() && kept->stat != NULL ? strdup(buffer) : NULL;
    kept->path_carried = 0;
}

/* The status figures of a full list: carried over from the entry's kept
 * status while the process has not run, else read (and kept). owner is the
 * user from the directory, null when unknown (a new entry); schedstat the
 * line read before stat this pass, else empty. */
static bool full_status(CXReader *reader, ReaderEntry *entry, const StatText *line, const uint32_t *owner,
                        Schedstat *schedstat, ProbeStatus *status) {
    KeptStatus *kept = &entry->kept;
    kept->carried = false;
    if (!probe_proc_is_procfs()) { /* fixture files do not move together */
        forget_status(kept);
        return read_status(reader, entry, true, NULL, status);
    }
    /* schedstat before status: a run between the two reads shows next pass.
     * Without schedstat (a kernel without scheduler statistics) nothing is kept. */
    if (schedstat->length == 0)
        read_schedstat(reader, entry, schedstat);
    if (owner != NULL && same_stat(kept, line) && same_schedstat(kept, schedstat)) {
        *status = kept->status;
        status->uid = *owner;
        kept->carried = true;
        return true;
    }
    if (!read_status(reader, entry, true, NULL, status))
        return false;
    if (schedstat->length > 0)
        keep_status(entry, line, schedstat, status);
    else
        forget_status(kept);
    return true;
}

/* A kept kernel thread is taken as last read, without reading stat or
 * status: its parent, user and flags never change, and it is most of a quiet
 * machine's list. A light list always takes it so (only a workqueue worker's
 * name moves, with the work it does, and the next full list reads it); a full
 * list while its schedstat line, read first, shows no run since the last full
 * read. procfs lists a new task under a reused pid with a new inode while the
 * old directory is held open, so the inode tells the same thread. */
static bool kept_kernel_thread(const ReaderEntry *kept, const ProbePid *listed) {
    return kept != NULL && kept->kernel && kept->inode == listed->inode && probe_proc_is_procfs();
}

/* A kept user process: its schedstat line is read before anything else, so
 * that a run after it shows in the next pass. */
static bool kept_user_process(const ReaderEntry *kept, const ProbePid *listed) {
    return kept != NULL && !kept->kernel && kept->inode == listed->inode && probe_proc_is_procfs();
}

/* The inode of pid's folder in this pass's listing, 0 when it is not listed.
 * procfs lists in pid order. */
static uint64_t listed_inode(const CXReader *reader, int32_t pid) {
    size_t low = 0, high = reader->pids.count;
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        const ProbePid *listed = &reader->pids.entries[middle];
        if (listed->pid == pid)
            return listed->inode;
        if (listed->pid < pid)
            low = middle + 1;
        else
            high = middle;
    }
    return 0;
}

static bool same_line(const Schedstat *kept, const Schedstat *line) {
    return kept->length > 0 && kept->length == line->length && memcmp(kept->text, line->text, line->length) == 0;
}

/* A light list takes a kept user process as last read while its schedstat
 * line is the one read before that record's stat line and its parent is
 * still listed as the same folder. What else a light record holds, its name
 * and user and the program an exec brings, changes only when the main thread
 * runs, which moves its run time and run count; the parent changes when the
 * parent goes. Two changes without such a run, a sibling thread renaming the
 * main one through PID/comm and a parent all of whose threads exited but
 * which is not reaped yet, show at the next full list, which reads every
 * stat line. */
static bool idle_since_record(const CXReader *reader, const ReaderEntry *kept, const Schedstat *schedstat) {
    const KeptRecord *record = &kept->record;
    return same_line(&record->before, schedstat) && record->parent_inode != 0 &&
           listed_inode(reader, record->ppid) == record->parent_inode;
}

static void kept_record(const ReaderEntry *entry, bool full, CXProcess *process) {
    const KeptRecord *record = &entry->record;
    process->pid = entry->pid;
    process->ppid = record->ppid;
    process->uid = record->uid;
    process->flags = entry->kernel ? CX_FLAG_SYSTEM : 0;
    process->start_us = probe_start_us(entry->start_ticks);
    memcpy(process->name, record->name, sizeof process->name);
    process->path[0] = '\0';
    process->cpu_ns = full ? record->cpu_ns : 0;
    process->footprint = 0;
    process->idle_wakeups = full ? record->wakeups : 0;
    process->has_usage = full ? record->has_usage : 0;
}

static void keep_record(const CXReader *reader, ReaderEntry *entry, const CXProcess *process, bool after_schedstat,
                        const Schedstat *before) {
    KeptRecord *record = &entry->record;
    record->ppid = process->ppid;
    record->uid = process->uid;
    memcpy(record->name, process->name, sizeof record->name);
    record->cpu_ns = process->cpu_ns;
    record->wakeups = process->idle_wakeups;
    record->has_usage = process->has_usage;
    record->after_schedstat = after_schedstat;
    record->before = *before;
    record->parent_inode = process->ppid > 0 ? listed_inode(reader, process->ppid) : 0;
    record->taken = false;
}

/* Reads one listed process through kept descriptors into process; *entry is
 * then kept. False when it must be read without them. */
static bool read_through_entry(CXReader *reader, int proc, const ProbePid *listed, ReaderEntry *kept, bool full,
                               ReaderEntry *entry, CXProcess *process) {
    Schedstat schedstat = {.length = 0};
    if (kept_kernel_thread(kept, listed)) {
        if (full)
            read_schedstat(reader, kept, &schedstat);
        if (!full || (kept->record.after_schedstat && same_schedstat(&kept->kept, &schedstat))) {
            move_entry(kept, entry);
            if (full)
                entry->kept.carried = true;
            kept_record(entry, full, process);
            return true;
        }
    } else if (kept_user_process(kept, listed)) {
        read_schedstat(reader, kept, &schedstat);
        if (!full && idle_since_record(reader, kept, &schedstat)) {
            move_entry(kept, entry);
            kept_record(entry, false, process);
            entry->record.taken = true;
            return true;
        }
    }
    StatText line;
    ProbeStat stat;
    ProbeStatus status;
    uint32_t owner = 0;
    /* Only the process itself can change its user, and only by running; most
     * processes sleep through pass after pass. While the stat line is the one
     * the kept status was read under, the user read then stands: a full list
     * carries it only when schedstat shows no run either (else it reads status
     * anyway), and a light one after a pass that found the line unchanged
     * spends just the stat read (a run within one clock tick shows at the next
     * full list). */
    bool known_owner = !full && !(kept != NULL && kept->idle) && owner_uid(kept, &owner), same = false;
    if (!current_entry(reader, proc, listed, kept, entry, &line, &stat, &same))
        return false;
    if (!same) /* read through the descriptors of a process now gone */
        schedstat.length = 0;
    bool schedstat_first = schedstat.length > 0;
    bool unchanged = same && probe_proc_is_procfs() && entry->kept.status.has_uid && same_stat(&entry->kept, &line);
    if (unchanged && !known_owner) {
        owner = entry->kept.status.uid;
        known_owner = true;
    }
    /* Else the user comes from status, which cannot show a task reaped since
     * the stat read as root's. */
    const uint32_t *known = known_owner && same ? &owner : NULL;
    bool read = full ? full_status(reader, entry, &line, known, &schedstat, &status)
                     : read_status(reader, entry, false, known, &status);
    if (!read) {
        close_entry(reader, entry);
        return false;
    }
    entry->idle = full ? entry->kept.carried : unchanged;
    /* Read as the kernel maps root into this namespace, so kept as read. */
    entry->kernel = probe_proc_is_procfs() && (stat.flags & CX_FLAG_SYSTEM) != 0 && status.has_uid;
    probe_fill_process(process, listed->pid, &stat, &status, full);
    if (probe_name_truncated(process))
        read_cut_name(reader, entry, process);
    if (full && (process->flags & CX_FLAG_SYSTEM) == 0) /* kernel threads have no executable */
        full_executable(reader, entry, process->path, sizeof process->path);
    Schedstat none = {.length = 0};
    keep_record(reader, entry, process, full && schedstat_first, schedstat_first ? &schedstat : &none);
    return true;
}

static bool add_record(CXReader *reader, size_t index, const CXProcess *process) {
    CXProcessRecord *record = &reader->records[index];
    size_t offset = 0;
    size_t length = strlen(process->path);
    if (length > 0) {
        if (!reserve((void **)&reader->pool, &reader->pool_capacity, reader->pool_size + length + 1, 1))
            return false;
        offset = reader->pool_size;
        memcpy(reader->pool + offset, process->path, length + 1);
        reader->pool_size += length + 1;
    }
    record->pid = process->pid;
    record->ppid = process->ppid;
    record->uid = process->uid;
    record->flags = process->flags;
    record->start_us = process->start_us;
    record->cpu_ns = process->cpu_ns;
    record->footprint = process->footprint;
    record->idle_wakeups = process->idle_wakeups;
    record->has_usage = process->has_usage;
    strncpy(record->name, process->name, sizeof record->name);
    /* The pool may still move: the offset stands in until the pass ends. */
    record->path = (const char *)(uintptr_t)offset;
    return true;
}

static int compare_entries(const void *left, const void *right) {
    int32_t a = ((const ReaderEntry *)left)->pid, b = ((const ReaderEntry *)right)->pid;
    return (a > b) - (a < b);
}

static ReaderEntry *kept_entry(CXReader *reader, int32_t pid) {
    if (reader->entry_count == 0) /* no array yet */
        return NULL;
    ReaderEntry key = {.pid = pid};
    return bsearch(&key, reader->entries, reader->entry_count, sizeof key, compare_entries);
}

/* Reads every listed process, in listing order; returns the record count or -1. */
static int read_listing(CXReader *reader, int proc, bool full) {
    CXProcess process;
    size_t next_count = 0, count = 0;
    bool failed = false, sorted = true;
    /* Without room to keep entries, this pass reads every process statelessly. */
    bool keep = reserve((void **)&reader->next, &reader->next_capacity, reader->pids.count, sizeof *reader->next);
    for (size_t index = 0; index < reader->pids.count && !failed; index++) {
        const ProbePid *listed = &reader->pids.entries[index];
        ReaderEntry *previous = kept_entry(reader, listed->pid);
        bool read;
        if (keep && read_through_entry(reader, proc, listed, previous, full, &reader->next[next_count], &process)) {
            sorted = sorted && (next_count == 0 || reader->next[next_count - 1].pid < listed->pid);
            next_count++;
            read = true;
        } else {
            if (previous != NULL)
                close_entry(reader, previous);
            read = probe_read_process(proc, listed->pid, full, &process);
        }
        failed = read && !add_record(reader, count++, &process);
    }
    /* Entries taken over this pass were emptied; the rest are no longer listed. */
    for (size_t index = 0; index < reader->entry_count; index++)
        close_entry(reader, &reader->entries[index]);
    if (!sorted) /* procfs lists in pid order; a fixture tree may not */
        qsort(reader->next, next_count, sizeof *reader->next, compare_entries);
    ReaderEntry *swapped = reader->entries;
    size_t capacity = reader->entry_capacity;
    reader->entries = reader->next;
    reader->entry_capacity = reader->next_capacity;
    reader->entry_count = next_count;
    reader->next = swapped;
    reader->next_capacity = capacity;
    return failed ? -1 : (int)count;
}

/* "0.00 0.01 0.05 1/181 31608": the tasks after the slash, then the last pid. */
static TaskStamp read_task_stamp(CXReader *reader, int proc) {
    TaskStamp stamp = {.known = false};
    if (!probe_proc_is_procfs())
        return stamp;
    if (reader->loadavg < 0) {
        reader->loadavg = probe_open_regular(proc, "loadavg", 0);
        if (reader->loadavg < 0)
            return stamp;
        reader->descriptors++;
    }
    char text[128];
    if (probe_pread_file(reader->loadavg, text, sizeof text, 0) <= 0)
        return stamp;
    const char *cursor = strchr(text, '/');
    if (cursor == NULL)
        return stamp;
    cursor++;
    if (!probe_parse_u64(&cursor, &stamp.tasks))
        return stamp;
    cursor = probe_skip_blanks(cursor);
    stamp.known = probe_parse_u64(&cursor, &stamp.last_pid);
    return stamp;
}

/* No task was made or released since the stamp was read. */
static bool tasks_unchanged(const TaskStamp *before, const TaskStamp *now) {
    return before->known && now->known && before->tasks == now->tasks && before->last_pid == now->last_pid;
}

/* This pass's pids: the last listing while no task came or went since it. */
static bool list_pids(CXReader *reader, int proc) {
    TaskStamp now = read_task_stamp(reader, proc);
    if (reader->pids.count > 0 && tasks_unchanged(&reader->listed, &now))
        return true;
    reader->listed.known = false;
    if (probe_list_pids(proc, &reader->pids) != 0)
        return false;
    reader->listed = now;
    return true;
}

CXReader *cx_reader_open(void) {
    CXReader *reader = calloc(1, sizeof *reader);
    if (reader == NULL)
        return NULL;
    reader->pool = malloc(1);
    if (reader->pool == NULL) {
        free(reader);
        return NULL;
    }
    reader->pool[0] = '\0';
    reader->pool_size = reader->pool_capacity = 1;
    reader->loadavg = -1;
    return reader;
}

static void close_all_entries(CXReader *reader) {
    for (size_t index = 0; index < reader->entry_count; index++)
        close_entry(reader, &reader->entries[index]);
    reader->entry_count = 0;
}

int cx_reader_list(CXReader *reader, int full, const CXProcessRecord **records) {
    if (records != NULL)
        *records = NULL;
    if (reader == NULL || records == NULL)
        return -1;
    int proc = probe_open_proc();
    if (proc < 0)
        return -1;
    int count = -1;
    reader->pool_size = 1;
    reader->budget = descriptor_budget();
    if (list_pids(reader, proc) && reader->pids.count > 0 && reader->pids.count <= INT32_MAX &&
        reserve((void **)&reader->records, &reader->record_capacity, reader->pids.count, sizeof *reader->records)) {
        count = read_listing(reader, proc, full != 0);
    }
    close(proc);
    if (count < 0) {
        close_all_entries(reader); /* no list to hand out: start over next pass */
        reader->listed.known = false;
        return -1;
    }
    for (int index = 0; index < count; index++)
        reader->records[index].path = reader->pool + (uintptr_t)reader->records[index].path;
    *records = reader->records;
    return count;
}

int cx_reader_executable(CXReader *reader, int32_t pid, char *buffer, uint32_t size) {
    char link[32];
    if (reader == NULL || buffer == NULL || size == 0 || pid < 1)
        return -1;
    ReaderEntry *entry = kept_entry(reader, pid);
    if (entry != NULL && entry->directory >= 0) {
        read_executable(reader, entry, buffer, size);
    } else {
        int proc = probe_open_proc();
        if (proc < 0)
            return -1;
        snprintf(link, sizeof link, "%d/exe", (int)pid);
        probe_executable(proc, link, buffer, size);
        close(proc);
    }
    return buffer[0] == '\0' ? -1 : 0;
}

int cx_reader_descriptors(const CXReader *reader) {
    return reader == NULL ? 0 : reader->descriptors;
}

int probe_reader_carried_status(CXReader *reader, int32_t pid) {
    const ReaderEntry *entry = reader == NULL ? NULL : kept_entry(reader, pid);
    return entry == NULL ? -1 : entry->kept.carried;
}

int probe_reader_took_record(CXReader *reader, int32_t pid) {
    const ReaderEntry *entry = reader == NULL ? NULL : kept_entry(reader, pid);
    return entry == NULL ? -1 : entry->record.taken;
}

void cx_reader_close(CXReader *reader) {
    if (reader == NULL)
        return;
    close_all_entries(reader);
    close_descriptor(reader, &reader->loadavg);
    free(reader->entries);
    free(reader->next);
    free(reader->records);
    free(reader->pool);
    probe_pids_free(&reader->pids);
    free(reader);
}
