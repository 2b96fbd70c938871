/*
 * Folder walks over glibc fts: physical (symbolic links are reported, never
 * followed), no chdir, entries in the order the file system returns them,
 * each directory once, before its contents.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

/* Walks a tree one entry at a time, either over an fts stream or, when the walk's parallel field
   is set, by handing calls to the parallel_ functions. Both open functions share open_walk and
   differ only in their fts options. cx_disk_next keeps the node it just reported in last, and
   cx_disk_skip acts on that node, so a skip belongs between the call that returned a directory and
   the next one. */
static CXDiskWalk *open_walk(const char *root, int options) {
    if (root == NULL || root[0] == '\0')
        return NULL;
    char *copy = strdup(root);
    if (copy == NULL)
        return NULL;
    char *paths[] = {copy, NULL};
    FTS *stream = fts_open(paths, options, NULL);
    free(copy); /* fts keeps its own copy of each root path */
    if (stream == NULL)
        return NULL;
    /* Zeroed memory leaves parallel NULL, which selects the fts path, and last NULL, which makes a
       skip before the first entry do nothing. */
    CXDiskWalk *walk = calloc(1, sizeof *walk);
    if (walk == NULL) {
        fts_close(stream);
        return NULL;
    }
    walk->stream = stream;
    return walk;
}

CXDiskWalk *cx_disk_open(const char *root) {
    return open_walk(root, FTS_NOCHDIR | FTS_PHYSICAL);
}

/* FTS_XDEV keeps the walk from descending into directories on a device other than the root's. */
CXDiskWalk *cx_disk_open_volume(const char *root) {
    return open_walk(root, FTS_NOCHDIR | FTS_PHYSICAL | FTS_XDEV);
}

static int32_t kind_of(unsigned short info) {
    switch (info) {
    case FTS_D:
        return CX_DISK_DIRECTORY;
    case FTS_F:
        return CX_DISK_FILE;
    case FTS_SL:
    case FTS_SLNONE:
        return CX_DISK_SYMLINK;
    case FTS_DNR:
    case FTS_ERR:
    case FTS_NS:
    case FTS_DC:
        return CX_DISK_ERROR;
    default: /* FTS_DEFAULT, FTS_DOT, FTS_NSOK, FTS_W */
        return CX_DISK_OTHER;
    }
}

/* The kernel's compact 32-bit device encoding, so equal devices compare equal. */
int32_t cx_disk_device(uint32_t major_number, uint32_t minor_number) {
    /* The low 8 bits of the minor stay in place, the major starts at bit 8 and the rest of the
       minor at bit 20: major 8, minor 259 (0x103) gives 0x100803. */
    return (int32_t)((minor_number & 0xffu) | (major_number << 8) | ((minor_number & ~0xffu) << 12));
}

static void fill_status(const struct stat *status, int32_t kind, CXDiskEntry *entry) {
    entry->inode = (uint64_t)status->st_ino;
    /* st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks are 4096
       bytes. */
    entry->allocated = status->st_blocks > 0 ? (uint64_t)status->st_blocks * 512u : 0;
    entry->size = kind != CX_DISK_DIRECTORY && status->st_size > 0 ? (uint64_t)status->st_size : 0;
    entry->links = (uint64_t)status->st_nlink;
    entry->modified = (int64_t)status->st_mtim.tv_sec;
    entry->device = cx_disk_device(major(status->st_dev), minor(status->st_dev));
    entry->uid = (uint32_t)status->st_uid;
}

int cx_disk_next(CXDiskWalk *walk, CXDiskEntry *entry) {
    if (walk == NULL || entry == NULL)
        return -1;
    if (walk->parallel != NULL)
        return parallel_next(walk->parallel, entry);
    FTSENT *node;
    do {
        /* fts_read returns NULL both at the end and on failure; only errno tells them apart, so it
           is cleared before each read. */
        errno = 0;
        node = fts_read(walk->stream);
    } while (node != NULL && node->fts_info == FTS_DP);
    if (node == NULL) {
        /* Forgetting the node turns a skip after the end into a no-op. */
        walk->last = NULL;
        return errno == 0 ? 0 : -1;
    }
    walk->last = node;
    memset(entry, 0, sizeof *entry);
    /* The path stays in fts's own buffer, so a caller must copy it to keep it past the next read
       or the close. */
    entry->path = node->fts_path;
    entry->kind = kind_of(node->fts_info);
    if (entry->kind == CX_DISK_ERROR)
        entry->error = node->fts_errno;
    else if (node->fts_statp != NULL && node->fts_info != FTS_NSOK)
        fill_status(node->fts_statp, entry->kind, entry);
    return 1;
}

void cx_disk_skip(CXDiskWalk *walk) {
    if (walk != NULL && walk->parallel != NULL)
        parallel_skip(walk->parallel);
    else if (walk != NULL && walk->last != NULL)
        fts_set(walk->stream, walk->last, FTS_SKIP);
}

void cx_disk_interrupt(CXDiskWalk *walk) {
    if (walk != NULL && walk->parallel != NULL)
        parallel_interrupt(walk->parallel);
}

void cx_disk_close(CXDiskWalk *walk) {
    if (walk == NULL)
        return;
    if (walk->parallel != NULL)
        parallel_close(walk->parallel);
    else
        fts_close(walk->stream);
    free(walk);
}
