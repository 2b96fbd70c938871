// The updater's settings section, banners and window over a fake engine:
// rows per state, the switch's read-back, the check action, the banners'
// sizes and texts, the wiring into the main window, and pictures.

#include "../mainwindow/WindowFixtures.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/components/Switch.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/AppCommands.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "app/updates/views/UpdateBanner.h"
#include "app/updates/views/UpdateDialog.h"
#include "app/updates/views/UpdateSettings.h"
#include "core/base/DataFolder.h"
#include "core/monitor/Display.h"
#include "core/text/DateFormatting.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "FakeUpdateEngine.h"
#include "Pictures.h"
#include "WidgetEvents.h"

#include <cmath>
#include <QAction>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>

namespace caldrix {
namespace {

using FakeEngine = FakeUpdateEngine;

// Fixture for the section, banner, main window and dialog tests, also used under two alias names
// further down. It builds updaters on a fake engine and keeps a pointer to that engine, so a test
// can set what the engine reports and read what it was asked to do.
class UpdateViews : public testing::Test {
protected:
    void SetUp() override {
        offscreenApplication();
        // The expected texts are English and the dates follow the locale, so both are pinned
        // before each test.
        AppLocalization::shared().setLanguage(AppLanguage::english);
        setInterfaceLocale("en_US");
    }
    // These settings are global to the process. Resetting them here also covers a test that leaves
    // early through a failed ASSERT.
    void TearDown() override {
        AppData::overridePrivatePreview(std::nullopt);
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }

    // The factory captures this fixture and runs only when the updater first needs an engine, so
    // engine stays null until then. The updater gets ownership; the pointer kept here is valid
    // only as long as that updater lives. failedStarts is copied when the engine is made and must
    // be set before the section is shown.
    std::unique_ptr<AppUpdater> updater() {
        AppUpdater::Environment environment;
        environment.makeEngine = [this](UpdateEngineDelegate &delegate) {
            auto made = std::make_unique<FakeEngine>(delegate);
            made->failures = failedStarts;
            engine = made.get();
            return made;
        };
        // Asks at the time of the call, so an override set by a test is seen.
        environment.privatePreview = [] { return AppData::privatePreview(); };
        environment.version = "2.2";
        environment.build = "220";
        return std::make_unique<AppUpdater>(std::move(environment));
    }

    // At the settings form's width, as tall as its wrapped lines need.
    static void fit(QWidget &view) {
        // Pending layout changes have to be applied first, or the height would be worked out from
        // the rows as they were before.
        view.layout()->activate();
        view.resize(440, view.heightForWidth(440));
    }

    // The section at the settings form's width, shown and laid out.
    std::unique_ptr<UpdateSettings> section(AppUpdater &shown) {
        // Showing the section is what starts the updater, so the engine normally exists once this
        // returns. Callers declare the updater before the section, which makes the section go
        // first when the test ends.
        auto made = std::make_unique<UpdateSettings>(shown);
        settle(*made);
        fit(*made);
        return made;
    }

    // Pictures of the section with room around it, so nothing at its edges
    // (the switch's end, the button's border) is cut.
    static void sectionPictures(UpdateSettings &view, const std::string &name) {
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(&view);
        // The 32 is the 16 pixel margin on both sides: a section 440 wide gets a host 472 wide.
        host.resize(view.width() + 32, view.height() + 32);
        settle(host);
        artwork::writePictures(host, name, "updates");
        // The layout made host the parent of view, and a QWidget deletes its children. The caller
        // owns view through a unique_ptr, so it must be taken out before host is destroyed, or it
        // would be deleted twice.
        column->removeWidget(&view);
        view.setParent(nullptr);
    }

