#pragma once

#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <string>
#include <vector>

// A temporary home and folders for storage tests: HOME, the cache and the
// runtime folder point into it while the object lives, and git runs as the
// system's git with that home and no system configuration.
class StorageWorld {
public:
    StorageWorld();

    // The canonical absolute path of a relative one.
    std::string path(const std::string &relative = {}) const;
    std::string home() const { return path("home"); }
    std::string runtime() const { return path("runtime"); }
    // The program's cache folder ($XDG_CACHE_HOME/caldrix), not made here.
    std::string cache() const { return path("cache/caldrix"); }

    void write(const std::string &relative, const std::string &content) const { m_tree.write(relative, content); }
    void makeFolder(const std::string &relative) const { m_tree.makeFolder(relative); }
    // An executable shell script.
    void writeScript(const std::string &relative, const std::string &body) const;

    // Runs git with the arguments in the folder; fails the test on an error.
    std::string git(const std::string &folder, const std::vector<std::string> &arguments) const;
    // A repository on branch main with one committed file (README) and the
    // given .gitignore lines, committed too.
    void repository(const std::string &relative, const std::string &ignored = {}) const;
    // Files in the cache and the runtime folder whose name starts with
    // "caldrix-git-".
    std::vector<std::string> gitOutputFiles() const;

private:
    FixtureTree m_tree;
    std::string m_root;
    ScopedEnv m_home;
    ScopedEnv m_runtime;
    ScopedEnv m_cache;
};
