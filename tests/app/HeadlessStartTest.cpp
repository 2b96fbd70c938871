// Render and report modes start without a display.
#include "ChildProcess.h"
#include "FixtureTree.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <QImage>
#include <sys/wait.h>

namespace {

// The command with no display and no platform in its environment.
std::vector<std::string> bare(std::vector<std::string> command) {
    // Nine words: "env" and four pairs of "-u" with a name. The first word of the command
    // therefore lands at index 9, which the insertion in the drawing test relies on.
    std::vector<std::string> line{
        "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "QT_SCALE_FACTOR"};
    line.insert(line.end(), command.begin(), command.end());
    return line;
}

int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessStart, AModeDrawsWithoutADisplayAtScaleOne) {
    struct Case {
        const char *name;
        std::vector<std::string> environment;
        const char *platform;
    };
    // The first case shows the default, the second that a platform already in the environment wins
    // over it.
    const Case cases[] = {
        {"nothing chosen", {}, "offscreen"},
        {"the caller's platform", {"QT_QPA_PLATFORM=minimal"}, "minimal"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixtureTree tree;
        std::string picture = tree.path("widget.png").string();
        std::vector<std::string> command = bare({HEADLESS_CHILD_PATH, picture});
        // env takes assignments after its options and before the program, so the second case runs
        // as "env -u ... QT_SCALE_FACTOR QT_QPA_PLATFORM=minimal child picture". Placed any
        // earlier, the assignment would end the options too soon.
        if (!c.environment.empty())
            command.insert(command.begin() + 9, c.environment.begin(), c.environment.end()); // after the unsets
        CommandResult result = runCommand(command);
        EXPECT_EQ(exitStatus(result.status), 0) << result.output;
        EXPECT_EQ(result.output, std::string(c.platform) + "\n");
        QImage image(QString::fromStdString(picture));
        // A scale of 2 would give 240 by 160, and a picture that was not written loads as a null
        // image of size 0 by 0.
        EXPECT_EQ(image.size(), QSize(120, 80)) << "drawn at scale 1";
    }
}

TEST(HeadlessStart, TheComponentGalleryWritesEveryPictureWithoutADisplay) {
    FixtureTree tree;
    CommandResult result = runCommand(bare({COMPONENT_GALLERY_PATH, tree.path("gallery").string()}));
    ASSERT_EQ(exitStatus(result.status), 0) << result.output;
    int pictures = 0;
    // The comparison adds 1 for a PNG and 0 for anything else.
    for (const auto &entry : std::filesystem::directory_iterator(tree.path("gallery")))
        pictures += entry.path().extension() == ".png";
    // 24 pictures in English and 14 in Czech make 38.
    EXPECT_EQ(pictures, 12 * 2 + 7 * 2) << "twelve pages light and dark, seven of them in Czech too";
}

} // namespace
