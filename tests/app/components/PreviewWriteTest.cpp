/*
 * Writes small coloured widgets to PNG files and checks the pixels, names, permissions and error
 * messages that result. Each test works in its own FixtureTree, reads the image back and often
 * lists the folder, so that a leftover temporary file shows up as an extra name. Errors are
 * printed to std::cout, so the failing writes run under a CapturedOutput and their exact text is
 * compared. The umask and the message locale belong to the whole process and are put back after
 * use.
 */
#include "app/components/ImageExport.h"
#include "app/render/PreviewRenderer.h"
#include "ComponentProbes.h"
#include "core/base/SystemText.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "TestOutput.h"

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <QApplication>
#include <QColor>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

class Fill : public QWidget {
public:
    explicit Fill(QColor colour) : colour(colour) {}
    // Public so that a test can change it between two writes; the next render calls paintEvent
    // again and picks it up.
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }
};

// Two halves placed by a layout that nobody has activated yet, as a caller
// that only resized the view leaves it.
struct SplitView {
    QWidget view;
    // Both halves start without a parent; adding them to the layout makes them children of the
    // view, which then deletes them.
    Fill *left = new Fill(Qt::red);
    Fill *right = new Fill(Qt::blue);

    SplitView() {
        auto *layout = new QHBoxLayout(&view);
        // With no margins and no spacing the 300 points split into two halves of 150, so the seam
        // has a known place.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(left);
        layout->addWidget(right);
        view.resize(300, 200);
    }
};

// Sends std::cout into a string for as long as it lives. The stream must stay declared before the
// saved pointer, whose initialiser already uses its buffer. The destructor restores std::cout
// before the string stream goes away.
struct CapturedOutput {
    std::ostringstream text;
    std::streambuf *saved = std::cout.rdbuf(text.rdbuf());
    ~CapturedOutput() { std::cout.rdbuf(saved); }
};

class PreviewWrite : public ::testing::Test {
protected:
    void SetUp() override { application(); }

    // Lists files and folders by name without descending. A folder that doesn't exist makes the
    // iterator throw.
    std::set<std::string> folderEntries(const fs::path &folder) const {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    QString pngPath(const std::string &name) const { return QString::fromStdString(tree.path(name).string()); }

    // GoogleTest builds a new fixture for each test, so a listing holds only what that test made.
    FixtureTree tree;
};

TEST_F(PreviewWrite, WritesThePixelsAtTheScale) {
    SplitView split;
    CapturedOutput output;
    ASSERT_TRUE(PreviewRenderer::write(split.view, pngPath("view.png"), 2));
    EXPECT_EQ(output.text.str(), "");

    QImage image(pngPath("view.png"), "png");
    ASSERT_FALSE(image.isNull());
    // 300 by 200 points at scale 2 give 600 by 400 pixels.
    EXPECT_EQ(image.size(), QSize(600, 400));
    // The seam lands at 150 points, which is pixel 300 only at the scale.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(299, 399), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(300, 0), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(599, 399), QColor(Qt::blue));
    EXPECT_EQ(folderEntries(tree.root()), std::set<std::string>{"view.png"});
    fs::copy_file(tree.path("view.png"), testOutputPath("preview/write-at-scale-2-light.png"),
                  fs::copy_options::overwrite_existing);
}

// A render and Save PNG share the write: a name at the file system's limit
// of 255 bytes is written, and nothing else is left beside it.
using LongFileNames = PreviewWrite;

TEST_F(LongFileNames, ARenderAndSavePngTakeA255ByteName) {
    Fill fill(Qt::red);
    fill.resize(12, 8);
    // 251 letters and the 4 bytes of ".png" make 255. A temporary name formed by adding to this
    // one would be too long and the write would fail.
    const std::string rendered = std::string(251, 'r') + ".png";
    ASSERT_TRUE(PreviewRenderer::write(fill, pngPath(rendered), 1));
    const std::string saved = std::string(251, 's') + ".png";
    EXPECT_TRUE(ImageExport::savePng(ImageExport::image(fill, 1), pngPath(saved)).saved());
    EXPECT_EQ(folderEntries(tree.root()), (std::set<std::string>{rendered, saved}));
    EXPECT_EQ(QImage(pngPath(saved), "png").size(), QSize(12, 8));
}

TEST_F(PreviewWrite, AFileOfTheUserFollowingTheUmask) {
    struct Case {
        mode_t mask;
        mode_t mode;
    };
    // The expected mode is 0666 without the bits of the mask: 0666 with mask 027 gives 0640. A
    // temporary file created for its owner alone and merely renamed would show 0600 in the first
    // two rows. Later rounds replace the earlier file, so its old mode must not carry over either.
    for (Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}}) {
        SCOPED_TRACE(c.mask);
        mode_t saved = umask(c.mask);
        Fill fill(Qt::green);
        fill.resize(10, 10);
        bool written = PreviewRenderer::write(fill, pngPath("mode.png"), 1);
        // Restored before the assertion, which would leave the test at once and keep the changed
        // mask for the whole process.
        umask(saved);
        ASSERT_TRUE(written);
        struct stat status {};
        ASSERT_EQ(stat(tree.path("mode.png").c_str(), &status), 0);
        // The mask drops the file type bits, which st_mode holds as well.
        EXPECT_EQ(status.st_mode & 07777, c.mode);
    }
}

TEST_F(PreviewWrite, ASecondWriteReplacesTheFirst) {
    Fill fill(Qt::red);
    fill.resize(30, 20);
    ASSERT_TRUE(PreviewRenderer::write(fill, pngPath("view.png"), 1));
    // A different colour at the same size, so only the pixels can tell the second write from the
    // first.
    fill.colour = Qt::green;
    ASSERT_TRUE(PreviewRenderer::write(fill, pngPath("view.png"), 1));

    QImage image(pngPath("view.png"), "png");
    EXPECT_EQ(image.size(), QSize(30, 20));
    EXPECT_EQ(image.pixelColor(15, 10), QColor(Qt::green));
    EXPECT_EQ(folderEntries(tree.root()), std::set<std::string>{"view.png"});
}

