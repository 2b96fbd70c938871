/*
 * Renders small widgets to PNG files through the picture writers, then checks the pixels, folder
 * contents, error texts and statuses that result. The writer tests hand a SchemeFill to
 * MarketingAssets or RenderRun, read the file back from a FixtureTree and compare its pixels with
 * the palette. CapturedStreams surrounds the calls whose messages matter. A pixel scale other than
 * this process's own needs a child run of this same binary. The folder tests move the process into
 * their tree first, because relative arguments are resolved against the working folder.
 */
#include "app/components/Palette.h"
#include "app/render/MarketingAssets.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "RenderingApplication.h"
#include "TestOutput.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Fills itself with the canvas colour of the scheme it draws in, and a red
// corner square that shows where its origin landed.
class SchemeFill : public QWidget {
protected:
    // Palette::canvas.in(this) takes the colour for this widget, so a scheme set on the view
    // beforehand shows in the picture. The red square is painted second to lie on top; it covers
    // points 0 to 9 both ways, so the tests sample the canvas colour outside that area.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas.in(this));
        painter.fillRect(QRect(0, 0, 10, 10), Qt::red);
    }
};

// Redirects std::cout and std::cerr into strings for as long as the object lives. Text written
// through C stdio goes past these buffers and is not caught.
struct CapturedStreams {
    std::ostringstream out;
    std::ostringstream err;
    // Members are initialised in the order they are declared, so out and err have to stay above
    // the two saved pointers, whose initialisers already use their buffers.
    std::streambuf *savedOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf *savedErr = std::cerr.rdbuf(err.rdbuf());
    // The old buffers go back before out and err are destroyed; otherwise the global streams would
    // be left pointing at freed memory.
    ~CapturedStreams() {
        std::cout.rdbuf(savedOut);
        std::cerr.rdbuf(savedErr);
    }
};

QString qPath(const fs::path &path) {
    return QString::fromStdString(path.string());
}

class OffscreenWriter : public ::testing::Test {
protected:
    // A QWidget cannot be constructed without a QApplication, so the application comes before any
    // test body.
    void SetUp() override { renderingApplication(); }
    // GoogleTest builds a fresh fixture object for each test, so no test sees another's files.
    FixtureTree tree;
};

TEST_F(OffscreenWriter, WritesTheViewAtItsSizeInPoints) {
    CapturedStreams streams;
    MarketingAssets::NativeWrite result =
        MarketingAssets::writeNative(std::make_unique<SchemeFill>(), {520, 640}, qPath(tree.path("view.png")));
    EXPECT_TRUE(result.written) << result.reason;
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(streams.out.str() + streams.err.str(), "");

    QImage image(qPath(tree.path("view.png")), "png");
    ASSERT_EQ(image.size(), QSize(520, 640));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // The last pixel of a 520 by 640 image is (519, 639), so this shows that the fill reaches the
    // far corner. The view was given no scheme, hence the comparison with the one resolved for no
    // widget.
    EXPECT_EQ(image.pixelColor(519, 639), Palette::canvas.resolve(Palette::scheme(nullptr)));
    struct stat status {};
    ASSERT_EQ(stat(tree.path("view.png").c_str(), &status), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0644, with 077 it is 0600.
    mode_t mask = umask(0);
    umask(mask);
    // 07777 keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);
    EXPECT_EQ(namesIn(tree.root()), std::set<std::string>{"view.png"}) << "no temporary file is left";
}

TEST_F(OffscreenWriter, TheCallersSchemeHoldsWhateverTheSystemSetting) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        auto view = std::make_unique<SchemeFill>();
        Palette::setScheme(view.get(), scheme);
        std::string name = dark ? "scheme-dark.png" : "scheme-light.png";
        ASSERT_TRUE(MarketingAssets::writeNative(std::move(view), {120, 80}, qPath(tree.path(name))).written);
        QImage image(qPath(tree.path(name)), "png");
        // (60, 40) is the middle of the 120 by 80 picture, well outside the red corner.
        EXPECT_EQ(image.pixelColor(60, 40), Palette::canvas.resolve(scheme));
        // Guards the comparison above, which would also hold if both schemes resolved to the same
        // colour: the dark canvas must really be dark and the light one light.
        EXPECT_EQ(image.pixelColor(60, 40).lightness() < 128, dark);
        // The tree is the test's own, so a copy goes to the test output. Without
        // overwrite_existing, copy_file would throw when a copy from an earlier run is there.
        fs::copy_file(tree.path(name), testOutputPath("render/offscreen-" + name),
                      fs::copy_options::overwrite_existing);
    }
}

