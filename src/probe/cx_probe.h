/*
 * The probe layer: the one place that reads the operating system's process,
 * host and device interfaces. Plain functions and records with a C ABI.
 *
 * Conventions of every function:
 * - Failure is a negative value (a null handle for a walk that cannot open,
 *   0 for the boot time). Success is 0, a count, or 1 per walked entry and 0
 *   at the end of a walk. The checked signal returns 0 or an error number.
 * - Figures that could not be read are marked invalid, never guessed.
 * - Arrays the layer allocates are released with cx_free, also when empty.
 * - No state is kept between calls except the handles of walks, readers and
 *   listening-socket readings, and the cached boot time, so any thread may
 *   call any function at any time (a handle one thread at a time).
 *
 * Every /proc and /sys reader resolves its files below one root folder,
 * "/" unless cx_set_root moved it to a fixture tree.
 */
#ifndef CX_PROBE_H
#define CX_PROBE_H

#include <fts.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CX_NAME_SIZE = 64,
    CX_PATH_SIZE = 4096,
    CX_ARGUMENTS_SIZE = 262144, /* bytes of /proc/PID/cmdline read at most */
    CX_ARGUMENTS_MAX = 16384,   /* more arguments than this fail the read */
    CX_FANS_MAX = 10,
    CX_FLAG_SYSTEM = 1 /* CXProcess.flags: a kernel thread */
};

/* One process of a list. */
typedef struct CXProcess {
    int32_t pid;
    int32_t ppid;
    uint32_t uid;          /* effective user id */
    uint32_t flags;        /* CX_FLAG_SYSTEM for kernel threads */
    uint64_t start_us;     /* start time, microseconds since 1970 */
    uint64_t cpu_ns;       /* user + system CPU time (full list only) */
    uint64_t footprint;    /* bytes: anonymous + shared memory + swap (full list only) */
    uint64_t idle_wakeups; /* voluntary context switches (full list only) */
    int32_t has_usage;     /* 1 when the three figures above were read */
    char name[CX_NAME_SIZE];
    char path[CX_PATH_SIZE]; /* executable (full list only; empty when not read) */
} CXProcess;

/*
 * Moves the root of every /proc and /sys reader; null or "/" restores the
 * machine's own. For tests: call it while no other thread uses the layer.
 * Returns 0, or -1 when the path is empty, relative or too long.
 */
int cx_set_root(const char *root);

/* Full list: identities plus executable path and usage. Stores the array in
 * *processes (null on failure); returns the record count or -1. */
int cx_processes(CXProcess **processes);
/* Light list: identities, parents, users, flags and names only. */
int cx_process_graph(CXProcess **processes);
void cx_free(void *pointer);

/*
 * The stateful process reader: the same lists as cx_processes and
 * cx_process_graph at a fraction of the cost. It keeps, per process identity
 * (pid and start time), descriptors of /proc/PID and of the files every pass
 * rereads, and reuses its record array and path pool from pass to pass.
 * Nothing read from a process is kept across passes except its start time
 * and, in full lists, the figures of PID/status while the process's stat
 * and schedstat lines stay the same, which they do until it runs.
 *
 * Call order: cx_reader_open, any number of cx_reader_list, cx_reader_close.
 * One thread at a time per reader. The reader resolves /proc below the root
 * of cx_set_root at each list call.
 *
 * Descriptors: at most the soft RLIMIT_NOFILE minus 256; processes beyond
 * that, and every process whose descriptors cannot be opened, are read with
 * open, read and close. A list fails where cx_processes would (no /proc) and
 * when the reader cannot allocate its records; the caller may then read
 * cx_processes instead, so a pass never fails because of the reader alone.
 */
typedef struct CXReader CXReader;

/* One process of a reader's list: the fields of CXProcess, with the path in
 * the reader's pool. */
typedef struct CXProcessRecord {
    int32_t pid;
    int32_t ppid;
    uint32_t uid;
    uint32_t flags;
    uint64_t start_us;
    uint64_t cpu_ns;
    uint64_t footprint;
    uint64_t idle_wakeups;
    int32_t has_usage;
    char name[CX_NAME_SIZE];
    const char *path; /* never null: "" when not read (always in a light list) */
} CXProcessRecord;

/* A reader with nothing kept yet; null when it cannot be allocated. */
CXReader *cx_reader_open(void);
/* The full list (full nonzero) or the light list, with the same records as
 * cx_processes or cx_process_graph. Stores in *records an array the reader
 * owns (null on failure), valid with its paths until the next list or close
 * of this reader; returns the record count or -1. */
int cx_reader_list(CXReader *reader, int full, const CXProcessRecord **records);
/* The executable of pid, a process of the reader's last list, read through
 * its kept descriptors (or /proc/PID/exe when it has none), without the mark
 * of a binary replaced on disk. Same thread as the lists; 0, or -1 when
 * unreadable or longer than the buffer. */
