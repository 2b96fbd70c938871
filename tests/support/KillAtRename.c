/*
 * Preloaded into a program under test: the process kills itself with SIGKILL
 * when it renames a file onto the name in KILL_AT_RENAME (the base name of
 * the target), after the temporary was written and before the rename, as a
 * crash or a power cut at that moment would leave things. Qt's atomic saves
 * name an unnamed temporary with linkat instead: the same moment for them.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void kill_if_wanted(const char *to) {
    const char *wanted = getenv("KILL_AT_RENAME");
    const char *slash = to != NULL ? strrchr(to, '/') : NULL;
    const char *name = slash != NULL ? slash + 1 : to;
    if (wanted != NULL && name != NULL && strcmp(name, wanted) == 0)
        kill(getpid(), SIGKILL);
}

int rename(const char *from, const char *to) {
    kill_if_wanted(to);
    void *symbol = dlsym(RTLD_NEXT, "rename");
    int (*real)(const char *, const char *);
    memcpy(&real, &symbol, sizeof real); /* ISO C has no cast from object to function pointer */
    return real(from, to);
}

int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags) {
    kill_if_wanted(to);
    void *symbol = dlsym(RTLD_NEXT, "linkat");
    int (*real)(int, const char *, int, const char *, int);
    memcpy(&real, &symbol, sizeof real);
    return real(from_folder, from, to_folder, to, flags);
}
