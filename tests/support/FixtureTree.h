#pragma once

#include <filesystem>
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

private:
    std::filesystem::path m_root;
};
