/*
 * The parallel folder walk: worker threads list folders ahead of the caller
 * (openat O_NOFOLLOW, getdents64, statx without following links) while the
 * caller takes entries in pre-order, so the order never depends on which
 * thread read what. Each folder is opened by name relative to its parent's
 * descriptor, which stays open until the last of its subfolders is opened:
 * depth is bounded by descriptors, never by PATH_MAX, and paths are only
 * built for the caller's entries (and, when lists of paths are given, to
 * match them). Pending folders wait in a heap ordered by their pre-order
 * position: the folder the caller needs next is always the first one, and the
 * caller reads it itself when no worker has taken it. Workers pause while the
 * folders read and not yet left hold more than READ_AHEAD entries. The caller
 * takes plain entries of a folder it is in without the lock: a folder's items
 * never change once it is read. Threads are woken only when there is
 * something for them: idle workers one per folder queued (or all when the
 * read-ahead frees up), the caller only when the folder it waits for is read.
 * A folder is listed into the reading thread's scratch buffers and kept in
 * two blocks of exactly its size, so the heap neither grows by doubling nor
 * churns while folders come and go.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { READ_AHEAD = 1 << 18, MAX_THREADS = 16, LISTING_BUFFER = 64 * 1024 };

enum FolderState { PENDING, READING, DONE };

struct Folder;

typedef struct Item {
    size_t name;           /* offset into the folder's names */
    CXDiskEntry status;    /* path unset */
    struct Folder *folder; /* to be entered; owned */
} Item;

typedef struct Folder {
    char *path;      /* owned; the root's, and every folder's when lists of paths are given */
    int fd;          /* open while subfolders remain to be opened, else -1 */
    size_t unopened; /* subfolders not yet opened */
    int openers;     /* subfolders being opened through fd and names right now */
    bool released;   /* let go while openers remain: the last of them frees it */
    int32_t device;
    struct Folder *parent;
    size_t index; /* in the parent's items */
    size_t depth;
    enum FolderState state;
    bool abandoned; /* skipped while a worker read it: the worker frees it */
    size_t heap;    /* position in the pending heap while PENDING */
    int error;      /* errno of a folder that cannot be listed */
    Item *items;
    size_t count;
    char *names;
} Folder;

struct CXParallelWalk {
    pthread_mutex_t lock;
    pthread_cond_t work;  /* workers: a folder to read, or closing */
    pthread_cond_t ready; /* caller: a folder was read */
    Folder **heap;
    size_t pending, heapCapacity;
    size_t buffered; /* entries of folders read and not yet released */
    int idle;        /* workers waiting for work */
    Folder *awaited; /* the folder the caller waits for, if any */
    bool closing;    /* set under the lock; read without it only atomically */
    pthread_t threads[MAX_THREADS];
    int threadCount;

    char **enter, **leaveOut; /* null-terminated copies */
    bool tracksPaths;         /* either list names a path: folders keep theirs */
    bool crossDevices;        /* enters every mount point */
    CXDiskEntry rootStatus;
    bool rootReported, finished;
    Folder *root;
    /* the caller's open folders, from the root outwards */
    struct Frame {
        Folder *folder;
        size_t next;       /* next item to take */
        size_t pathLength; /* of the folder's own path at the start of path */
    } * stack;
    size_t depth, stackCapacity;
    bool lastPushed; /* the entry returned last opened a folder */
    char *path;      /* the entry returned last */
    size_t pathLength, pathCapacity;
    struct Listing *scratch; /* the caller's, for folders it reads itself */
};

/* Makes room for needed elements of size bytes; false when memory runs out. */
static bool reserve(void *array, size_t *capacity, size_t needed, size_t size, size_t initial) {
    if (needed <= *capacity)
        return true;
    size_t grown = *capacity ? *capacity : initial;
    while (grown < needed)
        grown *= 2;
    void *moved = realloc(*(void **)array, grown * size);
    if (moved == NULL)
        return false;
    *(void **)array = moved;
    *capacity = grown;
    return true;
}

