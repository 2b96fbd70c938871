/*
 * Drives the sheet that previews the roast report as an image, from rendering through copying and
 * saving to closing. A sheet takes its report from a store on which presentRoast() was called,
 * renders its image when shown, and tells the outcome of an action through message() and failed().
 * Most tests build it with sheetOf(), whose save panel and clipboard are lambdas steered by the
 * fixture's fields. Others build it without services, and then copying reaches the application's
 * clipboard. The last test opens the sheet from the main window instead.
 */
#include "app/mascot/views/RoastSheet.h"

#include "../mainwindow/WindowFixtures.h"
#include "app/components/Buttons.h"
#include "app/components/CheckBox.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/NativeShareButton.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/render/MarketingAssets.h"
#include "core/base/DataFolder.h"
#include "DesktopLocale.h"
#include "EventLoop.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <set>
#include <sys/stat.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Works on its own copy, so the caller's snapshot keeps its groups. What remains has no group with
// a project, the condition under which the project option is disabled.
MonitorSnapshot withoutProjects(MonitorSnapshot snapshot) {
    std::erase_if(snapshot.groups, [](const ApplicationGroup &group) { return group.project.has_value(); });
    return snapshot;
}

QString qPath(const fs::path &path) {
    return QString::fromStdString(path.string());
}

// The sheet over a preview store of the calm fixture (its node server is in a
// project), with a save panel and a clipboard of the test's own, on a screen
// the test chooses.
class RoastSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed height keeps the layout independent of the machine's screen. At 1000 the card
        // area may grow to its full 540.
        MetricHelpPanel::setScreenHeightSource([] { return std::optional<double>(1000); });
    }
    // An empty function also drops a source that a test has set for itself, so none leaks into the
    // next test.
    void TearDown() override { MetricHelpPanel::setScreenHeightSource({}); }

    // Shown as a sheet is, which renders its image.
    std::unique_ptr<RoastSheet> sheetOf(CaldrixStore &store) {
        // Both lambdas capture the fixture and read its fields when called, so a test may change
        // chosen or clipboardTakes after the sheet is built. The sheet must not outlive the
        // fixture.
        RoastSheet::Services services;
        services.chooseSavePath = [this](QWidget *) {
            ++panels;
            return chosen;
        };
        services.copyImage = [this](const QImage &image) {
            // The image is recorded before the answer is given, so a refused copy leaves its image
            // here too.
            copied.push_back(image);
            return clipboardTakes;
        };
        auto sheet = std::make_unique<RoastSheet>(store, nullptr, services);
        sheet->show();
        return sheet;
    }

    InterfaceDefaults defaults;
    fixtures::StoreHarness preview{PreviewRenderer::snapshot(false)};
    // The initialiser uses preview, so this member must stay declared after it. The report is
    // presented here, before a test body runs, and the reference is to the store that preview
    // owns.
    CaldrixStore &store = [this]() -> CaldrixStore & {
        preview.store->presentRoast();
        return *preview.store;
    }();
    FixtureTree tree;
    // What the save panel answers; nullopt stands for a cancelled panel.
    std::optional<QString> chosen;
    int panels = 0;
    std::vector<QImage> copied;
    bool clipboardTakes = true;
};

TEST_F(RoastSheetTest, WithoutAFrozenReportNothingCanBeDone) {
    fixtures::StoreHarness live;
    ASSERT_FALSE(live.store->roastSnapshot.get().has_value());
    auto sheet = sheetOf(*live.store);
    EXPECT_EQ(sheet->cardView(), nullptr);
    EXPECT_TRUE(sheet->renderedImage().isNull());
    EXPECT_FALSE(sheet->copyButton()->isEnabled());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->shareButton(), nullptr);
    EXPECT_EQ(sheet->message(), std::nullopt);
    EXPECT_FALSE(sheet->projectsCheck()->isEnabled());
    // Calling copy() directly goes past the disabled button and shows that the method itself stops
    // when there is no image.
    sheet->copy();
    EXPECT_TRUE(copied.empty());
}

// The card is 640 points wide, so at two pixels per point the image is 1280 wide, and its height
// is twice the card's natural height. The share button exists only once there is an image, and it
// has to hold that same image.
TEST_F(RoastSheetTest, TheImageIsTheCardAtTwicePointsAndEnablesTheActions) {
    auto sheet = sheetOf(store);
    ASSERT_NE(sheet->cardView(), nullptr);
    const QImage &image = sheet->renderedImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), sheet->cardView()->naturalHeight() * 2);
    EXPECT_TRUE(sheet->copyButton()->isEnabled());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    ASSERT_NE(sheet->shareButton(), nullptr);
    EXPECT_EQ(sheet->shareButton()->size(), QSize(84, 28));
    EXPECT_EQ(sheet->shareButton()->image(), image);
    EXPECT_EQ(sheet->message(), std::nullopt);
    EXPECT_EQ(sheet->width(), 680);
}

