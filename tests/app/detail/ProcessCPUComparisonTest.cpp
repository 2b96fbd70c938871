/*
 * Checks how one process's average CPU figure is shown twice, as a share of the whole machine and
 * as a per-core figure. The first tests build the comparison value alone and compare its texts.
 * The fixture tests build the widget and read what it offers through accessibility and tool tips.
 * The C locale and the interface language belong to the whole process, so the tests that change
 * them also set them back.
 */
#include "app/detail/views/ProcessCPUComparison.h"

#include "app/components/AccessibleValue.h"
#include "app/text/AppLocalization.h"
#include "InterfaceDefaults.h"
#include "WidgetEvents.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <QAccessible>
#include <QTextDocumentFragment>
#include <string>

namespace caldrix {
namespace {

// Expected help for the rows that leave it out, which all have 8 cores.
const std::string help8 =
    "Share of CPU time across all 8 cores, averaged over the last 30 seconds. 100% means all cores are fully used.";

// The average is in per cent of one core, so it may pass 100: 250 on 10 cores is a quarter of the
// machine.
struct Case {
    const char *name;
    std::optional<double> average;
    int cores;
    std::string wholeMachine;
    std::string perCore;
    std::string help = help8;
};

TEST(ProcessCpuComparison, ShowsTheShareOfTheMachineBesideThePerCoreFigure) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::string oneCore =
        "Share of CPU time across all 1 core, averaged over the last 30 seconds. 100% means all cores are fully used.";
    // The share is the average divided by the cores, held between 0 and 100: 900 on 8 cores would
    // be 112.5 and shows 100.0%, and -5 shows 0.0%, while the per-core text keeps 900.0% and
    // -5.0%. A core count below one is taken as one, in the sum and in the help. A missing,
    // infinite or not-a-number average gives a dash in both texts.
    const Case cases[] = {
        {"one core", 50, 1, "50.0%", "50.0%", oneCore},
        {"ten cores", 250, 10, "25.0%", "250.0%",
         "Share of CPU time across all 10 cores, averaged over the last 30 seconds. 100% means all cores are fully "
         "used."},
        {"beyond every core", 900, 8, "100.0%", "900.0%"},
        {"not measured", std::nullopt, 8, "\u2014", "\u2014"},
        {"no cores", 50, 0, "50.0%", "50.0%", oneCore},
        {"negative cores", 50, -3, "50.0%", "50.0%", oneCore},
        {"negative", -5, 8, "0.0%", "-5.0%"},
        {"rounds to nothing", 0.04, 8, "0.0%", "0.0%"},
        {"not a number", nan, 8, "\u2014", "\u2014"},
        {"infinite", inf, 8, "\u2014", "\u2014"},
        {"infinitely negative", -inf, 8, "\u2014", "\u2014"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessCPUComparison comparison{c.average, c.cores, "per core help"};
        EXPECT_EQ(ProcessCPUComparison::valueText(comparison.wholeMachine()), c.wholeMachine);
        EXPECT_EQ(ProcessCPUComparison::valueText(comparison.perCore()), c.perCore);
        EXPECT_EQ(comparison.wholeMachineHelp(), c.help);
    }
}

// Czech writes a decimal comma, so formatting that followed the C locale would give "25,0%" here.
TEST(ProcessCpuComparison, WritesItsFiguresWithAFullStopWhateverTheLocale) {
    // A null locale only asks for the current name. The copy matters, because a later setlocale
    // call may overwrite the returned text.
    std::string before = std::setlocale(LC_ALL, nullptr);
    // A setlocale that fails changes nothing, so skipping here leaves no locale to put back.
    if (std::setlocale(LC_ALL, "cs_CZ.UTF-8") == nullptr)
        GTEST_SKIP() << "no cs_CZ.UTF-8 locale here";
    // Both texts are made under the Czech locale and compared after the old one is back, so the
    // checks themselves run in the usual locale.
    std::string whole = ProcessCPUComparison::valueText(ProcessCPUComparison{250, 10, {}}.wholeMachine());
    std::string perCore = ProcessCPUComparison::valueText(2.5);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(whole, "25.0%");
    EXPECT_EQ(perCore, "2.5%");
}

// Rich text is reduced to its words, so the tests compare the wording whether or not the tip
// carries markup.
QString plainToolTip(const QWidget &widget) {
    QString tip = widget.toolTip();
    return Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
}

// The environment is built anew for each test and outlives the view, which is a local of the test
// body.
class ProcessCpuComparisonView : public ::testing::Test {
protected:
    InterfaceDefaults environment;
};

TEST_F(ProcessCpuComparisonView, EachColumnIsOneElementWithTitleValueAndHelp) {
    ProcessCPUComparisonView view({250, 10, "per core help"});
    // The position checks at the end need a laid-out widget, so it gets a width and the height
    // that goes with it first.
    view.resize(280, view.heightForWidth(280));
    settle(view);
    struct Column {
        QWidget *widget;
        const char *title;
        const char *value;
        std::string help;
    };
    const Column columns[] = {
        {view.wholeMachineColumn(), "CPU \u00B7 Whole machine", "25.0%",
         "Share of CPU time across all 10 cores, averaged over the last 30 seconds. 100% means all cores are fully "
         "used."},
        {view.perCoreColumn(), "CPU \u00B7 Per core", "250.0%", "per core help"},
    };
    for (const Column &column : columns) {
        SCOPED_TRACE(column.title);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(column.widget);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Name), column.title);
        EXPECT_EQ(element->text(QAccessible::Value), column.value);
        EXPECT_EQ(element->text(QAccessible::Help), QString::fromStdString(column.help));
        // With no children, a screen reader meets the column as one item, not as a separate title
        // and number.
        EXPECT_EQ(element->childCount(), 0);
        EXPECT_EQ(plainToolTip(*column.widget), QString::fromStdString(column.help));
    }
    // Side by side, sharing the row.
    EXPECT_EQ(view.wholeMachineColumn()->y(), view.perCoreColumn()->y());
    // QRect's right() is the last pixel inside, x + width - 1, so a greater x means that the
    // columns do not overlap.
    EXPECT_GT(view.perCoreColumn()->x(), view.wholeMachineColumn()->geometry().right());
}

