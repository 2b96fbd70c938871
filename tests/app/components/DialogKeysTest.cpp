// What the keyboard does in the sheets and dialogs: Return presses the
// default button where there is one, Escape closes or is refused, the focus
// starts inside a sheet and comes back inside after a save panel, and Tab
// reaches every control of every sheet, each showing that it has the focus.

#include "../mainwindow/WindowFixtures.h"
#include "app/cloud/CloudKeychain.h"
#include "app/cloud/CloudStore.h"
#include "app/cloud/views/CloudBackupSetup.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/cloud/views/CloudWindows.h"
#include "app/cloud/views/FeedbackView.h"
#include "app/components/AlertSheet.h"
#include "app/components/GroupedForm.h"
#include "app/components/ImageExport.h"
#include "app/components/SheetButton.h"
#include "app/components/TextField.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/WeeklyRoastSheet.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/settings/views/SettingsView.h"
#include "app/stop/views/BatchStopSheet.h"
#include "app/stop/views/QuitAlertSheet.h"
#include "app/stop/views/StopSheet.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/StorageDetailSheet.h"
#include "app/storage/views/StorageReviewSheet.h"
#include "app/updates/views/UpdateDialog.h"
#include "core/flame/CollectionExamples.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "platform/SecretStore.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <memory>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <set>
#include <string>
#include <typeinfo>

namespace caldrix {
namespace {

void press(QWidget *target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

// Where the keyboard goes in the active window.
QWidget *keyTarget(QWidget &window) {
    QWidget *focus = window.focusWidget();
    return focus != nullptr ? focus : &window;
}

TEST(DialogKeys, TheAlertSheetsReturnPressesCancelAndEscapeChoosesNothing) {
    offscreenApplication();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        AlertSheet sheet({"Restore the saved history?",
                          "Replaces this installation's collection.",
                          false,
                          {"Cancel", "Restore history"}});
        sheet.show();
        turnUntil([&] { return sheet.isVisible(); });
        press(keyTarget(sheet), key);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.chosen(), key == Qt::Key_Return ? std::optional<int>(0) : std::nullopt);
    }
}

TEST(DialogKeys, TheUpdateWindowsKeysFollowItsState) {
    offscreenApplication();
    UpdateDialog dialog;
    UpdateItem item{"2.3", "230"};
    int closed = 0;
    int installs = 0;
    // Return installs from the release; Escape during a check ends the session.
    dialog.showRelease({item, {"Quieter fans."}, true, [&] { ++installs; }, [] {}});
    press(keyTarget(dialog), Qt::Key_Return);
    EXPECT_EQ(installs, 1);
    dialog.showChecking([&] { ++closed; });
    press(keyTarget(dialog), Qt::Key_Return);
    EXPECT_EQ(closed, 0) << "a lone Cancel is not the default";
    press(keyTarget(dialog), Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    // Ready: Escape puts the window away; the restart goes on.
    dialog.showChecking([&] { ++closed; });
    dialog.showReady(item);
    press(keyTarget(dialog), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closed, 1);
}

// The desktop activates the window a sheet blocks when a save panel closes
// (xfwm4 does): the sheet takes the activation and its focus back.
TEST(DialogKeys, TheFocusComesBackInsideTheSheetAfterTheSavePanel) {
    offscreenApplication();
    FixtureTree home;
    ScopedEnv homeFolder("HOME", home.root().c_str());
    QWidget window;
    window.resize(600, 400);
    window.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    auto *save = new SheetButton(SheetButton::Look::bordered, &sheet);
    save->setText("Save PNG");
    sheet.show();
    sheet.activateWindow();
    save->setFocus();
    ASSERT_TRUE(turnUntil([&] { return QApplication::focusWidget() == save; }));
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "saved" : "cancelled");
        QTimer::singleShot(0, [&, chosen] {
            auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(panel, nullptr);
            window.activateWindow();
            QMetaObject::invokeMethod(panel, chosen ? "accept" : "reject");
        });
        std::optional<QString> path = ImageExport::choosePngPath(save, "picture.png");
        EXPECT_EQ(path, chosen ? std::optional<QString>(QString::fromStdString(home.path("picture.png").string()))
                               : std::nullopt);
        EXPECT_TRUE(turnUntil([&] { return QApplication::focusWidget() == save; }))
            << "focus in "
            << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className()
                                                       : "nothing");
        EXPECT_EQ(QApplication::activeWindow(), &sheet);
    }
}

