#include "app/shell/EntryPoint.h"
#include "core/base/FileLimit.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
    // Before any thread starts: the process reader keeps descriptors per process.
    caldrix::raiseFileLimit();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return caldrix::EntryPoint().main(arguments);
}
