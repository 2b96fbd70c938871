// The folder of files tests leave for a person to look at.
#include "TestOutput.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Compares whole path components, so /out/a lies inside /out but /output does not. The folder
// itself counts as inside. Nothing is resolved on disk, and a ".." is just another component.
bool inside(const fs::path &path, const fs::path &folder) {
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

TEST(TestOutput, NamesLieUnderTheBuildTreesFolderWithTheirFoldersMade) {
    EXPECT_EQ(testOutputFolder(), fs::path(CALDRIX_BUILD_DIR) / "test-output");
    for (const char *name : {"testoutput/probe-light.png", "testoutput/lines.txt", "testoutput/deep/er/file.txt"}) {
        SCOPED_TRACE(name);
        fs::path path = testOutputPath(name);
        EXPECT_TRUE(path.is_absolute());
        EXPECT_EQ(path, testOutputFolder() / name);
        EXPECT_TRUE(fs::is_directory(path.parent_path()));
    }
    EXPECT_EQ(testOutputPath("testoutput/probe-light.png"), testOutputFolder() / "testoutput/probe-light.png")
        << "a suite may ask again for its own";
}

TEST(TestOutput, UnsafeNamesFailTheTestAndStayOutOfTheFolder) {
    for (const char *name :
         {"../escape.png", "testoutput/../../escape.png", "/tmp/absolute.png", "with space.png", ""}) {
        SCOPED_TRACE(name);
        fs::path path;
        // The macro catches the failure raised by the call and passes only if there is exactly
        // one, nonfatal and containing this text. Because it is nonfatal, the call still returns
        // and path can be checked below.
        EXPECT_NONFATAL_FAILURE(path = testOutputPath(name), "is refused");
        EXPECT_TRUE(inside(path, testOutputFolder() / ".refused")) << path;
    }
}

TEST(TestOutput, ANameAnotherSuiteWroteFailsTheTest) {
    // Poses as another suite: the marker has the picture's own relative name under .suites and
    // holds the name of the owning suite.
    fs::path marker = testOutputFolder() / ".suites" / "testoutput/claimed-dark.png";
    fs::create_directories(marker.parent_path());
    // The temporary stream closes at the end of this statement, so the marker is written out
    // before testOutputPath runs.
    std::ofstream(marker) << "SomeOtherSuite";
    fs::path path;
    EXPECT_NONFATAL_FAILURE(path = testOutputPath("testoutput/claimed-dark.png"),
                            "belongs to the suite SomeOtherSuite");
    EXPECT_NE(path, testOutputFolder() / "testoutput/claimed-dark.png");
}

} // namespace
