/*
 * Runs the build's key step in a tiny CMake project and checks which update key ends up in the
 * generated BuildInfo.h. The fixture writes the project and a fresh key pair made with openssl,
 * configure runs cmake on it with the definitions under test, and builtKey reads the key back out
 * of the header. Accepted keys must also survive a second configure that gets nothing but the
 * build folder's cache. Refused ones must fail the configure and leave no header behind.
 */
#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// A project of nothing but the build's key step and BuildInfo.h, as the
// program's configure runs them: configures in a fraction of a second.
class UpdateKeyConfigured : public testing::Test {
protected:
    void SetUp() override {
        const std::string source = CALDRIX_SOURCE_DIR;
        // LANGUAGES NONE skips the compiler checks, which keeps each configure short. The module
        // path and the template come from the real source folder, so the build's own key step runs
        // here and not a copy.
        tree.write("project/CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\n"
                                             "project(key VERSION 1.0 LANGUAGES NONE)\n"
                                             "list(APPEND CMAKE_MODULE_PATH \"" +
                                                 source +
                                                 "/cmake\")\n"
                                                 "include(UpdateKey)\n"
                                                 "configure_file(\"" +
                                                 source + "/cmake/BuildInfo.h.in\" BuildInfo.h @ONLY)\n");
        newKey("key.pem", "update-key.pub");
    }

