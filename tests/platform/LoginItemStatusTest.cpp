/*
 * Checks the desktop entry under autostart/caldrix.desktop that starts the program at login: how
 * its state is read, how it is written and removed, and where it lives. Reading tests plant a file
 * by hand and compare read() with the expected state. Writing tests call enable() or
 * registerItem() on a FixtureTree, then inspect the file itself as well as read(). fileText(),
 * execValue() and execArguments() form a second, separate decoder, so a path goes through the
 * production encoder and must come back unchanged. Errors are optional strings, where an absent
 * value means success.
 */
#include "platform/LoginItemStatus.h"

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

TEST(LoginItemStatus, AutostartEntryDecides) {
    struct Case {
        const char *name;
        std::string content;
        LoginItemState expected;
    };
    // A complete minimal entry that ends inside the [Desktop Entry] group. A line appended to it
    // belongs to that group unless the addition opens another one, which is how the "hidden in
    // another group" case works.
    const std::string head = "[Desktop Entry]\nType=Application\nExec=caldrix\n";
    const Case cases[] = {
        {"plain entry", head, LoginItemState::enabled},
        {"hidden", head + "Hidden=true\n", LoginItemState::notRegistered},
        {"hidden with blanks", head + "Hidden = true\n", LoginItemState::notRegistered},
        {"hidden false", head + "Hidden=false\n", LoginItemState::enabled},
        {"disabled for the session", head + "X-GNOME-Autostart-enabled=false\n", LoginItemState::notRegistered},
        {"enabled for the session", head + "X-GNOME-Autostart-enabled=true\n", LoginItemState::enabled},
        {"no group", "Type=Application\nExec=caldrix\n", LoginItemState::notRegistered},
        {"hidden in another group", head + "[Desktop Action x]\nHidden=true\n", LoginItemState::enabled},
        {"empty file", "", LoginItemState::notRegistered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so the file of the previous case cannot influence this one.
        FixtureTree tree;
        tree.write("autostart/caldrix.desktop", c.content);
        EXPECT_EQ(AutostartLoginItem(tree.root().string()).read(), c.expected);
    }
}

TEST(LoginItemStatus, AnythingButASmallRegularFileIsNotRegistered) {
    FixtureTree tree;
    AutostartLoginItem item(tree.root().string());
    EXPECT_EQ(item.read(), LoginItemState::notRegistered) << "no file";
    tree.makeFolder("autostart");
    // Opening a FIFO for reading blocks until a writer appears, and none does here. A read() that
    // opened it the plain way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(tree.path("autostart/caldrix.desktop").c_str(), 0600), 0);
    EXPECT_EQ(item.read(), LoginItemState::notRegistered) << "a FIFO is never opened";
    // The FIFO has to go before the next write, which would otherwise open it by the same name and
    // wait for a reader.
    std::filesystem::remove(tree.path("autostart/caldrix.desktop"));
    // The padding is 70 * 1024 = 71,680 bytes against a limit of 65,536. It starts with '#', so it
    // is one long comment line under a valid group header.
    tree.write("autostart/caldrix.desktop", "[Desktop Entry]\n" + std::string(70 * 1024, '#') + "\n");
    EXPECT_EQ(item.read(), LoginItemState::notRegistered) << "over 64 KiB";
    EXPECT_EQ(item.path(), tree.path("autostart/caldrix.desktop").string());
}

} // namespace
} // namespace caldrix

