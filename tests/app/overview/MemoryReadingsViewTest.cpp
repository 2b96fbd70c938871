/*
 * Checks what the memory help panel says for a given set of readings: the sum of RAM and swap, the
 * captions around it, the sentence for screen readers and the two folding sections. Each test
 * builds a MemoryReadingsView from a MemoryReadings value and reads its labels through parts().
 * Many then pass new values to setReadings on the same view, which shows that texts and visibility
 * are worked out afresh. The expected texts depend on the number locale, which is shared state, so
 * the fixture pins it before each test and releases it afterwards. The Czech and picture tests
 * also write images for a person to look at.
 */
#include "app/overview/views/MemoryReadingsView.h"

#include "app/components/MetricHelpPanel.h"
#include "core/base/LocaleNumbers.h"
#include "DesktopLocale.h"
#include "HelpPanelProbes.h"
#include "OverviewUnits.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <QAccessible>

namespace caldrix {
namespace {

using namespace helppanels;

// Varies only the three system readings, where nullopt means missing and 0 is a real reading. The
// processes' total stays at 20 GiB, above the 16 GiB built in, so a test can tell it from RAM in
// use.
MemoryReadings readings(std::optional<std::uint64_t> used, std::optional<std::uint64_t> compressed,
                        std::optional<std::uint64_t> swap) {
    MemoryReadings made;
    made.processTotal = 20 * GiB;
    made.physicalMemory = 16 * GiB;
    made.memory = SystemMemorySnapshot{used, compressed, swap};
    made.layerScaleGB = 16;
    return made;
}

class MemoryHelpPanel : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        // Separators in the expected figures would otherwise follow the machine the tests run on.
        localeNumbers::setLocaleOverride("en_US");
    }
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }

    // The order is RAM, swap, total, so index 2 is the total in the tests below.
    static QStringList terms(const MemoryReadingsView &view) {
        const MemoryReadingsView::Parts &parts = view.parts();
        return {parts.ramTerm.figure->text(), parts.swapTerm.figure->text(), parts.totalTerm.figure->text()};
    }
    // The accessible name of the whole sum, which is what a screen reader speaks in place of the
    // separate figures.
    static QString sentence(const MemoryReadingsView &view) {
        return QAccessible::queryAccessibleInterface(view.parts().sum)->text(QAccessible::Name);
    }
};

TEST_F(MemoryHelpPanel, TheSumInGigabytes) {
    // The total is 12 + 1.5 = 13.5. The 2 GiB of compressed memory is already part of RAM and must
    // not be added again.
    MemoryReadingsView view(readings(12 * GiB, 2 * GiB, 3 * GiB / 2), true);
    EXPECT_EQ(terms(view), (QStringList{"12.0\u00A0GB", "1.5\u00A0GB", "13.5\u00A0GB"}));
    EXPECT_TRUE(view.parts().missingNote->isHidden());
    EXPECT_EQ(view.parts().compressedCaption->shownText(), QStringLiteral("Of that, compressed"));
    EXPECT_TRUE(view.parts().compressionUnavailable->isHidden());
    EXPECT_EQ(view.parts().swapDetail->text(), QStringLiteral("on your storage drive"));

    // Only the number locale changes, so the decimal comma has to appear while the words stay
    // English. The view formats its figures again when setReadings is called.
    localeNumbers::setLocaleOverride("cs_CZ");
    view.setReadings(readings(12 * GiB, 2 * GiB, 3 * GiB / 2));
    EXPECT_EQ(terms(view), (QStringList{"12,0\u00A0GB", "1,5\u00A0GB", "13,5\u00A0GB"}))
        << "the system's locale, not the language";

    localeNumbers::setLocaleOverride("en_US");
    // Four digits before the decimal point bring out the grouping separator.
    view.setReadings(readings(2048 * GiB, std::nullopt, 0));
    EXPECT_EQ(terms(view)[0], QStringLiteral("2,048.0\u00A0GB"));
}

TEST_F(MemoryHelpPanel, NoSwapAddsNothing) {
    // A swap of 0 is a reading like any other, so the total is still shown and equals RAM in use.
    MemoryReadingsView view(readings(12 * GiB, 2 * GiB, 0), true);
    EXPECT_EQ(terms(view), (QStringList{"12.0\u00A0GB", "0.0\u00A0GB", "12.0\u00A0GB"}));
    EXPECT_EQ(view.parts().swapDetail->text(), QStringLiteral("on your storage drive"));
    EXPECT_TRUE(view.parts().missingNote->isHidden());
    // One memory format in the panel: no "0 bytes" beside gigabytes.
    EXPECT_EQ(view.parts().swapValue->text(), QStringLiteral("0\u00A0GB"));
    EXPECT_TRUE(sentence(view).contains(QStringLiteral(" plus 0\u00A0GB in SSD swap.")))
        << sentence(view).toStdString();
}

