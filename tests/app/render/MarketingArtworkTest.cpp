/*
 * Holds the marketing views to exact pixel geometry and runs the full export once. The window and
 * sheet tests build a widget, pass it to ImageExport::settle and only then measure it, while the
 * installer test compares the layer rectangles of two backgrounds that differ in their words. The
 * export test works through the appearance shared by the process, so it notes the choice it found
 * and puts it back at the end. The last test compares nothing and only writes pictures.
 */
#include "app/render/MarketingArtwork.h"

#include "app/components/ImageExport.h"
#include "app/render/MarketingAssets.h"
#include "app/store/CaldrixStore.h"
#include "FixtureTree.h"
#include "Pictures.h"
#include "RenderingApplication.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <QLayout>
#include <string>
#include <vector>

namespace caldrix {
namespace {

class MarketingArtwork : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is constructed, so it is requested
    // ahead of each test body.
    void SetUp() override { renderingApplication(); }
};

TEST_F(MarketingArtwork, TheProductWindowKeepsItsSizeAndPageAreaOnEveryPage) {
    CaldrixStore store(MarketingAssets::sample());
    for (Page page : allPages) {
        SCOPED_TRACE(std::string(rawValue(page)));
        // The store is switched before the window is built, so each pass measures a new window
        // that starts on the page named in the trace.
        store.showPage(page);
        MarketingAssets::ProductWindowPreview window(store);
        ImageExport::settle(window);
        EXPECT_EQ(window.size(), QSize(1081, 1041));
        QWidget *frame = window.pageFrame();
        // A widget's own position is relative to its parent, so the corner is mapped to window
        // coordinates first. The frame touches the right and bottom edges: 191 + 890 = 1081 and 41
        // + 1000 = 1041.
        EXPECT_EQ(QRect(frame->mapTo(&window, QPoint(0, 0)), frame->size()), QRect(191, 41, 890, 1000));
        // The page is the first item in the frame's layout; widget() gives null for an item that
        // is not a widget, hence the check before it is used.
        QWidget *shown = frame->layout()->itemAt(0)->widget();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->y(), 0) << "the page starts at the top of its frame";
        // Only the source lists must fill the frame's 1000 pixels; the other pages are held to the
        // top edge alone.
        if (isSourceCategory(page) || page == Page::sources) {
            EXPECT_EQ(shown->height(), 1000) << "a list reaches down the whole frame";
        }
    }
}

TEST_F(MarketingArtwork, InstallerLayersKeepTheirCentresWhateverTheirWords) {
    MarketingAssets::InstallerBackground standard;
    MarketingAssets::InstallerBackground::Words longer;
    longer.eyebrow = "ONE DRAG. LESS DRAMA. NO DRAMA AT ALL.";
    longer.title = "Give the little flame a home.";
    longer.hint = "Then open it.\nLook for the flame in your tray, where it sits.";
    longer.brand = "CALDRIX FOR LINUX";
    MarketingAssets::InstallerBackground wordy(longer);

    std::vector<MarketingAssets::Layer> before = standard.layers(), after = wordy.layers();
    ASSERT_EQ(before.size(), 7u);
    ASSERT_EQ(after.size(), before.size());
    // Listed in the order of layers(), so the index serves both. The trace adds 2 to it: index 0
    // is reported as layer 2.
    const QPointF centres[] = {{243, 80}, {541, 81}, {158, 251}, {482, 251}, {320, 238}, {320, 365}, {320, 414}};
    for (std::size_t layer = 0; layer < before.size(); ++layer) {
        SCOPED_TRACE("layer " + std::to_string(layer + 2));
        EXPECT_EQ(before[layer].rect().center(), centres[layer]);
        EXPECT_EQ(after[layer].rect().center(), centres[layer]);
    }
    // Shows that the longer words reached the layers; the centres alone would also agree if the
    // words had been ignored.
    for (std::size_t text : {0, 5, 6})
        EXPECT_GT(after[text].size.width(), before[text].size.width()) << "layer " << text + 2 << " is wider";
    // The arrow stands midway between the cards.
    EXPECT_EQ(before[4].rect().center().x(), (before[2].rect().center().x() + before[3].rect().center().x()) / 2);
    // Follows from the centres above: 482 - 158 = 324.
    EXPECT_EQ(before[3].rect().center().x() - before[2].rect().center().x(), 324);
    EXPECT_EQ(before[2].size, QSizeF(166, 150));
}