// Every sheet and dialog -------------------------------------------------------

// A sheet as its row opened it: its window, and what the keys did so far in
// the row's words ("open" while nothing happened).
struct OpenSheet {
    QPointer<QWidget> window;
    std::function<std::string()> state;
};
using SheetCheck = std::function<void(OpenSheet &)>;

// One sheet or dialog: how the program opens it (a fresh one for each check,
// put away after it), the text of the button Return presses (none where
// Return does nothing) and the state Return and Escape leave.
struct SheetCase {
    const char *name;
    std::function<void(const SheetCheck &)> open;
    const char *returnPresses;
    std::string afterReturn;
    std::string afterEscape;
};

void PrintTo(const SheetCase &row, std::ostream *out) {
    *out << row.name;
}

std::string describe(const QWidget *widget) {
    if (widget == nullptr)
        return "nothing";
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> type(abi::__cxa_demangle(typeid(*widget).name(), nullptr, nullptr, &status),
                                                 std::free);
    std::string shown = status == 0 ? type.get() : typeid(*widget).name();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button != nullptr && !button->text().isEmpty())
        shown += " \"" + button->text().toStdString() + "\"";
    else if (!widget->accessibleName().isEmpty())
        shown += " (" + widget->accessibleName().toStdString() + ")";
    return shown;
}

bool inside(const QWidget &sheet, const QWidget *widget) {
    return widget == &sheet || sheet.isAncestorOf(widget);
}

// Where a key goes: the focus, else the active window.
QWidget *keyReceiver() {
    QWidget *focus = QApplication::focusWidget();
    return focus != nullptr ? focus : QApplication::activeWindow();
}

bool activeSheet(const OpenSheet &open) {
    return open.window != nullptr && turnUntil([&] { return QApplication::activeWindow() == open.window; });
}

// The controls Tab must reach: shown, enabled, taking Tab focus and not
// handing it to another widget.
std::vector<QWidget *> tabStops(QWidget &sheet) {
    std::vector<QWidget *> stops;
    for (QWidget *widget : sheet.findChildren<QWidget *>())
        if (widget->window() == &sheet && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr)
            stops.push_back(widget);
    return stops;
}

// Whether two renders of the sheet differ clearly within area, leaving out
// skip (both in the sheet's coordinates): a dozen pixels or more apart by a
// quarter of the range in some channel. A ring in the colour of the fill
// under it changes a few values a little and shows nothing.
bool differsClearly(const QImage &a, const QImage &b, QRect area, QRect skip) {
    QTransform toPixels = QTransform::fromScale(a.devicePixelRatio(), a.devicePixelRatio());
    area = toPixels.mapRect(area) & a.rect();
    skip = toPixels.mapRect(skip);
    int apart = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            QColor one = a.pixelColor(x, y);
            QColor other = b.pixelColor(x, y);
            int distance = std::max({std::abs(one.red() - other.red()), std::abs(one.green() - other.green()),
                                     std::abs(one.blue() - other.blue())});
            if (!skip.contains(x, y) && distance >= 64)
                ++apart;
        }
    return apart >= 12;
}

// The sheet drawn with the focus on control and with no focus differ around
// the control, or around the frame that draws a field's ring (its editor
// left out: a caret is no ring).
void expectFocusShown(QWidget &sheet, QWidget &control) {
    QWidget *ringed = &control;
    QRect editor;
    if (auto *frame = dynamic_cast<FieldFrame *>(control.parentWidget())) {
        ringed = frame;
        editor = QRect(control.mapTo(&sheet, QPoint()), control.size());
    }
    QRect area = QRect(ringed->mapTo(&sheet, QPoint()), ringed->size()).adjusted(-3, -3, 3, 3);
    QImage focused = sheet.grab().toImage();
    control.clearFocus();
    QImage unfocused = sheet.grab().toImage();
    control.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(differsClearly(focused, unfocused, area, editor)) << describe(&control) << " shows no focus";
}

