/*
 * Builds the fan help panel from made-up fan snapshots and thermal states, then reads its labels,
 * bars and hidden flags back to check them. A parameterized test runs over a table of whole-panel
 * states: which intro, status box, explanation paragraphs and advice each availability and thermal
 * state leads to. The later tests look at the blocks for single fans: their speed, bar and
 * caption, whether they survive a new reading, and their Czech wording. The last one draws a
 * series of panel states as pictures. Tests share only the helpers and expected texts near the
 * top, and each builds its own view.
 */
#include "app/overview/views/FanReadingsView.h"

#include "app/components/MetricHelpPanel.h"
#include "DesktopLocale.h"
#include "HelpPanelProbes.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace helppanels;

FanSnapshot snapshot(FanAvailability availability, std::vector<Fan> fans) {
    FanSnapshot made;
    made.availability = availability;
    made.fans = std::move(fans);
    return made;
}

// With the default maximum of 6000, a row that gives only an rpm describes a fan with a known top
// speed. Pass std::nullopt for a fan that reports none.
Fan fan(int id, double rpm, std::optional<double> maximum = 6000) {
    return Fan{id, rpm, maximum};
}

// The expected texts are UTF-8 with typographic apostrophes, so they go through QString::fromUtf8
// where they meet a QString. The fanless intro belongs to FanAvailability::fanless; every other
// availability in the table expects fansText, even when no fan can be shown.
const char *fanlessText = "This computer cools itself without fans. There’s no fan speed to show.";
const char *fansText = "Fans push warm air out of your computer to keep it cool.";
const char *firstParagraph =
    "More work creates more heat, so your computer speeds up the fans. A warm room can make them work harder, too.";
// Also the last sentence of twoFans. The explanation is compared as a whole list of paragraphs, so
// one wording can't pass for the other.
const char *oneFan = "Noise isn’t measured here.";
const char *twoFans = "Each fan adjusts its own speed. Overview shows the fastest one. Noise isn’t measured here.";
const char *littleFans =
    "The little fans spin faster when the real ones do. Their movement is slowed down so you can see it.";
// Expected when the availability is available but the fan list is empty, which is a different
// state from a fanless computer.
const char *waiting = "Waiting for your computer to report its fan speeds.";
const char *stale = "We don’t have a fresh reading yet. The speed will appear when your computer reports it.";
const char *unavailable =
    "This computer isn’t sharing fan readings with the app. That doesn’t mean its fans have stopped.";