TEST_F(MarketingArtwork, TheBrandSheetMeasuresItsMarksAndPadding) {
    std::unique_ptr<QWidget> sheet = MarketingAssets::brandSizes();
    ImageExport::settle(*sheet);
    EXPECT_EQ(sheet->sizeHint(), QSize(283, 125));
}

TEST_F(MarketingArtwork, TheExpressionSheetHasFourFacesARowInCaseOrder) {
    std::unique_ptr<QWidget> sheet = MarketingAssets::expressionSheet();
    // Settled once before the size hint is read, and again after the resize so that the cells are
    // measured at the final size.
    ImageExport::settle(*sheet);
    sheet->resize(sheet->sizeHint());
    ImageExport::settle(*sheet);
    const std::array<FlameExpression, 12> &all = FlameExpression::allCases();
    for (std::size_t index = 0; index < all.size(); ++index) {
        std::string name(all[index].rawValue());
        // Cells are found by object name, which has to equal the raw value of the expression.
        QWidget *cell = sheet->findChild<QWidget *>(QString::fromStdString(name));
        ASSERT_NE(cell, nullptr) << name;
        // Integer division rounds down to the start of the row: index 6 gives 6 / 4 * 4 = 4.
        QWidget *first =
            sheet->findChild<QWidget *>(QString::fromStdString(std::string(all[index / 4 * 4].rawValue())));
        EXPECT_EQ(cell->width(), 142) << name;
        EXPECT_EQ(cell->y(), first->y()) << name << " shares its row";
        // Within a row, each cell starts 167 pixels after its left neighbour, 142 of width and 25
        // of gap. The first cell of a later row is compared with the one four places earlier
        // instead: 8 with 4, which it must clear entirely.
        if (index % 4 != 0) {
            QWidget *before =
                sheet->findChild<QWidget *>(QString::fromStdString(std::string(all[index - 1].rawValue())));
            EXPECT_EQ(cell->x() - before->x(), 142 + 25) << name;
        } else if (index > 0) {
            QWidget *above =
                sheet->findChild<QWidget *>(QString::fromStdString(std::string(all[index - 4].rawValue())));
            EXPECT_GT(cell->y(), above->y() + above->height()) << name;
        }
    }
}

// The run draws light, then dark, through the application's appearance, and
// gives back the choice it found.
TEST_F(MarketingArtwork, TheRenderLeavesTheAppearanceChoiceAsItFound) {
    FixtureTree work;
    const Appearance::Choice before = Appearance::shared().choice();
    Appearance::shared().setChoice(Appearance::Choice::dark);
    testing::internal::CaptureStdout();
    int status = MarketingAssets::render(QString::fromStdString(work.path("out").string()));
    // Ends the capture before the checks, so that their own failure messages reach the real
    // output.
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(output.starts_with("Exported native app views and character expressions to ")) << output;
    EXPECT_EQ(namesIn(work.path("out")).size(), 49u);
    EXPECT_EQ(Appearance::shared().choice(), Appearance::Choice::dark);
    Appearance::shared().setChoice(before);
}

// For a person to look at: the four artwork views, light and dark.
TEST_F(MarketingArtwork, Pictures) {
    MarketingAssets::MacMenuBarPreview menuBar;
    artwork::writePictures(menuBar, "menu-bar", "marketing-artwork");
    MarketingAssets::InstallerBackground installer;
    artwork::writePictures(installer, "installer", "marketing-artwork");
    MarketingAssets::SocialArtwork social;
    artwork::writePictures(social, "social", "marketing-artwork");
}

} // namespace
} // namespace caldrix