// The focus starts inside the sheet, and Tab goes round every control of
// it, each showing the focus, without leaving it.
void checkFocusAndTab(OpenSheet &open) {
    ASSERT_TRUE(activeSheet(open)) << "the active window is " << describe(QApplication::activeWindow());
    QWidget &sheet = *open.window;
    std::vector<QWidget *> stops = tabStops(sheet);
    if (stops.empty()) {
        // Nothing to focus (a running stop disables every button): the keys go to the sheet.
        EXPECT_EQ(keyReceiver(), &sheet) << describe(keyReceiver());
        return;
    }
    ASSERT_TRUE(inside(sheet, QApplication::focusWidget()))
        << "the focus starts on " << describe(QApplication::focusWidget());
    std::set<QWidget *> reached;
    for (std::size_t turn = 0; turn <= 2 * stops.size() + 1; ++turn) {
        QWidget *at = QApplication::focusWidget();
        ASSERT_TRUE(inside(sheet, at)) << "Tab took the focus to " << describe(at);
        if (at != &sheet && reached.insert(at).second)
            expectFocusShown(sheet, *at);
        press(at, Qt::Key_Tab);
    }
    for (QWidget *stop : stops)
        EXPECT_TRUE(reached.contains(stop)) << "Tab never reaches " << describe(stop);
}

// The button Return presses now: a focused auto-default one, else the
// dialog's default.
QPushButton *returnButton(QWidget &sheet) {
    if (auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        focused != nullptr && (focused->autoDefault() || focused->isDefault()))
        return focused;
    for (QPushButton *button : sheet.findChildren<QPushButton *>())
        if (button->isDefault() && button->isVisible())
            return button;
    return nullptr;
}

// Return from the first focus presses the row's default button; where there
// is none, Return with the focus there or on any push button changes
// nothing. A button that should not answer is not pressed: its action would
// run in earnest.
void checkReturn(OpenSheet &open, const SheetCase &row) {
    ASSERT_TRUE(activeSheet(open));
    std::vector<QPointer<QWidget>> receivers = {keyReceiver()};
    if (row.returnPresses == nullptr)
        for (QWidget *stop : tabStops(*open.window))
            if (qobject_cast<QPushButton *>(stop) != nullptr)
                receivers.emplace_back(stop);
    for (std::size_t at = 0; at < receivers.size() && open.window != nullptr; ++at) {
        QPointer<QWidget> receiver = receivers[at];
        SCOPED_TRACE("Return on " + describe(receiver));
        if (at > 0)
            receiver->setFocus(Qt::TabFocusReason);
        QPushButton *pressed = returnButton(*open.window);
        EXPECT_EQ(pressed != nullptr ? pressed->text().toStdString() : "none",
                  row.returnPresses != nullptr ? row.returnPresses : "none");
        if (pressed != nullptr && row.returnPresses == nullptr)
            return;
        press(receiver, Qt::Key_Return);
        window::drain();
        EXPECT_EQ(open.state(), row.afterReturn);
        if (open.state() != row.afterReturn)
            return;
    }
}

void checkEscape(OpenSheet &open, const SheetCase &row) {
    ASSERT_TRUE(activeSheet(open));
    press(keyReceiver(), Qt::Key_Escape);
    window::drain();
    EXPECT_EQ(open.state(), row.afterEscape);
}

// The main window's sheets over a live store, or a preview store of
// preview, each shown as the window shows it; the window's own button
// holds the focus until a sheet opens.
class SheetsOverWindow {
public:
    explicit SheetsOverWindow(bool onboarded = true, std::optional<MonitorSnapshot> preview = std::nullopt)
        : m_harness(std::move(preview)) {
        store().setHasOnboarded(onboarded);
        registerScenes(m_scenes);
        m_window.resize(900, 640);
        auto *behind = new SheetButton(SheetButton::Look::bordered, &m_window);
        behind->setText("Behind the sheet");
        m_sheets = new WindowSheets(store(), m_scenes, &m_window);
        m_window.show();
        behind->setFocus();
        m_sheets->update();
    }