int cx_reader_executable(CXReader *reader, int32_t pid, char *buffer, uint32_t size);
/* Descriptors the reader keeps open now (for tests and diagnostics); at most
 * six per process. */
int cx_reader_descriptors(const CXReader *reader);
/* Closes every descriptor and frees the records; null is allowed. */
void cx_reader_close(CXReader *reader);

/* One process as a list would show it (full nonzero: with path and usage),
 * read with open, read and close; 0, or -1 when it cannot be read. */
int cx_process(int32_t pid, int full, CXProcess *process);

/* Start time and user id of a live process; -1 leaves both outputs untouched. */
int cx_identity(int32_t pid, uint64_t *start_us, uint32_t *uid);
/* 1 when the process has exited but is not yet reaped (a zombie, or dead),
 * 0 while it runs, -1 when it cannot be read. */
int cx_exited(int32_t pid);
/* 1 when the process has begun to exit (its files and folder may already be
 * released while it still shows as running), is a zombie or dead; 0 while it
 * runs; -1 when it cannot be read. */
int cx_exiting(int32_t pid);
/* Executable path; -1 when unreadable or longer than the buffer. */
int cx_path(int32_t pid, char *buffer, uint32_t size);
/* Working folder; -1 when unreadable, deleted or longer than the buffer. */
int cx_cwd(int32_t pid, char *buffer, uint32_t size);

enum {
    CX_CWD_FAILED = -1, /* gone, empty, longer than the buffer or another error */
    CX_CWD_FOLDER = 0,  /* the buffer holds the folder */
    CX_CWD_REFUSED = 1, /* EACCES or EPERM: a same-user process that is not dumpable */
    CX_CWD_DELETED = 2  /* removed: the buffer holds its former path */
};
/* The working folder, with the reason when it cannot serve as one: a
 * CX_CWD_* value. The buffer is filled for FOLDER and DELETED only. Unlike
 * cx_cwd, a removed folder gives its former path. */
int cx_cwd_state(int32_t pid, char *buffer, uint32_t size);

/* Arguments, argument zero first, as the bytes of /proc/PID/cmdline: each
 * argument ended by a NUL, their byte count in *length ([""] is one byte,
 * ["a", ""] three). Whole arguments only: one that does not fit with its NUL
 * is left out with all after it, and so are bytes after the last NUL.
 * Returns 0, or -1 when the arguments cannot be read. */
int cx_arguments(int32_t pid, char *buffer, uint32_t size, uint32_t *length);
/* Distinct listening TCP ports (IPv4 and IPv6) in descriptor order, at most
 * capacity of them; returns the count or -1. Reads the process's own
 * /proc/PID/net/tcp and tcp6, each of which walks the kernel's whole
 * connection table: for many processes, read them through cx_listening. */
int cx_ports(int32_t pid, uint16_t *ports, int32_t capacity);

/*
 * One reading of the machine's listening TCP sockets (IPv4 and IPv6), shared
 * by the port reads of many processes: a NETLINK_SOCK_DIAG dump of sockets in
 * state LISTEN, or, where netlink is refused (a container without it),
 * /proc/net/tcp and tcp6 read once. Under a fixture root (not procfs) only
 * the files are read.
 *
 * Call order: cx_listening_open, any number of cx_listening_ports from one
 * thread at a time, cx_listening_close. The reading is of its moment: open a
 * new one for each refresh.
 */
typedef struct CXListening CXListening;

enum {
    CX_LISTENING_NETLINK = 1, /* cx_listening_source: read through netlink */
    CX_LISTENING_PROC = 2     /* read from /proc/net/tcp and tcp6 */
};

/* Null when neither source can be read or on allocation failure. */
CXListening *cx_listening_open(void);
/* CX_LISTENING_NETLINK or CX_LISTENING_PROC; -1 for null. */
int cx_listening_source(const CXListening *listening);
/* As cx_ports, with the socket inodes of /proc/PID/fd matched against the
 * reading. A process in another network namespace than the reader's, which
 * the reading cannot show, is matched against that namespace's own tables,
 * read through the first of its processes asked about and then kept with the
 * reading for the others. */
int cx_listening_ports(CXListening *listening, int32_t pid, uint16_t *ports, int32_t capacity);
/* Null is allowed. */
void cx_listening_close(CXListening *listening);

/* Boot time in whole seconds since 1970, read once per root; 0 on failure. */
int64_t cx_boot_time(void);
/* Hardware model text; -1 when unknown or longer than the buffer. */
int cx_model(char *buffer, uint32_t size);

