/*
 * Listening TCP ports of one process: the socket inodes behind /proc/PID/fd,
 * matched with a table of listening sockets. cx_ports reads the rows in state
 * 0A (listen) of /proc/PID/net/tcp and tcp6, which describe the process's own
 * network namespace; cx_listening_ports (listening.c) matches against one
 * reading of the whole machine instead.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Gives -1 for any other character, the terminating NUL included, which is what ends the port loop
   in parse_row. */
static int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Skips the rest of the current field and the blanks after it. At the end of the text it stays on
   the NUL, so chained calls on a short line never run past it. */
static const char *next_field(const char *cursor) {
    while (*cursor != '\0' && *cursor != ' ')
        cursor++;
    return probe_skip_blanks(cursor);
}

/* "  0: 0100007F:1F90 00000000:0000 0A ... uid timeout inode ..." */
static bool parse_row(const char *line, ProbeListener *row) {
    /* The first field is the slot number ("0:"), so one step lands on the local address. */
    const char *local = next_field(probe_skip_blanks(line));
    const char *colon = local;
    while (*colon != '\0' && *colon != ':' && *colon != ' ')
        colon++;
    /* The heading line ends here: its second word has no colon before the next blank. */
    if (*colon != ':')
        return false;
    unsigned port = 0;
    const char *cursor = colon + 1;
    for (; hex_digit(*cursor) >= 0; cursor++)
        port = port * 16 + (unsigned)hex_digit(*cursor);
    /* The distance counts the colon too, so exactly four hex digits pass and the value fits 16
       bits: 1F90 becomes 8080. */
    if (cursor - colon != 5)
        return false;
    const char *state = next_field(next_field(local));
    /* The space after 0A makes this a match of the whole field. */
    if (strncmp(state, "0A ", 3) != 0)
        return false;
    cursor = state;
    for (int field = 0; field < 6; field++) /* tx:rx tr:when retrnsmt uid timeout inode */
        cursor = next_field(cursor);
    uint64_t inode;
    if (!probe_parse_u64(&cursor, &inode))
        return false;
    row->inode = inode;
    row->port = (uint16_t)port;
    return true;
}

/* Appends without keeping order, so the table must be sorted before listening_port searches it.
   When growing fails, the old rows stay valid and still belong to the table. */
int probe_listeners_add(ProbeListeners *table, uint64_t inode, uint16_t port) {
    if (table->count == table->capacity) {
        size_t capacity = table->capacity == 0 ? 16 : table->capacity * 2;
        ProbeListener *grown = realloc(table->rows, capacity * sizeof *grown);
        if (grown == NULL)
            return -1;
        table->rows = grown;
        table->capacity = capacity;
    }
    table->rows[table->count++] = (ProbeListener){inode, port};
    return 0;
}

/* Adds to whatever the table already holds, which lets tcp and tcp6 share one table. After a
   failure the rows read so far remain, for the caller to free. */
int probe_listeners_load(ProbeListeners *table, const char *path) {
    ProbeLines lines;
    if (probe_lines_open(&lines, AT_FDCWD, path, PROBE_MANY_RECORDS) != 0)
        return -1;
    int result = 0;
    ProbeListener row;
    for (char *line = probe_lines_next(&lines); line != NULL; line = probe_lines_next(&lines))
        if (parse_row(line, &row) && probe_listeners_add(table, row.inode, row.port) != 0) {
            result = -1;
            break;
        }
    /* A read error ends the loop just as the end of the file does; only this flag tells a partial
       table from a complete one. */
    if (lines.failed)
        result = -1;
    probe_lines_close(&lines);
    return result;
}

static int compare_inodes(const void *left, const void *right) {
    const ProbeListener *a = left, *b = right;
    /* Compared rather than subtracted, since a 64-bit difference does not fit the int that qsort
       and bsearch expect. */
    return a->inode < b->inode ? -1 : (a->inode > b->inode);
}

void probe_listeners_sort(ProbeListeners *table) {
    if (table->count > 1)
        qsort(table->rows, table->count, sizeof *table->rows, compare_inodes);
}

void probe_listeners_free(ProbeListeners *table) {
    free(table->rows);
    *table = (ProbeListeners){0};
}

/* The port of a listening socket of the sorted table; -1 when not listed. */
static int listening_port(const ProbeListeners *table, uint64_t inode) {
    /* An empty table may have a null rows pointer, which must not reach bsearch. */
    if (table->count == 0)
        return -1;
    ProbeListener key = {.inode = inode};
    const ProbeListener *row = bsearch(&key, table->rows, table->count, sizeof key, compare_inodes);
    return row == NULL ? -1 : row->port;
}

/* pid's own tables; tcp6 is absent without IPv6. */
static int load_own_tables(ProbeListeners *table, int32_t pid) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/proc/%d/net/tcp", (int)pid) != 0 || probe_listeners_load(table, path) != 0)
        return -1;
    if (probe_path(path, sizeof path, "/proc/%d/net/tcp6", (int)pid) != 0 ||
        (probe_listeners_load(table, path) != 0 && errno != ENOENT))
        return -1;
    /* Sorted once, after both families are in, because the binary search needs a single order
       across them. */
    probe_listeners_sort(table);
    return 0;
}