/* ---- pre-order position ---- */

static bool before(const Folder *a, const Folder *b) {
    while (a->depth > b->depth) {
        if (a->parent == b)
            return false;
        a = a->parent;
    }
    while (b->depth > a->depth) {
        if (b->parent == a)
            return true;
        b = b->parent;
    }
    while (a->parent != b->parent) {
        a = a->parent;
        b = b->parent;
    }
    return a->index < b->index;
}

static void heap_set(struct CXParallelWalk *walk, size_t at, Folder *folder) {
    walk->heap[at] = folder;
    folder->heap = at;
}

static void heap_up(struct CXParallelWalk *walk, size_t at) {
    Folder *folder = walk->heap[at];
    while (at > 0 && before(folder, walk->heap[(at - 1) / 2])) {
        heap_set(walk, at, walk->heap[(at - 1) / 2]);
        at = (at - 1) / 2;
    }
    heap_set(walk, at, folder);
}

static void heap_down(struct CXParallelWalk *walk, size_t at) {
    Folder *folder = walk->heap[at];
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= walk->pending)
            break;
        if (child + 1 < walk->pending && before(walk->heap[child + 1], walk->heap[child]))
            child++;
        if (!before(walk->heap[child], folder))
            break;
        heap_set(walk, at, walk->heap[child]);
        at = child;
    }
    heap_set(walk, at, folder);
}

static bool heap_push(struct CXParallelWalk *walk, Folder *folder) {
    if (!reserve(&walk->heap, &walk->heapCapacity, walk->pending + 1, sizeof *walk->heap, 256))
        return false;
    heap_set(walk, walk->pending++, folder);
    heap_up(walk, walk->pending - 1);
    return true;
}

static void heap_remove(struct CXParallelWalk *walk, Folder *folder) {
    size_t at = folder->heap;
    Folder *last = walk->heap[--walk->pending];
    if (at == walk->pending)
        return;
    heap_set(walk, at, last);
    heap_up(walk, at);
    heap_down(walk, last->heap);
}

/* ---- folders ---- */

static Folder *folder_new(char *path, int32_t device, Folder *parent, size_t index) {
    Folder *folder = calloc(1, sizeof *folder);
    if (folder == NULL) {
        free(path);
        return NULL;
    }
    folder->path = path;
    folder->fd = -1;
    folder->device = device;
    folder->parent = parent;
    folder->index = index;
    folder->depth = parent != NULL ? parent->depth + 1 : 0;
    return folder;
}

/* Under the lock: one subfolder of folder was opened, or will never be; the
 * last one lets the folder's descriptor go. */
static void subfolder_settled(Folder *folder) {
    if (folder->unopened > 0 && --folder->unopened == 0 && folder->fd >= 0) {
        close(folder->fd);
        folder->fd = -1;
    }
}

/* Under the lock: entries left the read-ahead; the workers it paused may go
 * on. */
static void entries_released(struct CXParallelWalk *walk, size_t count) {
    bool paused = walk->buffered >= READ_AHEAD;
    walk->buffered -= count;
    if (paused && walk->buffered < READ_AHEAD && walk->idle > 0)
        pthread_cond_broadcast(&walk->work);
}

/* Frees a folder and everything below it; under the lock. Folders a worker
 * is reading are left to that worker. */
static void folder_release(struct CXParallelWalk *walk, Folder *folder) {
    if (folder == NULL)
        return;
    if (folder->state == READING) {
        folder->abandoned = true;
        return;
    }
    if (folder->state == PENDING) {
        heap_remove(walk, folder);
        if (folder->parent != NULL)
            subfolder_settled(folder->parent);
    }
    for (size_t i = 0; i < folder->count; i++)
        folder_release(walk, folder->items[i].folder);
    if (folder->state == DONE)
        entries_released(walk, folder->count);
    free(folder->items);
    free(folder->path);
    folder->items = NULL;
    folder->path = NULL;
    folder->count = 0;
    if (folder->openers > 0) {
        folder->released = true; /* its descriptor and names are still in use */
        return;
    }
    if (folder->fd >= 0)
        close(folder->fd);
    free(folder->names);
    free(folder);
}