TEST_F(OffscreenWriter, AMissingFolderWritesNothingAndSaysWhy) {
    CapturedStreams streams;
    MarketingAssets::NativeWrite result =
        MarketingAssets::writeNative(std::make_unique<SchemeFill>(), {40, 30}, qPath(tree.path("missing/view.png")));
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.reason, "No such file or directory");
    EXPECT_EQ(streams.out.str() + streams.err.str(), "") << "the caller reports";
    EXPECT_TRUE(namesIn(tree.root()).empty());
}

TEST_F(OffscreenWriter, ASecondWriteReplacesTheFirst) {
    // The two pictures differ in both size and scheme, so a leftover of the first would show in
    // the size or in the pixel checked below.
    auto first = std::make_unique<SchemeFill>();
    Palette::setScheme(first.get(), ColorScheme::light);
    ASSERT_TRUE(MarketingAssets::writeNative(std::move(first), {50, 40}, qPath(tree.path("view.png"))).written);
    auto second = std::make_unique<SchemeFill>();
    Palette::setScheme(second.get(), ColorScheme::dark);
    ASSERT_TRUE(MarketingAssets::writeNative(std::move(second), {70, 30}, qPath(tree.path("view.png"))).written);
    QImage image(qPath(tree.path("view.png")), "png");
    EXPECT_EQ(image.size(), QSize(70, 30));
    EXPECT_EQ(image.pixelColor(40, 20), Palette::canvas.resolve(ColorScheme::dark));
    EXPECT_EQ(namesIn(tree.root()), std::set<std::string>{"view.png"});
}

TEST_F(OffscreenWriter, NothingOfTheWriterOutlivesTheCall) {
    // Taken before the view exists, so even the view itself would count as a new top-level widget
    // if it survived.
    QWidgetList before = QApplication::topLevelWidgets();
    auto view = std::make_unique<SchemeFill>();
    // A QPointer turns null when its object is deleted. It has to be set before the move, after
    // which view holds nothing.
    QPointer<QWidget> watched = view.get();
    ASSERT_TRUE(MarketingAssets::writeNative(std::move(view), {40, 30}, qPath(tree.path("view.png"))).written);
    EXPECT_TRUE(watched.isNull()) << "the view is deleted before the call returns";
    QWidgetList after = QApplication::topLevelWidgets();
    for (QWidget *widget : after)
        EXPECT_TRUE(before.contains(widget)) << widget->metaObject()->className();
}

// Runs only in a child started with QT_SCALE_FACTOR=2: prints the pixel size.
TEST(OffscreenWriterChild, DISABLED_WriteAtTheWindowScale) {
    renderingApplication();
    // The target comes through the environment because the tree belongs to the test in the parent
    // process, which reads the file afterwards.
    const char *path = std::getenv("OFFSCREEN_WRITER_TARGET");
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(MarketingAssets::writeNative(std::make_unique<SchemeFill>(), {520, 640}, path).written);
}

TEST_F(OffscreenWriter, PixelsArePointsTimesTheWindowsScale) {
    std::string target = tree.path("scaled.png").string();
    // Qt takes QT_SCALE_FACTOR when the application starts, and this process already has its
    // application, so the scale needs a new process. /proc/self/exe starts this same test binary,
    // and the extra flag is needed because the DISABLED_ prefix keeps the child test out of
    // ordinary runs.
    CommandResult child = runCommand({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                      "--gtest_filter=OffscreenWriterChild.DISABLED_WriteAtTheWindowScale"},
                                     {"QT_SCALE_FACTOR=2", "OFFSCREEN_WRITER_TARGET=" + target});
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first.
    // GoogleTest also exits with 0 when the filter matches no test; the size check below would
    // catch that, as no picture would exist.
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
    QImage image(QString::fromStdString(target), "png");
    EXPECT_EQ(image.size(), QSize(1040, 1280));
    EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::red)) << "the 10-point corner covers 20 pixels";
}

