// The Hall of Flame page over a store of fakes: what it shows of an archive,
// whose archive that is, its controls, the badge tiles and sheet, the
// medallions' colours, the record cards and the badge toast.

#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/EmptyState.h"
#include "app/components/MenuPicker.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SheetButton.h"
#include "app/flame/views/BadgeArtwork.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/BadgeEarnedToast.h"
#include "app/flame/views/BadgeGrid.h"
#include "app/flame/views/BadgeTile.h"
#include "app/flame/views/HallInfoButton.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/HallRecords.h"
#include "app/flame/views/HallWeekly.h"
#include "app/shell/RegisterScenes.h"
#include "HallFixtures.h"
#include "RenderingApplication.h"

#include <algorithm>
#include <memory>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix::hall {
namespace {

// Each test gets a harness of its own, so archives, announcements and warnings shown in one test
// do not carry over. The harness is a member and the pages are locals of the test body, so a page
// is destroyed before the store it listens to.
class HallOfFlame : public ::testing::Test {
protected:
    // The page at the window's size for a page, on screen.
    std::unique_ptr<HallOfFlameView> page(std::optional<FlameArchive> preview = std::nullopt) {
        // Without a preview archive the page follows the store's collection; with one it shows
        // that archive instead.
        auto made =
            std::make_unique<HallOfFlameView>(harness.store->collection(), HallTab::collection, std::move(preview));
        // The tests of scrolling and of cut labels depend on this size: a larger page could fit
        // all the tiles or the whole label.
        made->resize(820, 660);
        settle(*made);
        return made;
    }

