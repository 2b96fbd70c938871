/*
 * The machine's listening TCP sockets in one reading: a NETLINK_SOCK_DIAG dump
 * (inet_diag_req_v2, state LISTEN) per family, AF_INET then AF_INET6, or,
 * where netlink is refused, /proc/net/tcp and tcp6 read once. Either costs
 * about as much as one process's /proc/PID/net/tcp read, which walks the
 * kernel's whole connection table, so many processes share one reading. A
 * process in another network namespace (a container's) is matched against
 * that namespace's own dump, taken once per reading through a netlink socket
 * opened inside the namespace and kept while the namespace is asked about;
 * where the namespace cannot be entered (one the user does not own), its
 * /proc/PID/net tables are read instead, once per reading.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/nsfs.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The tables of another network namespace, read through one of its processes. */
typedef struct NamespaceTables {
    uint64_t network;     /* the namespace's inode */
    ProbeListeners table; /* sorted by inode. Owned. */
} NamespaceTables;

struct CXListening {
    ProbeListeners table;    /* sorted by inode. Owned. */
    int32_t source;          /* CX_LISTENING_* */
    uint64_t network;        /* inode of the reader's network namespace; 0 when unknown */
    NamespaceTables *others; /* Owned. */
    size_t otherCount;
    size_t otherCapacity;
};

int (*probe_netlink_socket)(int, int, int) = socket;

enum { DUMP_BUFFER = 32768 }; /* the kernel fills at most this much per read */

static int send_request(int fd, uint8_t family) {
    struct {
        struct nlmsghdr header;
        struct inet_diag_req_v2 request;
    } message = {
        .header = {.nlmsg_len = sizeof message,
                   .nlmsg_type = SOCK_DIAG_BY_FAMILY,
                   .nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP,
                   .nlmsg_seq = family},
        .request = {.sdiag_family = family, .sdiag_protocol = IPPROTO_TCP, .idiag_states = 1u << TCP_LISTEN},
    };
    struct sockaddr_nl kernel = {.nl_family = AF_NETLINK};
    ssize_t sent = sendto(fd, &message, sizeof message, 0, (struct sockaddr *)&kernel, sizeof kernel);
    return sent == (ssize_t)sizeof message ? 0 : -1;
}

/* 1 at the end of the dump, 0 for more, -1 on an error message. */
static int take_messages(const char *buffer, int length, uint8_t family, ProbeListeners *table) {
    for (const struct nlmsghdr *header = (const void *)buffer; NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_seq != family)
            continue;
        if (header->nlmsg_type == NLMSG_DONE)
            return 1;
        if (header->nlmsg_type == NLMSG_ERROR) {
            const struct nlmsgerr *error = NLMSG_DATA(header);
            errno = header->nlmsg_len >= NLMSG_LENGTH(sizeof *error) && error->error < 0 ? -error->error : EPROTO;
            return -1;
        }
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg)))
            continue;
        const struct inet_diag_msg *socket = NLMSG_DATA(header);
        uint16_t port = ntohs(socket->id.idiag_sport);
        if (port != 0 && probe_listeners_add(table, socket->idiag_inode, port) != 0)
            return -1;
    }
    return 0;
}

static int dump_family(int fd, uint8_t family, char *buffer, ProbeListeners *table) {
    if (send_request(fd, family) != 0)
        return -1;
    for (;;) {
        struct iovec vector = {buffer, DUMP_BUFFER};
        struct msghdr message = {.msg_iov = &vector, .msg_iovlen = 1};
        ssize_t length = recvmsg(fd, &message, 0);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0 || (message.msg_flags & MSG_TRUNC) != 0)
            return -1;
        int taken = take_messages(buffer, (int)length, family, table);
        if (taken != 0)
            return taken > 0 ? 0 : -1;
    }
}

/* The kernel answers at once; the limit only keeps a pass from hanging. */
static void limit_wait(int fd) {
    struct timeval limit = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

static int dump_listeners(int fd, ProbeListeners *table) {
    char *buffer = malloc(DUMP_BUFFER);
    int result =
        buffer != NULL && dump_family(fd, AF_INET, buffer, table) == 0 && dump_family(fd, AF_INET6, buffer, table) == 0
            ? 0
            : -1;
    free(buffer);
    return result;
}

static int read_netlink(ProbeListeners *table) {
    int fd = probe_netlink_socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    limit_wait(fd);
    int result = dump_listeners(fd, table);
    close(fd);
    return result;
}

/* /proc/net follows the reading thread's network namespace. */
static int read_tables(ProbeListeners *table) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/proc/net/tcp") != 0 || probe_listeners_load(table, path) != 0)
        return -1;
    if (probe_path(path, sizeof path, "/proc/net/tcp6") != 0 ||
        (probe_listeners_load(table, path) != 0 && errno != ENOENT)) /* absent without IPv6 */
        return -1;
    return 0;
}

/* The inode of a network namespace link ("self" or a pid); 0 when unreadable
 * (no such link under a fixture root). */
