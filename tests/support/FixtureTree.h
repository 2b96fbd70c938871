#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

// A temporary folder of files written by a test; removed with the object.
class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree &) = delete;
    FixtureTree &operator=(const FixtureTree &) = delete;

    const std::filesystem::path &root() const { return m_root; }
    std::filesystem::path path(const std::string &relative) const { return m_root / relative; }

    // Creates the parent folders as needed.
    void write(const std::string &relative, const std::string &content) const;
    void makeFolder(const std::string &relative) const;
    void makeLink(const std::string &relative, const std::string &target) const;
    void makeFifo(const std::string &relative) const;
    // What a hostile link points at instead of a real device of the machine,
    // which a fault could replace: a character device with /dev/zero's
    // numbers in the tree when the test runs as root, else a FIFO.
    void makeDeviceStandIn(const std::string &relative) const;
    // A file of size bytes that takes no disk space.
    void makeSparse(const std::string &relative, std::uintmax_t size) const;

private:
    std::filesystem::path m_root;
};

// The names of the entries of a folder.
std::set<std::string> namesIn(const std::filesystem::path &folder);