    Harness harness;
};

// The ids in the order the grid shows them, so a comparison checks both the choice of tiles and
// their order.
std::vector<std::string> tileIds(const HallOfFlameView &view) {
    std::vector<std::string> ids;
    for (const BadgeTile *tile : view.grid()->tiles())
        ids.push_back(tile->badge().id);
    return ids;
}

// The filter through its picker: Down steps to the next choice.
void stepFilter(HallOfFlameView &view) {
    pressKey(*view.filterPicker(), Qt::Key_Down);
}

// Walks the picker in its order: all badges, earned, locked. With nothing unlocked, the first and
// the last choice both show the whole catalogue of 20, and only the middle one brings up the empty
// state.
TEST_F(HallOfFlame, ANewArchiveEarnsNothingYetAndEveryFilterSaysSo) {
    showArchive(*harness.store, newArchive());
    auto view = page();
    EXPECT_EQ(view->collectionTitle()->text(), "Every legend starts somewhere.");
    EXPECT_EQ(view->earnedCount(), "0 / 20 earned");
    EXPECT_EQ(view->grid()->tiles().size(), 20u);
    EXPECT_TRUE(view->emptyState()->isHidden());

    stepFilter(*view);
    ASSERT_EQ(view->filter(), "Earned");
    EXPECT_EQ(view->filterPicker()->currentText(), "Earned");
    EXPECT_FALSE(view->emptyState()->isHidden());
    EXPECT_EQ(view->emptyState()->shownTitle(), "Your first one is coming.");
    EXPECT_EQ(view->emptyState()->shownText(), "Switch to All badges to see what you can collect.");
    EXPECT_TRUE(view->grid()->tiles().empty()) << "the grid stays, empty";
    EXPECT_FALSE(view->grid()->isHidden());

    stepFilter(*view);
    ASSERT_EQ(view->filter(), "Locked");
    EXPECT_EQ(view->grid()->tiles().size(), 20u);
    EXPECT_TRUE(view->emptyState()->isHidden());
}

TEST_F(HallOfFlame, EverythingEarnedLeavesLockedEmpty) {
    showArchive(*harness.store, allEarned());
    auto view = page();
    EXPECT_EQ(view->earnedCount(), "20 / 20 earned");
    view->setFilter("Locked");
    EXPECT_FALSE(view->emptyState()->isHidden());
    EXPECT_EQ(view->emptyState()->shownTitle(), "Your first one is coming.");
    view->setFilter("Earned");
    EXPECT_EQ(view->grid()->tiles().size(), 20u);
}

TEST_F(HallOfFlame, TheSampleArchiveAndAnIdNoLongerInTheCatalogue) {
    showArchive(*harness.store, CollectionExamples::archive());
    auto view = page();
    EXPECT_EQ(view->earnedCount(), "7 / 20 earned");
    EXPECT_EQ(view->collectionTitle()->text(), "Evidence of good behaviour. Mostly.");

    // The page was made before this archive is shown, so the checks below also prove that an open
    // page updates itself.
    FlameArchive retired = newArchive();
    retired.unlocked["first-light"] = january5;
    retired.unlocked["retired-badge"] = january5;
    showArchive(*harness.store, retired);
    // The count takes in both unlocked ids, also the one outside the catalogue. Tiles are made for
    // catalogue badges only, so the Earned filter shows one tile where the count says 2.
    EXPECT_EQ(view->earnedCount(), "2 / 20 earned") << "a live page follows the store";
    view->setFilter("Earned");
    EXPECT_EQ(tileIds(*view), std::vector<std::string>{"first-light"});
    view->setFilter("All badges");
    EXPECT_EQ(view->grid()->tiles().size(), 20u);
}

TEST_F(HallOfFlame, APreviewArchiveIgnoresTheStoreButNotItsWarning) {
    Harness preview(previewSnapshot());
    HallOfFlameView view(preview.store->collection(), HallTab::collection, CollectionExamples::archive());
    settle(view);
    std::string started = view.footerText().toStdString();
    // The store now holds 20 earned badges. The page must stay at the 7 of the archive it was
    // given, with the same footer.
    showArchive(*preview.store, allEarned());
    EXPECT_EQ(view.earnedCount(), "7 / 20 earned");
    EXPECT_EQ(view.footerText().toStdString(), started);
    EXPECT_TRUE(view.warningText().isEmpty());

    // Warnings come from the store even for a preview page, and clearing them there clears them on
    // the page.
    preview.store->collection().showSampleWarning(std::string(FlameCollectionStore::saveWarning));
    EXPECT_EQ(view.warningText().toStdString(), FlameCollectionStore::saveWarning);
    preview.store->collection().showSampleWarning(std::nullopt);
    EXPECT_TRUE(view.warningText().isEmpty());
}

// Under the sanitizers a call into a destroyed page or toast is a failure.
TEST_F(HallOfFlame, APageOrToastThatIsGoneIsNeverCalled) {
    {
        // The page and the toast both listen to the collection here and are destroyed at the end
        // of this block, ahead of the changes below.
        HallOfFlameView view(harness.store->collection());
        BadgeEarnedToast toast(*harness.store, harness.store->collection());
        harness.store->collection().showSampleBadge(std::string("ghost"));
    }
    // Each of these changes notifies whoever still listens. A listener left behind by the page or
    // the toast would run on a destroyed object.
    showArchive(*harness.store, allEarned());
    harness.store->collection().showSampleWarning(std::string(FlameCollectionStore::readWarning));
    harness.store->collection().showSampleBadge(std::string("spring"));
    harness.store->collection().dismissBadge();
    // There is no value to compare: reaching this line without a failure is the result.
    SUCCEED();
}

TEST_F(HallOfFlame, PickerWidthsFollowTheLanguage) {
    auto english = page();
    EXPECT_EQ(english->filterPicker()->width(), 110);
    EXPECT_LE(english->tabPicker()->width(), 380);
    EXPECT_LE(english->tabPicker()->maximumWidth(), 380);
    // The English page goes before the language changes, so the widths below come from a page
    // built in Czech and not from one that was switched while open.
    english.reset();
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    auto czech = page();
    EXPECT_EQ(czech->filterPicker()->width(), 150);
    EXPECT_EQ(czech->filterPicker()->currentText(), "Všechny odznaky");
}

TEST_F(HallOfFlame, EachTabStartsAtItsTop) {
    showArchive(*harness.store, CollectionExamples::archive());
    auto view = page();
    QScrollBar *bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "twenty tiles need scrolling at this size";
    // Scrolls away from the top first; otherwise the zero found after the change of tab would
    // prove nothing.
    bar->setValue(bar->maximum());

    view->tabPicker()->segments()[1]->click();
    EXPECT_EQ(view->tab(), HallTab::week);
    ASSERT_NE(view->weekly(), nullptr);
    // Only the chosen tab's content exists, so the accessors of the other tabs return null and
    // must be checked before use.
    EXPECT_EQ(view->grid(), nullptr);
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
    view->tabPicker()->segments()[2]->click();
    EXPECT_EQ(view->tab(), HallTab::records);
    ASSERT_NE(view->records(), nullptr);
    EXPECT_EQ(view->grid(), nullptr);
    view->tabPicker()->segments()[0]->click();
    // The layout has to be done before the scroll range means anything. The check for a maximum
    // above 0 shows that the tiles overflow again, so a value of 0 really is the top.
    settle(*view);
    drain();
    EXPECT_EQ(view->tab(), HallTab::collection);
    // Asks for the scroll bar anew instead of relying on the pointer taken before the tabs
    // changed.
    QScrollBar *again = view->scrollArea()->verticalScrollBar();
    EXPECT_GT(again->maximum(), 0);
    EXPECT_EQ(again->value(), 0);
    EXPECT_EQ(view->tabPicker()->currentIndex(), 0);
}

TEST_F(HallOfFlame, FooterSaysSinceWhenInTheInterfaceLanguage) {
    showArchive(*harness.store, newArchive());
    auto view = page();
    EXPECT_EQ(view->footerText(), "All local. Collected since Jan 5, 2026. No streaks to lose.");
}

TEST_F(HallOfFlame, GridColumnsFitTheWidth) {
    // The pairs sit on either side of a threshold. The second column fits from 384 and the third
    // from 583, a step of 199. By that step the fifth starts at 981, so 995 holds five. A width
    // too small for one column still gives 1.
    const std::pair<int, int> cases[] = {{100, 1}, {383, 1}, {384, 2}, {582, 2}, {583, 3}, {995, 5}};
    for (auto [width, columns] : cases)
        EXPECT_EQ(BadgeGrid::columns(width), columns) << width;
}

TEST_F(HallOfFlame, TilesShowADateOrProgressAndOpenTheirSheet) {
    FlameArchive archive = newArchive();
    // Above the target of 60 on purpose: the accessible name below must read "60 / 60 seconds" and
    // not 75.
    archive.metrics["seconds"] = 75;
    archive.metrics["ghosts"] = 2;
    archive.unlocked["first-light"] = january5;
    showArchive(*harness.store, archive);
    auto view = page();
    // The tile pointers last as long as the grid is not refilled, so the archive and the filter
    // stay unchanged while they are in use.
    const std::vector<BadgeTile *> &tiles = view->grid()->tiles();
    BadgeTile *earned = tiles[0];
    // The tile is picked by its position in the catalogue. Checking its id stops the test here if
    // that order changes, before the texts of another badge are compared.
    ASSERT_EQ(earned->badge().id, "first-light");
    EXPECT_EQ(earned->earnedLine(), "Earned Jan 5, 2026");
    EXPECT_FALSE(earned->showsBar());
    EXPECT_EQ(earned->accessibleName(),
              "First light, earned, Starter. Observe your computer for one minute. 60 / 60 seconds");

    BadgeTile *locked = tiles[3];
    ASSERT_EQ(locked->badge().id, "ghost-patrol");
    EXPECT_TRUE(locked->earnedLine().isEmpty());
    EXPECT_TRUE(locked->showsBar());
    EXPECT_EQ(locked->progressLine(), "2 / 5");

    // A real click, so the path from the tile through the page's selection to the open sheet is
    // tested as a whole.
    clickAt(*locked, locked->rect().center());
    EXPECT_EQ(view->selectedBadge(), std::optional<std::string>("ghost-patrol"));
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->badge().id, "ghost-patrol");
    pressKey(*view->detail(), Qt::Key_Escape);
    // Lets the event loop finish closing the sheet before the selection and the sheet are expected
    // to be gone.
    drain();
    EXPECT_EQ(view->selectedBadge(), std::nullopt);
    EXPECT_EQ(view->detail(), nullptr);

