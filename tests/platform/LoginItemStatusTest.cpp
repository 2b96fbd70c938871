#include "FixtureTree.h"
#include "LoginItemStatus.h"

#include <gtest/gtest.h>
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
