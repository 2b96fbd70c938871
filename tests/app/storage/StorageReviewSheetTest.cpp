// The storage review sheet on the offscreen platform, opened through the
// page's store as a person opens it, over Trash moves the test holds.

#include "app/storage/views/StorageReviewSheet.h"

#include "app/components/Buttons.h"
#include "app/components/CheckBox.h"
#include "app/components/OutsideText.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "Pictures.h"
#include "StorageSheetFixtures.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

namespace caldrix::sheets {
namespace {

// Found by argument lookup for the case tables of this file.
using sheets::PrintTo;

// Reviews run from the store outward: `open()` builds the page if there is none, starts a review
// on the store, lets events run and takes the sheet that appears. The tests then click its boxes
// and buttons and compare what the sheet shows with the store's `review` and `cleaning`. The Trash
// moves are fakes that note each path and can be held or made to fail, which lets a test look at
// the sheet in the middle of a move. A sheet goes away when its review ends, so tests that close
// one watch it through a QPointer instead of the returned reference.
class StorageReviewSheetTest : public StorageSheetTest {
protected:
    StorageReviewSheetTest() {
        // The path comes first because `candidate()` builds each folder's full path from it.
        path = world.path("work/web");
        modules = candidate(path, "node_modules", StorageBucket::dependencies, 2100 * MB);
        turbo = candidate(path, ".turbo", StorageBucket::caches, 630 * MB);
    }

    StorageProject withCandidates() const {
        // The bucket totals cover only the 2100 MB of dependencies, while the two candidates add
        // up to 2730 MB. A sheet that summed buckets instead of ticked candidates would therefore
        // show a wrong total.
        return projectAt(path, "Added folder", false, {{StorageBucket::dependencies, 2100 * MB}}, {modules, turbo});
    }

    // A page already made is kept, so a test can open a second review over the same page and
    // store. The reference is good only while the sheet lives.
    StorageReviewSheet &open(const StorageProject &project) {
        if (!page)
            showPage();
        disk().startReview(project);
        QCoreApplication::processEvents();
        StorageReviewSheet *sheet = shownSheet<StorageReviewSheet>();
        // A throw ends the test here, since there is no sheet to return a reference to and an
        // ASSERT cannot be used in a function that returns a value.
        if (sheet == nullptr)
            throw std::runtime_error("the review field opens no sheet");
        return *sheet;
    }