    // An id outside the catalogue is refused: the selection stays empty and no sheet opens.
    view->setSelectedBadge(std::string("retired-badge"));
    EXPECT_EQ(view->selectedBadge(), std::nullopt);
    EXPECT_EQ(view->detail(), nullptr);
}

// The first row from the top of the card where something is drawn between
// left and right: ink that stands out from the card's fill beside it.
int firstInkedRow(const QImage &image, const QRect &card, int left, int right) {
    for (int y = card.top(); y < card.bottom(); ++y) {
        // The fill is read on the same row, 6 pixels in from the card's left edge, so a fill that
        // changes from top to bottom is followed.
        QColor fill = image.pixelColor(card.left() + 6, y);
        for (int x = left; x < right; ++x) {
            QColor here = image.pixelColor(x, y);
            int difference = std::max({std::abs(here.red() - fill.red()), std::abs(here.green() - fill.green()),
                                       std::abs(here.blue() - fill.blue())});
            // Judged by the channel that differs most: against a fill of 250, 250, 250, a pixel of
            // 180, 240, 250 differs by 70 and counts as ink, while faint shading and soft edges
            // stay below the limit.
            if (difference > 60)
                return y;
        }
    }
    // No ink in the strip. Rows are not negative for a card inside its image, so -1 cannot be
    // taken for one.
    return -1;
}

