/*
 * /proc/PID/stat and /proc/PID/status, the two files every process list
 * reads, and the identity (start time and user) built from them.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

/* Bits of the kernel's per-task flags word, which stat prints as one decimal number. */
#define PF_EXITING 0x00000004u
#define PF_KTHREAD 0x00200000u

/* Fields after the name, counted from the state (0). */
enum { STAT_PPID = 1, STAT_FLAGS = 6, STAT_UTIME = 11, STAT_STIME = 12, STAT_STARTTIME = 19 };

/* Walks the fields once, left to right, up to the start time; later ones are never looked at. On
   false, stat may already be partly filled, so the caller must discard it. */
static bool parse_stat_fields(const char *cursor, ProbeStat *stat) {
    uint64_t utime = 0, stime = 0;
    for (int field = 0; field <= STAT_STARTTIME; field++) {
        cursor = probe_skip_blanks(cursor);
        /* Text that ends before the start time is an error, so a short read can't pass as a
           process with zero times. */
        if (*cursor == '\0')
            return false;
        if (field == STAT_PPID) {
            uint64_t ppid;
            if (!probe_parse_u64(&cursor, &ppid) || ppid > INT32_MAX)
                return false;
            stat->ppid = (int32_t)ppid;
        } else if (field == STAT_FLAGS) {
            uint64_t flags;
            if (!probe_parse_u64(&cursor, &flags))
                return false;
            stat->flags = (flags & PF_KTHREAD) ? CX_FLAG_SYSTEM : 0;
            stat->exiting = (flags & PF_EXITING) != 0;
        } else if (field == STAT_UTIME || field == STAT_STIME || field == STAT_STARTTIME) {
            uint64_t value;
            if (!probe_parse_u64(&cursor, &value))
                return false;
            if (field == STAT_UTIME)
                utime = value;
            else if (field == STAT_STIME)
                stime = value;
            else
                stat->start_ticks = value;
        } else {
            /* Unused fields are stepped over as text, not parsed. The state is a letter and the
               terminal's process group can be -1, neither of which is an unsigned number. */
            while (*cursor != '\0' && *cursor != ' ')
                cursor++;
        }
    }
    /* Both are below 2^64 / CLK_TCK in any real kernel; saturate rather than wrap. */
    stat->ticks = utime > UINT64_MAX - stime ? UINT64_MAX : utime + stime;
    return true;
}

/* Splits the line around the name, then hands the rest to parse_stat_fields. For "42 (a) b) S 1
   ..." the first '(' and the last ')' give the name "a) b", and parsing resumes at " S 1". */