    CaldrixStore &store() { return *m_harness.store; }
    ActionEngine &engine() { return *m_harness.engine; }
    QDialog *shown() const { return m_sheets->shown(); }
    // The sheet the store asks for, once the window shows it.
    QDialog *sheet() {
        turnUntil([&] { return shown() != nullptr && shown()->isVisible(); });
        return shown();
    }

private:
    lists::StoreHarness m_harness;
    SceneRegistry m_scenes;
    QWidget m_window;
    WindowSheets *m_sheets; // Owned by the window.
};

// The state of a stop sheet: how many stops it started.
std::string stopState(bool shown, bool planned, std::size_t stops) {
    if (!shown)
        return planned ? "hidden" : "closed";
    return stops == 0 ? "open" : stops == 1 ? "stopping" : "stopped again";
}

void openStopSheet(const SheetCheck &check, bool running) {
    SheetsOverWindow main;
    main.store().setStopPlan(window::stopPlanOf("web"));
    auto *sheet = dynamic_cast<StopSheet *>(main.sheet());
    ASSERT_NE(sheet, nullptr);
    if (running)
        sheet->quitButton()->click();
    OpenSheet open{sheet, [&main] {
                       return stopState(main.shown() != nullptr, main.store().stopPlan.get().has_value(),
                                        main.engine().executions.size());
                   }};
    check(open);
}

void openBatchStopSheet(const SheetCheck &check, bool running) {
    SheetsOverWindow main;
    main.store().setBatchStopPlan(window::batchPlanOf("web"));
    auto *sheet = dynamic_cast<BatchStopSheet *>(main.sheet());
    ASSERT_NE(sheet, nullptr);
    if (running)
        sheet->quitButton()->click();
    OpenSheet open{sheet, [&main] {
                       return stopState(main.shown() != nullptr, main.store().batchStopPlan.get().has_value(),
                                        main.engine().executions.size());
                   }};
    check(open);
}

void openReportSheet(const SheetCheck &check) {
    SheetsOverWindow main(true, PreviewRenderer::snapshot(false));
    main.store().presentRoast();
    QDialog *sheet = main.sheet();
    ASSERT_NE(sheet, nullptr);
    OpenSheet open{sheet, [&main] {
                       if (main.shown() != nullptr)
                           return std::string("open");
                       return std::string(main.store().showRoast.get() ? "hidden" : "closed");
                   }};
    check(open);
}

void openWelcomeSheet(const SheetCheck &check) {
    SheetsOverWindow main(false);
    QDialog *sheet = main.sheet();
    ASSERT_NE(sheet, nullptr);
    OpenSheet open{sheet, [&main] {
                       if (main.shown() != nullptr)
                           return std::string("open");
                       return std::string(main.store().hasOnboarded().get() ? "onboarded" : "closed");
                   }};
    check(open);
}

// The week's card or the "zen" badge, opened from the Hall of Flame page.
void openHallSheet(const SheetCheck &check, bool weekly) {
    lists::StoreHarness harness;
    HallOfFlameView page(*harness.store, HallTab::collection, CollectionExamples::archive());
    page.resize(820, 660);
    page.show();
    auto shownSheet = [&page, weekly]() -> QWidget * {
        return weekly ? static_cast<QWidget *>(page.weeklySheet()) : page.detail();
    };
    if (weekly)
        page.setSharedWeek(page.week());
    else
        page.setSelectedBadge(std::string("zen"));
    ASSERT_NE(shownSheet(), nullptr);
    OpenSheet open{shownSheet(), [&] {
                       QWidget *sheet = shownSheet();
                       return std::string(sheet != nullptr && sheet->isVisible() ? "open" : "closed");
                   }};
    check(open);
}