// Tiles of one row start their tier line and state mark at one height,
// whatever their rules' lengths and whether they are earned.
TEST(BadgeTilesAligned, TierLineAndMarkAtTheTop) {
    // Widgets need an application object, and this test has no fixture to provide one.
    renderingApplication();
    FlameArchive archive = newArchive();
    // One earned badge among locked ones, so that both kinds of tile are compared.
    archive.unlocked["first-light"] = january5;
    std::vector<int> tiers, marks;
    for (const FlameBadge &badge : FlameBadge::all()) {
        SCOPED_TRACE(badge.id);
        BadgeTile tile(badge, archive, {});
        tile.resize(tile.sizeHint());
        QImage image = tile.grab().toImage();
        // The tile's rectangle includes room for the shadow. Without removing it, the search would
        // start outside the card and could take the shadow for ink.
        QRect card = QRectF(tile.rect()).marginsRemoved(CardPainter::shadowMargins()).toRect();
        int inset = 16;
        // Looks at two narrow strips inside the card's padding of 16: 30 pixels at the left, where
        // the tier line starts, and 10 at the right, where the state mark sits.
        tiers.push_back(firstInkedRow(image, card, card.left() + inset, card.left() + inset + 30));
        marks.push_back(firstInkedRow(image, card, card.right() - inset - 10, card.right() - inset));
        // Compared with the first tile, not with the one before, so small shifts cannot add up
        // along the catalogue. One pixel is allowed for smoothing.
        EXPECT_NEAR(tiers.back(), tiers.front(), 1);
        EXPECT_NEAR(marks.back(), marks.front(), 1);
    }
    // If no tile had any ink, all rows would be -1 and agree with each other; this check rules
    // that out.
    EXPECT_GT(tiers.front(), 0);
}

// An open badge sheet shows the archive as it is now: progress as it grows,
// the earned line once earned.
TEST_F(HallOfFlame, BadgeSheetFollowsTheArchive) {
    FlameArchive archive = newArchive();
    archive.metrics["ghosts"] = 2;
    showArchive(*harness.store, archive);
    auto view = page();
    view->setSelectedBadge(std::string("ghost-patrol"));
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_TRUE(view->detail()->shownTexts().contains("2 / 5"));

    archive.metrics["ghosts"] = 4;
    showArchive(*harness.store, archive);
    // The sheet catches up through the event loop, so the texts are read only after it has run,
    // and the sheet is asked for again and not kept in a variable.
    drain();
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_TRUE(view->detail()->shownTexts().contains("4 / 5"));
    // The old figure must be gone, which shows that the text was replaced and not added to.
    EXPECT_FALSE(view->detail()->shownTexts().contains("2 / 5"));

    archive.metrics["ghosts"] = 5;
    archive.unlocked["ghost-patrol"] = january5;
    showArchive(*harness.store, archive);
    drain();
    QStringList texts = view->detail()->shownTexts();
    EXPECT_TRUE(
        std::any_of(texts.begin(), texts.end(), [](const QString &text) { return text.startsWith("Earned "); }));
    EXPECT_EQ(view->selectedBadge(), std::optional<std::string>("ghost-patrol")) << "the same sheet stays open";
}