/* Under the lock: a subfolder's open through parent is over. */
static void opening_done(Folder *parent) {
    parent->openers--;
    subfolder_settled(parent);
    if (parent->released && parent->openers == 0) {
        if (parent->fd >= 0)
            close(parent->fd);
        free(parent->names);
        free(parent);
    }
}

/* A freshly read folder nobody wants: its subfolders were never queued. */
static void folder_drop(Folder *folder) {
    for (size_t i = 0; i < folder->count; i++)
        if (folder->items[i].folder != NULL) {
            folder->items[i].folder->state = DONE;
            folder_drop(folder->items[i].folder);
        }
    if (folder->fd >= 0)
        close(folder->fd);
    free(folder->items);
    free(folder->names);
    free(folder->path);
    free(folder);
}

static bool listed(char *const *paths, const char *path) {
    for (; paths != NULL && *paths != NULL; paths++)
        if (strcmp(*paths, path) == 0)
            return true;
    return false;
}

static char *child_path(const char *folder, const char *name) {
    size_t length = strlen(folder), nameLength = strlen(name);
    bool slash = length == 0 || folder[length - 1] != '/';
    char *path = malloc(length + slash + nameLength + 1);
    if (path == NULL)
        return NULL;
    memcpy(path, folder, length);
    if (slash)
        path[length++] = '/';
    memcpy(path + length, name, nameLength + 1);
    return path;
}

static void fill_statx(const struct statx *status, CXDiskEntry *entry) {
    mode_t mode = status->stx_mode;
    entry->kind = S_ISDIR(mode)   ? CX_DISK_DIRECTORY
                  : S_ISREG(mode) ? CX_DISK_FILE
                  : S_ISLNK(mode) ? CX_DISK_SYMLINK
                                  : CX_DISK_OTHER;
    entry->inode = status->stx_ino;
    entry->allocated = status->stx_blocks * 512u;
    entry->size = entry->kind != CX_DISK_DIRECTORY ? status->stx_size : 0;
    entry->links = status->stx_nlink;
    entry->modified = status->stx_mtime.tv_sec;
    entry->device = cx_disk_device(status->stx_dev_major, status->stx_dev_minor);
    entry->uid = status->stx_uid;
}

static int stat_at(int directory, const char *name, CXDiskEntry *entry) {
    struct statx status;
    unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_INO | STATX_NLINK | STATX_BLOCKS | STATX_SIZE | STATX_MTIME | STATX_UID;
    if (statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &status) != 0) {
        memset(entry, 0, sizeof *entry);
        entry->kind = CX_DISK_ERROR;
        entry->error = errno;
        return -1;
    }
    fill_statx(&status, entry);
    return 0;
}

/* A thread's scratch buffers for one folder's names and items, grown to the
 * largest folder it has read and reused for the next. */
typedef struct Listing {
    Item *items;
    size_t count, capacity;
    char *names;
    size_t namesLength, namesCapacity;
} Listing;

static void listing_free(Listing *listing) {
    if (listing == NULL)
        return;
    free(listing->items);
    free(listing->names);
    free(listing);
}

static bool listing_add(Listing *listing, const char *name, size_t length) {
    if (!reserve(&listing->items, &listing->capacity, listing->count + 1, sizeof *listing->items, 256) ||
        !reserve(&listing->names, &listing->namesCapacity, listing->namesLength + length + 1, 1, 16384))
        return false;
    Item *item = &listing->items[listing->count++];
    memset(item, 0, sizeof *item);
    item->name = listing->namesLength;
    memcpy(listing->names + listing->namesLength, name, length + 1);
    listing->namesLength += length + 1;
    return true;
}

/* Outside the lock: opens a folder by name in its parent's descriptor (the
 * root by its path); -1 with the folder's error set when it cannot be. */