// A project with two cleanup candidates, shown over the storage page's
// window as the page shows it; cleaning: the store reports a cleanup running.
void openStorageSheet(const SheetCheck &check, bool review, bool cleaning = false) {
    lists::StoreHarness harness;
    DiskStorageStore &disk = harness.store->diskStorage();
    FixtureTree home;
    std::string path = home.path("work/web").string();
    constexpr std::uint64_t MB = 1000ULL * 1000;
    StorageProject project(path, "Added folder", "web", "main", false, {{StorageBucket::dependencies, 2100 * MB}},
                           {{path + "/node_modules", path, StorageBucket::dependencies, 2100 * MB, DiskIdentity{}},
                            {path + "/.turbo", path, StorageBucket::caches, 630 * MB, DiskIdentity{}}},
                           false, "No uncommitted files found", std::nullopt);
    QWidget page;
    page.resize(800, 900);
    page.show();
    (review ? disk.review : disk.selected) = project;
    disk.cleaning = cleaning;
    QPointer<QDialog> sheet;
    if (review)
        sheet = new StorageReviewSheet(*harness.store, project, {}, &page);
    else
        sheet = new StorageDetailSheet(*harness.store, project, {}, &page);
    sheet->show();
    OpenSheet open{sheet.data(), [&] {
                       if (sheet != nullptr && sheet->isVisible())
                           return std::string("open");
                       return std::string((review ? disk.review : disk.selected).get() ? "hidden" : "closed");
                   }};
    check(open);
}

// A cloud store over a file keychain of its own, signed in or not, that
// never reaches a service.
class CloudAccount {
public:
    explicit CloudAccount(bool signedIn) {
        if (signedIn) {
            CloudCredentials credentials;
            credentials.token = "token";
            credentials.deviceID = "device-1";
            credentials.accountID = "account-1";
            credentials.email = "you@example.com";
            credentials.generation = "gen-1";
            credentials.mode = "private";
            CloudKeychain::save(m_secrets, credentials);
        }
        CloudStore::Services services;
        services.secrets = &m_secrets;
        services.dataFolder = m_folder.path("data").string();
        services.renderRun = false;
        services.endpoint = std::string();
        services.after = [](double, std::function<void()>) {};
        m_store = std::make_unique<CloudStore>(std::move(services));
    }

    CloudStore &store() { return *m_store; }

private:
    FixtureTree m_folder;
    FileSecretStore m_secrets{m_folder.root().string()};
    std::unique_ptr<CloudStore> m_store;
};

constexpr const char *serviceBase = "https://service.example/";

void openBackupSetup(const SheetCheck &check, bool signedIn) {
    InterfaceDefaults interface;
    CloudAccount cloud(signedIn);
    QWidget window;
    window.resize(900, 640);
    window.show();
    // As the backup banner opens it.
    QPointer<CloudBackupSetup> sheet = new CloudBackupSetup(cloud.store(), &window, serviceBase);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    OpenSheet open{sheet.data(),
                   [&] { return std::string(sheet != nullptr && sheet->isVisible() ? "open" : "closed"); }};
    check(open);
}

// The first shown alert, once one shows.
AlertSheet *shownAlert() {
    AlertSheet *found = nullptr;
    turnUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *sheet = dynamic_cast<AlertSheet *>(widget); sheet != nullptr && sheet->isVisible())
                found = sheet;
        return found != nullptr;
    });
    return found;
}

// How an alert was answered: "open" until then, then "chose" and the
// button's text, or nothing.
class AlertAnswer {
public:
    explicit AlertAnswer(AlertSheet &sheet) {
        QObject::connect(&sheet, &QDialog::finished, &sheet, [this, &sheet] {
            m_answer = sheet.chosen()
                           ? sheet.buttons().at(static_cast<std::size_t>(*sheet.chosen()))->text().toStdString()
                           : std::string("nothing");
        });
    }
    std::string state() const { return m_answer ? "chose " + *m_answer : "open"; }

private:
    std::optional<std::string> m_answer;
};

// An alert that runs its own loop until answered (AlertSheet::ask): the
// check runs in that loop, and an alert it leaves open is dismissed.
void checkLoopingAlert(const SheetCheck &check, const std::function<void()> &ask) {
    QObject guard;
    bool checked = false;
    QTimer::singleShot(0, &guard, [&] {
        QPointer<AlertSheet> sheet = shownAlert();
        ASSERT_NE(sheet, nullptr);
        AlertAnswer answer(*sheet);
        OpenSheet open{sheet.data(), [&answer] { return answer.state(); }};
        check(open);
        checked = true;
        if (sheet != nullptr && sheet->isVisible())
            sheet->close();
    });
    ask();
    EXPECT_TRUE(checked) << "no alert";
}

