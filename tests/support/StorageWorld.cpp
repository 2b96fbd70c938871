/*
 * Sets up a throwaway folder tree for storage tests, points the environment into it and makes git
 * repositories there. The root path is worked out first, since the environment values and the
 * paths handed out are built from it. Helpers take paths relative to that root, except the git
 * call, which takes a full folder path.
 */
#include "StorageWorld.h"

#include "ChildProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

std::string rootOf(const FixtureTree &tree) {
    // Home and runtime exist before the variables name them.
    std::filesystem::create_directories(tree.path("home"));
    std::filesystem::create_directories(tree.path("runtime"));
    // Links are resolved, so paths compare equal to ones that went through canonical() elsewhere.
    return std::filesystem::canonical(tree.root()).string();
}

} // namespace

// Members initialize in declaration order: the tree, its root, then the variables. Destruction
// runs in reverse, so the tree outlives the variables that point into it.
StorageWorld::StorageWorld()
    : m_root(rootOf(m_tree)), m_home("HOME", (m_root + "/home").c_str()),
      m_runtime("XDG_RUNTIME_DIR", (m_root + "/runtime").c_str()),
      m_cache("XDG_CACHE_HOME", (m_root + "/cache").c_str()) {}

std::string StorageWorld::path(const std::string &relative) const {
    return relative.empty() ? m_root : m_root + "/" + relative;
}

void StorageWorld::writeScript(const std::string &relative, const std::string &body) const {
    m_tree.write(relative, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path(relative), std::filesystem::perms::owner_all);
}

std::string StorageWorld::git(const std::string &folder, const std::vector<std::string> &arguments) const {
    std::vector<std::string> command = {"/usr/bin/git", "-C", folder};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The identity comes from the environment because the new home holds no git configuration to
    // commit with.
    CommandResult result = runCommand(command, {"HOME=" + home(), "GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=Test",
                                                "GIT_AUTHOR_EMAIL=test@example.invalid", "GIT_COMMITTER_NAME=Test",
                                                "GIT_COMMITTER_EMAIL=test@example.invalid"});
    // A failed expectation does not stop the test, so the output is returned even then.
    EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
        << "git " << (arguments.empty() ? "" : arguments.front()) << " in " << folder;
    return result.output;
}

void StorageWorld::repository(const std::string &relative, const std::string &ignored) const {
    std::string folder = path(relative);
    std::filesystem::create_directories(folder);
    git(folder, {"init", "-q", "-b", "main"});
    write(relative + "/README", "readme\n");
    // Written before the add, so the first commit includes it.
    if (!ignored.empty())
        write(relative + "/.gitignore", ignored);
    git(folder, {"add", "-A"});
    git(folder, {"commit", "-q", "-m", "first"});
}

std::vector<std::string> StorageWorld::gitOutputFiles() const {
    std::vector<std::string> names;
    for (const std::string &folder : {cache(), runtime()}) {
        // With an error code, a missing folder yields an empty listing instead of an exception.
        std::error_code missing;
        for (const auto &entry : std::filesystem::directory_iterator(folder, missing))
            if (entry.path().filename().string().starts_with("caldrix-git-"))
                names.push_back(entry.path().filename().string());
    }
    return names;
}