// The step every picture of a render mode takes, through either writer: a
// picture not written is told on that writer's stream and keeps the mode's
// status at 1 whatever is written after it.
TEST_F(OffscreenWriter, ARunTellsAndCountsAPictureNotWritten) {
    struct Case {
        const char *writer;
        std::function<void(RenderRun &, const std::string &)> write;
        std::string out;
        std::string err;
    };
    const QString folder = qPath(tree.root());
    const Case cases[] = {
        {"still",
         [](RenderRun &run, const std::string &name) {
             // still takes the view by reference, so the caller keeps it and sets its size. native
             // takes ownership and is given the size as an argument.
             SchemeFill view;
             view.resize(40, 30);
             run.still(view, 2, name);
         },
         "Render error: No such file or directory\n", ""},
        {"native",
         [](RenderRun &run, const std::string &name) {
             run.native(std::make_unique<SchemeFill>(), {40, 30}, name);
         },
         "", "caldrix: could not write " + folder.toStdString() + "/missing/b.png: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        // Both cases write the same names into one tree. Pictures left by the first case would let
        // the second pass the checks on names without writing anything.
        fs::remove_all(tree.path("a.png"));
        fs::remove_all(tree.path("c.png"));
        // The status sticks at 1 once a picture fails, so each writer needs a run of its own to
        // start from 0.
        RenderRun run(folder);
        CapturedStreams streams;
        c.write(run, "a.png");
        EXPECT_EQ(run.status(), 0);
        c.write(run, "missing/b.png");
        EXPECT_EQ(run.status(), 1);
        c.write(run, "c.png");
        EXPECT_EQ(run.status(), 1) << "a later picture written leaves the failure counted";
        EXPECT_EQ(streams.out.str(), c.out);
        EXPECT_EQ(streams.err.str(), c.err);
        // Also shows that the failed write did not create the missing folder.
        EXPECT_EQ(namesIn(tree.root()), (std::set<std::string>{"a.png", "c.png"}));
        QImage image(qPath(tree.path("c.png")), "png");
        EXPECT_FALSE(image.isNull());
    }
}

// The one output folder step of the render modes.
class RenderFolder : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        // The working folder belongs to the whole process, so the old one is kept before it is
        // changed.
        saved = QDir::currentPath();
        QDir::setCurrent(qPath(tree.root()));
        // The system reports the working folder with symbolic links resolved, so root is made
        // canonical to match even where the temporary folder lies behind a link.
        root = qPath(fs::canonical(tree.root()));
    }
    // Runs before the members are destroyed, so the process has left the folder before tree goes.
    void TearDown() override { QDir::setCurrent(saved); }

    FixtureTree tree;
    QString saved;
    QString root;
};

TEST_F(RenderFolder, TheArgumentMadeAbsoluteCleanAndCreated) {
    struct Case {
        QString argument;
        QString expected; // under the working folder unless absolute
    };
    fs::create_directories(tree.path("real"));
    fs::create_directory_symlink(tree.path("real"), tree.path("link"));
    const Case cases[] = {
        {"out/a/b", "/out/a/b"},
        {"./out//a/./c/", "/out/a/c"},
        {"link/inside", "/link/inside"}, // the link stays in the path
        {"out/a/../d", "/out/a/../d"},
    };
    // The cases share one tree, so out/a from the first is already there for the fourth. Doubled
    // slashes, single dots and the final slash go, but ".." stays: if a were a symbolic link,
    // dropping "a/.." from the text would name a different folder.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        CapturedStreams streams;
        RenderOutputFolder folder = renderOutputFolder(c.argument);
        EXPECT_EQ(folder.path, root + c.expected);
        EXPECT_TRUE(folder.created);
        EXPECT_TRUE(QDir(folder.path).exists());
        EXPECT_EQ(streams.err.str(), "");
    }
    // The path kept the link's name, yet the folder was made where the link points.
    EXPECT_TRUE(fs::is_directory(tree.path("real/inside")));

    CapturedStreams streams;
    RenderOutputFolder absolute = renderOutputFolder(root + "/abs/./x/");
    EXPECT_EQ(absolute.path, root + "/abs/x");
    EXPECT_TRUE(absolute.created);
    EXPECT_TRUE(renderOutputFolder(root + "/abs/x").created) << "an existing folder is fine";
}

TEST_F(RenderFolder, AFolderThatCannotBeMadeIsSaidOnStandardError) {
    tree.write("file", "x");
    struct Case {
        QString argument;
        std::string line;
    };
    // The second argument names the plain file itself. On Linux a bare mkdir there would report
    // "File exists", but the line has to say that the path is not a directory.
    const Case cases[] = {
        {"file/x", "caldrix: could not create " + root.toStdString() + "/file/x: Not a directory\n"},
        {"file", "caldrix: could not create " + root.toStdString() + "/file: Not a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        CapturedStreams streams;
        RenderOutputFolder folder = renderOutputFolder(c.argument);
        EXPECT_FALSE(folder.created);
        EXPECT_EQ(streams.err.str(), c.line);
        EXPECT_EQ(streams.out.str(), "");
    }
    CapturedStreams streams;
    // Only the wording is tested here: the path and reason are plain text.
    printNotWritten("/t/sheet.png", "Not a directory");
    EXPECT_EQ(streams.err.str(), "caldrix: could not write /t/sheet.png: Not a directory\n");
}

} // namespace
} // namespace caldrix