void openRestoreConfirmation(const SheetCheck &check) {
    InterfaceDefaults interface;
    CloudAccount cloud(true);
    // The settings window's form with the account section.
    GroupedForm form;
    CloudSettingsServices services;
    services.endpoint = serviceBase;
    services.secretsEncrypted = true;
    services.openFeedback = [] {};
    auto *settings = new CloudSettings(cloud.store(), form, services);
    form.resize(SettingsView::formWidth, SettingsView::formHeight);
    form.show();
    ASSERT_TRUE(settings->restoreButton()->isVisible());
    settings->restoreButton()->click();
    AlertSheet *sheet = shownAlert();
    ASSERT_NE(sheet, nullptr);
    AlertAnswer answer(*sheet);
    OpenSheet open{sheet, [&] { return settings->confirmingRestore() ? std::string("open") : answer.state(); }};
    check(open);
}

// One of the settings' own confirmations (Reset Hall of Flame, Clear local
// history), over the settings form.
void openSettingsConfirmation(const SheetCheck &check, void (SettingsView::*confirm)()) {
    lists::StoreHarness harness;
    CloudAccount cloud(false);
    SettingsServices services;
    services.cloud = &cloud.store();
    SettingsView view(*harness.store, services);
    view.show();
    checkLoopingAlert(check, [&] { (view.*confirm)(); });
}

// The store's quit alert for an application, as the shell shows it.
void openQuitAlert(const SheetCheck &check) {
    InterfaceDefaults interface;
    QWidget window;
    window.resize(900, 640);
    window.show();
    QuitAlert alert{"Quit Editor?",
                    "Quit lets the app finish work or ask you to save. Force Quit closes it immediately; unsaved "
                    "changes may be lost.",
                    false,
                    {"Cancel", "Quit", "Force Quit"}};
    checkLoopingAlert(check, [&] { showQuitAlert(alert, &window); });
}

enum class UpdateStep { checking, upToDate, release, download, ready, failure };

// A check the person asked for, shown at step; the session's end dismisses
// the window as the engine does.
void openUpdateWindow(const SheetCheck &check, UpdateStep step) {
    InterfaceDefaults interface;
    UpdateDialog dialog;
    int ended = 0;
    int installs = 0;
    auto end = [&] {
        ++ended;
        dialog.dismiss();
    };
    UpdateItem item{"2.3", "230"};
    dialog.showChecking(end);
    switch (step) {
    case UpdateStep::checking:
        break;
    case UpdateStep::upToDate:
        dialog.showUpToDate("2.2", "220");
        break;
    case UpdateStep::release:
        dialog.showRelease({item, {"Quieter fans."}, true, [&] { ++installs; }, end});
        break;
    case UpdateStep::download:
        dialog.showDownload(item, 12'400'000, 31'000'000);
        break;
    case UpdateStep::ready:
        dialog.showReady(item);
        break;
    case UpdateStep::failure:
        dialog.showFailure("Update check failed: the server could not be reached.");
        break;
    }
    OpenSheet open{&dialog, [&] {
                       if (installs > 0)
                           return std::string("installing");
                       if (ended > 0)
                           return std::string(dialog.isVisible() ? "ended, still shown" : "ended");
                       return std::string(dialog.isVisible() ? "open" : "hidden");
                   }};
    check(open);
}

SheetCase updateCase(const char *name, UpdateStep step, const char *returnPresses, std::string afterReturn,
                     std::string afterEscape) {
    return {name, [step](const SheetCheck &check) { openUpdateWindow(check, step); }, returnPresses,
            std::move(afterReturn), std::move(afterEscape)};
}

// The one feedback window of the process, opened as the menu command opens
// it and put away after the check.
void openFeedbackWindow(const SheetCheck &check) {
    InterfaceDefaults interface;
    // Opened from another window, as the command is.
    QWidget before;
    before.show();
    ASSERT_TRUE(turnUntil([&] { return QApplication::activeWindow() == &before; }));
    CloudWindows::feedback();
    QWidget *window = CloudWindows::window();
    FeedbackView *form = CloudWindows::form();
    ASSERT_NE(form, nullptr);
    OpenSheet open{window, [window, form] {
                       if (!window->isVisible())
                           return std::string("closed");
                       return std::string(form->busy() || form->sent() ? "sending" : "open");
                   }};
    check(open);
    window->hide();
}

