/*
 * Reading /proc and /sys files through fixed buffers: no heap, no symbolic
 * link as the final component, nothing but regular files, never a block on a
 * FIFO. A process in uninterruptible sleep can still make a read slow.
 */
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int probe_open_regular(int directory, const char *path, unsigned flags) {
    int fd =
        openat(directory < 0 ? AT_FDCWD : directory, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    /* A per-process entry of the real procfs is a regular file by construction;
     * skipping the check saves a system call per file on every pass. */
    if ((flags & PROBE_PROC_ENTRY) != 0 && probe_proc_is_procfs())
        return fd;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

/* Regular files, sysfs attributes and single-record procfs files hand over
 * all they have in one read, so a short read is their end; files of many
 * records (PROBE_MANY_RECORDS) can return short reads before it. */
static long read_fully(int fd, off_t *offset, char *buffer, size_t size, unsigned flags) {
    size_t total = 0;
    while (total < size) {
        /* pread, so that a kept descriptor rereads from its start without a seek. */
        ssize_t count = pread(fd, buffer + total, size - total, *offset);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (count == 0)
            break;
        total += (size_t)count;
        *offset += count;
        if ((flags & PROBE_MANY_RECORDS) == 0 && total < size)
            break;
    }
    return (long)total;
}

long probe_read_file(int directory, const char *path, char *buffer, size_t size, unsigned flags) {
    if (size == 0) {
        errno = EINVAL;
        return -1;
    }
    int fd = probe_open_regular(directory, path, flags);
    if (fd < 0)
        return -1;
    long count = probe_pread_file(fd, buffer, size, flags);
    int saved = errno;
    close(fd);
    errno = saved;
    return count;
}

long probe_pread_file(int fd, char *buffer, size_t size, unsigned flags) {
    off_t offset = 0;
    if (size == 0) {
        errno = EINVAL;
        return -1;
    }
    long count = read_fully(fd, &offset, buffer, size - 1, flags);
    if (count < 0)
        return -1;
    buffer[count] = '\0';
    return count;
}

int probe_lines_open(ProbeLines *lines, int directory, const char *path, unsigned flags) {
    probe_lines_attach(lines, probe_open_regular(directory, path, flags), flags);
    lines->owned = true;
    return lines->fd < 0 ? -1 : 0;
}

void probe_lines_attach(ProbeLines *lines, int fd, unsigned flags) {
    lines->fd = fd;
    lines->owned = false;
    lines->offset = 0;
    lines->flags = flags;
    lines->ended = false;
    lines->start = 0;
    lines->end = 0;
    lines->discarding = false;
    lines->failed = false;
}

/* Moves the unread bytes to the front and reads more behind them. */
static bool refill(ProbeLines *lines) {
    size_t pending = lines->end - lines->start;
    memmove(lines->buffer, lines->buffer + lines->start, pending);
    lines->start = 0;
    lines->end = pending;
    if (lines->ended)
        return false;
    size_t room = sizeof lines->buffer - 1 - pending;
    long count = read_fully(lines->fd, &lines->offset, lines->buffer + pending, room, lines->flags);
    if (count < 0) {
        lines->failed = true;
        return false;
    }
    lines->end += (size_t)count;
    if ((lines->flags & PROBE_MANY_RECORDS) == 0 && (size_t)count < room)
        lines->ended = true;
    return count > 0;
}

char *probe_lines_next(ProbeLines *lines) {
    for (;;) {
        char *begin = lines->buffer + lines->start;
        char *newline = memchr(begin, '\n', lines->end - lines->start);
        if (newline != NULL) {
            *newline = '\0';
            lines->start = (size_t)(newline - lines->buffer) + 1;
            if (lines->discarding) {
                lines->discarding = false;
                continue;
            }
            return begin;
        }
        if (lines->end - lines->start == sizeof lines->buffer - 1) {
            /* A line longer than the buffer: drop it up to its newline. */
            lines->discarding = true;
            lines->start = lines->end;
        }
        if (!refill(lines)) {
            if (lines->failed || lines->start == lines->end || lines->discarding)
                return NULL;
            /* Last line without a newline. */
            begin = lines->buffer + lines->start;
            lines->buffer[lines->end] = '\0';
            lines->start = lines->end;
            return begin;
        }
    }
}

void probe_lines_close(ProbeLines *lines) {
    if (lines->fd >= 0 && lines->owned)
        close(lines->fd);
    lines->fd = -1;
}

bool probe_parse_u64(const char **text, uint64_t *value) {
    const char *cursor = *text;
    uint64_t result = 0;
    if (*cursor < '0' || *cursor > '9')
        return false;
    while (*cursor >= '0' && *cursor <= '9') {
        unsigned digit = (unsigned)(*cursor - '0');
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
        cursor++;
    }
    *value = result;
    *text = cursor;
    return true;
}

const char *probe_skip_blanks(const char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

long probe_read_link(int directory, const char *path, char *buffer, size_t size) {
    if (size < 2) {
        errno = ENAMETOOLONG;
        return -1;
    }
    ssize_t count = readlinkat(directory < 0 ? AT_FDCWD : directory, path, buffer, size);
    if (count < 0)
        return -1;
    if ((size_t)count >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    buffer[count] = '\0';
    return (long)count;
}
