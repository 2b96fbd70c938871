/*
 * Checks the battery help panel topic by topic: its title, its rows in order, the values formatted
 * from a reading and the answer behind its question. Each test builds a BatteryHelpView from a
 * topic, a reading and a rendering flag, then inspects the rows it exposes or the child widgets
 * found in it. The helpers turn rows into plain strings or kinds, so that whole panels compare as
 * vectors. Tests which need another reading copy the fixture's and change the copy before building
 * the view, as the view is given the reading at construction.
 */
#include "app/battery/views/BatteryHelpView.h"

#include "../overview/HelpPanelProbes.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "BatteryFixtures.h"

#include <map>
#include <QScrollArea>

namespace caldrix {
namespace {

using batterytest::childOf;
using batterytest::childrenOf;
using batterytest::readingOf;
using Kind = BatteryHelpView::Row::Kind;

class BatteryHelpViewTest : public ::testing::Test {
protected:
    InterfaceDefaults interface;
    // The common starting point. Tests change a copy, which leaves this one as the baseline for
    // every case of a loop.
    BatteryReading reading = readingOf(BatteryState::charging, 64);
};

// The texts of a panel's rows: a paragraph's text, a value's label and value,
// a question's title.
std::vector<std::string> rowTexts(const BatteryHelpView &view) {
    std::vector<std::string> texts;
    for (const BatteryHelpView::Row &row : view.rows()) {
        // The casts below are unchecked, so they rest on the kind naming the real widget class. A
        // new kind needs its own case here, or its rows drop out of the result silently.
        switch (row.kind) {
        case Kind::paragraph:
            texts.push_back("P " + static_cast<PaletteLabel *>(row.widget)->text().toStdString());
            break;
        case Kind::value: {
            auto *value = static_cast<BatteryHelpValue *>(row.widget);
            // Shaped as "V Charge cycles = 1,234". The leading letter lets a caller pick out the
            // value rows by prefix.
            texts.push_back("V " + value->shownLabel().toStdString() + " = " + value->shownValue().toStdString());
            break;
        }
        case Kind::question:
            texts.push_back("Q");
            break;
        }
    }
    return texts;
}

// Keeps the kinds without the widgets. The result owns its data, so it may be taken from a
// temporary view and still be compared after that view is gone.
std::vector<Kind> kinds(const BatteryHelpView &view) {
    std::vector<Kind> made;
    for (const BatteryHelpView::Row &row : view.rows())
        made.push_back(row.kind);
    return made;
}

TEST_F(BatteryHelpViewTest, TopicsKeepTheirOrderTitlesAndRawValues) {
    // Both arrays run parallel to allBatteryHelp and are indexed by the same position. A topic
    // added or moved there needs the same change in both, or the loop compares the wrong texts or
    // reads past the end.
    const char *titles[] = {"Charge, made simple",        "Battery health, made simple", "Cycles, made simple",
                            "Battery power, made simple", "App impact, made simple",     "Your battery history"};
    const char *raw[] = {"charge", "health", "cycles", "power", "impact", "history"};
    for (std::size_t at = 0; at < allBatteryHelp.size(); ++at) {
        BatteryHelp topic = allBatteryHelp[at];
        EXPECT_EQ(title(topic), titles[at]);
        EXPECT_EQ(rawValue(topic), raw[at]);
        // The raw value must survive the round trip: "charge" parses back to the topic that
        // produced it.
        EXPECT_EQ(parseBatteryHelp(raw[at]), topic);
        BatteryHelpView view(topic, reading, true);
        EXPECT_EQ(childOf<MetricHelpTitle>(&view)->shownTitle().toStdString(), titles[at]);
    }
    // Parsing is case-sensitive: "charge" is a topic and "Charge" is not. An unknown text gives no
    // value instead of falling back to some topic.
    EXPECT_EQ(parseBatteryHelp("Charge"), std::nullopt);
    EXPECT_EQ(parseBatteryHelp(""), std::nullopt);
}

TEST_F(BatteryHelpViewTest, ValuesComeFromTheReadingAsFormatted) {
    struct Case {
        const char *name;
        BatteryHelp topic;
        // A plain function pointer, so the lambdas in the table can't capture anything. Each works
        // on the reading handed to it.
        void (*change)(BatteryReading &);
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"health", BatteryHelp::health, [](BatteryReading &) {}, {"V Estimated capacity = 87%"}},
        {"no health", BatteryHelp::health, [](BatteryReading &r) { r.health.reset(); }, {"V Estimated capacity = —"}},
        {"cycles grouped",
         BatteryHelp::cycles,
         [](BatteryReading &r) { r.cycles = 1234; },
         {"V Charge cycles = 1,234"}},
        {"no cycles", BatteryHelp::cycles, [](BatteryReading &r) { r.cycles.reset(); }, {"V Charge cycles = —"}},
        {"charger and temperature",
         BatteryHelp::power,
         [](BatteryReading &r) {
             r.adapterWatts = 96;
             r.temperature = 31;
         },
         {"V Reported charger rating = 96.0\u00A0W", "V Battery temperature = 31.0\u00A0°C"}},
        {"temperature only",
         BatteryHelp::power,
         [](BatteryReading &r) { r.temperature = 29.96; },
         {"V Battery temperature = 30.0\u00A0°C"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that a value reset by one case is back for the next.
        BatteryReading changed = reading;
        c.change(changed);
        BatteryHelpView view(c.topic, changed, true);
        std::vector<std::string> values;
        // Paragraphs and questions are skipped, which keeps this test independent of the wording
        // around the values.
        for (const std::string &text : rowTexts(view))
            if (text.starts_with("V "))
                values.push_back(text);
        EXPECT_EQ(values, c.values);
    }
}

TEST_F(BatteryHelpViewTest, EachTopicHasItsRowsInOrder) {
    // Without charger rating and temperature the power topic has no value rows, which gives the
    // shortest form of that panel. The full form is checked after the loop.
    BatteryReading bare = reading;
    bare.adapterWatts.reset();
    bare.temperature.reset();
    struct Case {
        BatteryHelp topic;
        std::vector<Kind> rows;
    };
    const Case cases[] = {
        {BatteryHelp::charge, {Kind::paragraph, Kind::paragraph, Kind::question}},
        {BatteryHelp::health, {Kind::value, Kind::paragraph, Kind::paragraph, Kind::question}},
        {BatteryHelp::cycles, {Kind::value, Kind::paragraph, Kind::paragraph, Kind::question}},
        {BatteryHelp::power, {Kind::paragraph, Kind::paragraph, Kind::question}},
        {BatteryHelp::impact, {Kind::paragraph, Kind::paragraph, Kind::question, Kind::paragraph}},
        {BatteryHelp::history, {Kind::paragraph, Kind::paragraph, Kind::paragraph}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.topic));
        BatteryHelpView view(c.topic, bare, false);
        EXPECT_EQ(kinds(view), c.rows);
        EXPECT_FALSE(view.expanded()) << "questions start closed";
        // History is the one topic without a question, so the pointer must be null exactly there,
        // and the check below has to be guarded.
        EXPECT_EQ(view.question() == nullptr, c.topic == BatteryHelp::history);
        if (view.question() != nullptr) {
            // The view isn't shown in this test, so isVisible() would be false for an open answer
            // too. isVisibleTo() asks whether the content would show if the view did.
            EXPECT_FALSE(view.question()->content()->isVisibleTo(&view));
        }
    }
    // With both readings present the two value rows go between the paragraphs and the question,
    // not at the top as for health and cycles.
    BatteryReading full = bare;
    full.adapterWatts = 96;
    full.temperature = 31;
    EXPECT_EQ(kinds(BatteryHelpView(BatteryHelp::power, full, false)),
              (std::vector<Kind>{Kind::paragraph, Kind::paragraph, Kind::value, Kind::value, Kind::question}));
}

TEST_F(BatteryHelpViewTest, TheHealthAnswerFollowsTheCondition) {
    struct Case {
        BatteryCondition condition;
        const char *opening;
    };
    // Only the service condition changes the opening. An unknown condition reads like a normal
    // one, so a missing status doesn't send anyone for a repair.
    for (Case c :
         {Case{BatteryCondition::service, "The system recommends a battery service."},
          Case{BatteryCondition::normal, "If the battery lasts long enough for you, you can keep using it."},
          Case{BatteryCondition::unknown, "If the battery lasts long enough for you, you can keep using it."}}) {
        SCOPED_TRACE(rawValue(c.condition));
        BatteryReading changed = reading;
        changed.condition = c.condition;
        std::vector<std::string> answer = BatteryHelpView::answer(BatteryHelp::health, changed);
        // Stops the test here on a wrong count, since both entries are indexed next.
        ASSERT_EQ(answer.size(), 2u);
        EXPECT_TRUE(answer[0].starts_with(c.opening)) << answer[0];
        EXPECT_TRUE(answer[1].starts_with("Our capacity estimate comes from the battery’s reported full capacity."));
        BatteryHelpView view(BatteryHelp::health, changed, false);
        // The static answer and the widgets are two ways to the same text. Comparing them shows
        // that the view was built from the changed reading's answer.
        auto paragraphs = childrenOf<PaletteLabel>(view.question()->content());
        ASSERT_EQ(paragraphs.size(), 2);
        EXPECT_EQ(paragraphs[0]->text().toStdString(), answer[0]);
    }
}

TEST_F(BatteryHelpViewTest, ARenderHasNoScrollAreaAndALiveOneScrolls) {
    // The last argument is the rendering flag: true asks for a panel to be drawn as a picture,
    // false for one to be used on screen.
    BatteryHelpView rendered(BatteryHelp::impact, reading, true);
    EXPECT_EQ(rendered.findChild<QScrollArea *>(), nullptr);
    BatteryHelpView live(BatteryHelp::impact, reading, false);
    EXPECT_NE(live.findChild<QScrollArea *>(), nullptr);
    EXPECT_EQ(live.sizeHint().width(), MetricHelpPanel::panelWidth);
}

TEST_F(BatteryHelpViewTest, InCzechTextsComeFromTheCatalogueAndValuesStayFormatted) {
    BatteryReading changed = reading;
    changed.cycles = 1234;
    changed.adapterWatts = 96;
    // The English texts are collected before the language changes, keyed by topic, because they
    // are what the Czech ones are compared with.
    std::map<BatteryHelp, std::vector<QString>> english;
    for (BatteryHelp topic : allBatteryHelp) {
        BatteryHelpView view(topic, changed, true);
        for (PaletteLabel *label : childrenOf<PaletteLabel>(&view))
            english[topic].push_back(label->text());
    }
    // Must come after the English pass. Views built from here on take their texts in Czech.
    helppanels::CzechInterface czech;
    for (BatteryHelp topic : allBatteryHelp) {
        SCOPED_TRACE(rawValue(topic));
        BatteryHelpView view(topic, changed, true);
        EXPECT_NE(childOf<MetricHelpTitle>(&view)->shownTitle().toStdString(), title(topic));
        std::vector<QString> shown;
        for (PaletteLabel *label : childrenOf<PaletteLabel>(&view))
            shown.push_back(label->text());
        // Equal counts make the comparison by position meaningful and keep the index inside both
        // lists.
        ASSERT_EQ(shown.size(), english[topic].size());
        for (std::size_t at = 0; at < shown.size(); ++at)
            EXPECT_NE(shown[at], english[topic][at]) << "paragraphs and question titles are translated whole";
    }
    BatteryHelpView cycles(BatteryHelp::cycles, changed, true);
    // The value row comes first in the cycles panel, so front() is known to be a BatteryHelpValue.
    auto *value = static_cast<BatteryHelpValue *>(cycles.rows().front().widget);
    EXPECT_EQ(value->shownLabel(), "Cykly nabíjení");
    EXPECT_EQ(value->shownValue(), "1,234") << "as the locale formats it";
    BatteryHelpView power(BatteryHelp::power, changed, true);
    // The power panel opens with two paragraphs, so index 2 is its first value, the charger
    // rating. Translation leaves the number and its unit untouched.
    EXPECT_EQ(static_cast<BatteryHelpValue *>(power.rows()[2].widget)->shownValue(), "96.0\u00A0W");
}

} // namespace
} // namespace caldrix