TEST_F(HallOfFlame, TheDetailShowsTheEarnedLineAndTheTrashNoteWhereTheyBelong) {
    const std::string note = "Counts measured folders moved to Trash, including shared file-system blocks. It does "
                             "not measure freed disk space.";
    FlameArchive archive = allEarned();
    for (const FlameBadge &badge : FlameBadge::all()) {
        SCOPED_TRACE(badge.id);
        // Each badge is shown earned and not earned. The trash note depends on the badge's metric
        // alone and the "Earned" line on the archive alone, so the two must vary separately.
        for (bool earned : {true, false}) {
            FlameArchive shown = earned ? archive : newArchive();
            BadgeDetail detail(badge, shown, {});
            QStringList texts = detail.shownTexts();
            EXPECT_EQ(texts.contains(QString::fromStdString(note)), badge.metric == "trashBytes");
            bool dated =
                std::any_of(texts.begin(), texts.end(), [](const QString &text) { return text.startsWith("Earned "); });
            EXPECT_EQ(dated, earned);
            EXPECT_TRUE(texts.contains(QString::fromStdString(BadgeDetail::progressText(badge, shown))));
        }
    }
}

TEST_F(HallOfFlame, GotItDismisses) {
    int dismissed = 0;
    BadgeDetail detail(badgeNamed("zen"), newArchive(), [&] { ++dismissed; });
    detail.gotIt()->click();
    EXPECT_EQ(dismissed, 1);
}

// --- Medallion colours --------------------------------------------------------

QImage medallion(const std::string &id, bool earned) {
    QImage image(76, 85, QImage::Format_ARGB32_Premultiplied);
    // A known background, so that pixels the artwork leaves alone keep the canvas colour and are
    // not random memory.
    image.fill(Palette::canvas.light);
    QPainter painter(&image);
    BadgeArtwork::paint(painter, QPointF(38, 42.5), badgeNamed(id), earned, ColorScheme::light);
    return image;
}

// The outer ring's top, 29.25 above the centre.
QColor ring(const QImage &image) {
    // The centre is at 42.5, and 42.5 - 29.25 = 13.25 falls in row 13.
    return image.pixelColor(38, 13);
}

bool sameHue(const QColor &a, const QColor &b) {
    // Hue says little about a colour that is almost grey, and Qt gives -1 for one without hue, so
    // the first colour must also be clearly saturated. Six degrees leave room for blending at the
    // edges.
    return std::abs(a.hsvHue() - b.hsvHue()) <= 6 && a.hsvSaturation() > 60;
}

// Pixels of the colour's hue around point, within radius.
int huedAround(const QImage &image, QPoint point, int radius, const QColor &color) {
    // Searches a square, not a circle: radius 3 covers 7 by 7, or 49 pixels. Positions outside the
    // image are skipped, as pixelColor needs valid coordinates.
    int found = 0;
    for (int y = point.y() - radius; y <= point.y() + radius; ++y)
        for (int x = point.x() - radius; x <= point.x() + radius; ++x)
            if (image.rect().contains(x, y) && sameHue(image.pixelColor(x, y), color))
                ++found;
    return found;
}

TEST_F(HallOfFlame, MedallionsTakeTheirTiersColourOnlyOnceEarned) {
    QColor orange = Palette::orange.light;
    QColor indigo = Palette::indigo.light;
    QColor mint = Palette::mint.light;

    QImage rare = medallion("ghost-patrol", true);
    EXPECT_TRUE(sameHue(ring(rare), orange)) << ring(rare).name().toStdString();
    QImage rareLocked = medallion("ghost-patrol", false);
    // Checks saturation and not hue: a locked ring has to be nearly grey, whatever slight tint
    // remains.
    EXPECT_LT(ring(rareLocked).hsvSaturation(), 30) << ring(rareLocked).name().toStdString();

    // The star's place is given from the centre of the image: 29 to the right and 24 up, which is
    // (67, 18).
    QPoint star(38 + 29, 42 - 24);
    QImage legendary = medallion("zen", true);
    EXPECT_GT(huedAround(legendary, star, 3, indigo), 4) << "the star beside the disc";
    // A second look, in the image's top right corner at (72, 4), shows that the indigo is confined
    // to the star's place and does not spread over the background.
    EXPECT_EQ(huedAround(legendary, QPoint(76 - 4, 4), 3, indigo), 0);
    EXPECT_EQ(huedAround(medallion("zen", false), star, 3, indigo), 0) << "no star while locked";

    QImage starter = medallion("first-light", true);
    EXPECT_TRUE(sameHue(ring(starter), mint)) << ring(starter).name().toStdString();
    EXPECT_EQ(huedAround(starter, star, 3, indigo), 0);
}

