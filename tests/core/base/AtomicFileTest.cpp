#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs in a fresh folder that is also the working folder, for relative paths.
class AtomicFileWrite : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/caldrix-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    std::string read(const fs::path &path) {
        std::ifstream stream(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    fs::path folder;
    fs::path previous;
};

TEST_F(AtomicFileWrite, RelativeNamesOfAnyLengthLandInTheWorkingFolder) {
    for (const char *name : {"x", "xy", "x.png"}) {
        SCOPED_TRACE(name);
        caldrix::atomicFile::write(name, "bytes");
        EXPECT_EQ(read(folder / name), "bytes");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "a temporary remains";
}

TEST_F(AtomicFileWrite, PathsWithoutAFileNameFailWithASystemError) {
    struct Case {
        const char *path;
        int error;
    };
    for (Case c : {Case{"", ENOENT}, Case{"sub/", EISDIR}}) {
        SCOPED_TRACE(c.path);
        try {
            caldrix::atomicFile::write(c.path, "bytes");
            ADD_FAILURE() << "no error";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), c.error);
        }
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
