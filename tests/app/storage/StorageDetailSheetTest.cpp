// The storage detail sheet on the offscreen platform, opened the way a person
// opens it: the page's store selects a project and the sheet the shell
// installed comes up over the page; also over a preview store's sample.

#include "app/storage/views/StorageDetailSheet.h"

#include "app/components/OutsideText.h"
#include "app/components/SheetButton.h"
#include "app/storage/views/StorageBar.h"
#include "Pictures.h"
#include "StorageSheetFixtures.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

namespace caldrix::sheets {
namespace {

// Found by argument lookup for the case tables of this file.
using sheets::PrintTo;

// Base of the tests below. open() goes through the store and the page instead of constructing a
// sheet, so the link between selection and sheet is tested as well. Tests that use open() don't
// delete the sheet; where it is meant to close they watch it through a QPointer.
class StorageDetailSheetTest : public StorageSheetTest {
protected:
    // The page shows, the store selects project, the sheet comes up.
    StorageDetailSheet &open(const StorageProject &project) {
        // A page that is already up is kept, so open() can be called again in one test without
        // showing a second page.
        if (!page)
            showPage();
        disk().select(project);
        // Pending events run before the lookup, so a sheet that comes up through a queued call is
        // found too.
        QCoreApplication::processEvents();
        StorageDetailSheet *sheet = shownSheet<StorageDetailSheet>();
        EXPECT_NE(sheet, nullptr) << "the selection opens the sheet";
        // ASSERT_NE can't be used in a function that returns a value, and EXPECT_NE doesn't stop
        // it. The throw ends the test here, before a null pointer is turned into a reference;
        // gtest reports it as a failure.
        if (sheet == nullptr)
            throw std::runtime_error("no sheet");
        return *sheet;
    }
};

// --- Removal advice ----------------------------------------------------------------

struct AdviceCase {
    const char *name;
    const char *source;
    bool worktree;
    const char *advice; // empty: none
    // Whether the sheet offers a button that opens Conductor.
    bool conductor;
};

// Both Conductor rows share this text, whether or not the project is a worktree.
const char *const conductorAdvice =
    "Finished with this worktree? Archive it in Conductor so its workspace records stay in sync.";
const char *const worktreeAdvice = "Remove whole worktrees through the tool that created them. This app keeps the "
                                   "checkout, branch and Git metadata intact.";

class StorageDetailSheetAdvice : public StorageDetailSheetTest, public ::testing::WithParamInterface<AdviceCase> {};

// The source decides first: a Conductor project with worktree false still gets the Conductor
// advice and button. The flag shows its effect with other sources: Codex with true gets the
// general worktree text, an added folder with false gets none.
TEST_P(StorageDetailSheetAdvice, FollowsTheSourceBeforeTheWorktreeFlag) {
    const AdviceCase &row = GetParam();
    StorageDetailSheet &sheet = open(projectAt(world.path("work/web"), row.source, row.worktree));
    EXPECT_EQ(sheet.adviceText(), QString::fromUtf8(row.advice));
    // Compares presence both ways, so a button that shouldn't be there fails as well. It is an
    // ASSERT because the pointer is used below.
    ASSERT_EQ(sheet.conductorButton() != nullptr, row.conductor);
    if (!row.conductor)
        return;
    EXPECT_EQ(sheet.conductorButton()->text(), "Open Conductor");
    // A QPointer turns null when its object is destroyed, so the visibility check below stays
    // valid even if the click had closed the sheet.
    QPointer<StorageDetailSheet> shown(&sheet);
    sheet.conductorButton()->click();
    QCoreApplication::processEvents();
    // The whole list is compared: one click launches one application, once.
    EXPECT_EQ(launched, std::vector<std::string>{"com.conductor.app"});
    EXPECT_TRUE(shown && shown->isVisible()) << "the sheet stays open";
    EXPECT_TRUE(disk().selected.get());
}

// The last argument turns each row's name into part of the test name, so names have to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(StorageDetailSheet, StorageDetailSheetAdvice,
                         ::testing::Values(AdviceCase{"conductorWorktree", "Conductor", true, conductorAdvice, true},
                                           AdviceCase{"conductorCheckout", "Conductor", false, conductorAdvice, true},
                                           AdviceCase{"codexWorktree", "Codex", true, worktreeAdvice, false},
                                           AdviceCase{"plainAddedFolder", "Added folder", false, "", false}),
                         [](const ::testing::TestParamInfo<AdviceCase> &info) { return std::string(info.param.name); });

// --- Figures -----------------------------------------------------------------------

struct MeasurementCase {
    const char *name;
    // The one input that differs between the two rows; both use the same buckets.
    bool partial;
    const char *onDisk;
    const char *state;
};

class StorageDetailSheetFigures : public StorageDetailSheetTest,
                                  public ::testing::WithParamInterface<MeasurementCase> {};

TEST_P(StorageDetailSheetFigures, SignTheLowerBoundAndKeepEmptyCategories) {
    const MeasurementCase &row = GetParam();
    StorageProject project = projectAt(world.path("work/web"), "Added folder", false,
                                       {{StorageBucket::dependencies, 2 * GB}, {StorageBucket::files, 300 * MB}});
    // Set before open() selects the project, so the sheet is opened with the final value.
    project.partial = row.partial;
    StorageDetailSheet &sheet = open(project);
    EXPECT_EQ(sheet.onDiskText(), QString::fromUtf8(row.onDisk));
    EXPECT_EQ(sheet.measurementText(), QString::fromUtf8(row.state));
    // The file size is a figure of its own, 1.2 GB against 2.3 GB on disk, and it carries no sign
    // in the partial row either.
    EXPECT_EQ(sheet.fileSizeText(), "1.2" + nbsp + "GB");
    // Build caches and Git data are not among the buckets passed in, yet their rows stay, in a
    // fixed order, and read zero. The spaces inside the amounts are no-break spaces.
    const std::vector<std::pair<QString, QString>> expected = {{"Dependencies", "2" + nbsp + "GB"},
                                                               {"Build caches", "0\u00A0bytes"},
                                                               {"Git data", "0\u00A0bytes"},
                                                               {"Project files", "300" + nbsp + "MB"}};
    EXPECT_EQ(sheet.bucketRows(), expected);
    // Collects which buckets the bar would draw at a width of 500. Just the buckets and their
    // order are compared, not the widths.
    std::vector<StorageBucket> drawn;
    for (const StorageBarPainter::Segment &segment : StorageBarPainter::segments(sheet.bar()->buckets(), 500))
        drawn.push_back(segment.bucket);
    EXPECT_EQ(drawn, (std::vector<StorageBucket>{StorageBucket::dependencies, StorageBucket::files}))
        << "the bar leaves the empty categories out";
}

INSTANTIATE_TEST_SUITE_P(
    StorageDetailSheet, StorageDetailSheetFigures,
    ::testing::Values(MeasurementCase{"partial", true, "\u2265 2.3\u00A0GB", "Partial measurement"},
                      MeasurementCase{"complete", false, "2.3\u00A0GB", "Measured on disk"}),
    [](const ::testing::TestParamInfo<MeasurementCase> &info) { return std::string(info.param.name); });

TEST_F(StorageDetailSheetTest, TheFirstSampleProjectReadsItsItemsInTheLocale) {
    // The sheet is built directly over a preview store here, with no page, so the test owns it.
    fixtures::StoreHarness preview(MonitorSnapshot(MonitorSnapshot::Fields{}));
    const StorageProject sample = DiskStorageStore::sample().projects.front();
    // QPointer doesn't own the sheet; the delete at the end does the cleanup, while the preview
    // store the sheet works with is still alive.
    QPointer<StorageDetailSheet> sheet = new StorageDetailSheet(preview.store->diskStorage(), sample, {});
    EXPECT_EQ(sheet->itemsText(), "43,000 items read \u00B7 Shared file-system blocks may overlap");
    EXPECT_EQ(sheet->title(), QString::fromStdString(outsideText("Juniper")));
    EXPECT_EQ(sheet->subtitle(), "Conductor \u00B7 " + QString::fromStdString(outsideText("feature/search")));
    EXPECT_EQ(sheet->gitText(), "No uncommitted files found \u00B7 upstream not verified");

    // The language changes under a sheet that already exists, and its text follows without a new
    // sheet. The thousands separator changes too, from a comma to a no-break space.
    speakCzech();
    EXPECT_EQ(sheet->itemsText(), "P\u0159e\u010Dteno 43\u00A0000 polo\u017Eek \u00B7 Sd\u00EDlen\u00E9 bloky "
                                  "souborov\u00E9ho syst\u00E9mu se m\u016F\u017Eou p\u0159ekr\u00FDvat");
    // Still English although Czech is now spoken: itemsLine() makes the English sentence, with the
    // singular for 1, and the translation takes place outside it.
    EXPECT_EQ(StorageDetailSheet::itemsLine(1), "1 item read \u00B7 Shared file-system blocks may overlap");

    // A sample has no real folder, so the click leaves a message in the store. The stored text is
    // English whatever language is spoken.
    sheet->revealButton()->click();
    EXPECT_EQ(preview.store->diskStorage().message.get(), "Example folder. Nothing to reveal on your computer.");
    delete sheet;
}

// --- Actions -----------------------------------------------------------------------

TEST_F(StorageDetailSheetTest, ScanThisFolderWaitsForScansAndCleanupsThenFocusesTheProject) {
    // Source and path matter below: together they form the location that the scan is expected to
    // receive.
    StorageProject project = projectAt(world.path("work/web"), "Codex", true);
    StorageDetailSheet &sheet = open(project);
    // First pass scanning, second pass cleaning: each one alone has to block the scan button.
    for (bool scan : {true, false}) {
        auto busy = [&](bool on) {
            disk().stage([&](auto &fields) { (scan ? fields.scanning : fields.cleaning) = on; });
        };
        busy(true);
        EXPECT_FALSE(sheet.scanButton()->isEnabled());
        EXPECT_TRUE(sheet.revealButton()->isEnabled());
        EXPECT_TRUE(sheet.doneButton()->isEnabled());
        // Cleared before the next pass, so that pass tests its own field alone. It also leaves the
        // button enabled for the click below, as a disabled button ignores click().
        busy(false);
        EXPECT_TRUE(sheet.scanButton()->isEnabled());
    }

    // The click makes the sheet go away, so from here on it is watched through the pointer and the
    // reference is no longer used.
    QPointer<StorageDetailSheet> shown(&sheet);
    sheet.scanButton()->click();
    EXPECT_FALSE(disk().selected.get());
    EXPECT_TRUE(closedAndGone(shown));
    waitUntilIdle();
    // One scan with one location: the button scans this folder and not the page's whole list.
    EXPECT_EQ(scans->all(), (std::vector<std::vector<StorageLocation>>{{{project.path, "Codex"}}}));
    EXPECT_EQ(disk().focusedFolder.get(), (StorageLocation{project.path, "Codex"}));
    QCoreApplication::processEvents();
    // With the scan over, the page's own button offers the full scan even though one folder has
    // the focus.
    EXPECT_EQ(page->scanButton()->text(), "Scan all");
}

// One way to close the sheet. It gets the sheet and the store because three ways act on the sheet
// and the last one acts on the store alone.
struct CloseCase {
    const char *name;
    std::function<void(StorageDetailSheet &, DiskStorageStore &)> close;
};

class StorageDetailSheetClosing : public StorageDetailSheetTest, public ::testing::WithParamInterface<CloseCase> {};

// Whichever side starts the closing, both have to end up the same: no selection in the store and
// no sheet.
TEST_P(StorageDetailSheetClosing, ClearsTheSelection) {
    StorageDetailSheet &sheet = open(projectAt(world.path("work/web"), "Added folder", false));
    QPointer<StorageDetailSheet> shown(&sheet);
    GetParam().close(sheet, disk());
    EXPECT_FALSE(disk().selected.get());
    EXPECT_TRUE(closedAndGone(shown));
    EXPECT_TRUE(scans->all().empty()) << "closing starts nothing";

    // A different path, so the check below can tell a newly opened sheet from the earlier one.
    disk().select(projectAt(world.path("work/api"), "Added folder", false));
    QCoreApplication::processEvents();
    ASSERT_NE(shownSheet<StorageDetailSheet>(), nullptr) << "the page opens the next one";
    EXPECT_EQ(shownSheet<StorageDetailSheet>()->item().path, world.path("work/api"));
}

INSTANTIATE_TEST_SUITE_P(
    StorageDetailSheet, StorageDetailSheetClosing,
    ::testing::Values(
        CloseCase{"done", [](StorageDetailSheet &sheet, DiskStorageStore &) { sheet.doneButton()->click(); }},
        CloseCase{"escape", [](StorageDetailSheet &sheet, DiskStorageStore &) { pressEscape(&sheet); }},
        CloseCase{"windowClose", [](StorageDetailSheet &sheet, DiskStorageStore &) { sheet.close(); }},
        CloseCase{"storeClears", [](StorageDetailSheet &, DiskStorageStore &disk) { disk.clearSelection(); }}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

// Nothing on the desktop shows folders: the button says so where it was pressed.
TEST_F(StorageDetailSheetTest, HandOffWithoutAHandlerShowsANoteByShowInFileManager) {
    // Switched off before the click, so the hand-off finds nothing to take the folder.
    fileManager = false;
    StorageDetailSheet &sheet = open(projectAt(world.path("work/web"), "Added folder", false));
    sheet.revealButton()->click();
    QWidget *note = shownHandOffNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->accessibleName(), "No file manager on this computer can show it.");
    // The note is closed first, so the next check shows that closing it doesn't take the sheet
    // along.
    closeHandOffNote(note);
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(StorageDetailSheetTest, ShowInFileManagerRevealsThePathAndNamesReadLiterally) {
    // Folder and branch contain markup. Shown as rich text, the tags would vanish from the labels
    // and the name would look different from the one on disk.
    StorageProject project = projectAt(world.path("work/<i>web</i>"), "Added folder", false);
    project.branch = "<b>x</b>";
    StorageDetailSheet &sheet = open(project);
    EXPECT_EQ(sheet.revealButton()->text(), "Show in file manager");
    sheet.revealButton()->click();
    // The file manager gets the raw path, not the display form made by outsideText().
    EXPECT_EQ(revealed, std::vector<std::vector<std::string>>{{project.path}});
    EXPECT_TRUE(sheet.isVisible()) << "the sheet stays open";
    EXPECT_EQ(sheet.subtitle(), "Added folder \u00B7 " + QString::fromStdString(outsideText("<b>x</b>")));
    // The line above would also pass if outsideText() removed the tags; this one makes sure they
    // are still there.
    EXPECT_TRUE(sheet.subtitle().contains("<b>x</b>"));
    EXPECT_EQ(sheet.pathText(), QString::fromStdString(outsideText(project.path)));
}

// --- Pictures ----------------------------------------------------------------------

TEST_F(StorageDetailSheetTest, Pictures) {
    // Writes pictures and checks no values itself. The sample project gives them the same content
    // on each run.
    fixtures::StoreHarness preview(MonitorSnapshot(MonitorSnapshot::Fields{}));
    const StorageProject sample = DiskStorageStore::sample().projects.front();
    {
        QPointer<StorageDetailSheet> sheet = new StorageDetailSheet(preview.store->diskStorage(), sample, {});
        artwork::writePictures(*sheet, "detail-sheet", "storage");
        // The English sheet is gone before the language changes, so the Czech picture comes from a
        // sheet built in Czech.
        delete sheet;
    }
    speakCzech();
    QPointer<StorageDetailSheet> sheet = new StorageDetailSheet(preview.store->diskStorage(), sample, {});
    // A name of its own keeps this picture from replacing the English one.
    artwork::writePictures(*sheet, "detail-sheet-cs", "storage");
    delete sheet;
}

} // namespace
} // namespace caldrix::sheets
