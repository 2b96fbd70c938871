// The settings form over a store of fakes: how the window opens, what showing
// and hiding tell the store, each control against the store, the rows that
// follow the data, the two confirmations, the folder chooser and the
// language switch.

#include "app/components/GroupedForm.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/SheetButton.h"
#include "app/components/Switch.h"
#include "app/mainwindow/views/AppSidebar.h"
#include "app/mascot/views/DockFlame.h"
#include "app/settings/views/LoginItemFeedback.h"
#include "app/settings/views/SettingsView.h"
#include "app/shell/AppCommands.h"
#include "app/updates/AppUpdater.h"
#include "platform/DockPresence.h"
#include "SettingsFixtures.h"

#include <cmath>
#include <limits>
#include <QPointer>
#include <QScrollBar>

namespace caldrix::settings {
namespace {

// The taskbar's icon calls, with no window that keeps an entry.
class QuietPresence : public DockPresence {
public:
    // Counts the calls and drops the picture, so no real taskbar is touched.
    void setIcon(const std::optional<QImage> &) override { ++icons; }
    // An empty list tells the flame that no window holds a taskbar entry.
    std::vector<Window> windows() const override { return {}; }
    int icons = 0;
};

// The view alone over a live store; confirmations and the chooser answer
// what the test sets and are recorded; the taskbar flame is the test's.
class SettingsForm : public ::testing::Test {
protected:
    // The flame reads the policy as regular whatever it has set before, and what it sets is
    // recorded in policies instead of being applied to the application.
    SettingsForm() {
        flame.setPolicy({[] { return ActivationPolicy::regular; },
                         [this](ActivationPolicy policy) { policies.push_back(policy); }});
    }

    // The two callbacks look at answer and chosen when they are called, not when the view is
    // built, so a test may change either between clicks on the same view. Each call is recorded
    // before it is answered.
    std::unique_ptr<SettingsView> open(AppUpdater *updater = nullptr) {
        SettingsServices services;
        services.updater = updater;
        services.confirm = [this](const QuitAlert &alert) {
            alerts.push_back(alert);
            return answer;
        };
        services.chooseFolder = [this](const QString &title, const QString &prompt) {
            choosers.push_back({title, prompt});
            return chosen;
        };
        services.dockFlame = &flame;
        auto view = std::make_unique<SettingsView>(store, services);
        settle(*view);
        return view;
    }

    Harness harness;
    // Bound to the harness's store, so the harness has to be declared above it: members are built
    // in the order of their declaration.
    CaldrixStore &store = *harness.store;
    std::vector<QuitAlert> alerts;
    std::optional<int> answer; // dismissed unless the test says otherwise
    std::vector<std::pair<QString, QString>> choosers;
    std::optional<std::string> chosen;
    QuietPresence presence;
    // Stands below harness and presence because it is handed both on construction. The drawing
    // function returns the same small blank-sized image for whatever state it is given, which
    // spares the tests the real artwork.
    DockFlame flame{harness.defaults, presence,
                    [](DockFlameState) { return std::optional<QImage>(QImage(4, 4, QImage::Format_ARGB32)); }};
    std::vector<ActivationPolicy> policies;
};

TEST_F(SettingsForm, TheRegisteredFormOpensFromTheSettingsCommandAndTheSidebarAt500By650) {
    // Without this the main window would open its welcome sheet over the fresh profile.
    store.setHasOnboarded(true);
    SceneRegistry scenes = applicationScenes();
    AppCommands commands(store, scenes);
    EXPECT_TRUE(commands.settings()->isEnabled());
    MainWindow window(store, scenes, commands.settings());
    settle(window);
    ASSERT_TRUE(window.sidebar()->settingsButton()->isEnabled());

    window.sidebar()->settingsButton()->click();
    drain();
    // QPointer turns null when the window is deleted, which is how the test tells deletion from
    // mere hiding after close().
    QPointer<QWidget> settings = commands.settingsWindow();
    ASSERT_FALSE(settings.isNull());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_NE(settings->findChild<SettingsView *>(), nullptr);
    EXPECT_EQ(settings->size(), QSize(500, 650));
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize()) << "fixed";
    EXPECT_TRUE(store.settingsVisible.get());

