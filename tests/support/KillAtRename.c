/*
 * Preloaded into a program under test: the process kills itself with SIGKILL
 * when it renames a file onto the name in KILL_AT_RENAME (the base name of
 * the target), after the temporary was written and before the rename, as a
 * crash or a power cut at that moment would leave things.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int rename(const char *from, const char *to) {
    const char *wanted = getenv("KILL_AT_RENAME");
    const char *slash = to != NULL ? strrchr(to, '/') : NULL;
    const char *name = slash != NULL ? slash + 1 : to;
    if (wanted != NULL && name != NULL && strcmp(name, wanted) == 0)
        kill(getpid(), SIGKILL);
    void *symbol = dlsym(RTLD_NEXT, "rename");
    int (*real)(const char *, const char *);
    memcpy(&real, &symbol, sizeof real); /* ISO C has no cast from object to function pointer */
    return real(from, to);
}
