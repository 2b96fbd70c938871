// The weekly roast: the card, its sheet and the Weekly Roast tab over a
// store of fakes, in the week of Monday 2024-01-01 in GMT with the wall
// clock inside it.

#include "app/components/mascot/FlameArtwork.h"
#include "app/components/MenuPicker.h"
#include "app/components/NativeShareButton.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/HallWeekly.h"
#include "app/flame/views/WeeklyRoastCard.h"
#include "app/flame/views/WeeklyRoastSheet.h"
#include "app/flame/views/WeekStat.h"
#include "core/base/WallClock.h"
#include "HallFixtures.h"

#include <limits>
#include <memory>
#include <QClipboard>
#include <QGuiApplication>

namespace caldrix::hall {
namespace {

// Monday 2024-01-01 00:00 GMT, and Wednesday noon of that week.
const Date monday = Date::fromUnix(1704067200);
const Date wednesday = Date::fromUnix(1704067200 + 2 * 86400 + 12 * 3600);

// The archive starts 604800 seconds, one week, before monday, so the last week that the picker
// turns to is covered by it. The fixed GMT zone keeps the week's bounds independent of the
// machine's own zone.
FlameArchive archiveWith(std::vector<FlameDay> days) {
    FlameArchive archive;
    archive.started = Date::fromUnix(1703462400);
    archive.timezone = "GMT";
    archive.days = std::move(days);
    return archive;
}

// Counts weekdays from zero, Monday being 0 and Wednesday 2. Whole steps of 86400 seconds land on
// midnight because GMT has no clock changes.
FlameDay dayOf(int weekday) {
    FlameDay day;
    day.date = Date{monday.secondsSince2001 + weekday * 86400.0};
    return day;
}

// A Tuesday with observed time and nothing else, for cases where time has to count without stops,
// ghosts or folders. withFolders uses Wednesday, so one week can hold both without two entries for
// a day.
FlameDay observed(double seconds) {
    FlameDay day = dayOf(1);
    day.seconds = seconds;
    return day;
}

// The trash amount stays at 350 MB whatever the folder count is, so cases with one and two folders
// differ in the count alone.
FlameDay withFolders(std::int64_t folders) {
    FlameDay day = dayOf(2);
    day.folders = folders;
    day.trashBytes = 350'000'000;
    return day;
}

// Lets the archive cut out the week around wednesday, so cards and sheets get a week made by the
// archive's own code and not one put together by hand.
FlameWeek weekOf(std::vector<FlameDay> days) {
    return archiveWith(std::move(days)).week(wednesday);
}

// The clock override is declared after the harness, so it starts once the harness stands and ends
// before the harness goes. In between, code that asks WallClock reads Wednesday noon.
class WeeklyRoast : public ::testing::Test {
protected:
    Harness harness;
    WallClock::Override clock{[] { return wednesday; }};
};

// The card ---------------------------------------------------------------------

class WeeklyRoastCardTest : public WeeklyRoast {};

TEST_F(WeeklyRoastCardTest, AnEmptyWeekReadsNoRoastZeroesAndSuspicion) {
    WeeklyRoastCard card(weekOf({}), false);
    settle(card);
    EXPECT_EQ(card.width(), 507);
    // The order of these texts is part of the check, and the tests below pick from it by index: 0
    // is the heading, 1 the date or example mark, 4 the first figure's label.
    EXPECT_EQ(card.shownTexts(),
              (QStringList{"Caldrix / WEEKLY ROAST", "Jan 1", "No receipts. No roast. Yet.", "0", "servers stopped",
                           "0\u00A0GB", "moved to Trash", "0", "badges earned", "0h 0m observed \u00B7 0 days",
                           "Measured folder sizes. Not guaranteed space freed.", "caldrix.app"}));
    EXPECT_EQ(card.artwork().face().shown(), FlameExpression::suspicious);
}

TEST_F(WeeklyRoastCardTest, AnExampleSaysSoInPlaceOfTheDate) {
    WeeklyRoastCard card(weekOf({}), true);
    EXPECT_EQ(card.shownTexts().at(1), "EXAMPLE");
}

TEST_F(WeeklyRoastCardTest, CzechDatesTheWeekInItsOwnForm) {
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    WeeklyRoastCard card(weekOf({}), false);
    EXPECT_EQ(card.shownTexts().at(0), "Caldrix / TÝDENNÍ RÝPNUTÍ");
    EXPECT_EQ(card.shownTexts().at(1), "1. 1.");
    EXPECT_EQ(card.shownTexts().at(4), "zastavené servery");
}

TEST_F(WeeklyRoastCardTest, AGhostOrAFolderDelightsTheFlameAStopAloneNot) {
    FlameDay ghost = dayOf(0);
    // A ghost is entered as a stop as well, so the ghost count is the one difference from the
    // plain stop below, and the change of face must come from it.
    ghost.stops = 1;
    ghost.ghosts = 1;
    FlameDay stop = dayOf(0);
    stop.stops = 1;
    const std::pair<FlameDay, FlameExpression> cases[] = {{ghost, FlameExpression::delighted},
                                                          {withFolders(1), FlameExpression::delighted},
                                                          {stop, FlameExpression::suspicious}};
    for (const auto &[day, face] : cases) {
        WeeklyRoastCard card(weekOf({day}), false);
        EXPECT_EQ(card.artwork().face().shown(), face) << card.shownTexts().join(" | ").toStdString();
    }
}

// The sheet --------------------------------------------------------------------

class WeeklyRoastSheetTest : public WeeklyRoast {
protected:
    // Makes a sheet whose file dialog, sharing and dismissal are fakes that record calls in the
    // fixture. The dialog fake reads chosen at the time of the call, so a test can change the
    // answer after the sheet is made. The fakes hold a pointer to the fixture, so the sheet
    // mustn't outlive the test.
    std::unique_ptr<WeeklyRoastSheet> sheet() {
        WeeklyRoastServices services;
        services.chooseFile = [this](QWidget *) {
            ++asked;
            return chosen;
        };
        services.share = [this](const std::string &path, HandOffFailed) {
            shared.push_back(path);
            return true;
        };
        return std::make_unique<WeeklyRoastSheet>(
            weekOf({observed(3725)}), false, [this] { ++dismissed; }, nullptr, services);
    }

