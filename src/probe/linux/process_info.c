/*
 * Single-process details: executable, working folder and arguments.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char deleted_suffix[] = " (deleted)";

/* The kernel appends " (deleted)" to a link whose target is gone; a real name
 * can end that way too, so the link count decides. */
bool probe_target_deleted(int directory, const char *link_path, const char *target, size_t length) {
    size_t suffix = sizeof deleted_suffix - 1;
    struct stat status;
    return length > suffix && strcmp(target + length - suffix, deleted_suffix) == 0 &&
           fstatat(directory < 0 ? AT_FDCWD : directory, link_path, &status, 0) == 0 && status.st_nlink == 0;
}

void probe_executable(int directory, const char *link_path, char *out, size_t size) {
    probe_executable_from(directory, link_path, directory, link_path, out, size);
}

void probe_executable_from(int link, const char *link_path, int directory, const char *stat_path, char *out,
                           size_t size) {
    if (size == 0)
        return;
    long length = probe_read_link(link, link_path, out, size);
    if (length < 0) {
        out[0] = '\0';
        return;
    }
    /* A binary replaced on disk (an upgrade) keeps the path it ran from. */
    if (probe_target_deleted(directory, stat_path, out, (size_t)length))
        out[length - (long)(sizeof deleted_suffix - 1)] = '\0';
}

int cx_path(int32_t pid, char *buffer, uint32_t size) {
    char link[CX_PATH_SIZE];
    if (buffer == NULL || size == 0 || pid < 1 || probe_path(link, sizeof link, "/proc/%d/exe", (int)pid) != 0)
        return -1;
    probe_executable(AT_FDCWD, link, buffer, size);
    return buffer[0] == '\0' ? -1 : 0;
}

int cx_cwd(int32_t pid, char *buffer, uint32_t size) {
    char link[CX_PATH_SIZE];
    char target[CX_PATH_SIZE];
    if (buffer == NULL || size == 0 || pid < 1 || probe_path(link, sizeof link, "/proc/%d/cwd", (int)pid) != 0)
        return -1;
    long length = probe_read_link(AT_FDCWD, link, target, sizeof target);
    /* A folder that was removed is no place to attribute work to. */
    if (length <= 0 || (size_t)length >= size || probe_target_deleted(AT_FDCWD, link, target, (size_t)length))
        return -1;
    memcpy(buffer, target, (size_t)length + 1);
    return 0;
}

int cx_cwd_state(int32_t pid, char *buffer, uint32_t size) {
    char link[CX_PATH_SIZE];
    char target[CX_PATH_SIZE];
    if (buffer == NULL || size == 0 || pid < 1 || probe_path(link, sizeof link, "/proc/%d/cwd", (int)pid) != 0)
        return CX_CWD_FAILED;
    long length = probe_read_link(AT_FDCWD, link, target, sizeof target);
    if (length < 0)
        return errno == EACCES || errno == EPERM ? CX_CWD_REFUSED : CX_CWD_FAILED;
    int state = CX_CWD_FOLDER;
    if (probe_target_deleted(AT_FDCWD, link, target, (size_t)length)) {
        length -= (long)(sizeof deleted_suffix - 1);
        target[length] = '\0';
        state = CX_CWD_DELETED;
    }
    if (length == 0 || (size_t)length >= size)
        return CX_CWD_FAILED;
    memcpy(buffer, target, (size_t)length + 1);
    return state;
}

/*
 * Copies NUL-terminated arguments from /proc/PID/cmdline as they stream in.
 * An argument is kept only when it fits with its NUL; the first one that does
 * not stops the copy, so none is ever cut.
 */
typedef struct ArgumentBlock {
    char *out;
    size_t size;
    size_t length;  /* committed bytes */
    size_t pending; /* bytes of the argument being read */
    size_t seen;    /* arguments read */
    bool stopped;
} ArgumentBlock;

static void argument_byte(ArgumentBlock *block, char byte) {
    if (block->length + block->pending + 1 > block->size) {
        block->stopped = true;
        return;
    }
    block->out[block->length + block->pending] = byte;
    if (byte != '\0') {
        block->pending++;
        return;
    }
    block->seen++;
    block->length += block->pending + 1;
    block->pending = 0;
}

int cx_arguments(int32_t pid, char *buffer, uint32_t size, uint32_t *length) {
    char path[CX_PATH_SIZE];
    char chunk[4096];
    if (buffer == NULL || length == NULL || pid < 1 || probe_path(path, sizeof path, "/proc/%d/cmdline", (int)pid) != 0)
        return -1;
    int fd = probe_open_regular(AT_FDCWD, path, PROBE_PROC_ENTRY);
    if (fd < 0)
        return -1;
    ArgumentBlock block = {.out = buffer, .size = size};
    size_t total = 0;
    int result = 0;
    while (!block.stopped && total < CX_ARGUMENTS_SIZE) {
        size_t want = CX_ARGUMENTS_SIZE - total < sizeof chunk ? CX_ARGUMENTS_SIZE - total : sizeof chunk;
        ssize_t count = read(fd, chunk, want);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result = -1;
            break;
        }
        if (count == 0)
            break;
        total += (size_t)count;
        for (ssize_t index = 0; index < count && !block.stopped; index++) {
            argument_byte(&block, chunk[index]);
            if (block.seen > CX_ARGUMENTS_MAX)
                result = -1, block.stopped = true;
        }
    }
    close(fd);
    /* Kernel threads and zombies have no arguments to read. */
    if (total == 0)
        result = -1;
    *length = (uint32_t)block.length;
    return result;
}