TEST_F(RoastSheetTest, TheProjectOptionNeedsAProjectGroupAndRendersAgain) {
    fixtures::StoreHarness plain{withoutProjects(PreviewRenderer::snapshot(false))};
    plain.store->presentRoast();
    // The temporary sheet lives until the end of this statement, long enough for the check to read
    // its box.
    EXPECT_FALSE(sheetOf(*plain.store)->projectsCheck()->isEnabled());

    auto sheet = sheetOf(store);
    ASSERT_TRUE(sheet->projectsCheck()->isEnabled());
    EXPECT_FALSE(sheet->projectsCheck()->isChecked());
    EXPECT_EQ(sheet->cardView()->shownProjectLine(), "");
    // Copying first leaves a message on the sheet, so that the render caused by the click has
    // something to clear.
    sheet->copy();
    ASSERT_EQ(sheet->message(), std::optional<QString>("Image copied."));
    // Kept by value, since the click below replaces the sheet's own image.
    QImage before = sheet->renderedImage();

    sheet->projectsCheck()->click();
    EXPECT_TRUE(sheet->includeProjects());
    EXPECT_EQ(sheet->cardView()->shownProjectLine(), "Projects: Pebbleton");
    EXPECT_GT(sheet->renderedImage().height(), before.height()) << "rendered again, with the project line";
    EXPECT_EQ(sheet->message(), std::nullopt) << "a successful render clears the outcome";
    EXPECT_FALSE(sheet->failed());
    EXPECT_EQ(sheet->shareButton()->image(), sheet->renderedImage());
}

TEST_F(RoastSheetTest, CopyPutsTheImageOnTheClipboard) {
    // Built without services, so copy() uses the application's clipboard. Clearing it first means
    // that an image found afterwards came from this copy.
    RoastSheet sheet(store);
    sheet.show();
    QGuiApplication::clipboard()->clear();
    sheet.copy();
    QImage held = QGuiApplication::clipboard()->image();
    EXPECT_EQ(held.width(), 1280);
    EXPECT_EQ(held.size(), sheet.renderedImage().size());
    EXPECT_EQ(sheet.message(), std::optional<QString>("Image copied."));
    EXPECT_EQ(sheet.messageLabel()->color(), Palette::mint.text().resolve(ColorScheme::light));
    EXPECT_TRUE(sheet.messageLabel()->isVisibleTo(&sheet));

    auto refusing = sheetOf(store);
    // The sheet already exists, but the lambda reads this flag only when copy() runs. The image
    // still reaches the lambda, and its false answer turns the outcome into a failure.
    clipboardTakes = false;
    refusing->copy();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].width(), 1280);
    EXPECT_EQ(refusing->message(), std::optional<QString>("Could not copy this report."));
    EXPECT_TRUE(refusing->failed());
    EXPECT_EQ(refusing->messageLabel()->color(), Palette::warningText.resolve(ColorScheme::light));
}