struct Case {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique and hold only letters, digits or underscores, as GoogleTest demands.
    const char *name;
    FanSnapshot fans;
    Thermal thermal;
    // Handed to the view's constructor. With false the paragraph about the little fans goes away:
    // twoFans expects three paragraphs, twoFansStill expects two from the same readings.
    bool showsAnimation;
    const char *intro;
    // Stands for both the fan card and the rpm note, which are expected to appear and disappear
    // together.
    bool fanCard;
    const char *status;                   // empty: no status box
    std::vector<std::string> explanation; // none: no section
    const char *answer;
    const char *symbol;
    // True expects the orange accent, false the mint one. In the table it is true for serious and
    // critical, false for nominal and fair.
    bool orange;
    const char *advice; // the start of its paragraph
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

class FanHelpPanel : public ::testing::TestWithParam<Case> {};

TEST_P(FanHelpPanel, RowsTextsAndAdvice) {
    // Comes first in each test, before any widget: Qt needs its application object to exist when a
    // QWidget is constructed.
    renderingApplication();
    const Case &c = GetParam();
    FanReadingsView view(c.fans, c.thermal, false, c.showsAnimation, true);
    const FanReadingsView::Parts &parts = view.parts();
    EXPECT_EQ(parts.intro->text(), QString::fromUtf8(c.intro));
    // isHidden() gives the widget's own flag. isVisible() would not do here, because it is also
    // false for a child whose window has not been shown, and this test never shows the view.
    EXPECT_EQ(!parts.fanCard->isHidden(), c.fanCard);
    EXPECT_EQ(!parts.rpmNote->isHidden(), c.fanCard);
    // A hidden box counts as empty text, so leftover wording in a hidden label does not matter. A
    // null QString equals an empty one, which lets the rows with "" match.
    EXPECT_EQ(parts.statusBox->isHidden() ? QString() : parts.status->text(), QString::fromUtf8(c.status));
    // Closes a gap in the check above: a box that is showing but has no text would equal "" there,
    // and fails here.
    EXPECT_EQ(parts.statusBox->isHidden(), std::string(c.status).empty());
    bool section = !c.explanation.empty();
    // The flag is read from the parent of the explanation, since the section as a whole is
    // expected to go when there is nothing to explain.
    EXPECT_EQ(!parts.explanation->parentWidget()->isHidden(), section);
    if (section) {
        // Collects the paragraphs that are not hidden, in order, so a missing, extra or swapped
        // paragraph fails. For oneFan that is firstParagraph, oneFan, littleFans.
        std::vector<std::string> said;
        for (const PaletteLabel *paragraph : parts.explanationParagraphs)
            if (!paragraph->isHidden())
                said.push_back(paragraph->text().toStdString());
        EXPECT_EQ(said, c.explanation);
    }
    MetricAdviceBlock *advice = parts.advice;
    EXPECT_EQ(advice->label()->answer(), c.answer);
    EXPECT_EQ(advice->label()->symbol(), c.symbol);
    AdaptiveColor accent = c.orange ? Palette::orange : Palette::mint;
    // The expected colour is resolved for the scheme the block itself is using, so the check holds
    // in a light or a dark one.
    EXPECT_EQ(advice->accent(), accent.resolve(Palette::scheme(advice)));
    // Only the beginning is fixed; the rest of the advice may change without touching the table.
    EXPECT_TRUE(advice->paragraph()->text().startsWith(QString::fromUtf8(c.advice)))
        << advice->paragraph()->text().toStdString();
}

// Differs from calmFanless in one word, "handles" against "manages", so the prefix check still
// tells the two apart. The hot text is shared by computers with and without fans.
const char *calm = "Your computer handles cooling automatically.";
const char *calmFanless = "Your computer manages cooling automatically.";
const char *hot = "Your computer is reporting that it needs to cool down.";

// The advice follows the thermal state, not the availability: unavailable with serious still
// expects "Let it cool". The stale and unavailable rows carry fans on purpose, to show that their
// old numbers do not bring up the fan card. In twoFans the second fan stands at 0 rpm and still
// counts, so the text for several fans is expected.
INSTANTIATE_TEST_SUITE_P(Cases, FanHelpPanel,
                         ::testing::Values(Case{"fanlessNominal",
                                                snapshot(FanAvailability::fanless, {}),
                                                Thermal::nominal,
                                                true,
                                                fanlessText,
                                                false,
                                                "",
                                                {},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calmFanless},
                                           Case{"fanlessFair",
                                                snapshot(FanAvailability::fanless, {}),
                                                Thermal::fair,
                                                true,
                                                fanlessText,
                                                false,
                                                "",
                                                {},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calmFanless},
                                           Case{"fanlessSerious",
                                                snapshot(FanAvailability::fanless, {}),
                                                Thermal::serious,
                                                true,
                                                fanlessText,
                                                false,
                                                "",
                                                {},
                                                "Let it cool",
                                                "thermometer.medium",
                                                true,
                                                hot},
                                           Case{"fanlessCritical",
                                                snapshot(FanAvailability::fanless, {}),
                                                Thermal::critical,
                                                true,
                                                fanlessText,
                                                false,
                                                "",
                                                {},
                                                "Let it cool",
                                                "thermometer.medium",
                                                true,
                                                hot},
                                           Case{"availableWithoutFans",
                                                snapshot(FanAvailability::available, {}),
                                                Thermal::nominal,
                                                true,
                                                fansText,
                                                false,
                                                waiting,
                                                {firstParagraph},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calm},
                                           Case{"stale",
                                                snapshot(FanAvailability::stale, {fan(0, 1800)}),
                                                Thermal::nominal,
                                                true,
                                                fansText,
                                                false,
                                                stale,
                                                {firstParagraph},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calm},
                                           Case{"unavailable",
                                                snapshot(FanAvailability::unavailable, {fan(0, 1800), fan(1, 1900)}),
                                                Thermal::serious,
                                                true,
                                                fansText,
                                                false,
                                                unavailable,
                                                {firstParagraph},
                                                "Let it cool",
                                                "thermometer.medium",
                                                true,
                                                hot},
                                           Case{"oneFan",
                                                snapshot(FanAvailability::available, {fan(0, 2456)}),
                                                Thermal::nominal,
                                                true,
                                                fansText,
                                                true,
                                                "",
                                                {firstParagraph, oneFan, littleFans},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calm},
                                           Case{"twoFans",
                                                snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 0)}),
                                                Thermal::fair,
                                                true,
                                                fansText,
                                                true,
                                                "",
                                                {firstParagraph, twoFans, littleFans},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calm},
                                           Case{"twoFansStill",
                                                snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 0)}),
                                                Thermal::nominal,
                                                false,
                                                fansText,
                                                true,
                                                "",
                                                {firstParagraph, twoFans},
                                                "Usually, no",
                                                "hand.thumbsup",
                                                false,
                                                calm}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