static uint64_t network_namespace(const char *process) {
    char path[CX_PATH_SIZE];
    struct stat link;
    if (probe_path(path, sizeof path, "/proc/%s/ns/net", process) != 0 || stat(path, &link) != 0)
        return 0;
    return (uint64_t)link.st_ino;
}

/* Netlink sockets opened inside other network namespaces, kept across
 * readings: a socket stays in the namespace it was made in. A socket also
 * keeps its namespace alive, so one whose namespace nobody asked about for a
 * while is closed at the next reading. */
typedef struct NamespaceSocket {
    uint64_t network;
    int fd;       /* -1: the namespace cannot be entered */
    double asked; /* monotonic seconds */
} NamespaceSocket;

double probe_namespace_socket_idle_seconds = 60;

static pthread_mutex_t namespace_lock = PTHREAD_MUTEX_INITIALIZER;
static NamespaceSocket *namespace_sockets;
static size_t namespace_socket_count, namespace_socket_capacity;

static double monotonic_seconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void close_idle_namespace_sockets(void) {
    double now = monotonic_seconds();
    pthread_mutex_lock(&namespace_lock);
    size_t kept = 0;
    for (size_t index = 0; index < namespace_socket_count; index++) {
        NamespaceSocket *entry = &namespace_sockets[index];
        if (now - entry->asked < probe_namespace_socket_idle_seconds)
            namespace_sockets[kept++] = *entry;
        else if (entry->fd >= 0)
            close(entry->fd);
    }
    namespace_socket_count = kept;
    pthread_mutex_unlock(&namespace_lock);
}

int probe_namespace_sockets(void) {
    pthread_mutex_lock(&namespace_lock);
    int open = 0;
    for (size_t index = 0; index < namespace_socket_count; index++)
        open += namespace_sockets[index].fd >= 0;
    pthread_mutex_unlock(&namespace_lock);
    return open;
}

static bool same_namespace(int fd, const char *own) {
    struct stat theirs, ours;
    return fstat(fd, &theirs) == 0 && stat(own, &ours) == 0 && theirs.st_ino == ours.st_ino &&
           theirs.st_dev == ours.st_dev;
}

/* The child's part: joins the namespace (first its owning user namespace,
 * where the user has the right to join one of their own, as a rootless
 * container's) and sends a netlink socket made there. Raw calls only: it is
 * a fork of a threaded program. */
static void open_inside(int network, int owner, int channel) {
    int fd = -1;
    if ((owner < 0 || setns(owner, CLONE_NEWUSER) == 0) && setns(network, CLONE_NEWNET) == 0)
        fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    char byte = fd >= 0 ? 'y' : 'n';
    struct iovec vector = {&byte, 1};
    union {
        struct cmsghdr header;
        char space[CMSG_SPACE(sizeof(int))];
    } control;
    memset(&control, 0, sizeof control);
    struct msghdr message = {.msg_iov = &vector, .msg_iovlen = 1};
    if (fd >= 0) {
        message.msg_control = control.space;
        message.msg_controllen = sizeof control.space;
        struct cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    _exit(sendmsg(channel, &message, MSG_NOSIGNAL) == 1 ? 0 : 1);
}

static int receive_socket(int channel) {
    char byte = 0;
    struct iovec vector = {&byte, 1};
    union {
        struct cmsghdr header;
        char space[CMSG_SPACE(sizeof(int))];
    } control;
    struct msghdr message = {
        .msg_iov = &vector, .msg_iovlen = 1, .msg_control = control.space, .msg_controllen = sizeof control.space};
    limit_wait(channel);
    ssize_t length;
    do
        length = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    while (length < 0 && errno == EINTR);
    struct cmsghdr *header = length == 1 ? CMSG_FIRSTHDR(&message) : NULL;
    int fd = -1;
    if (byte == 'y' && header != NULL && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int)))
        memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

/* A netlink socket inside the network namespace expected of pid, or -1
 * (also when pid went and its number now names a process elsewhere). */
static int socket_inside(const char *process, uint64_t expected) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/proc/%s/ns/net", process) != 0)
        return -1;
    int network = open(path, O_RDONLY | O_CLOEXEC);
    if (network < 0)
        return -1;
    struct stat opened;
    if (fstat(network, &opened) != 0 || (uint64_t)opened.st_ino != expected) {
        close(network);
        return -1;
    }
    int owner = ioctl(network, NS_GET_USERNS);
    if (owner >= 0 && same_namespace(owner, "/proc/self/ns/user")) {
        close(owner);
        owner = -1;
    }
    int channel[2], fd = -1;
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel) == 0) {
        pid_t child = fork();
        if (child == 0)
            open_inside(network, owner, channel[1]);
        close(channel[1]);
        if (child > 0) {
            fd = receive_socket(channel[0]);
            while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
            }
        }
        close(channel[0]);
    }
    if (owner >= 0)
        close(owner);
    close(network);
    if (fd >= 0)
        limit_wait(fd);
    return fd;
}