    // Not owned; null means no engine was ever asked for, which the private preview test relies
    // on.
    FakeEngine *engine = nullptr;
    // Number of starts the next engine is told to fail, handed over when it is made.
    int failedStarts = 0;
};

TEST_F(UpdateViews, TheSectionShowsItsRowsPerState) {
    // The version and build are the ones updater() puts in the environment, 2.2 and 220.
    const std::string status = "You’re up to date. Version 2.2 (220).";
    // Built with the same formatting call on the same date as the engine is given below, so the
    // text does not depend on the time zone of the machine.
    const std::string lastChecked =
        "Last checked " + Date{800000000}.localized(DateStyle::abbreviated, TimeStyle::shortened);
    const QString intro = "Checks daily. Updates download and install inside the app, then it restarts. Your settings "
                          "stay. No process data is sent.";
    // The three flags are fed into the fake engine; rows lists the expected texts from top to
    // bottom, and enabled is the button's expected state.
    struct Row {
        const char *name;
        bool lastCheck;
        bool session;
        bool canCheck;
        QStringList rows;
        bool enabled;
    };
    // canCheck false greys out the button in cannotCheck but not in session: there the button
    // reads "View update" and has to stay usable while a check is running.
    const Row rows[] = {
        {"idle",
         false,
         false,
         true,
         {"Automatically check for updates", intro, QString::fromStdString(status), "Check for Updates"},
         true},
        {"lastChecked",
         true,
         false,
         true,
         {"Automatically check for updates", intro, QString::fromStdString(status), QString::fromStdString(lastChecked),
          "Check for Updates"},
         true},
        {"cannotCheck",
         true,
         false,
         false,
         {"Automatically check for updates", intro, QString::fromStdString(status), QString::fromStdString(lastChecked),
          "Check for Updates"},
         false},
        {"session",
         true,
         true,
         false,
         {"Automatically check for updates", intro, "Downloading version 2.3…", QString::fromStdString(lastChecked),
          "View update"},
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        auto shown = updater();
        auto view = section(*shown);
        ASSERT_NE(engine, nullptr) << "coming on screen starts the updater";
        EXPECT_EQ(engine->starts, 1);
        // The state is changed after the start, so the section has to follow a live engine and not
        // just read it once.
        engine->lastCheck = row.lastCheck ? std::optional<Date>(Date{800000000}) : std::nullopt;
        engine->session = row.session;
        engine->canCheck = row.canCheck;
        // The status line above: a session's own, else the last check's.
        if (row.session)
            engine->delegate.willDownloadUpdate(UpdateItem{"2.3", "230"});
        else
            engine->delegate.didNotFindUpdate("current");
        // The engine's values reach the updater through the event loop. The rows are compared only
        // after all three have arrived, or they could still show the state before.
        ASSERT_TRUE(waitUntil([&] {
            return shown->canCheckForUpdates.get() == row.canCheck && shown->sessionInProgress.get() == row.session &&
                   shown->lastChecked.get().has_value() == row.lastCheck;
        }));
        EXPECT_EQ(view->shownRows(), row.rows);
        EXPECT_EQ(view->checkButton()->isEnabled(), row.enabled);
        // The rows changed since the section was first sized, and the wrapped text may need
        // another height.
        fit(*view);
        sectionPictures(*view, std::string("settings-") + row.name);
    }
}

TEST_F(UpdateViews, APrivatePreviewShowsOneLineAndStartsNothing) {
    // Has to come before the section is shown, because that is when the updater would start.
    AppData::overridePrivatePreview(true);
    auto shown = updater();
    auto view = section(*shown);
    EXPECT_EQ(view->shownRows(), QStringList{"Private preview. Public updates are disabled in this copy."});
    EXPECT_EQ(view->automaticSwitch(), nullptr);
    EXPECT_EQ(view->checkButton(), nullptr);
    // The factory never ran, so coming on screen did not even create an engine.
    EXPECT_EQ(engine, nullptr);
    EXPECT_EQ(shown->message.get(), "Private preview. Public updates are disabled in this copy.");
    sectionPictures(*view, "settings-private-preview");
}

// Updates that cannot start check nothing: the switch is off and cannot be
// turned on beside the line that says why, until a start succeeds.
TEST_F(UpdateViews, AFailedStartTurnsTheSwitchOffAndSaysWhy) {
    // Set before the section is shown: the engine copies the number when it is made, and the first
    // start follows at once.
    failedStarts = 1;
    auto shown = updater();
    auto view = section(*shown);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(shown->startFailed.get());
    // The stored choice and the switch differ on purpose here: the choice stays on while the
    // switch shows off, so a later start can bring it back.
    EXPECT_TRUE(shown->automatic()) << "the choice itself is kept";
    EXPECT_FALSE(view->automaticSwitch()->isChecked());
    EXPECT_FALSE(view->automaticSwitch()->isEnabled());
    EXPECT_TRUE(view->shownRows().contains("Couldn’t start software updates. The feed is unreachable."));
    // Coming on screen for the pictures tries again, and fails again.
    engine->failures = 2;
    fit(*view);
    sectionPictures(*view, "settings-start-failed");
    EXPECT_FALSE(view->automaticSwitch()->isChecked());

    engine->failures = 0;
    // This start succeeds, and the existing section must follow it: the switch is enabled again
    // and returns to the choice that was kept.
    shown->start();
    EXPECT_FALSE(shown->startFailed.get());
    EXPECT_TRUE(view->automaticSwitch()->isChecked());
    EXPECT_TRUE(view->automaticSwitch()->isEnabled());
}

TEST_F(UpdateViews, TheSwitchWritesThroughAndShowsWhatTheEngineHolds) {
    auto shown = updater();
    auto view = section(*shown);
    ASSERT_TRUE(view->automaticSwitch()->isChecked());
    view->automaticSwitch()->click();
    EXPECT_FALSE(engine->automatic.get());
    EXPECT_FALSE(view->automaticSwitch()->isChecked());
    engine->refuseOff = true;
    // Switches the value back on from the engine's side, so the change has to travel to the switch
    // without a click. That takes a turn of the event loop, hence the wait.
    engine->automatic = true;
    ASSERT_TRUE(waitUntil([&] { return view->automaticSwitch()->isChecked(); }));
    // A click flips the switch by itself. With refuseOff set the engine stays on, so the section
    // must read the value back and undo the flip.
    view->automaticSwitch()->click();
    EXPECT_TRUE(view->automaticSwitch()->isChecked()) << "the engine kept its value; the switch shows it";
}

TEST_F(UpdateViews, TheButtonAndTheBannerRunTheCheckAction) {
    auto shown = updater();
    auto view = section(*shown);
    view->checkButton()->click();
    EXPECT_EQ(engine->userChecks, 1);
    UpdateBanner banner(*shown, false);
    // The banner is hidden without a version, so one is staged before it is shown and clicked.
    shown->stage([](auto &fields) { fields.availableVersion = std::string("2.3"); });
    settle(banner);
    banner.click();
    EXPECT_EQ(engine->userChecks, 2);
    // Showing the section and two checks all go through the same updater, yet the engine is
    // started a single time.
    EXPECT_EQ(engine->starts, 1) << "started once";
}

TEST_F(UpdateViews, TheBannerAnnouncesTheVersionOnlyWhileOneWaits) {
    auto shown = updater();
    QWidget host;
    auto *stack = new QVBoxLayout(&host);
    auto *full = new UpdateBanner(*shown, false);
    auto *compact = new UpdateBanner(*shown, true);
    stack->addWidget(full);
    stack->addWidget(compact);
    host.resize(400, 200);
    settle(host);
    // isHidden tells whether the banner itself was hidden, whatever its parent does. That fits
    // here, since host is already on screen.
    EXPECT_TRUE(full->isHidden());
    EXPECT_EQ(full->text(), "");
    shown->stage([](auto &fields) { fields.availableVersion = std::string("2.3"); });
    // No event loop turn in between: a staged version reaches the banner at once.
    EXPECT_FALSE(full->isHidden());
    EXPECT_EQ(full->text(), "Version 2.3 available");
    EXPECT_EQ(full->accessibleDescription(), "Download and install the update inside the app");
    struct Row {
        UpdateBanner *banner;
        double font;
        double padding;
    };
    for (const Row &row : {Row{full, 12, 14}, Row{compact, 11, 11}}) {
        SCOPED_TRACE(row.font);
        EXPECT_EQ(row.banner->font().pixelSize(), row.font);
        EXPECT_EQ(row.banner->padding(), row.padding);
        EXPECT_EQ(row.banner->sizeHint().height(),
                  static_cast<int>(std::ceil(2 * row.padding + QFontMetricsF(row.banner->font()).height())));
    }
    // The version stays staged while the language changes, so the visible banner has to rebuild
    // its text by itself.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(full->text(), "Je dostupná verze 2.3") << "looked up through the template";
    // Back to English before the pictures are taken.
    AppLocalization::shared().setLanguage(AppLanguage::english);
    for (UpdateBanner *banner : {full, compact}) {
        banner->resize(banner->compact() ? 376 : 640, banner->sizeHint().height());
        artwork::writePictures(*banner, banner->compact() ? "banner-compact" : "banner-full", "updates");
    }
    shown->stage([](auto &fields) { fields.availableVersion = std::nullopt; });
    EXPECT_TRUE(full->isHidden());
    EXPECT_TRUE(compact->isHidden());
}

TEST_F(UpdateViews, TheMainWindowOffersTheCheckAndShowsTheBannerAboveThePage) {
    window::WindowStore live;
    SceneRegistry scenes;
    registerScenes(scenes);
    AppCommands commands(*live.store, scenes);
    EXPECT_TRUE(commands.checkForUpdates()->isEnabled());
    // The main window uses the shared updater, not one from the fixture. The version is staged
    // before the window exists, so the banner must pick up a value that is already there and not
    // only later changes.
    AppUpdater::shared().stage([](auto &fields) { fields.availableVersion = std::string("2.3"); });
    MainWindow window(*live.store, scenes, nullptr);
    settle(window);
    drain();
    auto *banner = dynamic_cast<UpdateBanner *>(window.updateBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(banner->compact());
    // Both positions are mapped into the window's coordinates, because y values relative to
    // different parents cannot be compared.
    EXPECT_LT(banner->mapTo(&window, QPoint(0, 0)).y(), window.pageView()->mapTo(&window, QPoint(0, 0)).y());
    // Checks that the banner goes away, and also leaves the shared updater without a version for
    // the tests that follow in this process.
    AppUpdater::shared().stage([](auto &fields) { fields.availableVersion = std::nullopt; });
    drain();
    EXPECT_FALSE(banner->isVisible());
}

// Each state of a check in the update window: title, icon, the spinner or the
// download's bar, and buttons; pictures of each.
using UpdateWindowStates = UpdateViews;

TEST_F(UpdateWindowStates, EachShowsItsTitleIconProgressAndButtons) {
    // One window goes through all the rows in order, so each state also has to clear away what the
    // one before it showed.
    UpdateDialog dialog;
    // Raised only by the callback given to showChecking; no other state here touches it.
    int closed = 0;
    int installs = 0;
    UpdateItem item{"2.3", "230"};
    enum class Motion { none, spinner, bar };
    struct Row {
        const char *name;
        std::function<void()> show;
        QString title;
        QStringList buttons;
        Motion motion;
    };
    // Two values steer the differences between rows. The flag in showRelease decides between
    // "Later" with "Install and Restart" and a lone "OK". A download without a total gets the
    // spinner, one with a total gets the bar.
    const Row rows[] = {
        {"checking",
         [&] { dialog.showChecking([&] { ++closed; }); },
         "Checking for updates…",
         {"Cancel"},
         Motion::spinner},
        {"up-to-date", [&] { dialog.showUpToDate("2.2", "220"); }, "You’re up to date.", {"OK"}, Motion::none},
        {"release",
         [&] {
             dialog.showRelease(
                 {item,
                  {"Quieter fans while the window is closed.", "The Battery page keeps a week of charge history."},
                  true,
                  [&] { ++installs; },
                  [] {}});
         },
         "Version 2.3 is available.",
         {"Later", "Install and Restart"},
         Motion::none},
        {"release-hostile",
         [&] {
             dialog.showRelease({item, {"Quieter fans.", "<b>Not markup</b>"}, true, [&] { ++installs; }, [] {}});
         },
         "Version 2.3 is available.",
         {"Later", "Install and Restart"},
         Motion::none},
        {"announce-only",
         [&] {
             dialog.showRelease({item, {"Quieter fans."}, false, [] {}, [] {}});
         },
         "Version 2.3 is available.",
         {"OK"},
         Motion::none},
        {"download-starting",
         [&] { dialog.showDownload(item, 0, std::nullopt); },
         "Downloading version 2.3…",
         {"Cancel"},
         Motion::spinner},
        {"download",
         [&] { dialog.showDownload(item, 12'400'000, 31'000'000); },
         "Downloading version 2.3…",
         {"Cancel"},
         Motion::bar},
        {"ready",
         [&] { dialog.showReady(item); },
         "Ready to install. The app will restart automatically.",
         {"OK"},
         Motion::none},
        {"failed",
         [&] { dialog.showFailure("Couldn’t finish the update. Try again when you’re ready."); },
         "Couldn’t finish the update. Try again when you’re ready.",
         {"OK"},
         Motion::none},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        row.show();
        drain();
        EXPECT_EQ(dialog.title()->text(), row.title);
        QStringList buttons;
        for (SheetButton *button : dialog.buttons())
            buttons << button->text();
        EXPECT_EQ(buttons, row.buttons);
        EXPECT_TRUE(dialog.icon()->isVisibleTo(&dialog)) << "the program's flame";
        if (std::string(row.name) == "download-starting") {
            // The download has begun with 0 bytes, so the line for the amount must stay hidden.
            EXPECT_FALSE(dialog.body()->isVisibleTo(&dialog)) << "an amount before anything arrived";
        }
        // Comparing both with the one expected motion also proves that spinner and bar are never
        // shown together in these states.
        EXPECT_EQ(dialog.spinner()->isVisibleTo(&dialog), row.motion == Motion::spinner);
        EXPECT_EQ(dialog.progress()->isVisibleTo(&dialog), row.motion == Motion::bar);
        EXPECT_EQ(dialog.height(), dialog.layout()->totalHeightForWidth(UpdateDialog::dialogWidth))
            << "tall enough for its wrapped lines and buttons";
        artwork::writePictures(dialog, std::string("window-") + row.name, "updates");
    }
    // 12,400,000 of 31,000,000 is 0.4. The two states after the download hide the bar without
    // resetting it.
    EXPECT_DOUBLE_EQ(dialog.progress()->fraction(), 0.4) << "as the download left it";
    {
        // The block ends the Czech setting before the checks below, which expect English text
        // again.
        CzechDesktop czech;
        dialog.showDownload(item, 12'400'000, 31'000'000);
        drain();
        EXPECT_TRUE(dialog.body()->text().startsWith("Staženo")) << dialog.body()->text().toStdString();
        artwork::writePictures(dialog, "window-download-cs", "updates");
    }

    // Ready: the restart can no longer be called off, so closing only puts the window away.
    dialog.showChecking([&] { ++closed; });
    dialog.showReady(item);
    dialog.close();
    // Still 0 after all the rows too: moving from checking to another state does not call the
    // callback, and neither does closing in the ready state.
    EXPECT_EQ(closed, 0);
    // The same again for the other way out, the OK button instead of closing the window.
    dialog.showChecking([&] { ++closed; });
    dialog.showReady(item);
    dialog.buttons().front()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closed, 0);
    dialog.showDownload(item, 0, std::nullopt);
    // Kept to compare with the button after the next progress report.
    SheetButton *cancel = dialog.buttons().front();
    dialog.showDownload(item, 500000, 2000000);
    EXPECT_EQ(dialog.body()->text(), QString::fromStdString("Downloaded " + Display::fileSize(500000, 2000000) +
                                                            " of " + Display::fileSize(2000000)));
    // Compares pointers, not texts: the very same button must still be there, so a press that is
    // under way is not lost when progress arrives.
    EXPECT_EQ(dialog.buttons(), std::vector<SheetButton *>{cancel}) << "progress keeps the window's button";
    dialog.showRelease({item, {"<b>Not markup</b>"}, true, [&] { ++installs; }, [] {}});
    EXPECT_EQ(dialog.body()->text(), "<b>Not markup</b>") << "notes are plain text";
    // The last button is "Install and Restart", as the order in the rows above shows. None of
    // those rows pressed it, so this is the first install counted.
    dialog.buttons().back()->click();
    EXPECT_EQ(installs, 1);
    // No notes and no way to install: the body then explains why there is only an OK button.
    dialog.showRelease({item, {}, false, [] {}, [] {}});
    EXPECT_TRUE(dialog.body()->text().contains("This copy can’t update itself."));
    dialog.close();
    // The release was given empty callbacks, so this count comes from the one passed to
    // showChecking. The window keeps it through the later states, and only the ready state holds
    // it back.
    EXPECT_EQ(closed, 1) << "closing the window ends the session";
}

// A download of unknown size starts at 0 bytes: nothing to tell until bytes
// arrive, then the amount shows and follows the progress, also once a size
// becomes known, and the window grows to hold it.
using UpdateWindowAmount = UpdateViews;

TEST_F(UpdateWindowAmount, ShowsOnceBytesArriveOfASizeKnownOrNot) {
    UpdateItem item{"2.3", "230"};
    struct Step {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        QString amount; // empty: none shown
    };
    const QString of31 = QString::fromStdString("Downloaded " + Display::fileSize(12'400'000, 31'000'000) + " of " +
                                                Display::fileSize(31'000'000));
    // The first two steps are equal on purpose: a second report of 0 bytes must not bring up the
    // amount either. The last step adds a total halfway through, which changes the text to
    // "Downloaded … of …".
    const std::vector<Step> steps = {
        {0, std::nullopt, {}},
        {0, std::nullopt, {}},
        {4'096, std::nullopt, QString::fromStdString(Display::fileSize(4'096))},
        {2'500'000, std::nullopt, QString::fromStdString(Display::fileSize(2'500'000))},
        {12'400'000, 31'000'000, of31},
    };
    UpdateDialog dialog;
    // A check comes first, as it supplies the Cancel button that the download then keeps.
    dialog.showChecking([] {});
    for (std::size_t at = 0; at < steps.size(); ++at) {
        const Step &step = steps[at];
        SCOPED_TRACE("step " + std::to_string(at));
        dialog.showDownload(item, step.received, step.total);
        drain();
        EXPECT_EQ(dialog.title()->text(), "Downloading version 2.3…");
        EXPECT_EQ(dialog.body()->isVisibleTo(&dialog), !step.amount.isEmpty());
        if (!step.amount.isEmpty()) {
            EXPECT_EQ(dialog.body()->text(), step.amount);
        }
        // Only a visible text counts, since a hidden label may hold anything.
        EXPECT_FALSE(dialog.body()->isVisibleTo(&dialog) && dialog.body()->text().contains("0 bytes"));
        // Checked at each step, because the amount first appears at step 2 and the window has to
        // grow at that point.
        EXPECT_EQ(dialog.height(), dialog.layout()->totalHeightForWidth(UpdateDialog::dialogWidth))
            << "tall enough for the amount";
        // Step 3 is 2,500,000 bytes with no total, the last one before the size becomes known.
        if (at == 3)
            artwork::writePictures(dialog, "window-download-unknown-size", "updates");
    }
    EXPECT_EQ(dialog.buttons().size(), 1u) << "progress keeps the window's Cancel";
}

} // namespace
} // namespace caldrix