    settings->close();
    drain();
    EXPECT_TRUE(settings.isNull()) << "deleted on close";
    EXPECT_FALSE(store.settingsVisible.get());
    // The first window is gone by now, so the command has to build a new one with a form of its
    // own and must not hold on to the old.
    commands.settings()->trigger();
    drain();
    ASSERT_NE(commands.settingsWindow(), nullptr);
    EXPECT_NE(commands.settingsWindow()->findChild<SettingsView *>(), nullptr);
}

// Every group's visible edge lines up with the headers above the groups.
class CardsInLine : public SettingsForm {};

TEST_F(CardsInLine, SettingsForm) {
    auto view = open();
    view->resize(500, 650);
    settle(*view);
    QWidget *content = view->form()->content();
    ASSERT_FALSE(view->form()->sections().empty());
    // Groups and headers have different parents, so their own geometry cannot be compared. Both
    // are mapped into the coordinates of the form's content. QRectF is used because its right edge
    // is left plus width, where QRect gives one less.
    auto placed = [&](const QWidget *widget) {
        return QRectF(widget->rect()).translated(QPointF(widget->mapTo(content, QPoint(0, 0))));
    };
    QRectF first = placed(view->form()->sections().front()->group());
    for (FormSection *section : view->form()->sections()) {
        // A hidden section is not placed by its layout, so its position would say nothing about
        // the alignment.
        if (!section->isVisibleTo(content))
            continue;
        QRectF group = placed(section->group());
        SCOPED_TRACE(section->header() != nullptr ? section->header()->text().toStdString() : "no header");
        EXPECT_NEAR(group.left(), first.left(), 1);
        EXPECT_NEAR(group.right(), first.right(), 1);
        if (section->header() != nullptr) {
            EXPECT_NEAR(placed(section->header()).left(), group.left(), 1);
        }
    }
}

TEST_F(SettingsForm, ShowingMarksVisibleThenReadsTheLoginItemThenPublishesAndHidingUnmarks) {
    std::vector<std::string> events;
    // Taken as a baseline, because the store may have read the login item before this point. The
    // events then count from 0, whatever happened earlier.
    int reads = harness.login->reads;
    auto readsSince = [&] { return std::to_string(harness.login->reads - reads); };
    Subscription visible = store.settingsVisible.observe(
        [&] { events.push_back((store.settingsVisible.get() ? "visible after " : "hidden after ") + readsSince()); });
    Subscription published = store.snapshot.observe([&] { events.push_back("published after " + readsSince()); });
    MonitorSnapshot sampled = fanSnapshot(FanAvailability::available, {Fan{0, 2000, std::nullopt}});
    sampled.error = "sampling failed";
    // Makes this the newest sample without publishing it: the exact list of events below has no
    // entry ahead of the visible one. The fans must be taken from it even though the sample
    // carries an error.
    store.setLatestSnapshot(SharedSnapshot(sampled));

    auto view = open();
    // The count in each entry proves the order. Visible is set while there are 0 reads, then the
    // login item is read once, and only then does the snapshot go out, with 1 read behind it.
    EXPECT_EQ(events, (std::vector<std::string>{"visible after 0", "published after 1"}));
    EXPECT_EQ(view->fanRows().size(), 1u) << "the fans of the newest sample";
    view->hide();
    EXPECT_EQ(events.back(), "hidden after 1");
}

TEST_F(SettingsForm, IgnoredKeysListInByteOrderByKindAndRestoreHandsTheKeyBack) {
    // The keys go in out of order and come out as cpu:y, duplicate:x, zzz, since c sorts before d
    // and d before z. The part before the colon picks the words of the row; zzz has no such part
    // and falls back to "Process finding".
    store.setIgnored(IgnoredFindings({{"duplicate:x", Date{300}}, {"cpu:y", Date{900}}, {"zzz", Date{100}}}));
    auto view = open();
    MetricDisclosureStyle *ignored = view->ignoredFindings();
    ASSERT_TRUE(ignored->isVisibleTo(view.get()));
    EXPECT_TRUE(showsText(*view, "Ignored findings (3)"));
    EXPECT_FALSE(ignored->isExpanded());
    std::vector<QString> kinds;
    for (const SettingsView::IgnoredRow &row : view->ignoredRows()) {
        kinds.push_back(row.kind->text());
        EXPECT_EQ(row.restore->text(), "Restore");
    }
    EXPECT_EQ(kinds, (std::vector<QString>{"High CPU finding", "Similar servers", "Process finding"}));
    for (const char *key : {"duplicate:x", "cpu:y", "zzz"})
        EXPECT_FALSE(showsPart(*view, key)) << "keys are never shown";

    // The first row is cpu:y. The click only hands that key to the engine; the list shrinks when
    // the engine's answer arrives, which the test gives by calling the stored callback with the
    // two findings that remain.
    view->ignoredRows().front().restore->click();
    EXPECT_EQ(harness.engine->unignoredIds, (std::vector<std::string>{"cpu:y"}));
    harness.engine->ignoreDone.front()(IgnoredFindings({{"duplicate:x", Date{300}}, {"zzz", Date{100}}}));
    drain();
    EXPECT_EQ(view->ignoredRows().size(), 2u);
    EXPECT_TRUE(showsText(*view, "Ignored findings (2)"));
}

TEST_F(SettingsForm, WithNothingIgnoredAndNoActionsTheDataSectionEndsWithClearLocalHistory) {
    auto view = open();
    EXPECT_FALSE(view->ignoredFindings()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->recentActions()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->historyWarning()->isVisibleTo(view.get()));
    // Climbs from the button to its row and from there to the group. The cast gives null if the
    // nesting ever changes, and the ASSERT stops the test before the group is used.
    QWidget *clearRow = view->clearHistoryButton()->parentWidget();
    FormGroup *group = dynamic_cast<FormGroup *>(clearRow->parentWidget());
    ASSERT_NE(group, nullptr);
    // Direct children are the rows themselves, whose geometry shares one parent and can be
    // compared. The clear row is among them, hence "less or equal" and not "less".
    for (QWidget *row : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (row->isVisibleTo(group)) {
            EXPECT_LE(row->geometry().bottom(), clearRow->geometry().bottom()) << "nothing below the button";
        }
    }
}

// A higher index gives an earlier date, so records made in a loop from 0 are already newest first.
HistoryRecord recordOf(int index) {
    HistoryRecord record =
        HistoryRecord::make(Date{789'316'200.0 - index}, "Stopped vite " + std::to_string(index), "Port 5173");
    return record;
}

// How many of the newest actions the disclosure lists.
struct ActionsCase {
    const char *name;
    int recorded;
    int listed;
};

class SettingsFormActions : public SettingsForm, public ::testing::WithParamInterface<ActionsCase> {};

TEST_P(SettingsFormActions, ListTheNewestFifteenAtMostWithTheirLongDate) {
    std::vector<HistoryRecord> records;
    for (int index = 0; index < GetParam().recorded; ++index)
        records.push_back(recordOf(index));
    store.setActions(ActionHistory(records));
    auto view = open();
    ASSERT_TRUE(view->recentActions()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->recentActions()->isExpanded());
    std::vector<std::vector<QString>> rows = view->recentActionTexts();
    // Has to be an ASSERT, because the loop below indexes rows up to the listed count. With 20
    // recorded, rows 0 to 14 must match records 0 to 14, which leaves out the five oldest.
    ASSERT_EQ(static_cast<int>(rows.size()), GetParam().listed);
    for (int index = 0; index < GetParam().listed; ++index)
        EXPECT_EQ(rows[index],
                  (std::vector<QString>{QString::fromStdString(records[index].title), "Port 5173", "January 5, 2026"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFormActions,
                         ::testing::Values(ActionsCase{"twenty", 20, 15}, ActionsCase{"fifteen", 15, 15},
                                           ActionsCase{"one", 1, 1}),
                         [](const ::testing::TestParamInfo<ActionsCase> &info) {
                             return std::string(info.param.name);
                         });

// The fan rows by availability and reading.
struct FanCase {
    const char *name;
    FanAvailability availability;
    std::vector<Fan> fans;
    QString word;
    // The expected label and value of each fan row, in order from the top; empty where the
    // availability alone is shown.
    std::vector<std::pair<QString, QString>> rows;
};

void PrintTo(const FanCase &row, std::ostream *out) {
    *out << row.name;
}

// Readings that cannot be turned into a whole number, for the rows that must show a dash or an
// unknown maximum.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

class SettingsFormFans : public SettingsForm, public ::testing::WithParamInterface<FanCase> {};

TEST_P(SettingsFormFans, ShowTheAvailabilityAndOneRowPerFanWhileAvailable) {
    const FanCase &row = GetParam();
    auto view = open();
    // Published after the form is open, so the rows have to come from following the store and not
    // from what was there on opening.
    store.setSnapshot(fanSnapshot(row.availability, row.fans));
    drain();
    EXPECT_EQ(view->fanReadings()->label()->text(), "Fan readings");
    EXPECT_EQ(view->fanReadings()->value()->text(), row.word);
    std::vector<std::pair<QString, QString>> rows;
    for (FormRow *fan : view->fanRows()) {
        EXPECT_TRUE(fan->isVisibleTo(view.get()));
        EXPECT_GT(fan->geometry().top(), view->fanReadings()->geometry().top()) << "under the availability";
        rows.push_back({fan->label()->text(), fan->value()->text()});
    }
    EXPECT_EQ(rows, row.rows);
}

// The label is the fan's id plus one and not its position, so id 1 read first shows as "Fan 2" on
// top. Fractions are cut, not rounded: 2400.9 gives 2400 and 5500.7 gives 5500. 1e19 lies above
// the largest signed 64-bit value, about 9.22e18, and shows a dash. The stale row does carry a fan
// and still lists none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFormFans,
    ::testing::Values(FanCase{"maximumUnknown",
                              FanAvailability::available,
                              {Fan{0, 2400.9, std::nullopt}},
                              "Available",
                              {{"Fan 1", "2400 RPM \u00b7 maximum unknown"}}},
                      FanCase{"withMaximum",
                              FanAvailability::available,
                              {Fan{0, 2400.9, 6000.0}},
                              "Available",
                              {{"Fan 1", "2400 RPM / 6000 max"}}},
                      FanCase{"twoFansInReadOrder",
                              FanAvailability::available,
                              {Fan{1, 1800, 5500.7}, Fan{0, 0.4, std::nullopt}},
                              "Available",
                              {{"Fan 2", "1800 RPM / 5500 max"}, {"Fan 1", "0 RPM \u00b7 maximum unknown"}}},
                      FanCase{"speedNotANumber",
                              FanAvailability::available,
                              {Fan{0, nan, 6000.0}},
                              "Available",
                              {{"Fan 1", "\u2014 / 6000 max"}}},
                      FanCase{"speedBeyond64Bits",
                              FanAvailability::available,
                              {Fan{0, 1e19, std::nullopt}},
                              "Available",
                              {{"Fan 1", "\u2014 \u00b7 maximum unknown"}}},
                      FanCase{"maximumInfinite",
                              FanAvailability::available,
                              {Fan{0, 2400, infinity}},
                              "Available",
                              {{"Fan 1", "2400 RPM \u00b7 maximum unknown"}}},
                      FanCase{"stale", FanAvailability::stale, {Fan{0, 2400, 6000.0}}, "Stale", {}},
                      FanCase{"fanless", FanAvailability::fanless, {}, "Fanless", {}},
                      FanCase{"unavailable", FanAvailability::unavailable, {}, "Unavailable", {}}),
    [](const ::testing::TestParamInfo<FanCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsForm, FanRowsGoWhenTheFansStopBeingAvailable) {
    auto view = open();
    MonitorSnapshot shown =
        fanSnapshot(FanAvailability::available, {Fan{0, 2000, std::nullopt}, Fan{1, 2100, std::nullopt}});
    store.setSnapshot(shown);
    ASSERT_EQ(view->fanRows().size(), 2u);
    // The snapshot keeps both of its fans and changes only the availability, so it is the
    // availability that removes the rows.
    shown.fans.availability = FanAvailability::stale;
    store.setSnapshot(shown);
    drain();
    EXPECT_TRUE(view->fanRows().empty());
    EXPECT_FALSE(showsPart(*view, "RPM"));
}

TEST_F(SettingsForm, ALoginItemAwaitingApprovalShowsOnAndOneClickAsksOnce) {
    harness.login->state = LoginItemState::requiresApproval;
    // The fake counts the request but leaves its state as it is, so the item is still waiting for
    // approval after the click.
    harness.login->followsRequests = false;
    auto view = open();
    EXPECT_FALSE(store.launchAtLogin.get());
    // The switch shows a waiting item as on although launchAtLogin is false. A click therefore
    // means off and must ask for one removal; taking the value from launchAtLogin would register a
    // second time instead.
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    view->loginSwitch()->click();
    EXPECT_EQ(harness.login->unregistrations, 1);
    EXPECT_EQ(harness.login->registrations, 0);
    EXPECT_TRUE(view->loginSwitch()->isChecked()) << "the store still reads it as waiting";
}

TEST_F(SettingsForm, TheLoginSwitchFollowsTheStoreAndAFailedChangeStaysPutWithItsReason) {
    auto view = open();
    EXPECT_FALSE(view->loginSwitch()->isChecked());
    view->loginSwitch()->click();
    EXPECT_EQ(harness.login->registrations, 1);
    EXPECT_TRUE(view->loginSwitch()->isChecked());
    EXPECT_FALSE(view->loginFeedback()->isVisibleTo(view.get()));

    // Set only after the first click has succeeded, so the item is registered and the next click
    // is a removal that fails. The click itself flips the switch to off, and the store, which
    // still holds on, has to bring it back.
    harness.login->unregisterError = "permission denied";
    view->loginSwitch()->click();
    EXPECT_EQ(harness.login->unregistrations, 1);
    EXPECT_TRUE(view->loginSwitch()->isChecked()) << "back where it was";
    ASSERT_TRUE(view->loginFeedback()->isVisibleTo(view.get()));
    EXPECT_EQ(view->loginFeedback()->message(), "Could not change launch at login: permission denied");
    EXPECT_GT(view->loginFeedback()->geometry().top(), view->loginSwitch()->geometry().bottom()) << "under it";
}

TEST_F(SettingsForm, NotificationsTurnOnOnlyOnceAllowedAndHandOffWithoutAHandlerNamesTheMissingService) {
    auto view = open();
    view->notificationSwitch()->click();
    ASSERT_EQ(harness.permission->pending.size(), 1u);
    EXPECT_FALSE(view->notificationSwitch()->isChecked()) << "off until the desktop answers";
    // Gives the desktop's reply by hand. Until then the request waits in pending, which is the
    // moment the check above looks at.
    harness.permission->answer({PermissionAnswer::Kind::granted, {}});
    EXPECT_TRUE(view->notificationSwitch()->isChecked());

    view->notificationSwitch()->click();
    EXPECT_FALSE(store.notifications().get());
    EXPECT_FALSE(view->notificationSwitch()->isChecked());

    // Turning it on again asks the desktop anew although it was granted before. This time the
    // answer is a refusal, so the switch stays off and the reason appears in the message section.
    view->notificationSwitch()->click();
    harness.permission->answer({PermissionAnswer::Kind::refused, {}});
    drain();
    EXPECT_FALSE(view->notificationSwitch()->isChecked());
    ASSERT_TRUE(view->messageSection()->isVisibleTo(view.get()));
    EXPECT_EQ(view->message()->text(),
              "No notification service is running on this desktop, so notifications cannot be shown.");
}

TEST_F(SettingsForm, OpenCollectionShowsTheHallInANeutralStateAndBringsTheWindowForward) {
    for (bool withOpener : {true, false}) {
        SCOPED_TRACE(withOpener);
        int opened = 0;
        // The second round stores an empty function. Calling one throws std::bad_function_call, so
        // the store has to look before it calls, and the filters must be reset all the same.
        store.setOpenMain(withOpener ? std::function<void()>([&] { ++opened; }) : std::function<void()>());
        store.setPage(Page::hall);
        store.setSelectedGroup(std::string("app:editor"));
        store.setSelectedService(std::string("1:2:3"));
        store.setSearch("vite");
        store.setAgentFilter("Claude");
        auto view = open();
        view->openCollectionButton()->click();
        EXPECT_EQ(store.page.get(), Page::hall);
        EXPECT_EQ(store.selectedGroup.get(), std::nullopt);
        EXPECT_EQ(store.selectedService.get(), std::nullopt);
        EXPECT_EQ(store.search.get(), "");
        EXPECT_EQ(store.agentFilter.get(), "All agents");
        EXPECT_EQ(opened, withOpener ? 1 : 0);
    }
}

// The two confirmations: their words, and what each answer does.
TEST_F(SettingsForm, ResetCollectionAsksFirstAndOnlyAConfirmationResets) {
    auto view = open();
    int resets = 0;
    // Every change of the collection is counted. The answer is an index into the alert's buttons:
    // 0 is Cancel, 1 is "Reset collection", and nullopt means the alert was closed without a
    // choice. Only 1 may raise the count.
    Subscription collection = store.collection().collection.observe([&] { ++resets; });

    view->resetCollectionButton()->click(); // dismissed
    answer = 0;                             // Cancel
    view->resetCollectionButton()->click();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].message, "Reset Hall of Flame?");
    EXPECT_EQ(alerts[0].informative, "Deletes all earned badges, progress, personal records and weekly summaries "
                                     "from this copy of the app. This cannot be undone.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Cancel", "Reset collection"}));
    EXPECT_EQ(resets, 0);