TEST_F(MemoryHelpPanel, AMissingReadingLeavesTheTotalOut) {
    const QString note = QString::fromUtf8("A reading is missing, so the total isn’t available yet.");
    {
        MemoryReadingsView view(readings(12 * GiB, 2 * GiB, std::nullopt), true);
        EXPECT_EQ(terms(view), (QStringList{"12.0\u00A0GB", "—", "—"}));
        EXPECT_EQ(view.parts().swapValue->text(), QString::fromUtf8("—"));
        EXPECT_EQ(view.parts().swapDetail->text(), QStringLiteral("Reading unavailable"));
        EXPECT_EQ(shownText(view.parts().missingNote), note);
        // The spoken sentence keeps its form when the total is missing, with a dash in place of
        // each amount that isn't known.
        EXPECT_TRUE(
            sentence(view).endsWith(QString::fromUtf8("Combined: —. Compressed memory is already included in RAM.")))
            << sentence(view).toStdString();
        EXPECT_TRUE(sentence(view).startsWith(QStringLiteral("Space used: 12\u00A0GB in RAM plus — in SSD swap.")))
            << sentence(view).toStdString();
    }
    {
        // The largest 64-bit value plus 1 would wrap round to 0. A sum that doesn't fit is shown
        // like one with a missing reading, dash and note included.
        MemoryReadingsView view(readings(std::numeric_limits<std::uint64_t>::max(), 0, 1), true);
        EXPECT_EQ(terms(view)[2], QString::fromUtf8("—")) << "never a wrapped sum";
        EXPECT_EQ(shownText(view.parts().missingNote), note);
    }
    {
        // With no RAM figure there is nothing for "Of that" to point back to, so the caption of
        // the compressed amount names RAM itself.
        MemoryReadingsView view(readings(std::nullopt, 2 * GiB, 3 * GiB), true);
        EXPECT_EQ(terms(view), (QStringList{"—", "3.0\u00A0GB", "—"}));
        EXPECT_EQ(view.parts().compressedCaption->shownText(), QStringLiteral("Compressed, inside RAM"));
        EXPECT_EQ(shownText(view.parts().missingNote), note);
    }
}

// Compressed memory is not a term of the sum, so its absence shows its own note and the total
// stays 12 + 1 = 13.
TEST_F(MemoryHelpPanel, AMissingCompressionReadingLeavesTheSumWhole) {
    MemoryReadingsView view(readings(12 * GiB, std::nullopt, GiB), true);
    EXPECT_EQ(view.parts().compressedValue->text(), QString::fromUtf8("—"));
    EXPECT_EQ(shownText(view.parts().compressionUnavailable), QStringLiteral("Compression reading unavailable."));
    EXPECT_TRUE(view.parts().missingNote->isHidden());
    EXPECT_EQ(terms(view)[2], QStringLiteral("13.0\u00A0GB"));
}

TEST_F(MemoryHelpPanel, DetailsHeaderAndLayerLine) {
    // RAM in use is 9 GiB and the processes' total 20 GiB, so the header and the sum must draw on
    // different readings.
    MemoryReadings shown = readings(9 * GiB, GiB, 0);
    MemoryReadingsView view(shown, true);
    EXPECT_EQ(view.parts().ramDetail->text(), QStringLiteral("used of 16\u00A0GB built in"));
    EXPECT_EQ(view.parts().explanationHeader->text(), QStringLiteral("Why does the overview show 20\u00A0GB?"));
    EXPECT_EQ(terms(view)[0], QStringLiteral("9.0\u00A0GB")) << "the sum keeps RAM in use";
    EXPECT_TRUE(shownText(view.parts().layerLine).endsWith(QStringLiteral("One full layer = 16\u00A0GB.")));

    // An unknown capacity is written as 0, while the other two are optionals and are emptied. Each
    // falls back by itself: the detail loses its size, the header asks a general question and the
    // layer line goes.
    shown.physicalMemory = 0;
    shown.processTotal.reset();
    shown.layerScaleGB.reset();
    view.setReadings(shown);
    EXPECT_EQ(view.parts().ramDetail->text(), QString::fromUtf8("used · capacity unavailable"));
    EXPECT_EQ(view.parts().explanationHeader->text(), QStringLiteral("What does Process memory mean?"));
    EXPECT_TRUE(view.parts().layerLine->isHidden()) << "two paragraphs only";

    // The detail line depends on the capacity alone, so losing RAM in use as well leaves it as it
    // was.
    shown.memory.usedRAM.reset();
    view.setReadings(shown);
    EXPECT_EQ(view.parts().ramDetail->text(), QString::fromUtf8("used · capacity unavailable"));
}