// --- Records -------------------------------------------------------------------

TEST_F(HallOfFlame, RecordsOfANewArchiveAreMissing) {
    showArchive(*harness.store, newArchive());
    auto view = page();
    view->setTab(HallTab::records);
    ASSERT_NE(view->records(), nullptr);
    const std::vector<RecordCard *> &cards = view->records()->cards();
    ASSERT_EQ(cards.size(), 4u);
    // In the order of the cards: app, leftover, fan, cleanup. The loop pairs them by index, so a
    // change in the order of the cards needs the same change here.
    const char *missing[] = {"No app readings yet", "No forgotten server observed", "No supported fan readings yet",
                             "No reviewed cleanup yet"};
    for (std::size_t index = 0; index < cards.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cards[index]->valueLabel()->text(), "\u2014");
        EXPECT_EQ(cards[index]->detailLabel()->text(), missing[index]);
        // Without a record there is no date to show, so the label is hidden and not merely empty.
        EXPECT_TRUE(cards[index]->dateLabel()->isHidden());
    }
}

TEST_F(HallOfFlame, ARecordShowsItsValueLabelAndDateWithALongLabelCut) {
    FlameArchive archive = newArchive();
    // Long enough to overflow two lines, with an ampersand and tags at the end to show that a name
    // is treated as plain text.
    std::string name = "An application whose name goes on and on, long past what two lines of a record card can "
                       "hold at this width, and then some more & <b>markup</b>";
    archive.records["app"] = FlameRecord{"app", name, 64.4, january5};
    archive.records["cleanup"] = FlameRecord{"cleanup", FlameRecord::cleanupLabel, 1.5e9, january5};
    showArchive(*harness.store, archive);
    auto view = page();
    view->setTab(HallTab::records);
    // The labels get their width from the layout, and the split into lines below is worked out for
    // that width.
    settle(*view);
    RecordCard *app = view->records()->cards()[0];
    EXPECT_EQ(app->valueLabel()->text(), "64%");
    QStringList lines = app->detailLabel()->lines(app->detailLabel()->width());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().contains(QString::fromUtf8("\u2026"))) << lines.last().toStdString();
    EXPECT_TRUE(app->detailLabel()->toolTip().contains("markup")) << "the whole text as tooltip";
    // Qt shows a tooltip that looks like markup as rich text. Escaping keeps the name's own tags
    // visible as typed.
    EXPECT_TRUE(app->detailLabel()->toolTip().contains("&lt;b&gt;")) << "escaped";
    EXPECT_FALSE(app->dateLabel()->isHidden());
    EXPECT_EQ(app->dateLabel()->text().toStdString(), january5.localized(DateStyle::abbreviated, TimeStyle::shortened));
    // The check above passes for whatever localized() returns; this one fixes the day in words.
    EXPECT_TRUE(app->dateLabel()->text().startsWith("Jan 5, 2026"));

    RecordCard *cleanup = view->records()->cards()[3];
    EXPECT_EQ(cleanup->valueLabel()->text(), "1.5\u00A0GB");
    EXPECT_EQ(cleanup->detailLabel()->text(), FlameRecord::cleanupLabel);
}

TEST_F(HallOfFlame, EachInfoButtonOpensAndClosesItsOwnPopover) {
    auto view = page();
    view->setTab(HallTab::records);
    settle(*view);
    HallInfoButton *first = view->records()->cards()[0]->infoButton();
    HallInfoButton *second = view->records()->cards()[1]->infoButton();
    EXPECT_EQ(first->accessibleName(), "About Biggest app appetite");

    first->click();
    EXPECT_TRUE(first->presented());
    EXPECT_FALSE(second->presented());
    ASSERT_NE(first->popover(), nullptr);
    // A second click on the same button closes its popover again.
    first->click();
    drain();
    EXPECT_FALSE(first->presented());

    second->click();
    EXPECT_TRUE(second->presented());
    EXPECT_FALSE(first->presented());
    // Closes the popover itself, without its button, as the platform does when it dismisses one.
    // The button has to notice, or it would go on counting as presented.
    second->popover()->close();
    drain();
    EXPECT_FALSE(second->presented()) << "closed by the platform";
}

