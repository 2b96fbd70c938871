#include "FixtureTree.h"
#include "LoginItemStatus.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace caldrix {
namespace {

TEST(LoginItemStatus, AutostartEntryDecides) {
    struct Case {
        const char *name;
        std::string content;
        LoginItemState expected;
    };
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
    ASSERT_EQ(mkfifo(tree.path("autostart/caldrix.desktop").c_str(), 0600), 0);
    EXPECT_EQ(item.read(), LoginItemState::notRegistered) << "a FIFO is never opened";
    std::filesystem::remove(tree.path("autostart/caldrix.desktop"));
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
    std::ifstream file(item.path());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"/opt/My App/caldrix\" --login-item\n"), std::string::npos) << text;
    EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos);
    struct stat status;
    ASSERT_EQ(stat(tree.path("config/autostart").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "a folder it creates is private";

    EXPECT_EQ(item.disable(), std::nullopt);
    EXPECT_EQ(item.read(), LoginItemState::notRegistered);
    EXPECT_EQ(item.disable(), std::nullopt) << "nothing to remove is no error";
}

TEST(LoginItemStatus, EnableReportsWhyItCouldNot) {
    FixtureTree tree;
    tree.write("config", "a file where the folder belongs");
    AutostartLoginItem blocked(tree.path("config").string());
    EXPECT_EQ(blocked.enable("/usr/bin/caldrix"), "Not a directory");
    AutostartLoginItem item(tree.path("other").string());
    EXPECT_EQ(item.enable("/usr/bin/cal\x02" "drix"), "The program's path holds a control character.");
    EXPECT_EQ(item.read(), LoginItemState::notRegistered);
}

} // namespace
} // namespace caldrix