/* Cumulative CPU ticks of all processors. */
typedef struct CXCPUTicks {
    uint64_t user;
    uint64_t system; /* system, irq, softirq and steal */
    uint64_t idle;   /* idle and iowait */
    uint64_t nice;
} CXCPUTicks;

/* 0, or -1 with the record untouched. */
int cx_cpu_ticks(CXCPUTicks *ticks);

typedef struct CXSystemMemory {
    uint64_t compressed; /* bytes held by zswap and zram */
    uint64_t swap_used;
    uint64_t used; /* MemTotal - MemAvailable */
    int32_t compressed_valid;
    int32_t swap_valid;
    int32_t used_valid;
} CXSystemMemory;

/* Always 0: each figure carries its own validity flag. */
int cx_system_memory(CXSystemMemory *memory);

typedef struct CXFan {
    int32_t id;     /* zero-based, in hwmon order then fan number */
    double rpm;     /* actual speed */
    double maximum; /* 0 when missing or implausible */
} CXFan;

/* Number of fans filled, or -1 when no fan can be read or a reading is
 * implausible. Linux cannot tell a fanless machine from an unreadable one. */
int cx_fans(CXFan *fans, int32_t capacity);

/*
 * Sends SIGTERM or SIGKILL to pid only while it is still the process with
 * that start time and user id. Returns 0 when sent, else EPERM (pid below 2,
 * the caller itself, or another user), EINVAL (another signal), ESRCH (gone),
 * EACCES (not readable), ESTALE (another process now has the pid) or the
 * error of the send.
 */
int cx_signal_checked(int32_t pid, uint64_t start_us, uint32_t uid, int32_t signal);

enum {
    CX_DISK_DIRECTORY = 1, /* reported before its contents */
    CX_DISK_FILE = 2,
    CX_DISK_SYMLINK = 3, /* never followed */
    CX_DISK_OTHER = 4,
    CX_DISK_ERROR = 5
};

struct CXParallelWalk;

typedef struct CXDiskWalk {
    FTS *stream;                     /* null for a parallel walk */
    FTSENT *last;                    /* entry returned last by cx_disk_next */
    struct CXParallelWalk *parallel; /* null for an fts walk */
} CXDiskWalk;

typedef struct CXDiskEntry {
    const char *path; /* valid until the next call on the same walk */
    uint64_t inode;
    uint64_t allocated; /* st_blocks * 512 */
    uint64_t size;      /* 0 for directories */
    uint64_t links;
    int64_t modified; /* seconds since 1970 */
    int32_t device;   /* the kernel's 32-bit encoding of the device number */
    uint32_t uid;
    int32_t kind;  /* CX_DISK_* */
    int32_t error; /* errno, for CX_DISK_ERROR only */
} CXDiskEntry;

/* Walk of one folder that never follows symbolic links; null on failure. */
CXDiskWalk *cx_disk_open(const char *root);
/* As cx_disk_open, staying on the root's file system. */
CXDiskWalk *cx_disk_open_volume(const char *root);
/*
 * A walk that reads folders ahead on worker threads (openat, getdents64,
 * statx) and hands entries over in the order of a one-thread pre-order walk:
 * the same contract and record as cx_disk_open, entries of a folder in the
 * order the file system lists them. It stays on the device of each folder's
 * parent, except at the mount points listed in enter; the folders listed in
 * leave_out are reported, never entered. Both lists are null-terminated arrays
 * of full paths (null for none). A folder that cannot be opened is reported
 * once, as CX_DISK_ERROR. threads below 1 means one per online CPU; at most 16.
 * The workers inherit the caller's scheduling priority.
 */
CXDiskWalk *cx_disk_open_parallel(const char *root, const char *const *enter, const char *const *leave_out,
                                  int32_t threads);
/*
 * As cx_disk_open (every mount point below the root is entered), with the
 * folders read ahead on worker threads as cx_disk_open_parallel does.
 */
CXDiskWalk *cx_disk_open_threaded(const char *root, int32_t threads);
/* The kernel's 32-bit encoding of a device number, as CXDiskEntry.device. */
int32_t cx_disk_device(uint32_t major_number, uint32_t minor_number);
/* 1 when an entry was filled, 0 at the end, -1 on error or null arguments. */
int cx_disk_next(CXDiskWalk *walk, CXDiskEntry *entry);
/* Right after a directory was returned: do not visit its contents. */
void cx_disk_skip(CXDiskWalk *walk);
/*
 * From any thread, for a walk nobody will read further: cx_disk_next answers
 * 0 from now on, also when it is waiting for a folder, and the workers stop
 * at their next call. Nothing for a walk without workers.
 */
void cx_disk_interrupt(CXDiskWalk *walk);
void cx_disk_close(CXDiskWalk *walk);

#ifdef __cplusplus
}
#endif

#endif