struct BlockCase {
    // Used only as a trace message, so unlike Case::name it may contain spaces.
    const char *name;
    Fan fan;
    const char *speed;
    bool bar;
    // Share of the bar from 0 to 1, compared only when bar is true.
    double filled;
    const char *caption;
};

// The caption rounds to whole percent while the bar does not: 2456 of 6000 is 0.4093, captioned
// 41%. Halves go up, so 150 of 6000, or 2.5%, reads 3%. A top speed below the current speed, 6000
// against 6500, or an implausible one, 25000, is treated as unavailable: the bar and percentage
// go, the speed stays. A stopped fan with a known top speed keeps an empty bar.
TEST(FanHelpPanelBlocks, SpeedsBarsAndCaptions) {
    renderingApplication();
    const BlockCase cases[] = {
        {"stopped with a top speed", fan(0, 0), "0\u00A0RPM", true, 0, "Stopped"},
        {"stopped without one", fan(0, 0, std::nullopt), "0\u00A0RPM", false, 0, "Stopped · top speed unavailable"},
        {"running", fan(0, 2456), "2,456\u00A0RPM", true, 2456.0 / 6000, "41% of this fan’s top speed"},
        {"half away from zero", fan(0, 150), "150\u00A0RPM", true, 0.025, "3% of this fan’s top speed"},
        {"above its top speed", fan(0, 6500), "6,500\u00A0RPM", false, 0, "Top speed unavailable"},
        {"an implausible top speed", fan(0, 2456, 25000), "2,456\u00A0RPM", false, 0, "Top speed unavailable"},
    };
    for (const BlockCase &c : cases) {
        // All rows share the same expectation lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        FanReadingsView view(snapshot(FanAvailability::available, {c.fan}), Thermal::nominal, false, true, true);
        std::vector<const FanReadingsView::FanBlock *> blocks = view.blocks();
        // Must be an ASSERT because blocks[0] is read next. A failure ends the whole test, so
        // later rows are not run.
        ASSERT_EQ(blocks.size(), 1u);
        // Fan ids start at 0 and the names shown start at 1.
        EXPECT_EQ(blocks[0]->name->shownText(), QStringLiteral("Fan 1"));
        EXPECT_EQ(blocks[0]->speed->text(), QString::fromUtf8(c.speed));
        EXPECT_EQ(!blocks[0]->bar->isHidden(), c.bar);
        if (c.bar) {
            EXPECT_NEAR(blocks[0]->bar->filledShare(), c.filled, 1e-9);
        }
        EXPECT_EQ(blocks[0]->caption->text(), QString::fromUtf8(c.caption));
    }
}