    answer = 1;
    view->resetCollectionButton()->click();
    EXPECT_EQ(resets, 1);
}

TEST_F(SettingsForm, ClearLocalHistoryAsksFirstAndOnlyAConfirmationClears) {
    auto view = open();
    answer = 0;
    view->clearHistoryButton()->click();
    EXPECT_TRUE(harness.engine->clears.empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Clear local history?");
    EXPECT_EQ(alerts[0].informative,
              "Deletes saved attribution, action history, ignored findings and battery history. Live monitoring "
              "continues.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Cancel", "Clear history"}));

    answer = 1;
    view->clearHistoryButton()->click();
    ASSERT_EQ(harness.engine->clears.size(), 1u);
    // The engine keeps the callback it is to call when the clearing is over; nullopt reports that
    // nothing went wrong. The success message comes from this call and not from the click.
    harness.engine->clears.front()(std::nullopt);
    EXPECT_EQ(view->message()->text(), "Local history cleared. Live monitoring continues.");
}

TEST_F(SettingsForm, MessagesShowAsTheyComeAndGo) {
    auto view = open();
    EXPECT_FALSE(view->messageSection()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->historyWarning()->isVisibleTo(view.get()));

    // The path holds a tag on purpose: the label's text has to read back letter for letter.
    store.setHistoryWarning(std::string("Could not save /home/<b>me</b>/history.json: disk full"));
    EXPECT_TRUE(view->historyWarning()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->messageSection()->isVisibleTo(view.get()));
    EXPECT_TRUE(showsText(*view, "Could not save /home/<b>me</b>/history.json: disk full"));
    // Counted so that the colour check cannot pass by finding no label at all; the result must be
    // exactly one.
    int labels = 0;
    for (QWidget *child : view->historyWarning()->findChildren<QWidget *>()) {
        if (auto *label = dynamic_cast<PaletteLabel *>(child)) {
            EXPECT_EQ(label->color(), Palette::warningText.in(label));
            ++labels;
        }
    }
    EXPECT_EQ(labels, 1);

    // The warning and the message have separate places in the form, so clearing one while setting
    // the other must swap which of the two is visible.
    store.setHistoryWarning(std::nullopt);
    store.setSettingsMessage(
        std::string("Folder access saved. Project metadata will be refreshed on the next sample."));
    EXPECT_FALSE(view->historyWarning()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->messageSection()->isVisibleTo(view.get()));

    store.setSettingsMessage(std::nullopt);
    EXPECT_FALSE(view->messageSection()->isVisibleTo(view.get()));
}

