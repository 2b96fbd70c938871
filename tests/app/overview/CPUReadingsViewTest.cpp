/*
 * Checks the panel that explains the CPU reading: its figure, bar and note for ordinary and odd
 * readings, the pill of a sample, the advice that opens on a click, and its size and scrolling.
 * Each test builds a CPUReadingsView from a reading, a sample flag and a rendering flag, then
 * reads the widgets that parts() hands out. Tests that click or measure the view settle it first.
 * The last two also write pictures.
 */
#include "app/overview/views/CPUReadingsView.h"

#include "app/components/Cards.h"
#include "app/components/MetricHelpPanel.h"
#include "DesktopLocale.h"
#include "HelpPanelProbes.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <QScrollArea>

namespace caldrix {
namespace {

using namespace helppanels;

// One row of the table. bar covers the scale beside it and the choice of note as well; filled is
// compared only where the bar shows.
struct Reading {
    const char *name;
    std::optional<double> cpu;
    const char *figure;
    bool bar;
    double filled;
};

TEST(CpuHelpPanel, ReadingsTable) {
    renderingApplication();
    const double inf = std::numeric_limits<double>::infinity();
    // Absent, NaN and both infinities count as no reading, while 0 is a real one. The decimal
    // depends on the value before rounding: 9.96 is below ten and reads 10.0%, whereas 10 reads
    // 10%. At 150 the figure tells the truth and the bar stops at 1.
    const Reading readings[] = {
        {"absent", std::nullopt, "—", false, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), "—", false, 0},
        {"infinite", inf, "—", false, 0},
        {"negative infinity", -inf, "—", false, 0},
        {"zero", 0.0, "0.0%", true, 0},
        {"just under ten", 9.96, "10.0%", true, 0.0996},
        {"ten", 10.0, "10%", true, 0.1},
        {"over", 150.0, "150%", true, 1},
    };
    for (const Reading &r : readings) {
        SCOPED_TRACE(r.name);
        CPUReadingsView view(r.cpu, false, true);
        const CPUReadingsView::Parts &parts = view.parts();
        EXPECT_EQ(parts.figure->text(), QString::fromUtf8(r.figure));
        // The view is not shown here, so isVisible would be false for every child. isHidden tells
        // whether the part itself was hidden.
        EXPECT_EQ(!parts.bar->isHidden(), r.bar);
        EXPECT_EQ(!parts.scale->isHidden(), r.bar);
        EXPECT_EQ(parts.cardNote->text(), r.bar ? QStringLiteral("50% means about half of its total capacity is busy.")
                                                : QStringLiteral("Waiting for a CPU reading."));
        if (r.bar) {
            EXPECT_DOUBLE_EQ(parts.bar->filledShare(), r.filled);
        }
    }
}

// The two views differ in the sample flag alone. Equal heights show that the pill fits into the
// title's row without pushing the rest down.
TEST(CpuHelpPanel, SampleAddsThePillAndNothingElse) {
    renderingApplication();
    CPUReadingsView live(46.0, false, true);
    CPUReadingsView sample(46.0, true, true);
    EXPECT_EQ(live.parts().title->pill(), nullptr);
    ASSERT_NE(sample.parts().title->pill(), nullptr);
    EXPECT_EQ(sample.parts().figure->text(), live.parts().figure->text());
    EXPECT_EQ(sample.parts().panel->measuredHeight(), live.parts().panel->measuredHeight());
}

TEST(CpuHelpPanel, TheAdviceOpensOnAClickAndStaysOpenThroughNewReadings) {
    renderingApplication();
    CPUReadingsView view(46.0, false, false);
    settle(view);
    EXPECT_FALSE(view.showAdvice());
    MetricAdviceBlock *advice = view.parts().advice;
    // Either the paragraph or the content that holds it may be the hidden one; both count as
    // closed.
    EXPECT_TRUE(advice->paragraph()->isHidden() || advice->disclosure()->content()->isHidden());
    advice->disclosure()->header()->click();
    EXPECT_TRUE(view.showAdvice());
    EXPECT_FALSE(advice->disclosure()->content()->isHidden());
    EXPECT_TRUE(advice->paragraph()->text().contains(QStringLiteral("‘Using the most CPU’")));
    EXPECT_EQ(advice->disclosure()->chevron(), "chevron.down");

    // Changes the reading and the sample flag together, so the figure turns into a dash and the
    // pill appears while the advice stays open.
    view.setReading(std::nullopt, true);
    EXPECT_TRUE(view.showAdvice()) << "an open popover follows new readings without collapsing";
    EXPECT_EQ(view.parts().figure->text(), QString::fromUtf8("—"));
    EXPECT_NE(view.parts().title->pill(), nullptr);
}

TEST(CpuHelpPanel, LiveItScrollsAndRenderedItDoesNot) {
    renderingApplication();
    CPUReadingsView live(46.0, false, false);
    CPUReadingsView rendered(46.0, false, true);
    EXPECT_NE(live.parts().panel->scrollArea(), nullptr);
    // Searches all descendants, so a scroll area nested anywhere in the rendered view would be
    // found.
    EXPECT_TRUE(rendered.findChildren<QScrollArea *>().isEmpty());
    settle(live);
    settle(rendered);
    EXPECT_EQ(live.width(), 440);
    EXPECT_EQ(rendered.width(), 440);
    // With nothing to scroll, the rendered view must be as tall as its content, or the lower part
    // would be cut off.
    EXPECT_EQ(rendered.height(), rendered.parts().panel->measuredHeight());
}

TEST(CpuHelpPanel, CzechTitles) {
    renderingApplication();
    // Stands before the view so that its texts are made under the Czech locale; being declared
    // first, it is also destroyed after the view.
    CzechDesktop czech;
    CPUReadingsView view(4.2, true, true);
    EXPECT_EQ(view.parts().title->shownTitle(), QString::fromUtf8("Procesor jednoduše"));
    // 4.2 is a valid reading, so the note is the one about 50 %, here with a no-break space before
    // the percent sign.
    EXPECT_EQ(view.parts().cardNote->text(),
              QString::fromUtf8("50\u00A0% znamená, že je vytížena zhruba polovina jeho celkové kapacity."));
    writePanelPictures(view, "cpu-czech");
}

TEST(CpuHelpPanel, Pictures) {
    renderingApplication();
    struct Picture {
        const char *name;
        std::optional<double> cpu;
        bool expanded;
    };
    for (const Picture &p :
         {Picture{"absent", std::nullopt, false}, Picture{"low", 4.2, false}, Picture{"half", 50.0, false},
          Picture{"over", 150.0, false}, Picture{"expanded", 46.0, true}}) {
        CPUReadingsView view(p.cpu, true, true);
        // Opens the advice directly rather than by a click, since this view is built for
        // rendering.
        if (p.expanded)
            view.parts().advice->disclosure()->setExpanded(true);
        writePanelPictures(view, std::string("cpu-") + p.name);
    }
}

} // namespace
} // namespace caldrix