namespace caldrix {
namespace {

TEST(LoginItemStatus, ExecArgumentsAreQuotedAndEscaped) {
    struct Case {
        const char *name;
        std::string argument;
        std::optional<std::string> written;
    };
    // Two layers of escaping are at work. For /a/$x, quoting gives "/a/\$x", and the string escape
    // then doubles the backslash to "/a/\\$x". A backslash is doubled by both layers, so the one
    // in /a\b becomes four. A percent sign is doubled but does not force quotes. The C++ literals
    // add a further layer of their own.
    const Case cases[] = {
        {"plain path", "/usr/bin/caldrix", "/usr/bin/caldrix"},
        {"blank", "/opt/My App/caldrix", "\"/opt/My App/caldrix\""},
        {"percent doubled", "/a/100%", "/a/100%%"},
        {"dollar escaped, backslash doubled", "/a/$x", "\"/a/\\\\$x\""},
        {"quote escaped", "/a\"b", "\"/a\\\\\"b\""},
        {"backslash", "/a\\b", "\"/a\\\\\\\\b\""},
        {"empty", "", "\"\""},
        {"control character", "/a\x01", std::nullopt},
        {"line break", "/a\nb", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(execArgument(c.argument), c.written);
    }
}

TEST(LoginItemStatus, EnableWritesAnEntryTheReaderAcceptsAndDisableRemovesIt) {
    FixtureTree tree;
    AutostartLoginItem item(tree.path("config").string());
    EXPECT_EQ(item.enable("/opt/My App/caldrix"), std::nullopt);
    EXPECT_EQ(item.read(), LoginItemState::enabled);
    // The file is read directly because read() only tells the state, not the exact text a launcher
    // will see.
    std::ifstream file(item.path());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The blank in the path forces quotes, and they must close before --login-item, or the
    // launcher would take both as one argument.
    EXPECT_NE(text.find("Exec=\"/opt/My App/caldrix\" --login-item\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
    // The leading line break ties the match to the start of a line, so a longer key that merely
    // ends in "Icon" cannot satisfy it.
    EXPECT_NE(text.find("\nIcon=caldrix\n"), std::string::npos) << "the installed icon's name: " << text;
    // The struct keyword is required: the function stat() hides the type of the same name.
    struct stat status;
    ASSERT_EQ(stat(tree.path("config/autostart").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "a folder it creates is private";

    EXPECT_EQ(item.disable(), std::nullopt);
    EXPECT_EQ(item.read(), LoginItemState::notRegistered);
    EXPECT_EQ(item.disable(), std::nullopt) << "nothing to remove is no error";
}

TEST(LoginItemStatus, EnableReportsWhyItCouldNot) {
    FixtureTree tree;
    // A regular file now holds the name that must be a folder, so nothing can be created below it
    // and the system's ENOTDIR text is expected back.
    tree.write("config", "a file where the folder belongs");
    AutostartLoginItem blocked(tree.path("config").string());
    EXPECT_EQ(blocked.enable("/usr/bin/caldrix"), "Not a directory");
    AutostartLoginItem item(tree.path("other").string());
    // The literal is split because a hex escape takes as many hex digits as follow. In "\x02drix"
    // the d would be read as part of the number.
    EXPECT_EQ(item.enable("/usr/bin/cal\x02"
                          "drix"),
              "The program's path holds a control character.");
    // The refused path must leave no usable entry behind.
    EXPECT_EQ(item.read(), LoginItemState::notRegistered);
}

} // namespace
} // namespace caldrix

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the bytes are compared as stored. A file that cannot be opened gives an empty
// string, which then shows up as a mismatch in the caller.
std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The value of the Exec key of the file's [Desktop Entry] group.
std::optional<std::string> execValue(const std::string &entry) {
    std::istringstream lines(entry);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        // Any line starting with '[' sets the flag again, so a later group switches it off and its
        // own Exec key is passed over. The first Exec in the right group wins. rfind() with
        // position 0 is a prefix test, and 5 is the length of "Exec=".
        if (!line.empty() && line[0] == '[')
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.rfind("Exec=", 0) == 0)
            return line.substr(5);
    }
    return std::nullopt;
}

// The arguments an Exec value stands for, read the way a launcher reads it:
// the string escapes first, then the quoting of arguments, then %% to %.
// Absent when any rule is broken (an unknown escape, a reserved character
// outside quotes, an unterminated quote, a field code).
std::optional<std::vector<std::string>> execArguments(const std::string &value) {
    // First pass, over the whole value. The text "/a/\\$x" with its quotes becomes "/a/\$x", which
    // the second pass then reads as the argument /a/$x. Doing the passes in the other order would
    // give a different result.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            unescaped += value[i];
            continue;
        }
        // Steps onto the character after the backslash. A backslash at the very end escapes
        // nothing and makes the value invalid.
        if (++i == value.size())
            return std::nullopt;
        switch (value[i]) {
        case 's':
            unescaped += ' ';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'r':
            unescaped += '\r';
            break;
        case '\\':
            unescaped += '\\';
            break;
        default:
            return std::nullopt;
        }
    }