static int open_folder(Folder *folder, int parent, const char *name) {
    int directory = parent >= 0 || folder->parent == NULL
                        ? openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                        : -1;
    if (directory < 0)
        folder->error = folder->parent != NULL && parent < 0 ? EBADF : errno != 0 ? errno : EIO;
    return directory;
}

/* Reads the names of one folder, then the status of each. Outside the lock:
 * the folder is READING and only this thread touches it. The folder keeps
 * the descriptor while it has subfolders to open. */
static void read_folder(const struct CXParallelWalk *walk, Folder *folder, int directory, Listing *scratch) {
    int error = 0;
    size_t subfolders = 0;
    if (directory < 0)
        return;
    if (scratch == NULL) {
        folder->error = ENOMEM;
        close(directory);
        return;
    }
    Listing listing = *scratch;
    listing.count = 0;
    listing.namesLength = 0;
    static _Thread_local char buffer[LISTING_BUFFER];
    for (;;) {
        if (__atomic_load_n(&walk->closing, __ATOMIC_RELAXED)) {
            error = ECANCELED;
            break;
        }
        long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        for (long at = 0; at < got;) {
            const char *record = buffer + at;
            unsigned short length;
            memcpy(&length, record + 16, sizeof length);
            const char *name = record + 19;
            at += length;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
                continue;
            if (!listing_add(&listing, name, strlen(name))) {
                error = ENOMEM;
                break;
            }
        }
        if (error != 0)
            break;
    }
    for (size_t i = 0; i < listing.count && error == 0; i++) {
        /* A large folder takes a while: a closing walk wants nothing of it. */
        if (__atomic_load_n(&walk->closing, __ATOMIC_RELAXED)) {
            error = ECANCELED;
            break;
        }
        Item *item = &listing.items[i];
        const char *name = listing.names + item->name;
        if (stat_at(directory, name, &item->status) != 0 || item->status.kind != CX_DISK_DIRECTORY)
            continue;
        char *path = NULL;
        if (walk->tracksPaths && (path = child_path(folder->path, name)) == NULL) {
            error = ENOMEM;
            break;
        }
        bool mountPoint = !walk->crossDevices && item->status.device != folder->device;
        if (path != NULL && (listed(walk->leaveOut, path) || (mountPoint && !listed(walk->enter, path)))) {
            free(path);
            continue;
        }
        if (path == NULL && mountPoint)
            continue;
        item->folder = folder_new(path, item->status.device, folder, i);
        if (item->folder == NULL)
            error = ENOMEM;
        else
            subfolders++;
    }
    /* The scratch keeps its buffers; the folder gets copies of its size. */
    *scratch = listing;
    if (error == 0 && listing.count > 0) {
        folder->items = malloc(listing.count * sizeof *listing.items);
        folder->names = malloc(listing.namesLength);
        if (folder->items == NULL || folder->names == NULL) {
            free(folder->items);
            free(folder->names);
            folder->items = NULL;
            folder->names = NULL;
            error = ENOMEM;
        } else {
            memcpy(folder->items, listing.items, listing.count * sizeof *listing.items);
            memcpy(folder->names, listing.names, listing.namesLength);
            folder->count = listing.count;
        }
    }
    if (error != 0) {
        folder->error = error;
        subfolders = 0;
        for (size_t i = 0; i < listing.count; i++)
            if (listing.items[i].folder != NULL) {
                listing.items[i].folder->state = DONE;
                folder_drop(listing.items[i].folder);
                listing.items[i].folder = NULL;
            }
    }
    if (subfolders > 0) {
        folder->fd = directory;
        folder->unopened = subfolders;
    } else {
        close(directory);
    }
}

