// Prints one reading of the internal battery as JSON (dates in ISO 8601).
//   battery-read [--root DIR]   DIR holds a sys/class/power_supply fixture tree

#include "core/base/Json.h"
#include "engine/BatteryReader.h"

#include <cstring>
#include <iostream>

int main(int argc, char **argv) {
    std::string root = "/";
    if (argc == 3 && std::strcmp(argv[1], "--root") == 0 && argv[2][0] != '\0') {
        root = argv[2];
    } else if (argc != 1) {
        std::cerr << "usage: battery-read [--root DIR]\n";
        return 2;
    }
    caldrix::BatteryReading reading = caldrix::BatteryReader(root).read(caldrix::Date::now());
    std::cout << caldrix::jsonText(reading.toJson(caldrix::JsonWriter(caldrix::DateEncoding::iso8601))) << '\n';
    return 0;
}