TEST_F(RoastSheetTest, SaveWritesTheRenderedImageAndReplacesAWholeFile) {
    auto sheet = sheetOf(store);
    chosen = qPath(tree.path("report.png"));
    // The target starts as 100,000 bytes that are no PNG, so reading an image back shows that the
    // old content was replaced.
    tree.write("report.png", std::string(100'000, 'x'));
    sheet->save();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(sheet->message(), std::optional<QString>("PNG saved."));
    EXPECT_FALSE(sheet->failed());
    QImage saved(*chosen, "png");
    EXPECT_EQ(saved.size(), sheet->renderedImage().size());
    // QImage takes images of different pixel formats as unequal, and a PNG may load in another
    // format than the one rendered. Converting both leaves only the pixels to compare.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              sheet->renderedImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    struct stat status {};
    ASSERT_EQ(stat(tree.path("report.png").c_str(), &status), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the file should have mode 0644, with 077 it should have 0600.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);
    // A temporary file left beside the report would show up as a second name here.
    EXPECT_EQ(namesIn(tree.root()), std::set<std::string>{"report.png"});

    // Cancelled: the last outcome stays.
    chosen.reset();
    sheet->save();
    EXPECT_EQ(panels, 2);
    EXPECT_EQ(sheet->message(), std::optional<QString>("PNG saved."));
}

TEST_F(RoastSheetTest, AFailedSaveSaysWhyAndLosesNothing) {
    auto sheet = sheetOf(store);
    tree.write("file", "kept");
    tree.write("old.png", "old");
    // The path goes through "file", a regular file, so the system refuses it with "Not a
    // directory". That gives a failure that does not depend on permissions, which would not stop a
    // test run as root.
    chosen = qPath(tree.path("file/report.png"));
    sheet->save();
    EXPECT_EQ(sheet->message(), std::optional<QString>("Not a directory"));
    EXPECT_TRUE(sheet->failed());
    EXPECT_EQ(sheet->messageLabel()->color(), Palette::warningText.resolve(ColorScheme::light));
    EXPECT_EQ(namesIn(tree.root()), (std::set<std::string>{"file", "old.png"})) << "no temporary file";
    std::ifstream kept(tree.path("file"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");

    // A good save after the failed one has to replace the message and reset failed().
    chosen = qPath(tree.path("new.png"));
    sheet->save();
    EXPECT_EQ(sheet->message(), std::optional<QString>("PNG saved."));
    EXPECT_FALSE(sheet->failed());
}

TEST_F(RoastSheetTest, EscapeAndTheCloseButtonEndTheSheetAndANewOneStartsAfresh) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close button");
        // The first pass closes the sheet and sets this to false, so the second has to raise it
        // again for its check to mean anything.
        store.setShowRoast(true);
        auto sheet = sheetOf(store);
        sheet->projectsCheck()->click();
        sheet->copy();
        if (escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // Escape goes to a button inside the sheet, where the focus could be. A key that the
            // button ignores travels on to its parents, and so reaches the sheet.
            QApplication::sendEvent(sheet->copyButton(), &press);
        } else {
            EXPECT_EQ(sheet->closeButton()->accessibleName(), "Close report preview");
            sheet->closeButton()->click();
        }
        EXPECT_FALSE(store.showRoast.get());
    }
    // Both earlier sheets had the option on and a message set; a new one over the same store must
    // take over neither.
    auto again = sheetOf(store);
    EXPECT_FALSE(again->includeProjects());
    EXPECT_FALSE(again->projectsCheck()->isChecked());
    EXPECT_EQ(again->message(), std::nullopt);
}

TEST_F(RoastSheetTest, TheCardAreaFitsTheScreen) {
    struct Case {
        int card;
        std::optional<double> screen;
        int area;
    };
    // Columns are the card's height, the screen's height and the expected area. The rows fit a
    // screen less 220, kept between 240 and 540: 600 gives 380, 1000 stops at 540 and 400 is
    // raised to 240. Without a known screen the limit is 540, and a card of 300 keeps its own
    // height.
    const Case cases[] = {
        {900, 400, 240}, {900, 1000, 540}, {900, std::nullopt, 540}, {900, 600, 380}, {300, 1000, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " in " << c.screen.value_or(-1));
        EXPECT_EQ(RoastSheet::cardAreaHeight(c.card, c.screen), c.area);
    }
    // The same limits through a real sheet, which asks the screen height source itself. A card
    // shorter than the limit sets the height.
    for (std::optional<double> screen : {std::optional<double>(400), std::optional<double>()}) {
        MetricHelpPanel::setScreenHeightSource([screen] { return screen; });
        auto sheet = sheetOf(store);
        int card = sheet->cardView()->naturalHeight();
        EXPECT_EQ(sheet->cardArea()->height(), std::min(card, screen ? 240 : 540));
    }
}

// For a person to look at: the sheet as the main window shows it.
TEST_F(RoastSheetTest, Pictures) {
    struct Picture {
        const char *name;
        ColorScheme scheme;
        bool projects;
        bool czech;
    };
    const Picture pictures[] = {
        {"roast/sheet-light.png", ColorScheme::light, false, false},
        {"roast/sheet-dark.png", ColorScheme::dark, false, false},
        {"roast/sheet-projects-light.png", ColorScheme::light, true, false},
        {"roast/sheet-projects-dark.png", ColorScheme::dark, true, false},
        {"roast/sheet-cs-light.png", ColorScheme::light, false, true},
    };
    for (const Picture &picture : pictures) {
        SCOPED_TRACE(picture.name);
        // Created before the sheet and kept until the end of the iteration, so the sheet is both
        // built and drawn while it exists.
        std::optional<CzechDesktop> czech;
        if (picture.czech)
            czech.emplace();
        auto sheet = std::make_unique<RoastSheet>(store);
        Palette::setScheme(sheet.get(), picture.scheme);
        sheet->setIncludeProjects(picture.projects);
        // Gives the picture an outcome message to show. No services were passed, so this goes to
        // the application's clipboard.
        sheet->copy();
        // Ownership of the sheet passes to writeNative(), so it must not be used after this call.
        MarketingAssets::NativeWrite written =
            MarketingAssets::writeNative(std::move(sheet), {680, 710}, qPath(testOutputPath(picture.name)));
        EXPECT_TRUE(written.written) << written.reason;
    }
}

TEST_F(RoastSheetTest, ShareReportPresentsItWindowModalInTheMainWindow) {
    SceneRegistry scenes;
    registerScenes(scenes);
    // Starts from false, so that the true seen below can only come from the click.
    store.setShowRoast(false);
    MainWindow window(store, scenes, nullptr);
    window.resize(1040, 720);
    window.show();
    drain();
    ASSERT_TRUE(window.shareButton()->isEnabled());
    window.shareButton()->click();
    drain();
    EXPECT_TRUE(store.showRoast.get());
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::report);
    // A QPointer becomes null when its object is deleted. The final check can thus tell a
    // destroyed dialog from a merely hidden one, and reading it then is valid, while the plain
    // sheet pointer dangles.
    QPointer<QDialog> dialog = window.sheets().shown();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    auto *sheet = dialog->findChild<RoastSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->renderedImage().isNull());

    sheet->closeButton()->click();
    drain();
    EXPECT_EQ(window.sheets().shown(), nullptr);
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
} // namespace caldrix