TEST_F(MemoryHelpPanel, TheEquationCardIsOpaqueGreyByScheme) {
    MemoryReadingsView view(readings(12 * GiB, 2 * GiB, GiB), true);
    // The card needs its final size before the image is made from it.
    settle(view);
    QWidget *card = view.parts().equation;
    for (auto [scheme, expected] : {std::pair{ColorScheme::dark, QColor(0x36, 0x36, 0x36)},
                                    std::pair{ColorScheme::light, QColor(0xEC, 0xEC, 0xEC)}}) {
        // The scheme is set on the view, and the card inside has to follow it.
        Palette::setScheme(&view, scheme);
        QImage image(card->size(), QImage::Format_ARGB32);
        // Red would tint the sampled pixel if the card's grey let anything through.
        image.fill(Qt::red);
        // DrawWindowBackground without DrawChildren leaves out the labels, so no text can land on
        // the sampled pixel. The pixel itself is in the middle of the top edge, away from the
        // corners.
        card->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        EXPECT_EQ(image.pixelColor(card->width() / 2, 3).rgb(), expected.rgb()) << artwork::schemeName(scheme);
    }
}

// Opening or closing one section leaves the other alone. The clicks go through the real headers:
// first the explanation opens, then it closes and the advice opens, and at the end both are open.
TEST_F(MemoryHelpPanel, TheTwoSectionsOpenApartAndStayOpen) {
    MemoryReadingsView view(readings(12 * GiB, 2 * GiB, GiB), false);
    settle(view);
    EXPECT_FALSE(view.showOverviewExplanation());
    EXPECT_FALSE(view.showAdvice());
    view.parts().explanation->header()->click();
    EXPECT_TRUE(view.showOverviewExplanation());
    EXPECT_FALSE(view.showAdvice());
    view.parts().explanation->header()->click();
    view.parts().advice->disclosure()->header()->click();
    EXPECT_FALSE(view.showOverviewExplanation());
    EXPECT_TRUE(view.showAdvice());
    view.parts().explanation->header()->click();

    // New readings change many of the texts, even when all three are missing, but must not fold a
    // section the user has opened.
    view.setReadings(readings(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(view.showOverviewExplanation());
    EXPECT_TRUE(view.showAdvice());
}

TEST_F(MemoryHelpPanel, CzechTitles) {
    // Declared before the view, so it is in force while the view is built and outlives it.
    CzechDesktop czech;
    MemoryReadingsView view(readings(12 * GiB, 2 * GiB, 3 * GiB / 2), true);
    EXPECT_EQ(view.parts().title->shownTitle(), QString::fromUtf8("Paměť jednoduše"));
    EXPECT_EQ(view.parts().explanationHeader->text(), QString::fromUtf8("Proč přehled ukazuje 20\u00A0GB?"));
    // Both sections are opened so that the picture shows the longer Czech texts too.
    view.parts().explanation->setExpanded(true);
    view.parts().advice->disclosure()->setExpanded(true);
    writePanelPictures(view, "memory-czech");
}

TEST_F(MemoryHelpPanel, Pictures) {
    MemoryReadings normal = readings(12 * GiB, 3 * GiB, 3 * GiB / 2);
    // A copy of the normal readings with only the capacity made unknown.
    MemoryReadings noRamSize = normal;
    noRamSize.physicalMemory = 0;
    struct Picture {
        const char *name;
        MemoryReadings shown;
        bool expanded;
    };
    const Picture pictures[] = {
        {"normal", normal, false},
        {"no-swap", readings(12 * GiB, 3 * GiB, 0), false},
        {"swap-missing", readings(12 * GiB, 3 * GiB, std::nullopt), false},
        {"compressed-missing", readings(12 * GiB, std::nullopt, 3 * GiB / 2), false},
        {"no-ram-size", noRamSize, false},
        {"expanded", normal, true},
    };
    for (const Picture &p : pictures) {
        // The table is const, so each round marks its own copy as a sample.
        MemoryReadings shown = p.shown;
        shown.sample = true;
        MemoryReadingsView view(shown, true);
        if (p.expanded) {
            view.parts().explanation->setExpanded(true);
            view.parts().advice->disclosure()->setExpanded(true);
        }
        writePanelPictures(view, std::string("memory-") + p.name);
    }
}

} // namespace
} // namespace caldrix