/* Under the lock: publishes a folder just read, or frees it when skipped. */
static void complete_folder(struct CXParallelWalk *walk, Folder *folder) {
    if (folder->abandoned) {
        folder_drop(folder);
        return;
    }
    folder->state = DONE;
    walk->buffered += folder->count;
    int queued = 0;
    for (size_t i = 0; i < folder->count; i++) {
        Folder *child = folder->items[i].folder;
        if (child == NULL)
            continue;
        if (heap_push(walk, child)) {
            queued++;
            continue;
        }
        child->state = DONE;
        folder_drop(child);
        folder->items[i].folder = NULL;
        folder->items[i].status.kind = CX_DISK_ERROR;
        folder->items[i].status.error = ENOMEM;
        subfolder_settled(folder);
    }
    if (walk->awaited == folder)
        pthread_cond_signal(&walk->ready);
    if (walk->buffered < READ_AHEAD)
        for (int i = 0; i < queued && i < walk->idle; i++)
            pthread_cond_signal(&walk->work);
}

/* Under the lock: reads a pending folder on this thread. */
static void take_folder(struct CXParallelWalk *walk, Folder *folder, Listing *scratch) {
    heap_remove(walk, folder);
    folder->state = READING;
    /* The parent's descriptor and names stay while this folder is opened
     * and read outside the lock, even when the caller lets the parent go. */
    Folder *parent = folder->parent;
    int from = AT_FDCWD;
    const char *name = folder->path;
    if (parent != NULL) {
        parent->openers++;
        from = parent->fd;
        name = parent->names + parent->items[folder->index].name;
    }
    pthread_mutex_unlock(&walk->lock);
    read_folder(walk, folder, open_folder(folder, from, name), scratch);
    pthread_mutex_lock(&walk->lock);
    if (parent != NULL)
        opening_done(parent);
    complete_folder(walk, folder);
}

static void *worker(void *argument) {
    struct CXParallelWalk *walk = argument;
    Listing *scratch = calloc(1, sizeof *scratch);
    pthread_mutex_lock(&walk->lock);
    for (;;) {
        while (!walk->closing && (walk->pending == 0 || walk->buffered >= READ_AHEAD)) {
            walk->idle++;
            pthread_cond_wait(&walk->work, &walk->lock);
            walk->idle--;
        }
        if (walk->closing)
            break;
        take_folder(walk, walk->heap[0], scratch);
    }
    pthread_mutex_unlock(&walk->lock);
    listing_free(scratch);
    return NULL;
}

/* Under the lock: waits until the folder is read, reading it here when no
 * worker has taken it. */
static void await_folder(struct CXParallelWalk *walk, Folder *folder) {
    if (folder->state == PENDING)
        take_folder(walk, folder, walk->scratch);
    walk->awaited = folder;
    while (folder->state != DONE && !walk->closing)
        pthread_cond_wait(&walk->ready, &walk->lock);
    walk->awaited = NULL;
}

/* ---- the caller's side ---- */

static char **copy_list(const char *const *paths) {
    size_t count = 0;
    while (paths != NULL && paths[count] != NULL)
        count++;
    char **copy = calloc(count + 1, sizeof *copy);
    for (size_t i = 0; copy != NULL && i < count; i++)
        if ((copy[i] = strdup(paths[i])) == NULL) {
            for (size_t j = 0; j < i; j++)
                free(copy[j]);
            free(copy);
            copy = NULL;
        }
    return copy;
}

static void free_list(char **paths) {
    for (size_t i = 0; paths != NULL && paths[i] != NULL; i++)
        free(paths[i]);
    free(paths);
}

/* The path of an entry: name after the first base bytes of the path, which
 * hold its folder's path (base 0: name is the whole path). */
static bool set_path(struct CXParallelWalk *walk, size_t base, const char *name) {
    size_t nameLength = strlen(name);
    bool slash = base > 0 && walk->path[base - 1] != '/';
    if (!reserve(&walk->path, &walk->pathCapacity, base + slash + nameLength + 1, 1, 256))
        return false;
    if (slash)
        walk->path[base++] = '/';
    memcpy(walk->path + base, name, nameLength + 1);
    walk->pathLength = base + nameLength;
    return true;
}

