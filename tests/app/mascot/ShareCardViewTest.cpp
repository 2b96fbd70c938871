/*
 * Checks what the share card says and how it looks. The tests of its text give the widget sample
 * data and compare whole lines, in English and in Czech. Another draws the card inside a dark
 * sheet and samples pixels to see that it stays light. The last one reads the card data prepared
 * for the report pictures without building a widget.
 */
#include "app/mascot/views/ShareCardView.h"

#include "app/components/ImageExport.h"
#include "app/components/Palette.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/ReportPreviewRenderer.h"
#include "app/text/AppLocalization.h"
#include "FixtureTree.h"
#include "RenderingApplication.h"
#include "TestOutput.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QVBoxLayout>
#include <string>
#include <vector>

namespace caldrix::sharecardtests {
namespace {

// The project names and counts are overwritten after construction, so the card's lines depend on
// the arguments and not on the preview snapshot. The defaults stand for one server, no tools and
// no project line.
ShareCardSnapshot sampleCard(std::vector<std::string> projects = {}, int servers = 1, int tools = 0) {
    ShareCardSnapshot card(
        PreviewRenderer::snapshot(false),
        Roast("sample", "Your computer is chilling.", "Nothing here needs you.", {}, MascotMood::calm, "calm"), false);
    card.projectNames = std::move(projects);
    card.serverCount = servers;
    card.toolCount = tools;
    return card;
}

// This fixture has the name of the widget under test and hides it in this namespace. The widget
// must therefore be written caldrix::ShareCardView; the bare name means the fixture.
class ShareCardView : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    // The language is shared by the whole process. Resetting it here restores English even when a
    // failed assertion ends a Czech test early.
    void TearDown() override { AppLocalization::shared().setLanguage(AppLanguage::english); }
};

TEST_F(ShareCardView, TheProjectLineShowsThreeNamesAndCountsTheRest) {
    struct Case {
        std::vector<std::string> names;
        QString line;
    };
    // Six names show three and count 6 - 3 = 3 more, and four names leave one. Exactly three must
    // get no suffix, which guards the boundary, and an empty list gives an empty line without the
    // "Projects: " label.
    const Case cases[] = {
        {{"Alder", "Birch", "Cedar", "Dogwood"}, "Projects: Alder · Birch · Cedar · +1 more"},
        {{"Alder", "Birch", "Cedar", "Dogwood", "Elm", "Fir"}, "Projects: Alder · Birch · Cedar · +3 more"},
        {{"Alder", "Birch", "Cedar"}, "Projects: Alder · Birch · Cedar"},
        {{"Alder"}, "Projects: Alder"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(caldrix::ShareCardView::projectLine(c.names), c.line);
        caldrix::ShareCardView card(sampleCard(c.names));
        EXPECT_EQ(card.shownProjectLine(), c.line) << "no names: no line";
    }
}

TEST_F(ShareCardView, CountsTakeTheFormOfTheirNumber) {
    struct Case {
        int servers, tools;
        QString line;
    };
    // Only 1 takes the singular; 0 takes the plural like 2. The mixed rows show that each half
    // picks its form from its own number.
    const Case cases[] = {
        {1, 1, "1 local server · 1 recognized tool"},   {0, 0, "0 local servers · 0 recognized tools"},
        {2, 2, "2 local servers · 2 recognized tools"}, {1, 2, "1 local server · 2 recognized tools"},
        {2, 1, "2 local servers · 1 recognized tool"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        caldrix::ShareCardView card(sampleCard({}, c.servers, c.tools));
        EXPECT_EQ(card.shownCountsLine(), c.line);
    }
}

TEST_F(ShareCardView, InCzechTheLinesComeFromTheCatalogueAndNamesStay) {
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // "Fans" has a Czech entry of its own: a project of that name stays as it is.
    caldrix::ShareCardView card(sampleCard({"Fans", "Birch", "Cedar", "Dogwood"}, 1, 5));
    QString projects = card.shownProjectLine();
    EXPECT_TRUE(projects.startsWith(lookedUp("Projects: "))) << projects.toStdString();
    // Without this check, a catalogue with no such entry could go unnoticed, because startsWith()
    // would also accept the English text. The inequality for the suffix below does the same.
    EXPECT_NE(lookedUp("Projects: "), "Projects: ");
    EXPECT_TRUE(projects.contains("Fans · Birch · Cedar")) << projects.toStdString();
    EXPECT_TRUE(projects.endsWith(lookedUp(" · +1 more"))) << projects.toStdString();
    EXPECT_NE(lookedUp(" · +1 more"), " · +1 more");
    // Czech has one form for 1, another for 2 to 4 and a third for 0 and from 5 up. So 1 and 5
    // need different forms here, and the zeros below take the third one.
    EXPECT_EQ(card.shownCountsLine().toStdString(), "1 místní server · 5 rozpoznaných nástrojů");
    caldrix::ShareCardView none(sampleCard({}, 0, 0));
    EXPECT_EQ(none.shownCountsLine().toStdString(), "0 místních serverů · 0 rozpoznaných nástrojů");
}

TEST_F(ShareCardView, TheCardIsLightInADarkSheet) {
    QWidget sheet;
    Palette::setScheme(&sheet, ColorScheme::dark);
    auto *layout = new QVBoxLayout(&sheet);
    // The dark sheet is the card's parent, so a scheme merely inherited from it would come out
    // dark.
    auto *card = new caldrix::ShareCardView(sampleCard({"Pebbleton"}), &sheet);
    layout->addWidget(card);
    EXPECT_EQ(Palette::scheme(card), ColorScheme::light);
    EXPECT_EQ(card->width(), 640);

    QImage image = ImageExport::image(*card, 2);
    ASSERT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), card->naturalHeight() * 2);
    // Lightness runs from 0 to 255, so these limits admit only nearly white pixels. The samples
    // lie 4 pixels inside the edge, at the top middle and in the bottom right corner.
    EXPECT_GT(image.pixelColor(image.width() / 2, 4).lightness(), 240) << "the gradient's light middle";
    EXPECT_GT(image.pixelColor(image.width() - 4, image.height() - 4).lightness(), 230);
    image.save(QString::fromStdString(testOutputPath("roast/card-in-dark-sheet-light.png").string()));
}

// What --render-reports draws: the cards of its five situations.
TEST_F(ShareCardView, TheReportModesCardsShowTheirSituations) {
    std::vector<ReportPreviewRenderer::ReportCard> cards = ReportPreviewRenderer::cards();
    std::vector<std::string> files;
    for (const auto &report : cards)
        files.push_back(report.file);
    // The checks below pick cards by index, so a wrong count or order has to stop the test here,
    // before it reads the wrong card or past the end.
    ASSERT_EQ(files, (std::vector<std::string>{"report-calm.png", "report-busy.png", "report-unavailable.png",
                                               "report-private.png", "report-projects.png"}));
    auto counts = [](const ShareCardSnapshot &card) {
        return caldrix::ShareCardView::countsLine(card.serverCount, card.toolCount).toStdString();
    };

    const ShareCardSnapshot &calm = cards[0].card;
    EXPECT_EQ(calm.cpu, "13%");
    // A no-break space stands between number and unit, so an expected string with a plain space
    // would not match.
    EXPECT_EQ(calm.fans, "0\u00A0RPM");
    EXPECT_EQ(calm.fanDetail, "1 fan · measured speed");
    EXPECT_EQ(counts(calm), "1 local server · 0 recognized tools");

    const ShareCardSnapshot &busy = cards[1].card;
    EXPECT_EQ(busy.cpu, "43%");
    EXPECT_EQ(busy.fans, "5,400\u00A0RPM");
    EXPECT_EQ(busy.roast.mood, MascotMood::takeoff) << busy.roast.headline;
    EXPECT_EQ(busy.roast.topic, "takeoff") << busy.roast.headline;

    const ShareCardSnapshot &unavailable = cards[2].card;
    // A missing reading is shown as a dash and not as 0, while the counts, which come from an
    // empty list, do fall to 0.
    EXPECT_EQ(unavailable.cpu, "—");
    EXPECT_EQ(unavailable.memory, "—");
    EXPECT_EQ(unavailable.fans, "—");
    EXPECT_EQ(unavailable.fanDetail, "Sensor unavailable");
    EXPECT_EQ(counts(unavailable), "0 local servers · 0 recognized tools");
    EXPECT_EQ(unavailable.roast.explanation, "Process measurements are unavailable. Check access and try again.");

    const ShareCardSnapshot &fanless = cards[3].card;
    const ShareCardSnapshot &projects = cards[4].card;
    EXPECT_EQ(fanless.fans, "Fanless");
    EXPECT_EQ(fanless.fanDetail, "No fan in this computer");
    EXPECT_EQ(fanless.roast.headline, "A small army of things that need doing right now.");
    EXPECT_TRUE(fanless.projectNames.empty());
    EXPECT_EQ(projects.projectNames, std::vector<std::string>{"Pebbleton"});
    // Headline, CPU and counts agree on both cards, while only the second one names a project.
    EXPECT_EQ(projects.roast.headline, fanless.roast.headline);
    EXPECT_EQ(projects.cpu, fanless.cpu);
    EXPECT_EQ(counts(projects), counts(fanless));
}

} // namespace
} // namespace caldrix::sharecardtests
