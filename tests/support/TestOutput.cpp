/*
 * Gives tests paths for the files they leave behind and ties each accepted name to one suite. A
 * name is checked for form first, then for its owner; failing either check marks the test as
 * failed but still returns a path, apart from the accepted ones, so the caller can go on writing.
 */
#include "TestOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string currentSuite() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Null outside a running test, as in suite-wide set-up; such callers share this one owner
    // name.
    return test != nullptr ? test->test_suite_name() : "(no test)";
}

bool acceptable(const std::string &name) {
    // A leading slash would make the path join drop the output folder altogether.
    return !name.empty() && name.front() != '/' && name.find(' ') == std::string::npos &&
           name.find("..") == std::string::npos;
}

fs::path refused(const std::string &suite, const std::string &name) {
    std::string flat = name;
    for (char &c : flat)
        if (c == '/' || c == ' ')
            c = '_';
    fs::path path = testOutputFolder() / ".refused" / suite / flat;
    fs::create_directories(path.parent_path());
    return path;
}

// The suite that first asked for name, recorded in a marker created
// exclusively, so parallel test processes agree on one owner.
std::string owner(const std::string &name, const std::string &suite) {
    fs::path marker = testOutputFolder() / ".suites" / name;
    fs::create_directories(marker.parent_path());
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // No newline is added, since the caller compares the marker's whole text with its suite
        // name.
        bool written = write(fd, suite.data(), suite.size()) == static_cast<ssize_t>(suite.size());
        close(fd);
        if (written)
            return suite;
    }
    std::ifstream stream(marker);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

fs::path testOutputFolder() {
    return fs::path(CALDRIX_TEST_OUTPUT_DIR);
}

fs::path testOutputPath(const std::string &name) {
    std::string suite = currentSuite();
    if (!acceptable(name)) {
        ADD_FAILURE() << "test output name \"" << name << "\" is refused: no \"..\", leading \"/\" or space";
        return refused(suite, name);
    }
    if (std::string first = owner(name, suite); first != suite) {
        ADD_FAILURE() << "test output \"" << name << "\" belongs to the suite " << first;
        return refused(suite, name);
    }
    fs::path path = testOutputFolder() / name;
    // Makes the folders only; the file is left to the caller.
    fs::create_directories(path.parent_path());
    return path;
}