    QString file(const std::string &name) { return QString::fromStdString(files.path(name).string()); }

    FixtureTree files;
    // Empty stands for a dialog that was cancelled.
    std::optional<QString> chosen;
    int asked = 0;
    int dismissed = 0;
    std::vector<std::string> shared;
};

TEST_F(WeeklyRoastSheetTest, BeforeItsImageNothingCanBeTakenAway) {
    // The sheet isn't settled here, which is what leaves it without an image.
    auto made = sheet();
    EXPECT_TRUE(made->image().isNull());
    EXPECT_FALSE(made->saveButton()->isEnabled());
    EXPECT_FALSE(made->copyButton()->isEnabled());
    EXPECT_EQ(made->shareButton(), nullptr);
    // Called directly, past the disabled buttons: both must give up by themselves, without opening
    // the dialog or leaving a message.
    made->savePng();
    made->copyImage();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(made->message());
}

TEST_F(WeeklyRoastSheetTest, ShownItRendersTheCardAtTwoPixelsAPoint) {
    auto made = sheet();
    settle(*made);
    ASSERT_FALSE(made->image().isNull());
    // Twice the card's width of 507 points.
    EXPECT_EQ(made->image().width(), 1014);
    EXPECT_TRUE(made->saveButton()->isEnabled());
    EXPECT_TRUE(made->copyButton()->isEnabled());
    ASSERT_NE(made->shareButton(), nullptr);
    EXPECT_TRUE(made->shareButton()->isVisible());
    // At least the 80 points the sheet gives it, as tall as the buttons beside it.
    EXPECT_GE(made->shareButton()->width(), 80);
    EXPECT_EQ(made->shareButton()->height(), made->saveButton()->height());
    EXPECT_EQ(made->width(), 555);
}

TEST_F(WeeklyRoastSheetTest, SavingWritesThePngAndSaysHowItWent) {
    auto made = sheet();
    settle(*made);
    files.write("plain", "a regular file");
    // A path below a regular file can't be created, so this save fails whatever rights the user
    // has.
    chosen = file("plain") + "/week.png";
    made->savePng();
    EXPECT_EQ(made->message(), std::optional<std::string>("Couldn\u2019t save this image."));
    EXPECT_EQ(made->messageLabel()->text(), "Couldn\u2019t save this image.");

    // A later success must replace the failure message.
    chosen = file("week.png");
    made->savePng();
    EXPECT_EQ(made->message(), std::optional<std::string>("Saved."));
    QImage saved(*chosen);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.width(), 1014);

