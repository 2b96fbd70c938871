// Every picker built on MenuPicker, its choices replaced while its menu is
// open: an entry picked then gives the owner the value it named, or nothing
// when that value has gone; never another entry's value, never a throw.

#include "app/cloud/views/FeedbackView.h"
#include "app/components/MenuPicker.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/HallWeekly.h"
#include "app/lists/views/GroupListView.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/overview/views/OverviewPreviewControls.h"
#include "app/settings/views/SettingsView.h"
#include "app/stop/StopSelection.h"
#include "app/storage/views/ProjectStorageView.h"
#include "AppFixtures.h"
#include "core/base/DataFolder.h"
#include "core/flame/CollectionExamples.h"
#include "EventLoop.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <string>
#include <vector>

namespace caldrix::pickerchoices {
namespace {

using fixtures::creditedTo;
using fixtures::processFields;
using fixtures::projectGroup;
using fixtures::snapshotOf;

// A project of one process credited to each agent.
MonitorSnapshot agentsRunning(const std::vector<std::string> &agents) {
    // Offsets start at 1 and give each agent its own project and process number: {"Codex", "Gemini
    // CLI"} yields work-1 and work-2. An empty list yields a snapshot without groups.
    std::vector<ApplicationGroup> groups;
    int offset = 0;
    for (const std::string &agent : agents) {
        ++offset;
        groups.push_back(creditedTo(
            projectGroup("work-" + std::to_string(offset), {ProcessSample(processFields(offset, "node"))}), agent));
    }
    return snapshotOf(std::move(groups));
}

// A picker in the view that owns it, and what the owner holds now, written as
// one of the picker's values.
struct Owned {
    // Keeps the view alive for as long as the test uses the picker, a plain pointer into it. The
    // held function may also capture the view or the PickerOwners by plain pointer, so it must not
    // be called after either is gone.
    std::shared_ptr<QWidget> view;
    MenuPicker *picker = nullptr;
    std::function<std::string()> held;
};

// Builds one real view for each kind of picker on the harness's store and returns it with a
// function that reads the owner's value. The tests can then treat all pickers alike, wherever the
// value is kept.
class PickerOwners : public fixtures::StoreHarness {
public:
    // The override is static and would outlast this object, so the destructor clears it again with
    // nullopt.
    PickerOwners() { AppData::overridePrivatePreview(true); }
    ~PickerOwners() { AppData::overridePrivatePreview(std::nullopt); }

    CaldrixStore &shared() { return *store; }

    // The snapshot and the page are set before the view is built, so it starts with two agents to
    // choose from. Both values live in the store, which is why held reads them there and not from
    // the view.
    Owned listPage(Page page, bool agents) {
        shared().setSnapshot(agentsRunning({"Codex", "Gemini CLI"}));
        shared().setPage(page);
        auto view = std::make_shared<GroupListView>(shared(), selection);
        MenuPicker *picker = agents ? view->agentPicker() : view->sortPicker();
        std::function<std::string()> held = [this, agents] {
            return agents ? shared().agentFilter.get() : std::string(rawValue(shared().sort.get()));
        };
        return {view, picker, held};
    }

    Owned fans() {
        auto tiles = std::make_shared<OverviewMetrics>(SharedSnapshot(MonitorSnapshot(MonitorSnapshot::Fields{})),
                                                       false, compact);
        // The fan picker belongs to the controls, so they are opened before they are asked for it.
        tiles->previewHeader()->openControls();
        OverviewPreviewControls *controls = tiles->previewHeader()->controls();
        return {tiles, controls->fanPicker(),
                [metrics = tiles.get()] { return std::string(rawValue(metrics->hardware())); }};
    }

    // The two settings live in different places: the language is read from the shared
    // AppLocalization, the appearance from the store.
    Owned settings(bool language) {
        auto view = std::make_shared<SettingsView>(shared());
        if (language)
            return {view, view->languagePicker(), [] { return std::string(id(AppLocalization::shared().language())); }};
        return {view, view->appearancePicker(), [this] { return shared().appearance().get(); }};
    }