TEST_F(PreviewWrite, AMissingFolderIsReportedAndTheNextWriteWorks) {
    Fill fill(Qt::red);
    fill.resize(30, 20);
    {
        // The inner block ends this capture before the second one starts, so each message is
        // checked by itself.
        CapturedOutput output;
        EXPECT_FALSE(PreviewRenderer::write(fill, pngPath("missing/view.png"), 2));
        EXPECT_EQ(output.text.str(), "Render error: No such file or directory\n");
    }
    // The missing folder must not be created on the way to the error.
    EXPECT_TRUE(folderEntries(tree.root()).empty());

    CapturedOutput output;
    EXPECT_TRUE(PreviewRenderer::write(fill, pngPath("view.png"), 2));
    EXPECT_EQ(output.text.str(), "");
    EXPECT_EQ(folderEntries(tree.root()), std::set<std::string>{"view.png"});
}

// A render's error follows the interface language, not the process's
// message locale (LC_ALL): a Czech desktop with English chosen reads English.
using QuietModes = PreviewWrite;

TEST_F(QuietModes, RenderErrorsInTheInterfaceLanguage) {
    setErrorTextLocale("cs_CZ");
    const std::string czech = "Render error: " + errorText(ENOENT) + "\n";
    setErrorTextLocale("en_US");
    const std::string english = "Render error: No such file or directory\n";
    // Without the Czech texts both strings would be English, and the rows below could not tell the
    // languages apart.
    ASSERT_NE(czech, english) << "no Czech system texts: scripts/deps.sh makes the locale";
    struct Case {
        const char *messages; // LC_MESSAGES
        const char *interface;
        const std::string &told;
    };
    // The two settings disagree in each row, so a message that followed the process locale would
    // come out in the wrong language.
    for (const Case &c : {Case{"cs_CZ.UTF-8", "en_US", english}, Case{"C", "cs_CZ", czech}}) {
        SCOPED_TRACE(c.interface);
        // A null locale only asks for the current name. It is copied because a later setlocale
        // call may overwrite the returned text.
        std::string saved = std::setlocale(LC_MESSAGES, nullptr);
        ASSERT_NE(std::setlocale(LC_MESSAGES, c.messages), nullptr);
        setErrorTextLocale(c.interface);
        Fill fill(Qt::red);
        fill.resize(10, 10);
        CapturedOutput output;
        EXPECT_FALSE(PreviewRenderer::write(fill, pngPath("missing/view.png"), 1));
        // Both settings go back before the text is compared. The interface language returns to a
        // fixed en_US, not to a value read earlier.
        setErrorTextLocale("en_US");
        std::setlocale(LC_MESSAGES, saved.c_str());
        EXPECT_EQ(output.text.str(), c.told);
    }
}

// The temporary file exists by then and the rename fails.
TEST_F(PreviewWrite, AFolderInTheWayIsReportedWithoutLeftovers) {
    // Creates a folder called view.png with a file in it, and a file can't be renamed over a
    // folder.
    tree.write("view.png/inside", "kept");
    Fill fill(Qt::red);
    fill.resize(30, 20);
    CapturedOutput output;
    EXPECT_FALSE(PreviewRenderer::write(fill, pngPath("view.png"), 1));
    EXPECT_EQ(output.text.str(), "Render error: Is a directory\n");
    EXPECT_EQ(folderEntries(tree.root()), std::set<std::string>{"view.png"});
    EXPECT_TRUE(fs::is_directory(tree.path("view.png")));
}

TEST_F(PreviewWrite, AnUnwritableFolderKeepsTheOldFile) {
    // Root may write whatever the permission bits say, so the write would succeed and the test
    // would prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    Fill fill(Qt::red);
    fill.resize(30, 20);
    tree.makeFolder("out");
    QString path = QString::fromStdString(tree.path("out/view.png").string());
    ASSERT_TRUE(PreviewRenderer::write(fill, path, 1));
    // Without write permission no entry can be added or replaced, while read and execute still let
    // the checks below list the folder and open the old image.
    fs::permissions(tree.path("out"), fs::perms::owner_read | fs::perms::owner_exec);

    fill.colour = Qt::green;
    CapturedOutput output;
    EXPECT_FALSE(PreviewRenderer::write(fill, path, 1));
    EXPECT_EQ(output.text.str(), "Render error: Permission denied\n");
    EXPECT_EQ(QImage(path, "png").pixelColor(15, 10), QColor(Qt::red));
    EXPECT_EQ(folderEntries(tree.path("out")), std::set<std::string>{"view.png"});
}

TEST_F(PreviewWrite, NoImageIsReportedByFileNameAlone) {
    struct Case {
        QSize size;
        double scale;
    };
    // Either an empty widget or a scale of 0 leaves no pixels to write: 300 by 200 at scale 0 is 0
    // by 0. No system error lies behind this, so the message has only the file's name, without its
    // folder.
    for (Case c : {Case{{0, 0}, 2}, Case{{300, 200}, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.scale);
        Fill fill(Qt::red);
        fill.resize(c.size);
        CapturedOutput output;
        EXPECT_FALSE(PreviewRenderer::write(fill, pngPath("x.png"), c.scale));
        EXPECT_EQ(output.text.str(), "Render failed: x.png\n");
        EXPECT_TRUE(folderEntries(tree.root()).empty());
    }
}

} // namespace
} // namespace caldrix