    // The private key has to be written first, because the second openssl call derives the public
    // half from that file. An ASSERT here returns from this helper only: in SetUp it still keeps
    // the test body from running, but a body that calls newKey goes on. Naming an existing public
    // file replaces it.
    void newKey(const std::string &privateKey, const std::string &publicKey,
                const std::vector<std::string> &kind = {"-algorithm", "ed25519"}) {
        std::vector<std::string> command = {"openssl", "genpkey", "-out", tree.path(privateKey)};
        command.insert(command.end(), kind.begin(), kind.end());
        CommandResult made = runCommand(command);
        ASSERT_EQ(made.status, 0) << made.output;
        made = runCommand({"openssl", "pkey", "-in", tree.path(privateKey), "-pubout", "-out", tree.path(publicKey)});
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // A file that cannot be opened reads as empty text, not as an error.
    std::string read(const std::string &relative) const {
        std::ifstream in(tree.path(relative));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Configures build in the tree with the definitions given; its output
    // and errors together.
    CommandResult configure(const std::string &build, const std::vector<std::string> &definitions) const {
        // The shell takes the word after the script as $0, here cmake, and the rest as $@, so no
        // argument is split or expanded again, not even a key with line breaks. exec puts cmake in
        // the shell's place, and the status is cmake's own.
        std::vector<std::string> command = {"/bin/sh",
                                            "-c",
                                            "exec \"$0\" \"$@\" 2>&1",
                                            CMAKE_COMMAND,
                                            "-S",
                                            tree.path("project"),
                                            "-B",
                                            tree.path(build),
                                            "-G",
                                            "Ninja"};
        command.insert(command.end(), definitions.begin(), definitions.end());
        return runCommand(command);
    }

    // The key BuildInfo.h holds, as its raw string gives it.
    std::string builtKey(const std::string &build) const {
        std::string header = read(build + "/BuildInfo.h");
        std::size_t start = header.find("R\"caldrixkey(");
        std::size_t end = header.find(")caldrixkey\"");
        // A missing header or marker gives this text instead of an empty string, so that a build
        // with an empty key can be told from one with no header.
        if (start == std::string::npos || end == std::string::npos)
            return "(no key in BuildInfo.h)";
        // The search found the start of the opening marker; its 13 characters are skipped so that
        // the key begins right after the parenthesis.
        start += std::string("R\"caldrixkey(").size();
        return header.substr(start, end - start);
    }

    // The middle line of a PEM file.
    std::string middleLine(const std::string &relative) const {
        // Holds for Ed25519 public keys: their 44 bytes make 60 base64 characters, which fit on
        // one PEM line. For a key with a longer body this would return its first line only.
        std::string pem = read(relative);
        std::size_t start = pem.find('\n') + 1;
        return pem.substr(start, pem.find('\n', start) - start);
    }

    FixtureTree tree;
};

TEST_F(UpdateKeyConfigured, AKeyFileGivesTheWholeKeyAndAnEditConfiguresAgain) {
    // Relative to where cmake runs, as the README gives it.
    std::string relative = fs::relative(tree.path("update-key.pub"), fs::current_path()).string();
    CommandResult first = configure("build", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + relative});
    ASSERT_EQ(first.status, 0) << first.output;
    // A CMake cache entry is a single line, and cmake warns about a newline when it has to cut a
    // value. No such word in the output means the PEM was not stored there with its breaks.
    EXPECT_EQ(first.output.find("newline"), std::string::npos) << first.output;
    EXPECT_EQ(builtKey("build"), read("update-key.pub"));
    // Without definitions the key setting can only come from the cache of the first run.
    CommandResult again = configure("build", {});
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(builtKey("build"), read("update-key.pub")) << "a reconfigure keeps the whole key";
    // A new key in the same file: the next build configures again by itself.
    std::string before = read("update-key.pub");
    newKey("other.pem", "update-key.pub");
    // Makes sure the file really changed; otherwise the last comparison would pass with the old
    // key still in the header.
    ASSERT_NE(read("update-key.pub"), before);
    // Only a build is asked for. The header can follow the new key only if the key file counts as
    // an input of the configure step.
    CommandResult built = runCommand({CMAKE_COMMAND, "--build", tree.path("build")});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_EQ(builtKey("build"), read("update-key.pub"));
}

TEST_F(UpdateKeyConfigured, AKeyWithoutLineBreaksGivesTheWholeKey) {
    // Passes the bare base64 line, yet the header must hold the full PEM, with its BEGIN and END
    // lines and line breaks put back.
    CommandResult first = configure("build", {"-DCALDRIX_UPDATE_PUBLIC_KEY=" + middleLine("update-key.pub")});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(builtKey("build"), read("update-key.pub"));
    ASSERT_EQ(configure("build", {}).status, 0);
    EXPECT_EQ(builtKey("build"), read("update-key.pub")) << "a reconfigure keeps the whole key";
}

TEST_F(UpdateKeyConfigured, NoKeyGivesAnEmptyOne) {
    CommandResult first = configure("build", {});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(builtKey("build"), "");
}

TEST_F(UpdateKeyConfigured, AKeyThatDoesNotParseStopsTheConfigure) {
    // Both are well-formed public keys of another algorithm, so they must be refused for their
    // kind and not for their format.
    newKey("x25519.pem", "x25519.pub", {"-algorithm", "x25519"});
    newKey("ec.pem", "ec.pub", {"-algorithm", "ec", "-pkeyopt", "ec_paramgen_curve:P-256"});
    std::string pem = read("update-key.pub");
    std::string line = middleLine("update-key.pub");
    tree.write("half.pub", pem.substr(0, pem.find('\n') + 1));
    // The last 10 characters are " KEY-----" and the line break, so the file ends in "-----END
    // PUBLIC" with the base64 body still whole.
    tree.write("cut.pub", pem.substr(0, pem.size() - 10));
    struct Row {
        const char *name;
        std::vector<std::string> definitions;
    };
    const Row rows[] = {
        {"the PEM with its line breaks", {"-DCALDRIX_UPDATE_PUBLIC_KEY=" + pem}},
        {"its first line alone", {"-DCALDRIX_UPDATE_PUBLIC_KEY=-----BEGIN PUBLIC KEY-----"}},
        {"a line one character short", {"-DCALDRIX_UPDATE_PUBLIC_KEY=" + line.substr(0, line.size() - 2) + "="}},
        {"a file of the first line alone", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("half.pub").string()}},
        {"a file cut short", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("cut.pub").string()}},
        {"the private key's file", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("key.pem").string()}},
        {"an X25519 key", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("x25519.pub").string()}},
        {"a P-256 key", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("ec.pub").string()}},
        {"no such file", {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("missing.pub").string()}},
        {"a file and a key both",
         {"-DCALDRIX_UPDATE_PUBLIC_KEY_FILE=" + tree.path("update-key.pub").string(),
          "-DCALDRIX_UPDATE_PUBLIC_KEY=" + line}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The row's index names its build folder, build-0 to build-9, so no row inherits a cached
        // key or a header from the one before. The loop must go by reference for this pointer
        // difference to be the index.
        std::string build = "build-" + std::to_string(&row - rows);
        CommandResult configured = configure(build, row.definitions);
        EXPECT_NE(configured.status, 0) << configured.output;
        // The name is also the start of CALDRIX_UPDATE_PUBLIC_KEY_FILE, so one search accepts a
        // message about either setting.
        EXPECT_NE(configured.output.find("CALDRIX_UPDATE_PUBLIC_KEY"), std::string::npos) << configured.output;
        EXPECT_FALSE(fs::exists(tree.path(build + "/BuildInfo.h"))) << "no header with half a key";
    }
}

} // namespace
} // namespace caldrix