    Owned storageFilter() {
        auto view = std::make_shared<ProjectStorageView>(shared(), shared().diskStorage(), 800, [] {});
        return {view, view->filterPicker(), [shown = view.get()] { return shown->filter(); }};
    }

    Owned feedbackKind() {
        auto view = std::make_shared<FeedbackView>();
        return {view, view->kindPicker(), [shown = view.get()] { return shown->kind(); }};
    }

    Owned badgeFilter() {
        auto view = std::make_shared<HallOfFlameView>(shared().collection(), HallTab::collection,
                                                      CollectionExamples::archive());
        return {view, view->filterPicker(), [shown = view.get()] { return shown->filter(); }};
    }

    Owned week() {
        auto view =
            std::make_shared<HallOfFlameView>(shared().collection(), HallTab::week, CollectionExamples::archive());
        // The view holds the week as an offset, so held translates it into the picker's values: 0
        // reads as "This week" and any other offset as "Last week".
        return {view, view->weekly()->weekPicker(),
                [shown = view.get()] { return std::string(shown->weekOffset() == 0 ? "This week" : "Last week"); }};
    }

private:
    // Members and not locals, so that they last beyond the function that hands them to a view.
    StopSelection selection;
    ObservedValue<bool> compact{true};
};

struct OwnerCase {
    const char *name;
    std::function<Owned(PickerOwners &)> make;
    const char *last; // the value of the picker's last choice
};

// The last column is written as held() reports the value, which need not be the menu's text; the
// language row, for instance, has the identifier cs. It must differ from the value the owner
// starts with, which the test asserts.
const OwnerCase owners[] = {
    {"Sort", [](PickerOwners &at) { return at.listPage(Page::apps, false); }, "Name"},
    {"Agent", [](PickerOwners &at) { return at.listPage(Page::projects, true); }, "Gemini CLI"},
    {"PreviewFans", [](PickerOwners &at) { return at.fans(); }, "Stale"},
    {"Language", [](PickerOwners &at) { return at.settings(true); }, "cs"},
    {"Appearance", [](PickerOwners &at) { return at.settings(false); }, "Dark"},
    {"StorageFilter", [](PickerOwners &at) { return at.storageFilter(); }, "To review"},
    {"FeedbackKind", [](PickerOwners &at) { return at.feedbackKind(); }, "feature"},
    {"BadgeFilter", [](PickerOwners &at) { return at.badgeFilter(); }, "Locked"},
    {"Week", [](PickerOwners &at) { return at.week(); }, "Last week"},
};

// How the choices change while the menu is open; the entry then picked is
// the last one the menu shows.
enum class Change { shrunkWithoutIt, shrunkInFront, grownInFront, emptied };

struct ChangeCase {
    const char *name;
    Change change;
    bool stays; // the entry's value is still a choice
};

// The test picks the last entry, so changes at the front leave its value among the choices, while
// dropping the last choice or clearing the list removes it.
const ChangeCase changes[] = {
    {"ShrunkWithoutIt", Change::shrunkWithoutIt, false},
    {"ShrunkInFront", Change::shrunkInFront, true},
    {"GrownInFront", Change::grownInFront, true},
    {"Emptied", Change::emptied, false},
};

MenuPicker::Choice newcomer() {
    return {"newcomer", "Newcomer"};
}

// Works on a copy, so the picker keeps its choices until setChoices is called. Being a template,
// it accepts whatever container the picker uses. The list must not be empty, since pop_back and
// erase need an element.
template <class Choices> Choices changed(Choices choices, Change change) {
    switch (change) {
    case Change::shrunkWithoutIt:
        choices.pop_back();
        break;
    case Change::shrunkInFront:
        // Moves the picked value down by one: of A, B, C the entry C had index 2 and now has index
        // 1, so a lookup by its old position would run past the end.
        choices.erase(choices.begin());
        break;
    case Change::grownInFront:
        // Moves the picked value up by one: A, B becomes newcomer, A, B, and the old index 1 of B
        // now finds A, a wrong value instead of none.
        choices.insert(choices.begin(), newcomer());
        break;
    case Change::emptied:
        choices.clear();
        break;
    }
    return choices;
}

struct Case {
    OwnerCase owner;
    ChangeCase change;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of as raw
// bytes.
void PrintTo(const Case &row, std::ostream *out) {
    *out << row.owner.name << row.change.name;
}

// Each case makes its own owners, English and light.
class PickersOutliveTheirChoices : public ::testing::TestWithParam<Case> {};

TEST_P(PickersOutliveTheirChoices, AnEntryGivesWhatItNamedOrNothing) {
    const Case &row = GetParam();
    // Declared before owned, so the view is destroyed while the store and the other members it was
    // built on still exist.
    PickerOwners owners;
    Owned owned = row.owner.make(owners);
    ASSERT_NE(owned.picker, nullptr);
    MenuPicker &picker = *owned.picker;
    const std::string held = owned.held();
    // If the owner already held the last value, taking the entry and ignoring it would look the
    // same.
    ASSERT_NE(held, row.owner.last) << "the owner holds another value at first";

    picker.openMenu();
    ASSERT_NE(picker.menu(), nullptr);
    // With a single entry, dropping the first choice would also drop the one about to be picked.
    ASSERT_GE(picker.menu()->actions().size(), 2);
    // The guarded pointer turns null if replacing the choices deletes the action, so the check
    // below fails cleanly instead of triggering a dangling pointer.
    QPointer<QAction> entry = picker.menu()->actions().back();
    picker.setChoices(changed(picker.choices(), row.change.change));
    ASSERT_FALSE(entry.isNull());
    entry->trigger();
    drain();
    EXPECT_EQ(owned.held(), row.change.stays ? row.owner.last : held);
}

// Crosses each owner with each change: 9 owners and 4 changes give 36 cases.
std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (const OwnerCase &owner : owners)
        for (const ChangeCase &change : changes)
            cases.push_back({owner, change});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, PickersOutliveTheirChoices, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // so the two parts are simply joined, as in SortShrunkWithoutIt.
                             return std::string(info.param.owner.name) + info.param.change.name;
                         });

// The agent filter as it is used: the agents of a new snapshot replace the
// choices of the open menu.
TEST_F(PickersOutliveTheirChoices, TheAgentFilterTakesTheAgentNamedAfterANewSnapshot) {
    // This test takes no parameter although its fixture has one, so GetParam must not be called
    // here; the rows are its own table.
    struct Row {
        const char *name;
        std::vector<std::string> running; // in the new snapshot
        const char *picked;               // the entry's text
        const char *filter;               // afterwards
    };
    const Row rows[] = {
        {"an agent that ended", {"Codex"}, "Gemini CLI", "All agents"},
        {"no agent left", {}, "Codex", "All agents"},
        {"an agent that started in front", {"Aider", "Codex", "Gemini CLI"}, "Codex", "Codex"},
        {"an agent that started in front, the last picked",
         {"Aider", "Codex", "Gemini CLI"},
         "Gemini CLI",
         "Gemini CLI"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // New owners for each row, so a filter picked in one row can't carry over into the next.
        PickerOwners owners;
        CaldrixStore &store = owners.shared();
        Owned owned = owners.listPage(Page::projects, true);
        MenuPicker &picker = *owned.picker;
        picker.openMenu();
        ASSERT_NE(picker.menu(), nullptr);
        // Found by text and not by position; it stays null when no entry matches, which the
        // assertion below reports.
        QPointer<QAction> entry;
        for (QAction *action : picker.menu()->actions())
            if (action->text() == row.picked)
                entry = action;
        ASSERT_FALSE(entry.isNull());

        // Here the choices change through the store, the way they do in use, and not by a direct
        // call to setChoices.
        store.setSnapshot(agentsRunning(row.running));
        EXPECT_NO_THROW(entry->trigger());
        drain();
        EXPECT_EQ(store.agentFilter.get(), row.filter);
        // The picker's text must follow the store too: when the picked agent has ended, both read
        // "All agents".
        EXPECT_EQ(picker.currentText().toStdString(), row.filter);
    }
}

} // namespace
} // namespace caldrix::pickerchoices
