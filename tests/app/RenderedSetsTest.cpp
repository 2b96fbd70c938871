// Where the render modes' images leave the background to whatever they are
// placed on, and where their content sits.

#include "FixtureTree.h"
#include "RenderedImages.h"
#include "RenderModeRun.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QRect>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One run of the program: the render flag to start it with, and the file names to check afterwards
// in the folder it fills. The corner test walks these sets; the centring test does its own single
// run.
struct RenderedSet {
    const char *flag;
    std::vector<std::string> transparent; // images drawn with no background
};

// Turns short names into file names, so "mark" becomes "flame-mark.png".
std::vector<std::string> flames(const std::vector<const char *> &names) {
    std::vector<std::string> files;
    for (const char *name : names)
        files.push_back(std::string("flame-") + name + ".png");
    return files;
}

// Built once, on the first call, so the returned reference stays good for the whole process. List
// an image only if it has no background: one with opaque corners fails the test.
const std::vector<RenderedSet> &renderedSets() {
    static const std::vector<RenderedSet> sets = [] {
        std::vector<std::string> marketing =
            flames({"mark", "menu", "smug", "focused", "sleepy", "suspicious", "sweating", "melting", "frazzled",
                    "panic", "confused", "delighted", "wink", "love"});
        marketing.push_back("favicon-v15.png");
        return std::vector<RenderedSet>{
            {"--render-marketing", marketing},
            {"--render-previews", flames({"mark", "body", "calm", "busy", "warm", "takeoff", "unknown", "relieved"})},
            {"--render-collection", {"weekly-roast.png"}},
        };
    }();
    return sets;
}

// Runs the program once and returns the folder meant for its images. A non-empty before is a
// command to run the program under: {"w", "-x"} makes "w" the program and leaves "-x", the real
// path, flag, folder as its arguments.
fs::path render(const FixtureTree &work, const std::string &flag, const std::string &folder,
                std::vector<std::string> before = {}) {
    std::vector<std::string> arguments = std::move(before);
    std::string program = CALDRIX_PATH;
    if (!arguments.empty()) {
        // The path is appended before the front is taken, so it stays behind the wrapper's own
        // arguments.
        arguments.push_back(program);
        program = arguments.front();
        arguments.erase(arguments.begin());
    }
    arguments.insert(arguments.end(), {flag, folder});
    RenderModeOutcome outcome = runRenderMode(work, program, arguments);
    // GoogleTest's ASSERT macros need a void function, so a failed run is recorded here and the
    // caller carries on to its own image checks.
    EXPECT_EQ(outcome.status, 0) << flag << ": " << outcome.errors;
    return work.root() / folder;
}

// A view that paints nothing at its corners leaves them clear, not the
// window's grey, and the flame itself is there.
TEST(TransparentRenders, ImagesWithoutABackgroundAreClearAtTheCorners) {
    FixtureTree work;
    for (const RenderedSet &set : renderedSets()) {
        // One folder for each flag, since two sets both list flame-mark.png and share this tree.
        fs::path folder = render(work, set.flag, std::string("out") + set.flag);
        for (const std::string &name : set.transparent) {
            SCOPED_TRACE(std::string(set.flag) + " " + name);
            QImage image = imageAt(folder / name).convertToFormat(QImage::Format_ARGB32);
            // A missing or unreadable file loads as a null image, whose size would put the corners
            // at -1.
            ASSERT_FALSE(image.isNull());
            int right = image.width() - 1;
            int bottom = image.height() - 1;
            for (QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
                EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
            // Corners alone would also pass for a wholly transparent image, so at least one pixel
            // must be fully opaque.
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += image.pixelColor(x, y).alpha() == 255 ? 1 : 0;
            EXPECT_GT(opaque, 0) << "the image shows something";
        }
    }
}

// The calm overview in the middle of its canvas: the box of what differs from
// the canvas colour has equal margins, within 2 points.
TEST(PreviewsCentred, TheCalmOverviewSitsInTheMiddle) {
    FixtureTree work;
    fs::path folder = render(work, "--render-previews", "out");
    QImage image = imageAt(folder / "overview-calm.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(1700, 2280));
    // The top left pixel stands for the canvas colour, so content must not reach that corner.
    QRgb canvas = image.pixel(0, 0);
    // Starts null; uniting a null rectangle with a pixel gives just that pixel, so the box grows
    // from the first difference found.
    QRect content;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != canvas)
                content |= QRect(x, y, 1, 1);
    ASSERT_FALSE(content.isEmpty());
    const int pixelsPerPoint = 2;
    int left = content.left();
    // QRect's right() is the last column inside the box: content ending at column 1597 of 1700
    // leaves 1699 - 1597 = 102 columns. With 100 on the left the difference is 2, within the 4
    // pixels allowed.
    int right = image.width() - 1 - content.right();
    int top = content.top();
    int bottom = image.height() - 1 - content.bottom();
    EXPECT_LE(std::abs(left - right), 2 * pixelsPerPoint) << "left " << left << ", right " << right;
    EXPECT_LE(std::abs(top - bottom), 2 * pixelsPerPoint) << "top " << top << ", bottom " << bottom;
}

} // namespace