// The help names the cores as a counted noun: one core in the singular, in
// both languages; other counts keep their plural forms.
TEST_F(ProcessCpuComparisonView, TheHelpCountsTheCoresInEachLanguage) {
    struct Case {
        AppLanguage language;
        int cores;
        const char *help;
    };
    // The Czech sentence for 4 cores has words that the one for 1 core lacks, so the whole phrase
    // depends on the count, not just the noun.
    const Case cases[] = {
        {AppLanguage::english, 1,
         "Share of CPU time across all 1 core, averaged over the last 30 seconds. 100% means all cores are fully "
         "used."},
        {AppLanguage::czech, 1,
         "Podíl času procesoru z\u00A01 jádra, v\u00A0průměru za posledních 30 sekund. 100 % znamená, že všechna "
         "jádra jsou plně vytížená."},
        {AppLanguage::czech, 4,
         "Podíl času procesoru ze všech 4 jader, v\u00A0průměru za posledních 30 sekund. 100 % znamená, že všechna "
         "jádra jsou plně vytížená."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + (c.language == AppLanguage::czech ? " in Czech" : " in English"));
        // The language is chosen before the view is built, so the view takes its texts in that
        // language from the start.
        AppLocalization::shared().setLanguage(c.language);
        ProcessCPUComparisonView view({50, c.cores, "per core help"});
        EXPECT_EQ(plainToolTip(*view.wholeMachineColumn()), QString::fromUtf8(c.help));
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(view.wholeMachineColumn());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->text(QAccessible::Help), QString::fromUtf8(c.help));
    }
    // The shared language outlasts this test, and the other tests here expect English.
    AppLocalization::shared().setLanguage(AppLanguage::english);
}

TEST_F(ProcessCpuComparisonView, ANewFigureReplacesTheOldOne) {
    ProcessCPUComparisonView view({250, 10, "per core help"});
    // Both the figure and the core count change, so a help text left over from the 10 cores would
    // show.
    view.set({std::nullopt, 4, "per core help"});
    EXPECT_EQ(accessibleValue(view.wholeMachineColumn()), "\u2014");
    EXPECT_EQ(accessibleValue(view.perCoreColumn()), "\u2014");
    EXPECT_EQ(plainToolTip(*view.wholeMachineColumn()),
              "Share of CPU time across all 4 cores, averaged over the last 30 seconds. 100% means all cores are "
              "fully used.");
}

} // namespace
} // namespace caldrix