/* Enters a folder just reported: its path is the one set last. */
static bool push_frame(struct CXParallelWalk *walk, Folder *folder) {
    if (!reserve(&walk->stack, &walk->stackCapacity, walk->depth + 1, sizeof *walk->stack, 64))
        return false;
    walk->stack[walk->depth].folder = folder;
    walk->stack[walk->depth].next = 0;
    walk->stack[walk->depth].pathLength = walk->pathLength;
    walk->depth++;
    return true;
}

/* Under the lock: the caller has left the folder on top of its stack. */
static void pop_frame(struct CXParallelWalk *walk) {
    Folder *folder = walk->stack[--walk->depth].folder;
    if (folder->parent != NULL)
        folder->parent->items[folder->index].folder = NULL;
    else
        walk->root = NULL;
    folder_release(walk, folder);
}

/* Under the lock: reports a folder that was read, or its error. */
static int report_folder(struct CXParallelWalk *walk, Folder *folder, const CXDiskEntry *status, CXDiskEntry *entry) {
    await_folder(walk, folder);
    /* Interrupted: a worker may still be reading it; closing waits for it. */
    if (folder->state != DONE)
        return 0;
    if (folder->error != 0) {
        entry->kind = CX_DISK_ERROR;
        entry->error = folder->error;
        if (folder->parent != NULL)
            folder->parent->items[folder->index].folder = NULL;
        else
            walk->root = NULL;
        folder_release(walk, folder);
        return 1;
    }
    *entry = *status;
    entry->path = walk->path;
    if (!push_frame(walk, folder))
        return -1;
    walk->lastPushed = true;
    return 1;
}

/* A file or other item of the caller's innermost folder, taken without the
 * lock; false when the next entry needs it. */
static bool take_plain(struct CXParallelWalk *walk, CXDiskEntry *entry) {
    if (!walk->rootReported || walk->depth == 0)
        return false;
    struct Frame *frame = &walk->stack[walk->depth - 1];
    Folder *folder = frame->folder;
    if (frame->next >= folder->count || folder->items[frame->next].folder != NULL)
        return false;
    const Item *item = &folder->items[frame->next];
    if (!set_path(walk, frame->pathLength, folder->names + item->name))
        return false;
    frame->next++;
    *entry = item->status;
    entry->path = walk->path;
    walk->lastPushed = false;
    return true;
}

int parallel_next(struct CXParallelWalk *walk, CXDiskEntry *entry) {
    if (walk->finished || __atomic_load_n(&walk->closing, __ATOMIC_RELAXED))
        return 0;
    if (take_plain(walk, entry))
        return 1;
    memset(entry, 0, sizeof *entry);
    pthread_mutex_lock(&walk->lock);
    int result = 0;
    walk->lastPushed = false;
    if (!walk->rootReported) {
        walk->rootReported = true;
        if (!set_path(walk, 0, walk->root->path))
            result = -1;
        else if (walk->rootStatus.kind != CX_DISK_DIRECTORY) {
            *entry = walk->rootStatus;
            entry->path = walk->path;
            folder_release(walk, walk->root);
            walk->root = NULL;
            result = 1;
        } else
            result = report_folder(walk, walk->root, &walk->rootStatus, entry);
        entry->path = walk->path;
        pthread_mutex_unlock(&walk->lock);
        return result;
    }
    while (walk->depth > 0) {
        struct Frame *frame = &walk->stack[walk->depth - 1];
        Folder *folder = frame->folder;
        size_t at = frame->next;
        if (at == folder->count) {
            pop_frame(walk);
            continue;
        }
        frame->next = at + 1;
        Item *item = &folder->items[at];
        if (!set_path(walk, frame->pathLength, folder->names + item->name)) {
            result = -1;
            break;
        }
        entry->path = walk->path;
        if (item->folder != NULL) {
            result = report_folder(walk, item->folder, &item->status, entry);
        } else {
            *entry = item->status;
            result = 1;
        }
        entry->path = walk->path;
        break;
    }
    if (result == 0)
        walk->finished = true;
    pthread_mutex_unlock(&walk->lock);
    return result;
}