// A switch near the top could not save its change: the warning, at the
// foot of the form, comes into view; the form stays where it was otherwise.
TEST_F(SettingsForm, TheUnsavedSettingsWarningComesIntoViewWhenItAppears) {
    auto view = open();
    // The other tests get by with isVisibleTo, but this one asks isVisible and the scroll
    // position, so the view has to be shown.
    view->show();
    GroupedForm *form = view->form();
    QWidget *warning = view->settingsWarning();
    // Maps the warning into the viewport, whose coordinates move with the scrolling, and asks for
    // the whole rectangle to lie inside; a warning cut off at the edge does not count.
    auto inView = [&] {
        QRect place(warning->mapTo(form->viewport(), QPoint()), warning->size());
        return warning->isVisible() && form->viewport()->rect().contains(place);
    };
    ASSERT_EQ(form->verticalScrollBar()->value(), 0);
    // The counter-check: a different warning appears first, and the form has to stay at the top.
    store.setHistoryWarning(std::string("Could not save the history: disk full"));
    drain();
    EXPECT_EQ(form->verticalScrollBar()->value(), 0) << "only the unsaved-settings warning moves the form";

    view->menuCPUSwitch()->click();
    store.setSettingsWarning(std::string("Settings could not be saved. Changes last until you quit. Disk full."));
    // Waits instead of checking at once, since the form may need several turns of the event loop
    // to lay out the new row and scroll to it. The wait ends as soon as the warning is in view, or
    // fails after five seconds.
    EXPECT_TRUE(waitUntil(inView, std::chrono::seconds(5))) << "the warning is out of view";
}