    chosen.reset();
    made->savePng();
    EXPECT_EQ(made->message(), std::optional<std::string>("Saved.")) << "a cancelled dialog keeps the message";
    EXPECT_EQ(asked, 3);
}

TEST_F(WeeklyRoastSheetTest, CopyingPutsTheImageOnTheClipboard) {
    auto made = sheet();
    settle(*made);
    made->copyButton()->click();
    EXPECT_EQ(made->message(), std::optional<std::string>("Copied."));
    QImage copied = QGuiApplication::clipboard()->image();
    // Images in different pixel formats don't compare equal, and the clipboard may hand back
    // another format, so both sides are converted first.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32), made->image().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(WeeklyRoastSheetTest, SharingHandsOverTheRenderedImage) {
    auto made = sheet();
    settle(*made);
    made->shareButton()->click();
    ASSERT_EQ(shared.size(), 1u);
    // The fake receives a path, so the file behind it must still be there and readable once the
    // click has returned.
    QImage handed(QString::fromStdString(shared.front()));
    EXPECT_EQ(handed.width(), 1014);
}

TEST_F(WeeklyRoastSheetTest, EscapeAndDoneBothDismiss) {
    auto made = sheet();
    settle(*made);
    pressKey(*made, Qt::Key_Escape);
    // The dismissal fake just counts and leaves the sheet standing, so the same sheet can be
    // dismissed a second time.
    EXPECT_EQ(dismissed, 1);
    made->doneButton()->click();
    EXPECT_EQ(dismissed, 2);
}

// The tab ----------------------------------------------------------------------

class WeeklyRoastTab : public WeeklyRoast {
protected:
    // Without a preview the page shows the archive that showArchive put into the store; a preview
    // takes its place and marks what is shared as an example.
    std::unique_ptr<HallOfFlameView> page(std::optional<FlameArchive> preview = std::nullopt) {
        auto made = std::make_unique<HallOfFlameView>(harness.store->collection(), HallTab::week, std::move(preview));
        made->resize(820, 660);
        settle(*made);
        return made;
    }