void parallel_skip(struct CXParallelWalk *walk) {
    pthread_mutex_lock(&walk->lock);
    if (walk->lastPushed && walk->depth > 0)
        pop_frame(walk);
    walk->lastPushed = false;
    pthread_mutex_unlock(&walk->lock);
}

void parallel_interrupt(struct CXParallelWalk *walk) {
    pthread_mutex_lock(&walk->lock);
    __atomic_store_n(&walk->closing, true, __ATOMIC_RELAXED);
    pthread_cond_broadcast(&walk->work);
    pthread_cond_broadcast(&walk->ready);
    pthread_mutex_unlock(&walk->lock);
}

void parallel_close(struct CXParallelWalk *walk) {
    pthread_mutex_lock(&walk->lock);
    __atomic_store_n(&walk->closing, true, __ATOMIC_RELAXED);
    pthread_cond_broadcast(&walk->work);
    pthread_mutex_unlock(&walk->lock);
    for (int i = 0; i < walk->threadCount; i++)
        pthread_join(walk->threads[i], NULL);
    /* Everything left hangs below the root, or below the first open folder. */
    Folder *top = walk->root;
    if (top == NULL && walk->depth > 0)
        top = walk->stack[0].folder;
    folder_release(walk, top);
    pthread_mutex_destroy(&walk->lock);
    pthread_cond_destroy(&walk->work);
    pthread_cond_destroy(&walk->ready);
    free_list(walk->enter);
    free_list(walk->leaveOut);
    free(walk->heap);
    free(walk->stack);
    free(walk->path);
    listing_free(walk->scratch);
    free(walk);
}

static int thread_count(int32_t threads) {
    long count = threads >= 1 ? threads : sysconf(_SC_NPROCESSORS_ONLN);
    return count < 1 ? 1 : count > MAX_THREADS ? MAX_THREADS : (int)count;
}

static CXDiskWalk *open_parallel(const char *root, const char *const *enter, const char *const *leave_out,
                                 int32_t threads, bool crossDevices) {
    if (root == NULL || root[0] == '\0')
        return NULL;
    CXDiskWalk *handle = calloc(1, sizeof *handle);
    struct CXParallelWalk *walk = calloc(1, sizeof *walk);
    char *path = strdup(root);
    if (handle == NULL || walk == NULL || path == NULL) {
        free(handle);
        free(walk);
        free(path);
        return NULL;
    }
    pthread_mutex_init(&walk->lock, NULL);
    pthread_cond_init(&walk->work, NULL);
    pthread_cond_init(&walk->ready, NULL);
    walk->crossDevices = crossDevices;
    walk->enter = copy_list(enter);
    walk->leaveOut = copy_list(leave_out);
    walk->tracksPaths = (enter != NULL && enter[0] != NULL) || (leave_out != NULL && leave_out[0] != NULL);
    walk->root = folder_new(path, 0, NULL, 0);
    walk->scratch = calloc(1, sizeof *walk->scratch);
    if (walk->scratch == NULL || walk->enter == NULL || walk->leaveOut == NULL || walk->root == NULL ||
        stat_at(AT_FDCWD, root, &walk->rootStatus) != 0) {
        if (walk->root != NULL)
            walk->root->state = DONE;
        parallel_close(walk);
        free(handle);
        return NULL;
    }
    walk->root->device = walk->rootStatus.device;
    if (walk->rootStatus.kind == CX_DISK_DIRECTORY)
        heap_push(walk, walk->root);
    else
        walk->root->state = DONE;
    int wanted = thread_count(threads);
    for (int i = 0; i < wanted; i++)
        if (pthread_create(&walk->threads[walk->threadCount], NULL, worker, walk) == 0)
            walk->threadCount++;
    handle->parallel = walk;
    return handle;
}

CXDiskWalk *cx_disk_open_parallel(const char *root, const char *const *enter, const char *const *leave_out,
                                  int32_t threads) {
    return open_parallel(root, enter, leave_out, threads, false);
}

CXDiskWalk *cx_disk_open_threaded(const char *root, int32_t threads) {
    return open_parallel(root, NULL, NULL, threads, true);
}