// Fan 0 leaves and fan 1 stays. If blocks were matched by position, fan 1 would take over the
// first block's widget, and the pointer comparison would fail.
TEST(FanHelpPanelBlocks, BlocksAreKeptByFanIdAcrossReadings) {
    renderingApplication();
    FanReadingsView view(snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 1800)}), Thermal::nominal, false,
                         true, false);
    settle(view);
    std::vector<const FanReadingsView::FanBlock *> first = view.blocks();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1]->name->shownText(), QStringLiteral("Fan 2"));
    // The widget pointer is copied out now, so that nothing is read through the old list after the
    // readings change.
    QWidget *second = first[1]->widget;
    // Both sections are opened before the update, to show that new readings leave them open even
    // while the thermal state, and with it the advice, changes.
    view.parts().explanation->setExpanded(true);
    view.parts().advice->disclosure()->setExpanded(true);

    view.setReadings(snapshot(FanAvailability::available, {fan(1, 2000)}), Thermal::critical, true);
    std::vector<const FanReadingsView::FanBlock *> after = view.blocks();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->widget, second) << "the same block for the same fan";
    EXPECT_EQ(after[0]->speed->text(), QStringLiteral("2,000\u00A0RPM"));
    EXPECT_TRUE(view.showExplanation());
    EXPECT_TRUE(view.showAdvice());
    EXPECT_EQ(view.parts().advice->label()->answer(), "Let it cool");

    // The snapshot still holds fan 1 at 2000 rpm, yet its block must go: a stale reading gives way
    // to the status text.
    view.setReadings(snapshot(FanAvailability::stale, {fan(1, 2000)}), Thermal::nominal, true);
    EXPECT_TRUE(view.blocks().empty());
    EXPECT_FALSE(view.parts().statusBox->isHidden());
    EXPECT_EQ(view.parts().status->text(), QString::fromUtf8(stale));
}

TEST(FanHelpPanelBlocks, CzechNamesAndCaptions) {
    renderingApplication();
    // Declared before the view so that it is in place while the view makes its texts, and, since
    // locals are destroyed in reverse order, outlives it.
    CzechDesktop czech;
    FanReadingsView view(snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 0, std::nullopt)}),
                         Thermal::nominal, true, true, true);
    std::vector<const FanReadingsView::FanBlock *> blocks = view.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->name->shownText(), QString::fromUtf8("Ventilátor 1"));
    // Czech puts a no-break space between number and percent sign, where the English caption has
    // none.
    EXPECT_EQ(blocks[0]->caption->text(), QString::fromUtf8("41\u00A0% nejvyšších otáček tohoto ventilátoru"));
    EXPECT_EQ(view.parts().title->shownTitle(), QString::fromUtf8("Ventilátory jednoduše"));
    // Opened so that the pictures include the long Czech paragraphs as well.
    view.parts().explanation->setExpanded(true);
    view.parts().advice->disclosure()->setExpanded(true);
    writePanelPictures(view, "fans-czech");
}

// Has no expectations of its own beyond the drawing; the states are there to be looked at.
TEST(FanHelpPanelBlocks, Pictures) {
    renderingApplication();
    struct Picture {
        // Added to "fans-" to name the pictures, so keep it different from the other rows and from
        // "czech", which the test above uses.
        const char *name;
        FanSnapshot fans;
        Thermal thermal;
        bool expanded;
    };
    // The expanded row puts three kinds of block in one panel: a fan with a usable top speed, one
    // running above its top speed, and a stopped one with none.
    const Picture pictures[] = {
        {"one", snapshot(FanAvailability::available, {fan(0, 2456)}), Thermal::nominal, false},
        {"two", snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 0)}), Thermal::nominal, false},
        {"empty", snapshot(FanAvailability::available, {}), Thermal::nominal, false},
        {"stale", snapshot(FanAvailability::stale, {fan(0, 2456)}), Thermal::nominal, false},
        {"unavailable", snapshot(FanAvailability::unavailable, {}), Thermal::nominal, false},
        {"fanless", snapshot(FanAvailability::fanless, {}), Thermal::nominal, false},
        {"fanless-serious", snapshot(FanAvailability::fanless, {}), Thermal::serious, false},
        {"expanded", snapshot(FanAvailability::available, {fan(0, 2456), fan(1, 6500), fan(2, 0, std::nullopt)}),
         Thermal::nominal, true},
    };
    for (const Picture &p : pictures) {
        // A new view for each row, so that opened sections do not carry over to the next picture.
        FanReadingsView view(p.fans, p.thermal, true, true, true);
        if (p.expanded) {
            view.parts().explanation->setExpanded(true);
            view.parts().advice->disclosure()->setExpanded(true);
        }
        writePanelPictures(view, std::string("fans-") + p.name);
    }
}

} // namespace
} // namespace caldrix