    // A stat gives its value and then its detail, so the three stats come out as six strings.
    static QStringList tiles(const HallWeekly &tab) {
        QStringList shown;
        for (const WeekStat *stat : tab.stats())
            shown << stat->shownValue() << stat->shownDetail();
        return shown;
    }
};

// Takes out U+2068 and U+2069, the invisible marks that isolate a name's writing direction, so the
// expected text can be written plainly.
QString withoutIsolates(QString text) {
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

TEST_F(WeeklyRoastTab, AnEmptyWeekHasNothingToShare) {
    showArchive(*harness.store, archiveWith({}));
    auto view = page();
    HallWeekly &tab = *view->weekly();
    EXPECT_FALSE(tab.shareButton()->isEnabled());
    EXPECT_EQ(tab.headline()->text(), "No receipts. No roast. Yet.");
    EXPECT_EQ(tiles(tab), (QStringList{"0", "0 possibly forgotten", "0\u00A0GB", "0 reviewed folders", "0",
                                       "A little proof. A lot of pride."}));
    EXPECT_EQ(tab.peakValue()->text(), "\u2014");
    EXPECT_EQ(tab.appValue()->text(), "No app readings yet");
    EXPECT_EQ(tab.artwork().face().shown(), FlameExpression::suspicious);
}

TEST_F(WeeklyRoastTab, ObservedTimeAloneCanBeShared) {
    showArchive(*harness.store, archiveWith({observed(600)}));
    auto view = page();
    EXPECT_TRUE(view->weekly()->shareButton()->isEnabled());
    EXPECT_EQ(view->weekly()->artwork().face().shown(), FlameExpression::suspicious);
}

TEST_F(WeeklyRoastTab, FoldersAreCountedInTheirForm) {
    for (auto [folders, detail] : {std::pair{1, "1 reviewed folder"}, std::pair{2, "2 reviewed folders"}}) {
        showArchive(*harness.store, archiveWith({withFolders(folders)}));
        auto view = page();
        EXPECT_EQ(view->weekly()->stats().at(1)->shownDetail(), detail);
        EXPECT_EQ(view->weekly()->artwork().face().shown(), FlameExpression::delighted);
    }
}

TEST_F(WeeklyRoastTab, ThePickerTurnsToLastWeek) {
    showArchive(*harness.store, archiveWith({}));
    auto view = page();
    HallWeekly *tab = view->weekly();
    EXPECT_EQ(tab->title()->text(), "This week, on your computer.");
    EXPECT_EQ(tab->range()->text(), "Jan 1 \u2013 Jan 7");
    EXPECT_EQ(tab->range()->accessibleDescription(), "GMT");
    EXPECT_EQ(tab->weekPicker()->width(), 110);

    // Down moves the picker to its next entry, and the page must follow: the offset goes to -1 and
    // the week starts seven days earlier.
    pressKey(*tab->weekPicker(), Qt::Key_Down);
    EXPECT_EQ(view->weekOffset(), -1);
    EXPECT_EQ(view->week().start, Date::fromUnix(1704067200 - 7 * 86400)); // 2023-12-25
    EXPECT_EQ(tab->title()->text(), "Last week, on your computer.");
    EXPECT_EQ(tab->range()->text(), "Dec 25 \u2013 Dec 31");
    EXPECT_EQ(tab->weekPicker()->currentText(), "Last week");
}

TEST_F(WeeklyRoastTab, CzechDatesTheRangeAndWidensThePicker) {
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    showArchive(*harness.store, archiveWith({}));
    auto view = page();
    EXPECT_EQ(view->weekly()->range()->text(), "1. 1. \u2013 7. 1.");
    EXPECT_EQ(view->weekly()->title()->text(), "Tento týden na tvém počítači.");
    EXPECT_EQ(view->weekly()->weekPicker()->width(), 150);
}

TEST_F(WeeklyRoastTab, TheRowsShowThePeakAndTheHungriestApp) {
    FlameDay day = observed(600);
    day.peakCPU = 64.2;
    day.topApp = FlameRecord{"app", "Figma", 32, wednesday};
    // The largest unsigned 64-bit amount is about 18.4 EB. The page shows 9.22 EB, the largest
    // signed one, so the amount is capped there instead of turning negative.
    day.trashBytes = std::numeric_limits<std::uint64_t>::max();
    showArchive(*harness.store, archiveWith({day}));
    auto view = page();
    EXPECT_EQ(view->weekly()->peakValue()->text(), "64%");
    EXPECT_EQ(withoutIsolates(view->weekly()->appValue()->text()), "Figma \u00B7 32%");
    EXPECT_EQ(view->weekly()->stats().at(1)->shownValue(), "9.22\u00A0EB");
}

TEST_F(WeeklyRoastTab, TheOpenSheetKeepsTheWeekItWasGiven) {
    showArchive(*harness.store, archiveWith({observed(600)}));
    auto view = page();
    view->weekly()->shareButton()->click();
    ASSERT_NE(view->weeklySheet(), nullptr);
    ASSERT_TRUE(view->sharedWeek());
    EXPECT_EQ(view->weeklySheet()->card()->shownTexts().at(1), "Jan 1");

    // The new archive reaches the page at once, with two folders on Wednesday, while the open
    // sheet stays with the one day it was given at the click.
    showArchive(*harness.store, archiveWith({observed(600), withFolders(2)}));
    EXPECT_EQ(view->week().folders(), 2);
    EXPECT_EQ(view->weeklySheet()->week().folders(), 0);
    EXPECT_EQ(view->weeklySheet()->week().days.size(), 1u);

    view->weeklySheet()->doneButton()->click();
    // Pending events are run before the page's sheet pointer is read again.
    drain();
    EXPECT_EQ(view->weeklySheet(), nullptr);
    EXPECT_FALSE(view->sharedWeek());
}

TEST_F(WeeklyRoastTab, APreviewSharesAnExample) {
    auto view = page(archiveWith({observed(600)}));
    view->weekly()->shareButton()->click();
    ASSERT_NE(view->weeklySheet(), nullptr);
    EXPECT_EQ(view->weeklySheet()->card()->shownTexts().at(1), "EXAMPLE");
    view->setSharedWeek(std::nullopt);
}

} // namespace
} // namespace caldrix::hall
