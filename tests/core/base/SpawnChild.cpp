// The helper the spawn tests start. Each argument names a fact to print on
// standard output, one "NAME VALUE" line each, in the order given:
//   env     every environment entry, one line each
//   cwd     the working folder
//   fds     the open descriptors, space-separated
//   group   whether the process leads its own process group (yes or no)
//   parent  the parent's pid
//   limit   the soft RLIMIT_NOFILE
//   stdin   standard input, copied
//   stderr  writes "to stderr" on standard error
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string descriptors() {
    std::string list;
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return "unreadable";
    int own = dirfd(folder);
    while (dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own)
            continue;
        list += (list.empty() ? "" : " ") + std::string(entry->d_name);
    }
    closedir(folder);
    return list;
}

} // namespace

int main(int argc, char **argv) {
    for (int index = 1; index < argc; ++index) {
        std::string fact = argv[index];
        if (fact == "env") {
            for (char **entry = environ; *entry != nullptr; ++entry)
                std::printf("env %s\n", *entry);
        } else if (fact == "cwd") {
            char folder[4096];
            std::printf("cwd %s\n", getcwd(folder, sizeof folder) != nullptr ? folder : "unknown");
        } else if (fact == "fds") {
            std::printf("fds %s\n", descriptors().c_str());
        } else if (fact == "group") {
            std::printf("group %s\n", getpgid(0) == getpid() ? "yes" : "no");
        } else if (fact == "parent") {
            std::printf("parent %d\n", static_cast<int>(getppid()));
        } else if (fact == "limit") {
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            std::printf("limit %llu\n", static_cast<unsigned long long>(limit.rlim_cur));
        } else if (fact == "stdin") {
            char text[256] = {};
            ssize_t count = read(STDIN_FILENO, text, sizeof text - 1);
            std::printf("stdin %s\n", count > 0 ? text : "");
        } else if (fact == "stderr") {
            std::fprintf(stderr, "to stderr\n");
        }
    }
    return 0;
}