    std::string path;
    StorageCandidate modules;
    StorageCandidate turbo;
};

// --- Choosing ----------------------------------------------------------------------

TEST_F(StorageReviewSheetTest, OpensWithNothingTickedAndNothingToMove) {
    StorageReviewSheet &sheet = open(withCandidates());
    EXPECT_EQ(sheet.title(), "Review the baggage.");
    ASSERT_EQ(sheet.rows().size(), 2u);
    for (const StorageReviewSheet::Row &row : sheet.rows())
        EXPECT_FALSE(row.box->isChecked());
    EXPECT_FALSE(sheet.acknowledgement()->isChecked());
    EXPECT_EQ(sheet.statusText(), "0 selected \u00B7 0\u00A0bytes");
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
}

struct GateCase {
    const char *name;
    bool tick;
    bool acknowledge;
    bool enabled;
};

// Three of the four combinations run here; the one with neither box ticked is covered by the
// opening test above.
class StorageReviewSheetGate : public StorageReviewSheetTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(StorageReviewSheetGate, MoveToTrashNeedsAChoiceAndTheAcknowledgement) {
    const GateCase &row = GetParam();
    StorageReviewSheet &sheet = open(withCandidates());
    if (row.tick)
        sheet.rows()[1].box->click();
    if (row.acknowledge)
        sheet.acknowledgement()->click();
    EXPECT_EQ(sheet.moveButton()->isEnabled(), row.enabled);
}

INSTANTIATE_TEST_SUITE_P(StorageReviewSheet, StorageReviewSheetGate,
                         ::testing::Values(GateCase{"tickedOnly", true, false, false},
                                           GateCase{"acknowledgedOnly", false, true, false},
                                           GateCase{"both", true, true, true}),
                         [](const ::testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

TEST_F(StorageReviewSheetTest, AProjectWithoutCandidatesNeverEnablesTheMove) {
    StorageReviewSheet &sheet = open(projectAt(path, "Added folder", false));
    EXPECT_TRUE(sheet.rows().empty());
    EXPECT_FALSE(sheet.candidateList()->isVisibleTo(&sheet));
    sheet.acknowledgement()->click();
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    // Called directly, past the disabled button, to show that the method itself starts no cleanup
    // when nothing is selected.
    sheet.moveToTrash();
    EXPECT_FALSE(disk().cleaning.get());
}

TEST_F(StorageReviewSheetTest, TheStatusCountsAndSumsOnlyWhatIsTicked) {
    StorageReviewSheet &sheet = open(withCandidates());
    std::vector<StorageReviewSheet::Row> rows = sheet.rows();
    rows[0].box->click();
    rows[1].box->click();
    // 2100 MB + 630 MB = 2730 MB, printed in decimal units as 2.73 GB. Unticking the second row
    // leaves 2100 MB, or 2.1 GB.
    EXPECT_EQ(sheet.statusText(), "2 selected \u00B7 2.73" + nbsp + "GB");
    rows[1].box->click();
    EXPECT_EQ(sheet.statusText(), "1 selected \u00B7 2.1" + nbsp + "GB");
    ASSERT_EQ(sheet.selected().size(), 1u);
    EXPECT_EQ(sheet.selected().front().path, modules.path);
}

TEST_F(StorageReviewSheetTest, RowsNameWhatRemovalMeansAndRevealTheirFolder) {
    StorageReviewSheet &sheet = open(withCandidates());
    std::vector<StorageReviewSheet::Row> rows = sheet.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].relativePath, QString::fromStdString(outsideText("node_modules")));
    EXPECT_EQ(rows[0].note, "Reinstall before running this project again");
    EXPECT_EQ(rows[0].size, "2.1" + nbsp + "GB");
    EXPECT_EQ(rows[1].note, "Rebuilt when the project runs");
    EXPECT_EQ(rows[1].folder->accessibleName(), "Show this exact folder in the file manager");
    rows[1].folder->click();
    // One press makes one call holding one path, hence the list within a list.
    EXPECT_EQ(revealed, std::vector<std::vector<std::string>>{{turbo.path}});
    EXPECT_FALSE(rows[1].box->isChecked()) << "revealing ticks nothing";
}

// --- Moving ------------------------------------------------------------------------

TEST_F(StorageReviewSheetTest, MoveHandsTheTickedInOrderAndEachRunningProjectOnce) {
    const Project running(path, std::nullopt, "web", "main");
    // Three processes work in the same project, one of them in a subfolder, and the fourth has no
    // project. The rescan should therefore gain one location from these four.
    harness->store->setSnapshot(snapshotOf({workingIn(path, running), workingIn(path + "/src", running),
                                            workingIn(path, running), workingIn("/tmp", std::nullopt)}));
    StorageReviewSheet &sheet = open(withCandidates());
    QPointer<StorageReviewSheet> shown(&sheet);
    std::vector<StorageReviewSheet::Row> rows = sheet.rows();
    // Ticking in reverse tells list order from click order: the moves must still come out as
    // modules, then turbo.
    rows[1].box->click(); // ticked first, listed second
    rows[0].box->click();
    sheet.acknowledgement()->click();
    // Must be set before the press. Otherwise the fake move could finish at once and the sheet
    // might close before the checks below see it busy.
    moves->released = false;
    sheet.moveButton()->click();

    ASSERT_TRUE(disk().cleaning.get());
    EXPECT_EQ(sheet.statusText(), "Checking files and running processes\u2026");
    EXPECT_TRUE(sheet.spinner()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.cancelButton()->isEnabled());
    EXPECT_FALSE(sheet.moveButton()->isEnabled());
    // Both ways of dismissing the sheet are tried while the move is held. Events then run, so a
    // close that was merely queued would show up in the next check.
    pressEscape(&sheet);
    EXPECT_FALSE(sheet.close()) << "the window's close is refused";
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown && shown->isVisible());
    EXPECT_TRUE(disk().review.get());