    // Checked for unquoted arguments alone. The percent sign is not listed because it is legal
    // there and is dealt with by the last pass.
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < unescaped.size()) {
        // Blanks separate arguments, and a run of them counts as one separator.
        if (unescaped[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        if (unescaped[i] == '"') {
            // Starts behind the opening quote and leaves i on the closing one. Running out of text
            // first means the quote was never closed.
            for (++i;; ++i) {
                if (i == unescaped.size())
                    return std::nullopt;
                char c = unescaped[i];
                if (c == '"')
                    break;
                if (c == '\\') {
                    if (++i == unescaped.size())
                        return std::nullopt;
                    c = unescaped[i];
                    // Inside quotes a backslash may precede just these four characters. The
                    // escaped character itself is kept and the backslash dropped.
                    if (c != '"' && c != '`' && c != '$' && c != '\\')
                        return std::nullopt;
                } else if (c == '`' || c == '$') {
                    return std::nullopt; // must be escaped inside quotes
                }
                argument += c;
            }
            // Steps over the closing quote. What follows must be a blank or the end, so "a"b is
            // refused rather than joined into one argument.
            ++i;
            if (i < unescaped.size() && unescaped[i] != ' ')
                return std::nullopt; // a quote ends the argument
        } else {
            for (; i < unescaped.size() && unescaped[i] != ' '; ++i) {
                if (reserved.find(unescaped[i]) != std::string::npos)
                    return std::nullopt;
                argument += unescaped[i];
            }
        }
        std::string plain;
        // Percent signs are handled last, on the argument's final text: 100%% becomes 100%, while
        // %f or a single % at the end is refused. The extra ++k skips the second sign of a pair,
        // so %%%% gives two and not three.
        for (std::size_t k = 0; k < argument.size(); ++k) {
            if (argument[k] != '%') {
                plain += argument[k];
                continue;
            }
            if (k + 1 == argument.size() || argument[k + 1] != '%')
                return std::nullopt;
            plain += '%';
            ++k;
        }
        // An argument written as "" arrives here empty and still counts as an argument.
        arguments.push_back(plain);
    }
    return arguments;
}

TEST(LoginItem, ExecReadsBackForAwkwardFolderNames) {
    const char *validator = "/usr/bin/desktop-file-validate";
    if (access(validator, X_OK) != 0)
        GTEST_SKIP() << "no desktop-file-validate";
    // Names that would change meaning if one encoding step were left out: %f looks like a field
    // code, \s like an escaped blank, and $HOME or `id` like something for a shell to expand.
    const std::string folders[] = {
        "/opt/My Tools",
        "/opt/100%",
        "/opt/50%s and %f",
        "/opt/say \"hi\"",
        "/opt/$HOME",
        "/opt/`id`",
        "/opt/back\\slash",
        "/opt/\\s is no blank",
        "/opt/it's; (a) & b|c <d> ~e *f? #g",
        "/opt/all of \" $ ` \\ % together",
        "/opt/Projekty é",
        "/opt/trailing backslash\\",
    };
    for (const std::string &folder : folders) {
        const std::string executable = folder + "/caldrix";
        SCOPED_TRACE(executable);
        FixtureTree tree;
        AutostartLoginItem item(tree.path("config").string());
        ASSERT_EQ(item.enable(executable), std::nullopt);

        // The entry's path travels as $1, with "sh" filling $0, so the shell never parses it.
        // Joining stderr to stdout lets the check for empty output catch messages from either
        // stream.
        CommandResult validated =
            runCommand({"/bin/sh", "-c", std::string(validator) + " \"$1\" 2>&1", "sh", item.path()});
        EXPECT_TRUE(WIFEXITED(validated.status) && WEXITSTATUS(validated.status) == 0);
        EXPECT_EQ(validated.output, "");

        std::string entry = fileText(item.path());
        std::optional<std::string> exec = execValue(entry);
        ASSERT_TRUE(exec) << entry;
        // Comparing the whole list also catches a path split at a blank, which would yield more
        // than two arguments.
        EXPECT_EQ(execArguments(*exec), (std::vector<std::string>{executable, "--login-item"})) << *exec;
        EXPECT_EQ(item.read(), LoginItemState::enabled);
    }
}

TEST(LoginItem, RegisterUsesTheRunningProgramAndUnregisterRemovesIt) {
    FixtureTree tree;
    AutostartLoginItem item(tree.path("config").string());
    // The calls go through the base class, the way a caller unaware of the autostart file would
    // make them.
    LoginItemStatus &status = item;
    EXPECT_EQ(status.registerItem(), std::nullopt);
    EXPECT_EQ(status.read(), LoginItemState::enabled);
    std::optional<std::string> exec = execValue(fileText(item.path()));
    ASSERT_TRUE(exec);
    // registerItem() takes no path, so the expected one is asked of the kernel: the link names the
    // executable of this very test process.
    EXPECT_EQ(execArguments(*exec),
              (std::vector<std::string>{fs::read_symlink("/proc/self/exe").string(), "--login-item"}));

    EXPECT_EQ(status.unregisterItem(), std::nullopt);
    // The file's absence is checked apart from read(), which also says notRegistered for an entry
    // that exists but is hidden.
    EXPECT_FALSE(fs::exists(item.path()));
    EXPECT_EQ(status.read(), LoginItemState::notRegistered);
    EXPECT_EQ(status.unregisterItem(), std::nullopt) << "already gone";
}

TEST(LoginItem, RewritingReplacesTheWholeFile) {
    FixtureTree tree;
    AutostartLoginItem item(tree.path("config").string());
    // The old entry is hidden and padded, so any part of it that survives is easy to notice in the
    // new text.
    tree.write("config/autostart/caldrix.desktop",
               "[Desktop Entry]\nType=Application\nExec=/old/caldrix\nHidden=true\n" + std::string(4096, '#') + "\n");
    const std::string before = fileText(item.path());
    // Opened before the rewrite, so the descriptor stays tied to the old file even when its name
    // later points to another.
    int reader = open(item.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    ASSERT_EQ(item.enable("/new/caldrix"), std::nullopt);
    // A reader that opened the old entry still reads all of it: the new one
    // took its place instead of overwriting it.
    std::string seen(before.size() + 1, '\0');
    // The buffer has one byte more than the old text, so a longer file would show as a difference.
    // A failed read returns -1, which is raised to 0 below and compares as an empty string instead
    // of turning into a huge length.
    ssize_t count = read(reader, seen.data(), seen.size());
    close(reader);
    EXPECT_EQ(seen.substr(0, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), before);

    std::string after = fileText(item.path());
    EXPECT_EQ(after.find("Hidden"), std::string::npos) << after;
    EXPECT_EQ(execValue(after), "/new/caldrix --login-item");
    EXPECT_EQ(item.read(), LoginItemState::enabled);
    std::vector<std::string> names;
    for (const auto &file : fs::directory_iterator(tree.path("config/autostart")))
        names.push_back(file.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"caldrix.desktop"}) << "no temporary file left behind";
}

TEST(LoginItem, RemovalThatFailsIsReported) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root removes from any folder";
    FixtureTree tree;
    AutostartLoginItem item(tree.path("config").string());
    ASSERT_EQ(item.enable("/usr/bin/caldrix"), std::nullopt);
    // Removing a file needs write permission on its folder, not on the file. Mode 0500 takes that
    // away but still lets read() reach the entry.
    ASSERT_EQ(chmod(tree.path("config/autostart").c_str(), 0500), 0);
    std::optional<std::string> refused = item.disable();
    // Write permission comes back before the checks, so the folder's contents can be deleted again
    // whatever they find.
    chmod(tree.path("config/autostart").c_str(), 0700);
    EXPECT_EQ(refused, "Permission denied");
    // A failed removal leaves the entry in force, and the state must keep saying so.
    EXPECT_EQ(item.read(), LoginItemState::enabled);
}

TEST(LoginItem, ConfigFolderFollowsTheEnvironment) {
    FixtureTree tree;
    const std::string home = tree.path("home").string();
    // Points the fallback at the fixture, so the expected paths do not depend on the account that
    // runs the test.
    ScopedEnv homeEnv("HOME", home.c_str());
    struct Case {
        const char *name;
        const char *config;
        std::string expected;
    };
    const Case cases[] = {
        {"absolute", "/srv/conf", "/srv/conf/autostart/caldrix.desktop"},
        {"unset", nullptr, home + "/.config/autostart/caldrix.desktop"},
        {"empty", "", home + "/.config/autostart/caldrix.desktop"},
        {"relative is ignored", "conf", home + "/.config/autostart/caldrix.desktop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the item below is constructed without a folder, because its path then
        // comes from the environment.
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(AutostartLoginItem().path(), c.expected);
    }
}

} // namespace
} // namespace caldrix