TEST_F(SettingsForm, AChosenFolderIsGrantedAndACancelledChooserDoesNothing) {
    auto view = open();
    // chosen is still empty here, which is what a cancelled chooser returns. The chooser is asked
    // once, but no refresh and no message may follow.
    view->grantAccessButton()->click();
    ASSERT_EQ(choosers.size(), 1u);
    EXPECT_EQ(choosers[0].second, "Allow access");
    EXPECT_EQ(harness.engine->projectRefreshes, 0);
    EXPECT_EQ(store.settingsMessage.get(), std::nullopt);

    // The folder is really made on disk in the harness's own tree. What stands before its name
    // depends on where that tree lies, so the check below looks for the name alone.
    harness.tree.makeFolder("projects");
    chosen = harness.tree.path("projects").string();
    view->grantAccessButton()->click();
    EXPECT_EQ(harness.engine->projectRefreshes, 1);
    ASSERT_FALSE(store.folderAccess.empty());
    EXPECT_NE(store.folderAccess.back().find("projects"), std::string::npos);
    EXPECT_TRUE(view->messageSection()->isVisibleTo(view.get()));
}

TEST_F(SettingsForm, AppearanceStoresItsEnglishWordAndTheSwitchesFollowTheStore) {
    auto view = open();
    EXPECT_EQ(view->appearancePicker()->texts(), (QStringList{"System", "Light", "Dark"}));
    EXPECT_EQ(view->appearancePicker()->currentText(), "System");
    store.setAppearance("Dark");
    EXPECT_EQ(view->appearancePicker()->currentText(), "Dark");

    // Both directions are tried: the click has to reach the store, and a later change in the store
    // has to reach the switch without a click.
    EXPECT_TRUE(view->menuCPUSwitch()->isChecked());
    view->menuCPUSwitch()->click();
    EXPECT_FALSE(store.showMenuCPU().get());
    store.setShowMenuCPU(true);
    EXPECT_TRUE(view->menuCPUSwitch()->isChecked());
}

