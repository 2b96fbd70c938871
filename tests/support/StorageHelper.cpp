// Storage calls run in a process of their own, optionally as the unprivileged
// user 65534 (root reads every folder, so unreadable ones need another user).
//   storage_helper [--as-nobody] scan DIR   prints {"notes": [...], "partial": bool}
#include "storage/StorageScanner.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <grp.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

bool dropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && getuid() == nobody;
}

int scan(const std::string &folder) {
    const char *home = std::getenv("HOME");
    caldrix::StorageScanner scanner(std::make_shared<caldrix::StorageCancellation>(), std::nullopt, std::nullopt,
                                    home != nullptr ? home : "/nonexistent");
    caldrix::StorageScan result = scanner.scan({{folder, "Focused scan"}}, false);
    std::cout << nlohmann::json{{"notes", result.notes}, {"partial", result.partial}}.dump() << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    int next = 1;
    if (next < argc && std::string(argv[next]) == "--as-nobody") {
        if (!dropToNobody()) {
            std::cerr << "storage_helper: cannot become user 65534\n";
            return 3;
        }
        ++next;
    }
    if (next + 1 < argc && std::string(argv[next]) == "scan")
        return scan(argv[next + 1]);
    std::cerr << "usage: storage_helper [--as-nobody] scan DIR\n";
    return 2;
}