/* The listeners of network, pid's namespace, dumped through its kept socket;
 * 0, or -1 when the namespace cannot be entered or the dump fails. */
static int read_inside(uint64_t network, const char *process, ProbeListeners *table) {
    pthread_mutex_lock(&namespace_lock);
    NamespaceSocket *entry = NULL;
    for (size_t index = 0; index < namespace_socket_count && entry == NULL; index++)
        if (namespace_sockets[index].network == network)
            entry = &namespace_sockets[index];
    if (entry == NULL && namespace_socket_count == namespace_socket_capacity) {
        size_t capacity = namespace_socket_capacity == 0 ? 4 : namespace_socket_capacity * 2;
        NamespaceSocket *grown = realloc(namespace_sockets, capacity * sizeof *grown);
        if (grown != NULL) {
            namespace_sockets = grown;
            namespace_socket_capacity = capacity;
        }
    }
    if (entry == NULL && namespace_socket_count < namespace_socket_capacity) {
        entry = &namespace_sockets[namespace_socket_count++];
        *entry = (NamespaceSocket){network, socket_inside(process, network), 0};
    }
    int result = -1;
    if (entry != NULL) {
        entry->asked = monotonic_seconds();
        result = entry->fd >= 0 ? dump_listeners(entry->fd, table) : -1;
        if (result != 0 && entry->fd >= 0) { /* made again at the next ask */
            close(entry->fd);
            *entry = namespace_sockets[--namespace_socket_count];
        }
    }
    pthread_mutex_unlock(&namespace_lock);
    if (result == 0)
        probe_listeners_sort(table);
    else
        probe_listeners_free(table);
    return result;
}

CXListening *cx_listening_open(void) {
    CXListening *listening = calloc(1, sizeof *listening);
    if (listening == NULL)
        return NULL;
    /* A fixture tree has only the files: the kernel's sockets are not its own. */
    listening->source = CX_LISTENING_NETLINK;
    if (!probe_proc_is_procfs() || read_netlink(&listening->table) != 0) {
        listening->table.count = 0;
        listening->source = CX_LISTENING_PROC;
        if (read_tables(&listening->table) != 0) {
            cx_listening_close(listening);
            return NULL;
        }
    }
    probe_listeners_sort(&listening->table);
    listening->network = network_namespace("self");
    close_idle_namespace_sockets();
    return listening;
}

int cx_listening_source(const CXListening *listening) {
    return listening == NULL ? -1 : listening->source;
}

static const ProbeListeners *other_tables(const CXListening *listening, uint64_t network) {
    for (size_t index = 0; index < listening->otherCount; index++)
        if (listening->others[index].network == network)
            return &listening->others[index].table;
    return NULL;
}

/* Keeps table for network; on allocation failure it is freed, read again next time. */
static void keep_tables(CXListening *listening, uint64_t network, ProbeListeners *table) {
    if (listening->otherCount == listening->otherCapacity) {
        size_t capacity = listening->otherCapacity == 0 ? 4 : listening->otherCapacity * 2;
        NamespaceTables *grown = realloc(listening->others, capacity * sizeof *grown);
        if (grown == NULL) {
            probe_listeners_free(table);
            return;
        }
        listening->others = grown;
        listening->otherCapacity = capacity;
    }
    listening->others[listening->otherCount++] = (NamespaceTables){network, *table};
    *table = (ProbeListeners){0};
}

int cx_listening_ports(CXListening *listening, int32_t pid, uint16_t *ports, int32_t capacity) {
    if (listening == NULL)
        return -1;
    char process[16];
    snprintf(process, sizeof process, "%d", (int)pid);
    uint64_t network = listening->network == 0 || pid < 1 ? 0 : network_namespace(process);
    if (network == 0 || network == listening->network)
        return probe_ports_of(pid, &listening->table, NULL, NULL, ports, capacity);
    /* The reading shows no socket of another namespace: that namespace's own
     * dump, else its tables read at the first of its processes with a socket. */
    const ProbeListeners *known = other_tables(listening, network);
    if (known != NULL)
        return probe_ports_of(pid, known, NULL, NULL, ports, capacity);
    ProbeListeners read = {0};
    if (read_inside(network, process, &read) == 0) {
        keep_tables(listening, network, &read);
        if ((known = other_tables(listening, network)) != NULL)
            return probe_ports_of(pid, known, NULL, NULL, ports, capacity);
    }
    bool wasRead = false;
    int count = probe_ports_of(pid, NULL, &read, &wasRead, ports, capacity);
    if (wasRead)
        keep_tables(listening, network, &read);
    return count;
}

void cx_listening_close(CXListening *listening) {
    if (listening == NULL)
        return;
    probe_listeners_free(&listening->table);
    for (size_t index = 0; index < listening->otherCount; index++)
        probe_listeners_free(&listening->others[index].table);
    free(listening->others);
    free(listening);
}