// --- Toast -----------------------------------------------------------------------

TEST_F(HallOfFlame, TheToastAnnouncesCatalogueBadgesOnly) {
    BadgeEarnedToast toast(*harness.store, harness.store->collection());
    EXPECT_TRUE(toast.isHidden());
    harness.store->collection().showSampleBadge(std::string("ghost"));
    EXPECT_FALSE(toast.isHidden());
    EXPECT_EQ(toast.shownTitle(), "Ghostbuster");
    EXPECT_EQ(toast.dismissButton()->accessibleName(), "Dismiss badge notification");
    // An id outside the catalogue does more than show nothing: it also takes down the toast of the
    // badge before it.
    harness.store->collection().showSampleBadge(std::string("retired-badge"));
    EXPECT_TRUE(toast.isHidden());
    // The same toast serves again after it was hidden, with the title of the new badge.
    harness.store->collection().showSampleBadge(std::string("spring"));
    EXPECT_EQ(toast.shownTitle(), "Spring cleaning");
}

TEST_F(HallOfFlame, TheToastOpensTheHallInANeutralState) {
    CaldrixStore &store = *harness.store;
    BadgeEarnedToast toast(store, store.collection());
    // Moves the page, the selection, the search and the agent filter away from their neutral
    // values, so that the checks after the click can tell a reset from a value never set.
    store.setPage(Page::servers);
    store.setSelectedService(std::string("1:2:3"));
    store.setSearch(std::string("vite"));
    store.setAgentFilter(std::string("Codex"));
    store.collection().showSampleBadge(std::string("ghost"));
    toast.openButton()->click();
    EXPECT_EQ(store.page.get(), Page::hall);
    EXPECT_EQ(store.selectedService.get(), std::nullopt);
    EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
    EXPECT_EQ(store.search.get(), "");
    EXPECT_EQ(store.agentFilter.get(), "All agents");
    // Opening the hall also uses up the announcement; with no latest badge left, the toast hides.
    EXPECT_EQ(store.collection().latestBadge.get(), std::nullopt);
    EXPECT_TRUE(toast.isHidden());
}

TEST_F(HallOfFlame, DismissingTheToastClearsOnlyTheAnnouncement) {
    CaldrixStore &store = *harness.store;
    BadgeEarnedToast toast(store, store.collection());
    // Set so that the checks below can show what dismissing leaves alone, in contrast to opening
    // the hall, which resets both.
    store.setPage(Page::servers);
    store.setSearch(std::string("vite"));
    store.collection().showSampleBadge(std::string("ghost"));
    toast.dismissButton()->click();
    EXPECT_EQ(store.collection().latestBadge.get(), std::nullopt);
    EXPECT_EQ(store.page.get(), Page::servers);
    EXPECT_EQ(store.search.get(), "vite");
}

// The application's registry brings the page and the toast to the window.
TEST_F(HallOfFlame, TheApplicationRegistersThePageAndTheToast) {
    SceneRegistry scenes;
    registerScenes(scenes);
    // Asks contains() first, because the index operator of a standard map would add an empty entry
    // for a missing page.
    ASSERT_TRUE(scenes.pages.contains(Page::hall) && scenes.pages[Page::hall]);
    // Made without a parent, so the unique_ptr is the sole owner; with a parent, Qt could delete
    // the widget as well.
    std::unique_ptr<QWidget> shown(scenes.pages[Page::hall](*harness.store, nullptr));
    auto *hall = dynamic_cast<HallOfFlameView *>(shown.get());
    // The registry hands out plain widgets. The cast proves which class was made, and the test
    // stops here before the pointer is used.
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->tab(), HallTab::collection);
    ASSERT_TRUE(scenes.toast);
    std::unique_ptr<QWidget> toast(scenes.toast(*harness.store, nullptr));
    EXPECT_NE(dynamic_cast<BadgeEarnedToast *>(toast.get()), nullptr);
}

} // namespace
} // namespace caldrix::hall
