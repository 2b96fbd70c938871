#pragma once

#include <filesystem>
#include <string>

// Where a test leaves a file for a person to look at: an absolute path under
// the build tree's test-output/ folder, its folders created. Pictures are
// named "area/what-scheme.png" ("components/cards-dark.png"), other files
// "area/name.ext". A name with "..", a leading "/" or a space fails the
// calling test, and so does a name that another suite wrote first (a suite
// may rewrite its own); such a test gets a path under test-output/.refused/.
std::filesystem::path testOutputPath(const std::string &name);

// The build tree's test-output/ folder.
std::filesystem::path testOutputFolder();