    moves->released = true;
    EXPECT_TRUE(closedAndGone(shown)) << "the store's clearing closes it";
    // The sheet can be gone before the rescan has ended, so the recorded calls are read only once
    // neither scanning nor cleaning is under way.
    waitUntilIdle();
    EXPECT_EQ(moves->movedPaths(), (std::vector<std::string>{modules.path, turbo.path}));
    std::vector<std::vector<StorageLocation>> rescans = scans->all();
    ASSERT_EQ(rescans.size(), 1u);
    EXPECT_EQ(std::count(rescans[0].begin(), rescans[0].end(), StorageLocation{path, "Observed project"}), 1);
    EXPECT_EQ(rescans[0].size(), 4u) << "the three defaults and the one running project";
}

TEST_F(StorageReviewSheetTest, AnAllSkippedCleanupStillClosesAndThePageSaysWhy) {
    StorageReviewSheet &sheet = open(withCandidates());
    QPointer<StorageReviewSheet> shown(&sheet);
    for (const StorageReviewSheet::Row &row : sheet.rows())
        row.box->click();
    sheet.acknowledgement()->click();
    // The fake notes the path before it throws, so `movedPaths()` would list both candidates here
    // too. The banner is what shows that neither was moved.
    moves->failing = true;
    sheet.moveButton()->click();
    EXPECT_TRUE(closedAndGone(shown));
    waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->bannerText().startsWith("0 moved; 2 skipped.")) << page->bannerText().toStdString();
}

TEST_F(StorageReviewSheetTest, DuringAScanThePressMovesNothingAndTheSheetStays) {
    StorageReviewSheet &sheet = open(withCandidates());
    sheet.rows()[0].box->click();
    sheet.acknowledgement()->click();
    // Staged after both boxes are ticked. The button stays enabled during the scan, so it is the
    // press that has to be turned down, not the button that blocks it.
    disk().stage([&](auto &fields) { fields.scanning = true; });
    ASSERT_TRUE(sheet.moveButton()->isEnabled());
    sheet.moveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(disk().cleaning.get());
    EXPECT_TRUE(moves->movedPaths().empty());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(disk().review.get());
    // No real scan stands behind the flag, so nothing else would lower it again.
    disk().stage([&](auto &fields) { fields.scanning = false; });
}

TEST_F(StorageReviewSheetTest, CancelClosesAndReopeningStartsAfresh) {
    StorageReviewSheet &sheet = open(withCandidates());
    QPointer<StorageReviewSheet> shown(&sheet);
    sheet.rows()[0].box->click();
    sheet.acknowledgement()->click();
    sheet.cancelButton()->click();
    EXPECT_FALSE(disk().review.get());
    EXPECT_TRUE(closedAndGone(shown));
    EXPECT_TRUE(moves->movedPaths().empty());

    // The project is the same as before, so a tick or acknowledgement kept from the cancelled
    // review would show here.
    StorageReviewSheet &again = open(withCandidates());
    EXPECT_FALSE(again.rows()[0].box->isChecked());
    EXPECT_FALSE(again.acknowledgement()->isChecked());
    EXPECT_EQ(again.statusText(), "0 selected \u00B7 0\u00A0bytes");
    QPointer<StorageReviewSheet> second(&again);
    // With no move running, Escape closes the sheet, unlike in the held move above.
    pressEscape(&again);
    EXPECT_FALSE(disk().review.get());
    EXPECT_TRUE(closedAndGone(second));
}

// --- Pictures ----------------------------------------------------------------------

TEST_F(StorageReviewSheetTest, Pictures) {
    fixtures::StoreHarness preview(MonitorSnapshot(MonitorSnapshot::Fields{}));
    StorageProject sample = DiskStorageStore::sample().projects.front();
    sample.candidates.push_back(candidate(sample.path, ".next/cache", StorageBucket::caches, 630 * MB));
    auto draw = [&](const std::string &name) {
        // The sheet is built directly over the preview store, without a page, and deleted after
        // each picture. The second one is thus made entirely under the Czech desktop.
        QPointer<StorageReviewSheet> sheet =
            new StorageReviewSheet(*preview.store, preview.store->diskStorage(), sample, {});
        sheet->rows()[0].box->click();
        artwork::writePictures(*sheet, name, "storage");
        delete sheet;
    };
    draw("review-sheet");
    speakCzech();
    draw("review-sheet-cs");
}

} // namespace
} // namespace caldrix::sheets
