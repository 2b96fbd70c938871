#include "shell/EntryPoint.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return caldrix::EntryPoint().main(arguments);
}