TEST_F(SettingsForm, TheTaskbarSwitchesSetTheFlameAndHidingDecidesThePresenceLater) {
    auto view = open();
    EXPECT_TRUE(view->dynamicFlameSwitch()->isChecked());
    EXPECT_FALSE(view->keepInTaskbarSwitch()->isChecked());
    view->dynamicFlameSwitch()->click();
    EXPECT_FALSE(flame.dynamic().get());
    // The flame's value is also written to the defaults under this key, so the choice is there to
    // be read again later.
    EXPECT_EQ(harness.defaults.boolean("dynamicDockFlame"), std::optional<bool>(false));
    EXPECT_FALSE(view->dynamicFlameSwitch()->isChecked());
    view->keepInTaskbarSwitch()->click();
    EXPECT_TRUE(flame.keepInDock().get());
    // One entry after two clicks: keeping the taskbar entry applies a policy at once, while the
    // dynamic flame switch applies none.
    EXPECT_EQ(policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    flame.setDynamic(true);
    EXPECT_TRUE(view->dynamicFlameSwitch()->isChecked()) << "the switch follows the flame";

    // Emptied so that what follows can only come from hiding. The decision is queued by hide() and
    // made when the event loop runs, hence nothing before the drain and one entry after it.
    policies.clear();
    view->hide();
    EXPECT_TRUE(policies.empty()) << "decided once the window is gone";
    drain();
    EXPECT_EQ(policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
}

// The section headers top to bottom, and the about row's last text.
using SettingsOrder = SettingsForm;

TEST_F(SettingsOrder, SectionsReadInTheWindowsOrderAndTheAboutRowEndsWithTheVersion) {
    AppUpdater::Environment numbered;
    numbered.version = "1.4.2";
    AppUpdater released(numbered);
    // No environment is given, so there is no version to show and the about row falls back to the
    // word for a development build.
    AppUpdater development; // a build without a version of its own
    struct Case {
        const char *name;
        AppUpdater *updater;
        AppLanguage language;
        QString version;
    };
    for (const Case &c : {Case{"released", &released, AppLanguage::english, "1.4.2"},
                          Case{"development", &development, AppLanguage::english, "Development"},
                          Case{"development in Czech", &development, AppLanguage::czech, "Vývojová verze"}}) {
        SCOPED_TRACE(c.name);
        // Set before the view is built, so the form takes its texts in this language from the
        // start. The language is shared by the whole process, which is why English is put back
        // after the loop.
        AppLocalization::shared().setLanguage(c.language);
        std::unique_ptr<SettingsView> view = open(c.updater);
        std::vector<QString> headers;
        // FormSection has no meta-object of its own, so findChildren cannot tell it apart.
        for (QWidget *child : view->findChildren<QWidget *>())
            if (auto *section = dynamic_cast<FormSection *>(child); section != nullptr && section->header() != nullptr)
                headers.push_back(section->header()->text());
        if (c.language == AppLanguage::english) {
            EXPECT_EQ(headers, (std::vector<QString>{"Make yourself at home", "The flame in your taskbar",
                                                     "Account & backup", "Feedback", "Software updates",
                                                     "Hall of Flame", "Sensors & access", "Your data and privacy"}));
        }
        auto *version = view->findChild<PaletteLabel *>("settings-version");
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->text(), c.version);
        // mapTo gives the label's place in the whole view and not within its row. Its left edge
        // has to lie past the middle.
        EXPECT_GT(version->mapTo(view.get(), QPoint(0, 0)).x(), view->width() / 2) << "on the right of the about row";
    }
    AppLocalization::shared().setLanguage(AppLanguage::english);
}

// The window's own rebuild on a language change, through the registry.
class SettingsFormLanguage : public SettingsForm {
protected:
    // Puts the shared language back even when an ASSERT ends the test while Czech is still on;
    // later tests compare English texts.
    ~SettingsFormLanguage() override { AppLocalization::shared().setLanguage(AppLanguage::english); }
};

TEST_F(SettingsFormLanguage, CzechRetranslatesEveryTextButTheLanguageNamesAndStoresEnglishAppearances) {
    store.setHasOnboarded(true);
    store.setIgnored(IgnoredFindings({{"cpu:y", Date{1}}}));
    SceneRegistry scenes = applicationScenes();
    AppCommands commands(store, scenes);
    commands.settings()->trigger();
    drain();
    SettingsView *english = commands.settingsWindow()->findChild<SettingsView *>();
    ASSERT_NE(english, nullptr);
    // Copied out now, because the language change rebuilds the window's content. The pointer to
    // the English form must not be used after that, and the Czech one is looked up afresh.
    std::vector<QString> before = shownTexts(*english);
    EXPECT_EQ(english->languagePicker()->texts(), (QStringList{"English", "\u010ce\u0161tina"}));

    english->languagePicker()->openMenu();
    ASSERT_NE(english->languagePicker()->menu(), nullptr);
    // The actions follow the order of the picker's texts, so index 1 is the Czech entry.
    english->languagePicker()->menu()->actions().at(1)->trigger();
    drain();
    ASSERT_EQ(AppLocalization::shared().language(), AppLanguage::czech);
    SettingsView *czech = commands.settingsWindow()->findChild<SettingsView *>();
    ASSERT_NE(czech, nullptr);
    EXPECT_EQ(czech->languagePicker()->texts(), (QStringList{"English", "\u010ce\u0161tina"}));
    EXPECT_EQ(czech->languagePicker()->currentText(), "\u010ce\u0161tina");
    std::vector<QString> after = shownTexts(*czech);
    // The texts are compared pair by pair, which needs both lists to be equally long and in the
    // same widget order. A difference in length has to stop the test before the loop indexes them.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (before[index] == "English" || before[index] == "Caldrix" ||
            before[index].toStdString() == AppUpdater::shared().version)
            continue; // the language name, the product's own name and its version number
        EXPECT_NE(after[index], before[index]) << before[index].toStdString();
    }
    EXPECT_TRUE(showsText(*czech, "Udělej si pohodlí"));

    czech->appearancePicker()->openMenu();
    // Picks by position because the words on show are Czech now: 0 is System, 1 is Light and 2 is
    // Dark. The store must hold the English word in each case, so the stored choice does not
    // depend on the language it was made in.
    czech->appearancePicker()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(store.appearance().get(), "Dark");
    czech->appearancePicker()->openMenu();
    czech->appearancePicker()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(store.appearance().get(), "Light");
    czech->appearancePicker()->openMenu();
    czech->appearancePicker()->menu()->actions().at(0)->trigger();
    EXPECT_EQ(store.appearance().get(), "System");
}

} // namespace
} // namespace caldrix::settings
