/*
 * Helpers shared by the Linux readers of the probe layer. Not installed.
 */
#ifndef CX_PROBE_INTERNAL_H
#define CX_PROBE_INTERNAL_H

#include "probe/cx_probe.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- root folder (probe_root.c) ---- */

/* Writes the root prefix followed by the formatted relative path ("/proc/1/stat"
 * under root "" gives "/proc/1/stat"). Returns 0, or -1 when it does not fit. */
int probe_path(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

/* Boot time of the current root, read once and cached; 0 when unreadable. */
int64_t probe_boot_time(void);

/* Clock ticks per second of /proc/PID/stat times. */
uint64_t probe_clock_ticks(void);

/* True when the current root's /proc is the kernel's procfs (checked once). */
bool probe_proc_is_procfs(void);

/* ---- files (probe_file.c) ---- */

enum {
    /* A per-process file below /proc (stat, status, cmdline). */
    PROBE_PROC_ENTRY = 1u << 0,
    /* A procfs table of many records (net/tcp): short reads come before its end. */
    PROBE_MANY_RECORDS = 1u << 1,
};

/* Opens a regular file for reading without following a final symbolic link and
 * without blocking on a FIFO; -1 with errno on failure or for other kinds. */
int probe_open_regular(int directory, const char *path, unsigned flags);

/* Reads at most size - 1 bytes of a regular file into buffer and terminates
 * them with NUL. Returns the byte count, or -1 with errno. */
long probe_read_file(int directory, const char *path, char *buffer, size_t size, unsigned flags);

/* As probe_read_file over a descriptor the caller keeps, always from offset 0. */
long probe_pread_file(int fd, char *buffer, size_t size, unsigned flags);

/* Reads a file line by line through a fixed buffer. Lines longer than the
 * buffer are skipped whole. */
typedef struct ProbeLines {
    int fd;
    bool owned; /* closed by probe_lines_close */
    off_t offset;
    size_t start;
    size_t end;
    unsigned flags;
    bool ended; /* the file has nothing more to read */
    bool discarding;
    bool failed;
    char buffer[4096];
} ProbeLines;

int probe_lines_open(ProbeLines *lines, int directory, const char *path, unsigned flags);
/* Lines of a descriptor the caller keeps open, read from offset 0. */
void probe_lines_attach(ProbeLines *lines, int fd, unsigned flags);
/* Next line without its newline, NUL-terminated in place; null at the end
 * (lines->failed tells a read error from the end of the file). */
char *probe_lines_next(ProbeLines *lines);
void probe_lines_close(ProbeLines *lines);

/* Parses a decimal unsigned number at *text, advancing past it. */
bool probe_parse_u64(const char **text, uint64_t *value);
/* Skips spaces and tabs. */
const char *probe_skip_blanks(const char *text);

/* readlink into buffer with NUL; -1 with errno, ENAMETOOLONG when truncated. */
long probe_read_link(int directory, const char *path, char *buffer, size_t size);

/* ---- /proc/PID/stat and status (process_stat.c) ---- */

typedef struct ProbeStat {
    char name[16 * 4 + 1]; /* comm, at most 64 bytes */
    int32_t ppid;
    uint32_t flags;
    bool exiting;   /* the exit has begun: files and folder may be gone already */
    uint64_t ticks; /* utime + stime */
    uint64_t start_ticks;
} ProbeStat;

typedef struct ProbeStatus {
    uint32_t uid; /* effective */
    bool has_uid;
    bool has_memory; /* RssAnon, RssShmem and VmSwap all present */
    uint64_t footprint;
    bool has_switches;
    uint64_t voluntary_switches;
} ProbeStatus;

enum { PROBE_STAT_SIZE = 2048 }; /* bytes of PID/stat read at most */

/* Parses the text of PID/stat; -1 with EINVAL when malformed. */
int probe_parse_stat(const char *text, ProbeStat *stat);
/* Reads the fields of PID/status from lines; with want_usage false it stops
 * after the Uid line. -1 when unreadable or without a Uid line. */
int probe_scan_status(ProbeLines *lines, bool want_usage, ProbeStatus *status);

/* Reads PID/stat below the open /proc folder (or an absolute path prefix
 * "/proc/PID" when directory is AT_FDCWD and pid_dir is absolute). */
int probe_read_stat(int directory, const char *pid_dir, ProbeStat *stat);
/* Reads PID/status; with want_usage false it stops after the Uid line. */
int probe_read_status(int directory, const char *pid_dir, bool want_usage, ProbeStatus *status);

/* Microseconds since 1970 of a start time in clock ticks since boot. */
uint64_t probe_start_us(uint64_t start_ticks);
/* Nanoseconds of a CPU time in clock ticks, exact for any 64-bit count. */
uint64_t probe_ticks_to_ns(uint64_t ticks);

/* Start time and effective uid of one live process; -1 with errno. */
int probe_identity(int32_t pid, uint64_t *start_us, uint32_t *uid);

/* ---- the process list (process_list.c), shared with the reader ---- */

/* comm is cut to this many bytes. */
enum { PROBE_COMM_TRUNCATED = 15 };

/* Numeric entries of /proc in listing order, with their inode numbers. */
typedef struct ProbePid {
    int32_t pid;
    uint64_t inode;
} ProbePid;

typedef struct ProbePids {
    ProbePid *entries;
    size_t count;
    size_t capacity;
} ProbePids;

/* Opens the current root's /proc as a directory; -1 with errno. */
int probe_open_proc(void);
/* Lists the numeric entries of the open /proc from its start; -1 with errno
 * (the entries listed so far stay in list). */
int probe_list_pids(int proc, ProbePids *list);
void probe_pids_free(ProbePids *list);

/* Every field of record from stat and status; the name as comm, the path empty. */
void probe_fill_process(CXProcess *record, int32_t pid, const ProbeStat *stat, const ProbeStatus *status, bool full);
/* True when the record's name may be comm's 15-byte cut of a longer name. */
bool probe_name_truncated(const CXProcess *record);
/* Replaces the cut name with the base name of argument zero when that starts
 * with it. */
void probe_name_from_arguments(char *name, const char *argument_zero);
/* One process read with open, read and close below the open /proc; false when
 * it vanished or cannot be read. */
bool probe_read_process(int proc, int32_t pid, bool full, CXProcess *record);

/* ---- the reader (process_reader.c) ---- */

/* The reader's allocator; tests replace it to make allocations fail. */
extern void *(*probe_reader_reallocate)(void *, size_t);
/* Whether the reader's last full list carried pid's status over from an
 * earlier one (1) or read it (0); -1 when pid has no kept entry. */
int probe_reader_carried_status(CXReader *reader, int32_t pid);
/* Whether the reader's last light list took pid's record as kept, without
 * reading its stat line (1), or read it (0); -1 when pid has no kept entry. */
int probe_reader_took_record(CXReader *reader, int32_t pid);

/* ---- executables (process_info.c) ---- */

/* True when the link's target carries the kernel's " (deleted)" mark and is
 * really gone (a real name can end that way too). */
bool probe_target_deleted(int directory, const char *link_path, const char *target, size_t length);
/* The executable behind link_path (PID/exe), without the mark of a binary
 * replaced on disk; empty when unreadable or longer than size. */
void probe_executable(int directory, const char *link_path, char *out, size_t size);
/* As probe_executable, reading the link at link/link_path ("" for an O_PATH
 * descriptor of the link itself) and following it at directory/stat_path. */
void probe_executable_from(int link, const char *link_path, int directory, const char *stat_path, char *out,
                           size_t size);

/* ---- listening sockets (ports.c, listening.c) ---- */

typedef struct ProbeListener {
    uint64_t inode;
    uint16_t port;
} ProbeListener;

typedef struct ProbeListeners {
    ProbeListener *rows; /* Owned. */
    size_t count;
    size_t capacity;
} ProbeListeners;

/* Appends a row; 0, or -1 when it cannot grow. */
int probe_listeners_add(ProbeListeners *table, uint64_t inode, uint16_t port);
/* Appends the rows in state 0A (listen) of a /proc net table (tcp or tcp6
 * text); 0, or -1 with errno (ENOENT when the file is absent). */
int probe_listeners_load(ProbeListeners *table, const char *path);
/* Sorts by inode, as probe_ports_of needs. */
void probe_listeners_sort(ProbeListeners *table);
void probe_listeners_free(ProbeListeners *table);
/* Distinct ports of pid's listening sockets in descriptor order, at most
 * capacity, matched against the sorted table machine, or against pid's own
 * /proc/PID/net tables when machine is null; the count or -1. Own tables are
 * read only at pid's first socket; when kept is not null they are handed
 * over there (sorted) and *read says whether they were read, so that other
 * processes of the same network namespace can be matched against them. */
int probe_ports_of(int32_t pid, const ProbeListeners *machine, ProbeListeners *kept, bool *read, uint16_t *ports,
                   int32_t capacity);
/* Opens the netlink socket of a machine-wide reading; tests replace it to
 * refuse netlink. */
extern int (*probe_netlink_socket)(int domain, int type, int protocol);
/* Netlink sockets kept open inside other network namespaces (for tests), and
 * how long one is kept while its namespace is not asked about. */
int probe_namespace_sockets(void);
extern double probe_namespace_socket_idle_seconds;

/* ---- parallel folder walk (disk_parallel.c), behind cx_disk_next ---- */

int parallel_next(struct CXParallelWalk *walk, CXDiskEntry *entry);
void parallel_skip(struct CXParallelWalk *walk);
void parallel_interrupt(struct CXParallelWalk *walk);
void parallel_close(struct CXParallelWalk *walk);

#ifdef __cplusplus
}
#endif

#endif