const SheetCase sheetCases[] = {
    {"stopSheet", [](const SheetCheck &check) { openStopSheet(check, false); }, nullptr, "open", "closed"},
    {"stopSheetWhileStopping", [](const SheetCheck &check) { openStopSheet(check, true); }, nullptr, "stopping",
     "stopping"},
    {"batchStopSheet", [](const SheetCheck &check) { openBatchStopSheet(check, false); }, nullptr, "open", "closed"},
    {"batchStopSheetWhileStopping", [](const SheetCheck &check) { openBatchStopSheet(check, true); }, nullptr,
     "stopping", "stopping"},
    {"reportSheet", openReportSheet, nullptr, "open", "closed"},
    {"weeklyRoastSheet", [](const SheetCheck &check) { openHallSheet(check, true); }, nullptr, "open", "closed"},
    {"badgeDetail", [](const SheetCheck &check) { openHallSheet(check, false); }, nullptr, "open", "closed"},
    {"storageDetailSheet", [](const SheetCheck &check) { openStorageSheet(check, false); }, nullptr, "open", "closed"},
    {"storageReviewSheet", [](const SheetCheck &check) { openStorageSheet(check, true); }, nullptr, "open", "closed"},
    {"storageReviewSheetWhileCleaning", [](const SheetCheck &check) { openStorageSheet(check, true, true); }, nullptr,
     "open", "open"},
    {"welcomeSheet", openWelcomeSheet, "Start using the app", "onboarded", "open"},
    {"restoreConfirmation", openRestoreConfirmation, "Cancel", "chose Cancel", "chose nothing"},
    {"resetCollectionConfirmation",
     [](const SheetCheck &check) { openSettingsConfirmation(check, &SettingsView::resetCollection); }, "Cancel",
     "chose Cancel", "chose nothing"},
    {"clearHistoryConfirmation",
     [](const SheetCheck &check) { openSettingsConfirmation(check, &SettingsView::clearHistory); }, "Cancel",
     "chose Cancel", "chose nothing"},
    {"quitAlert", openQuitAlert, "Cancel", "chose Cancel", "chose nothing"},
    {"backupSetupSignedOut", [](const SheetCheck &check) { openBackupSetup(check, false); }, nullptr, "open", "closed"},
    {"backupSetupSignedIn", [](const SheetCheck &check) { openBackupSetup(check, true); }, nullptr, "open", "closed"},
    updateCase("updateWindowChecking", UpdateStep::checking, nullptr, "open", "ended"),
    updateCase("updateWindowUpToDate", UpdateStep::upToDate, "OK", "ended", "ended"),
    updateCase("updateWindowRelease", UpdateStep::release, "Install and Restart", "installing", "ended"),
    updateCase("updateWindowDownload", UpdateStep::download, nullptr, "open", "ended"),
    // Ready, the restart can no longer be called off: both only put the window away.
    updateCase("updateWindowReady", UpdateStep::ready, "OK", "hidden", "hidden"),
    updateCase("updateWindowFailure", UpdateStep::failure, "OK", "ended", "ended"),
    // A window, not a sheet: Escape leaves it open.
    {"feedbackWindow", openFeedbackWindow, nullptr, "open", "open"},
};

class DialogKeysOfSheets : public ::testing::TestWithParam<SheetCase> {};

TEST_P(DialogKeysOfSheets, AnswerTheKeyboard) {
    const SheetCase &row = GetParam();
    {
        SCOPED_TRACE("focus and Tab");
        row.open(checkFocusAndTab);
    }
    {
        SCOPED_TRACE("Return");
        row.open([&row](OpenSheet &open) { checkReturn(open, row); });
    }
    {
        SCOPED_TRACE("Escape");
        row.open([&row](OpenSheet &open) { checkEscape(open, row); });
    }
}

INSTANTIATE_TEST_SUITE_P(, DialogKeysOfSheets, ::testing::ValuesIn(sheetCases),
                         [](const ::testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