int probe_parse_stat(const char *text, ProbeStat *stat) {
    /* The name may hold spaces and parentheses: it runs to the last ')'. */
    const char *open = strchr(text, '(');
    const char *close = strrchr(text, ')');
    if (open == NULL || close == NULL || close < open) {
        errno = EINVAL;
        return -1;
    }
    /* The check above puts close after open, so this can't go below zero; "()" gives 0 and an
       empty name. */
    size_t length = (size_t)(close - open - 1);
    /* A name too long for the field is cut, not refused, leaving one byte for the terminator. */
    if (length >= sizeof stat->name)
        length = sizeof stat->name - 1;
    memcpy(stat->name, open + 1, length);
    stat->name[length] = '\0';
    if (!parse_stat_fields(close + 1, stat)) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

int probe_read_stat(int directory, const char *pid_dir, ProbeStat *stat) {
    char path[CX_PATH_SIZE];
    char text[PROBE_STAT_SIZE];
    /* snprintf returns the length it needed, so a result of at least the buffer size means the
       path was cut. */
    if (snprintf(path, sizeof path, "%s/stat", pid_dir) >= (int)sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (probe_read_file(directory, path, text, sizeof text, PROBE_PROC_ENTRY) < 0)
        return -1;
    return probe_parse_stat(text, stat);
}

/* Converts a status value from kB, units of 1024 bytes. The limit is tested before multiplying, so
   the product can't wrap, and bytes is left untouched on failure. */
static bool kilobytes(const char *value, uint64_t *bytes) {
    uint64_t count;
    value = probe_skip_blanks(value);
    if (!probe_parse_u64(&value, &count) || count > UINT64_MAX / 1024)
        return false;
    *bytes = count * 1024;
    return true;
}

/* "Uid:\treal\teffective\tsaved\tfilesystem": the effective one. */
static bool effective_uid(const char *value, uint32_t *uid) {
    uint64_t real, effective;
    value = probe_skip_blanks(value);
    if (!probe_parse_u64(&value, &real))
        return false;
    /* The real uid was parsed only to move the cursor past it. */
    value = probe_skip_blanks(value);
    if (!probe_parse_u64(&value, &effective) || effective > UINT32_MAX)
        return false;
    *uid = (uint32_t)effective;
    return true;
}

/* Fills status from one pass over the lines. Only a read failure or the lack of a usable Uid line
   is an error; missing memory or switch counts just leave their has_ flags false. */
int probe_scan_status(ProbeLines *lines, bool want_usage, ProbeStatus *status) {
    memset(status, 0, sizeof *status);
    uint64_t anonymous = 0, shared = 0, swapped = 0;
    int memory_fields = 0;
    for (char *line = probe_lines_next(lines); line != NULL; line = probe_lines_next(lines)) {
        uint64_t bytes;
        /* Most lines are of no interest: their first letter rules them out. */
        if (line[0] != 'U' && (!want_usage || (line[0] != 'R' && line[0] != 'V' && line[0] != 'v')))
            continue;
        if (strncmp(line, "Uid:", 4) == 0) {
            status->has_uid = effective_uid(line + 4, &status->uid);
            /* The uid is all such a caller needs, so the rest of the file is not read. */
            if (!want_usage)
                break;
        } else if (!want_usage) {
            /* Other lines starting with 'U', such as Umask, get past the letter test and stop
               here. */
            continue;
        } else if (strncmp(line, "RssAnon:", 8) == 0 && kilobytes(line + 8, &bytes)) {
            anonymous = bytes;
            memory_fields++;
        } else if (strncmp(line, "RssShmem:", 9) == 0 && kilobytes(line + 9, &bytes)) {
            shared = bytes;
            memory_fields++;
        } else if (strncmp(line, "VmSwap:", 7) == 0 && kilobytes(line + 7, &bytes)) {
            swapped = bytes;
            memory_fields++;
        } else if (strncmp(line, "voluntary_ctxt_switches:", 24) == 0) {
            const char *value = probe_skip_blanks(line + 24);
            status->has_switches = probe_parse_u64(&value, &status->voluntary_switches);
        }
    }
    if (lines->failed || !status->has_uid) {
        errno = lines->failed ? EIO : EINVAL;
        return -1;
    }
    /* Kernel threads and zombies have no memory lines at all. */
    status->has_memory = memory_fields == 3;
    /* File-backed pages are left out. Unless has_memory is set this may be a partial sum, so test
       that first. */
    status->footprint = anonymous + shared + swapped;
    return 0;
}

int probe_read_status(int directory, const char *pid_dir, bool want_usage, ProbeStatus *status) {
    char path[CX_PATH_SIZE];
    ProbeLines lines;
    /* Cleared here as well as in the scan, so status is also zeroed when the path or the open
       fails. */
    memset(status, 0, sizeof *status);
    if (snprintf(path, sizeof path, "%s/status", pid_dir) >= (int)sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (probe_lines_open(&lines, directory, path, PROBE_PROC_ENTRY) != 0)
        return -1;
    int result = probe_scan_status(&lines, want_usage, status);
    /* Closing may change errno, and the caller needs the value from the scan. */
    int saved = errno;
    probe_lines_close(&lines);
    errno = saved;
    return result;
}

__extension__ typedef unsigned __int128 uint128;

/* Multiplies before dividing to keep fractions of a second: 250 ticks at 100 per second with
   factor 1000000 give 2500000. The product can exceed 64 bits, hence the wider type; a result that
   is still too large becomes UINT64_MAX. */
static uint64_t scale(uint64_t ticks, uint64_t factor) {
    uint128 product = (uint128)ticks * factor / probe_clock_ticks();
    return product > UINT64_MAX ? UINT64_MAX : (uint64_t)product;
}

/* Start ticks count from boot, so the boot time in seconds is added after both are converted to
   microseconds. */
uint64_t probe_start_us(uint64_t start_ticks) {
    return (uint64_t)probe_boot_time() * 1000000u + scale(start_ticks, 1000000u);
}

uint64_t probe_ticks_to_ns(uint64_t ticks) {
    return scale(ticks, 1000000000u);
}

/* Both outputs are written only once both files have been read. */
int probe_identity(int32_t pid, uint64_t *start_us, uint32_t *uid) {
    char pid_dir[CX_PATH_SIZE];
    ProbeStat stat;
    ProbeStatus status;
    if (pid < 1) {
        errno = ESRCH;
        return -1;
    }
    if (probe_path(pid_dir, sizeof pid_dir, "/proc/%d", (int)pid) != 0)
        return -1;
    if (probe_read_stat(AT_FDCWD, pid_dir, &stat) != 0 || probe_read_status(AT_FDCWD, pid_dir, false, &status) != 0) {
        /* A process that ends before or between the two reads shows up as a missing file; callers
           get "no such process" instead. */
        if (errno == ENOENT)
            errno = ESRCH;
        return -1;
    }
    *start_us = probe_start_us(stat.start_ticks);
    *uid = status.uid;
    return 0;
}

int cx_identity(int32_t pid, uint64_t *start_us, uint32_t *uid) {
    uint64_t start;
    uint32_t user;
    if (start_us == NULL || uid == NULL || probe_identity(pid, &start, &user) != 0)
        return -1;
    *start_us = start;
    *uid = user;
    return 0;
}

/* Points at the state letter of /proc/PID/stat read into text, or NULL. */
static const char *read_state(int32_t pid, char *text, size_t size) {
    char path[CX_PATH_SIZE];
    if (pid < 1 || probe_path(path, sizeof path, "/proc/%d/stat", (int)pid) != 0 ||
        probe_read_file(AT_FDCWD, path, text, size, PROBE_PROC_ENTRY) < 0)
        return NULL;
    /* The state follows the name, which ends at the last ')'. */
    const char *close = strrchr(text, ')');
    if (close == NULL)
        return NULL;
    /* The result points into the caller's buffer and is valid only as long as that buffer is. */
    const char *state = probe_skip_blanks(close + 1);
    return *state == '\0' ? NULL : state;
}

/* 'Z' is a zombie, not yet reaped by its parent; 'X' and 'x' mean dead. */
static bool is_exit_state(char state) {
    return state == 'Z' || state == 'X' || state == 'x';
}

/* Returns 1 if the process has exited, 0 if not, and -1 if its state can't be read, which includes
   a pid that no longer exists. */
int cx_exited(int32_t pid) {
    char text[PROBE_STAT_SIZE];
    const char *state = read_state(pid, text, sizeof text);
    if (state == NULL)
        return -1;
    return is_exit_state(*state) ? 1 : 0;
}

/* Broader than cx_exited: also returns 1 for a process still on its way out, whose exiting flag is
   set before its state letter changes. */
int cx_exiting(int32_t pid) {
    char text[PROBE_STAT_SIZE];
    const char *state = read_state(pid, text, sizeof text);
    if (state == NULL)
        return -1;
    if (is_exit_state(*state))
        return 1;
    ProbeStat stat;
    /* Parses the text already read, so the letter and the flag come from the same read. */
    if (probe_parse_stat(text, &stat) != 0)
        return -1;
    return stat.exiting ? 1 : 0;
}