/* "socket:[12345]" */
static bool socket_inode(const char *target, uint64_t *inode) {
    if (strncmp(target, "socket:[", 8) != 0)
        return false;
    const char *cursor = target + 8;
    /* Nothing may follow the closing bracket. For "socket:[12345]" the parse takes 12345 and
       leaves the cursor on "]". */
    return probe_parse_u64(&cursor, inode) && strcmp(cursor, "]") == 0;
}

/* The descriptor number is kept only as a sort key, since readdir promises no order. */
typedef struct DescriptorPort {
    uint32_t fd;
    uint16_t port;
} DescriptorPort;

static int compare_descriptors(const void *left, const void *right) {
    const DescriptorPort *a = left, *b = right;
    return a->fd < b->fd ? -1 : (a->fd > b->fd);
}

/* The same port can turn up on several descriptors, for instance an IPv4 and an IPv6 socket or a
   duplicated descriptor. */
static bool stored(const uint16_t *ports, int count, uint16_t port) {
    for (int index = 0; index < count; index++)
        if (ports[index] == port)
            return true;
    return false;
}

/* On failure the array found so far is left in place for the caller to free. */
static bool add_descriptor(DescriptorPort **found, size_t *count, size_t *capacity, DescriptorPort descriptor) {
    if (*count == *capacity) {
        size_t grown_capacity = *capacity == 0 ? 8 : *capacity * 2;
        DescriptorPort *grown = realloc(*found, grown_capacity * sizeof *grown);
        if (grown == NULL)
            return false;
        *found = grown;
        *capacity = grown_capacity;
    }
    (*found)[(*count)++] = descriptor;
    return true;
}

/* Listening sockets of the process with their descriptor numbers, matched
 * against machine, or against the process's own tables (read at its first
 * socket into own, *read then true) when machine is null; -1 when the
 * descriptors or the tables cannot be read. */
static long listening_descriptors(int32_t pid, const ProbeListeners *machine, ProbeListeners *own, bool *read,
                                  DescriptorPort **found) {
    char path[CX_PATH_SIZE];
    *found = NULL;
    if (probe_path(path, sizeof path, "/proc/%d/fd", (int)pid) != 0)
        return -1;
    DIR *descriptors = opendir(path);
    if (descriptors == NULL)
        return -1;
    const ProbeListeners *table = machine;
    size_t count = 0, capacity = 0;
    long result = 0;
    struct dirent *entry;
    /* The longest socket target is 29 characters (a 20-digit inode); a longer link fails to read
       and is skipped. */
    char target[64];
    while ((entry = readdir(descriptors)) != NULL) {
        uint64_t inode, fd;
        const char *name = entry->d_name;
        /* Passes over "." and "..", descriptors closed since the listing, and links that are not
           sockets; none of these fails the whole call. */
        if (!probe_parse_u64(&name, &fd) || *name != '\0' || fd > UINT32_MAX ||
            probe_read_link(dirfd(descriptors), entry->d_name, target, sizeof target) < 0 ||
            !socket_inode(target, &inode))
            continue;
        /* Delayed until a socket appears, so a process without sockets costs no table read. */
        if (table == NULL) {
            table = own;
            if (load_own_tables(own, pid) != 0) {
                result = -1;
                break;
            }
            *read = true;
        }
        int port = listening_port(table, inode);
        /* Covers both an unlisted inode (-1) and a listed row with port 0. */
        if (port <= 0)
            continue;
        if (!add_descriptor(found, &count, &capacity, (DescriptorPort){(uint32_t)fd, (uint16_t)port})) {
            result = -1;
            break;
        }
    }
    closedir(descriptors);
    if (result < 0) {
        free(*found);
        *found = NULL;
        return -1;
    }
    if (count > 1) /* an empty table may have no array at all */
        qsort(*found, count, sizeof **found, compare_descriptors);
    return (long)count;
}

/* Fills ports in ascending descriptor order without repeats and returns how many were stored, or
   -1. With descriptors 3 and 4 on 8080, 7 on 443 and capacity 2, the result is 8080, 443. A caller
   that passes kept must pass read too. */
int probe_ports_of(int32_t pid, const ProbeListeners *machine, ProbeListeners *kept, bool *read, uint16_t *ports,
                   int32_t capacity) {
    if (read != NULL)
        *read = false;
    if (pid < 1 || capacity < 0 || (ports == NULL && capacity > 0))
        return -1;
    DescriptorPort *found;
    ProbeListeners own = {0};
    bool ownRead = false;
    long listening = listening_descriptors(pid, machine, &own, &ownRead, &found);
    /* The tables move to the caller, who must free them, only when they were read in full and the
       walk succeeded; otherwise they are freed here. */
    if (listening >= 0 && ownRead && kept != NULL) {
        *kept = own;
        *read = true;
    } else {
        probe_listeners_free(&own);
    }
    if (listening < 0)
        return -1;
    int count = 0;
    /* At full capacity the ports of the higher descriptors are dropped without an error. */
    for (long index = 0; index < listening && count < capacity; index++)
        if (!stored(ports, count, found[index].port))
            ports[count++] = found[index].port;
    free(found);
    return count;
}

/* With no shared table and nowhere to keep one, the process's own tables are read and freed within
   each call that meets a socket. */
int cx_ports(int32_t pid, uint16_t *ports, int32_t capacity) {
    return probe_ports_of(pid, NULL, NULL, NULL, ports, capacity);
}
