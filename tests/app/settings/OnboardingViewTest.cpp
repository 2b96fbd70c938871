// The welcome sheet over a store of fakes: what the choosing and blocked
// states show, what Start and "Continue for now" do to the login item and
// the onboarding flag, and the sheet in a shown main window with the
// application's own registry.

#include "app/settings/views/OnboardingView.h"

#include "../updates/FakeUpdateEngine.h"
#include "app/components/CheckBox.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/SheetButton.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/settings/views/LoginItemFeedback.h"
#include "app/updates/AppUpdater.h"
#include "core/base/DataFolder.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "SettingsFixtures.h"

#include <QPointer>

namespace caldrix::settings {
namespace {

// Presses the sheet's own buttons and judges the outcome by the fakes behind its store, so call
// counts on the login item matter as much as the texts on show. A test usually scripts the login
// item first, then builds the view, clicks, and lets queued work drain before it looks. The first
// fixture has to size the view by hand because no dialog surrounds it, while the second builds a
// main window and takes the view out of the sheet that window put up. The private preview override
// outlives a single view, so the first fixture clears it after each test.
const QString headline = "Your AI finished.\nWhat\u2019s still running?";
const QString footer = "Real readings. Unsolicited opinions.";
const QString previewLine = "Private preview \u00b7 separate collection \u00b7 public updates disabled";

// The height the sheet's texts need at its width: what its dialog gives it.
int naturalHeight(const OnboardingView &view) {
    // Wrapped text gets taller as it gets narrower, so the height only means something for one
    // width. Asking the layout with the sheet's fixed width gives the same answer whatever size
    // the view has at the moment.
    return view.layout()->totalHeightForWidth(OnboardingView::sheetWidth);
}

// The flame stands clear above the headline, the first text below it.
void expectFlameAboveHeadline(const OnboardingView &view) {
    // Counts on the headline being the second item of the layout; another item put before it would
    // make this compare the wrong widget. widget() is null for a spacer or a nested layout, which
    // the check below catches. A failed ASSERT leaves only this helper, and the calling test goes
    // on.
    const QWidget *headline = view.layout()->itemAt(1)->widget();
    ASSERT_NE(headline, nullptr);
    EXPECT_LT(view.mascot()->geometry().bottom(), headline->geometry().top());
}

// The sheet alone over a live store whose login item the test scripts, at
// its natural height: alone it is a window, which showing would keep within
// two thirds of the screen.
class OnboardingWelcome : public ::testing::Test {
protected:
    // A destructor runs even when an ASSERT ended the test early, so an override set in one test
    // cannot reach the next.
    ~OnboardingWelcome() override { AppData::overridePrivatePreview(std::nullopt); }

    // Settles the new view before fitHeight measures its layout. The view refers to the harness's
    // store, so it has to go first; held as a local of the test body it does, since the fixture's
    // members outlive that body.
    std::unique_ptr<OnboardingView> open() {
        auto view = std::make_unique<OnboardingView>(*harness.store, *harness.store);
        settle(*view);
        fitHeight(*view);
        return view;
    }

    // Needed again when the texts change after opening: a login error adds a message and a second
    // button, and the sheet then needs more height than it was first given.
    static void fitHeight(OnboardingView &view) {
        view.resize(OnboardingView::sheetWidth, naturalHeight(view));
        settle(view);
        expectFlameAboveHeadline(view);
    }

    Harness harness;
};

TEST_F(OnboardingWelcome, TheChoosingStateShowsTheFlameTheTextsAndStart) {
    // Pins the public form, so the list below holds the two update texts whatever the build would
    // report by itself.
    AppData::overridePrivatePreview(false);
    auto view = open();
    EXPECT_EQ(view->width(), OnboardingView::sheetWidth);
    ASSERT_NE(view->mascot(), nullptr);
    EXPECT_EQ(view->mascot()->mood(), MascotMood::busy);
    EXPECT_TRUE(view->mascot()->topic().empty());
    EXPECT_EQ(view->mascot()->size(), QSize(150, 150));

    std::vector<QString> texts = shownTexts(*view);
    // The whole list is compared, so a missing text, an extra one or a changed order fails alike.
    // Hidden widgets are left out by shownTexts, which is why "Continue for now" is not among the
    // eleven.
    std::vector<QString> expected = {headline,
                                     "Find apps and servers using your computer. Stop what you don\u2019t need.",
                                     "Entirely local",
                                     "No setup",
                                     "No account required",
                                     "Check for updates daily",
                                     "Update checks only. No process data sent.",
                                     "Launch at login",
                                     "Starts quietly in the tray when you sign in. You can turn this off in Settings.",
                                     "Start using the app",
                                     footer};
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(view->loginChoice()->isChecked());
    EXPECT_TRUE(view->login());
    EXPECT_EQ(view->previewLine(), nullptr);
    ASSERT_NE(view->updateChoice(), nullptr);
    EXPECT_TRUE(view->updateChoice()->isChecked());
    // isVisibleTo asks whether the button would show if the view did, so the answer does not
    // depend on the view itself being on the screen.
    EXPECT_FALSE(view->continueButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->feedback()->isVisibleTo(view.get()));
}

TEST_F(OnboardingWelcome, APrivatePreviewSaysSoWhereTheUpdateChoiceWouldStand) {
    AppData::overridePrivatePreview(true);
    auto view = open();
    ASSERT_NE(view->previewLine(), nullptr);
    EXPECT_EQ(view->previewLine()->text(), previewLine);
    std::vector<QString> texts = shownTexts(*view);
    // Finds the last chip and reads on from there: one step further is the preview line, two steps
    // the login choice. The two update texts of the public form would otherwise stand in between.
    auto chips = std::find(texts.begin(), texts.end(), QString("No account required"));
    ASSERT_NE(chips, texts.end());
    EXPECT_EQ(*(chips + 1), previewLine) << "after the chips, before the login choice";
    EXPECT_EQ(*(chips + 2), "Launch at login");
    EXPECT_EQ(view->updateChoice(), nullptr);
}

TEST_F(OnboardingWelcome, TheUpdateChoiceWritesTheUpdaterAndShowsWhatItHolds) {
    AppData::overridePrivatePreview(false);
    FakeUpdateEngine *engine = nullptr;
    AppUpdater::Environment environment;
    // The updater owns the engine, and the test keeps a bare pointer to look at it. That pointer
    // stays null until the updater asks for an engine, so the check after the click also shows
    // that one was made.
    environment.makeEngine = [&engine](UpdateEngineDelegate &delegate) {
        auto made = std::make_unique<FakeUpdateEngine>(delegate);
        engine = made.get();
        return made;
    };
    AppUpdater updater(std::move(environment));
    // Declared after the updater, so the view is destroyed first and does not outlive the object
    // it was given.
    auto view = std::make_unique<OnboardingView>(*harness.store, *harness.store, nullptr, &updater);
    settle(*view);
    EXPECT_TRUE(view->updateChoice()->isChecked());
    view->updateChoice()->click();
    ASSERT_NE(engine, nullptr) << "writing configures the updater";
    EXPECT_EQ(engine->starts, 0) << "without starting it";
    EXPECT_FALSE(engine->automatic.get());
    EXPECT_FALSE(view->updateChoice()->isChecked());
    // Two steps are scripted here. Setting automatic from outside must bring the tick back without
    // a click. The next click then asks for off, the engine refuses and stays on, and the box has
    // to return to ticked instead of showing what was asked.
    engine->refuseOff = true;
    engine->automatic = true;
    ASSERT_TRUE(waitUntil([&] { return view->updateChoice()->isChecked(); })) << "follows the updater";
    view->updateChoice()->click();
    EXPECT_TRUE(view->updateChoice()->isChecked()) << "the updater kept its value";
}

TEST_F(OnboardingWelcome, TheToggleChangesOnlyTheChoiceUntilStart) {
    auto view = open();
    view->loginChoice()->click();
    EXPECT_FALSE(view->login());
    // Both are counts, so a sum of 0 means that neither call was made.
    EXPECT_EQ(harness.login->registrations + harness.login->unregistrations, 0);
    EXPECT_FALSE(harness.store->hasOnboarded().get());
}

// What pressing Start does, by the login item's answers.
struct StartCase {
    const char *name;
    LoginItemState state;
    // The text the fake's registration fails with; nullopt lets it succeed.
    std::optional<std::string> registerError;
    // The choice starts ticked, so a single click is enough to clear it.
    bool untick;
    bool onboarded;
    int registrations;
    int unregistrations;
    QString message; // empty: none shown
};

// GoogleTest finds this by its name and the argument's type, and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const StartCase &row, std::ostream *out) {
    *out << row.name;
}

class OnboardingStart : public OnboardingWelcome, public ::testing::WithParamInterface<StartCase> {};

TEST_P(OnboardingStart, AppliesTheChoiceAndFinishesOnlyWhenTheLoginItemTookIt) {
    const StartCase &row = GetParam();
    // Scripted before the view opens, so whatever is read on opening already sees this row's
    // state.
    harness.login->state = row.state;
    harness.login->registerError = row.registerError;
    auto view = open();
    if (row.untick)
        view->loginChoice()->click();
    view->startButton()->click();
    drain();

    EXPECT_EQ(harness.store->hasOnboarded().get(), row.onboarded);
    EXPECT_EQ(harness.login->registrations, row.registrations);
    EXPECT_EQ(harness.login->unregistrations, row.unregistrations);
    EXPECT_EQ(view->feedback()->message(), row.message);
    // The way past is offered exactly when there is a message. In the needsApproval row there is
    // none, so Start neither finishes nor shows the second button.
    EXPECT_EQ(view->continueButton()->isVisibleTo(view.get()), !row.message.isEmpty());
    // Nothing here sends anyone to another platform's settings.
    EXPECT_FALSE(showsPart(*view, "System Settings"));
    EXPECT_FALSE(showsPart(*view, "Login Items"));
}

// A call is made only where choice and item differ: ticked with an enabled item gives 0
// registrations, unticked with an enabled item gives 1 removal. A failed registration still counts
// as 1, because the fake counts attempts.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnboardingStart,
    ::testing::Values(
        StartCase{"tickedRegisters", LoginItemState::notRegistered, std::nullopt, false, true, 1, 0, {}},
        StartCase{"tickedAlreadyRegistered", LoginItemState::enabled, std::nullopt, false, true, 0, 0, {}},
        StartCase{"untickedWithoutItem", LoginItemState::notRegistered, std::nullopt, true, true, 0, 0, {}},
        StartCase{"untickedRemovesTheItem", LoginItemState::enabled, std::nullopt, true, true, 0, 1, {}},
        StartCase{"registrationError", LoginItemState::notRegistered, std::string("autostart folder is read-only"),
                  false, false, 1, 0, "Could not change launch at login: autostart folder is read-only"},
        // Approval never occurs here; a scripted one blocks without words.
        StartCase{"needsApproval", LoginItemState::requiresApproval, std::nullopt, false, false, 0, 0, {}}),
    [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingWelcome, ARegistrationErrorShowsInTheWarningColourAndContinueFinishesAsThingsAre) {
    harness.login->registerError = "permission denied";
    auto view = open();
    view->startButton()->click();
    drain();
    PaletteLabel *message = view->feedback()->label();
    EXPECT_EQ(message->text(), "Could not change launch at login: permission denied");
    EXPECT_EQ(message->color(), Palette::warningText.in(message));
    ASSERT_TRUE(view->continueButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->continueButton()->text(), "Continue for now");

    view->continueButton()->click();
    EXPECT_TRUE(harness.store->hasOnboarded().get());
    EXPECT_EQ(harness.login->registrations, 1) << "no second attempt";
}

TEST_F(OnboardingWelcome, TheMessageClearingReturnsToChoosing) {
    harness.login->registerError = "permission denied";
    auto view = open();
    view->startButton()->click();
    ASSERT_TRUE(view->continueButton()->isVisibleTo(view.get()));
    // No drain follows, so the view has to react to the store within this very call.
    harness.store->setLoginError(std::nullopt);
    EXPECT_FALSE(view->continueButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->feedback()->isVisibleTo(view.get()));
}

TEST_F(OnboardingWelcome, OutsideTextInTheMessageStaysPlain) {
    // Holds what a careless formatter would take up: tags for rich text, %1 for QString::arg and
    // {1} for format strings. All of it has to come back unchanged.
    harness.login->registerError = "<b>bold</b> %1 {1}";
    auto view = open();
    view->startButton()->click();
    EXPECT_EQ(view->feedback()->message(), "Could not change launch at login: <b>bold</b> %1 {1}");
}

TEST_F(OnboardingWelcome, PicturesInBothLanguagesAndWithAnError) {
    AppData::overridePrivatePreview(false);
    auto english = open();
    artwork::writePictures(*english, "welcome-en", "settings");
    {
        // The block ends the Czech desktop before the failing sheet is built. Inside it the view
        // is declared later, so it is destroyed while that desktop still stands.
        CzechDesktop desktop;
        auto czech = open();
        EXPECT_TRUE(showsText(*czech, "Začít používat aplikaci"));
        artwork::writePictures(*czech, "welcome-cs", "settings");
    }
    harness.login->registerError = "could not write ~/.config/autostart/caldrix.desktop: Read-only file system";
    auto failed = open();
    failed->startButton()->click();
    drain();
    fitHeight(*failed);
    artwork::writePictures(*failed, "welcome-error", "settings");
}

// The sheet as the main window shows it, with the application's registry.
class OnboardingSheet : public ::testing::Test {
protected:
    std::unique_ptr<MainWindow> windowOf(CaldrixStore &store) {
        auto made = std::make_unique<MainWindow>(store, scenes, nullptr);
        settle(*made);
        drain();
        return made;
    }
    // Null both when no sheet is up and when the sheet up is a different one, so callers check the
    // result before using it.
    static OnboardingView *welcomeIn(MainWindow &window) {
        QDialog *sheet = window.sheets().shown();
        return sheet == nullptr ? nullptr : sheet->findChild<OnboardingView *>();
    }

    Harness harness;
    SceneRegistry scenes = applicationScenes();
};

TEST_F(OnboardingSheet, OpensOverAFreshProfileIgnoresEscapeAndReturnPressesStart) {
    CaldrixStore &store = *harness.store;
    ASSERT_FALSE(store.hasOnboarded().get());
    auto window = windowOf(store);
    ASSERT_EQ(window->sheets().shownRole(), WindowSheets::Role::welcome);
    // A closed sheet may be deleted or merely hidden. QPointer turns null by itself on deletion,
    // which lets the last check accept either without touching a dead object.
    QPointer<QDialog> sheet = window->sheets().shown();
    OnboardingView *view = welcomeIn(*window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->startButton()->isDefault());
    // In a QDialog an autoDefault button takes over Return once it has the focus. With it off on
    // the others, Return keeps meaning Start wherever the focus is.
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        if (button != view->startButton()) {
            EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        }
    }

    // QDialog closes on Escape by default. The key goes to the view, from which an unhandled key
    // passes up to its parents, and then straight to the dialog, so both ways in are covered.
    pressKey(*view, Qt::Key_Escape);
    pressKey(*sheet, Qt::Key_Escape);
    drain();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(store.hasOnboarded().get());

    // A dialog answers Return by clicking its default button. The one registration below tells
    // Start from "Continue for now", which finishes without registering.
    pressKey(*sheet, Qt::Key_Return);
    drain();
    EXPECT_EQ(harness.login->registrations, 1);
    EXPECT_TRUE(store.hasOnboarded().get());
    EXPECT_EQ(window->sheets().shown(), nullptr);
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
}

// However short the screen, the sheet keeps the height its texts need: a
// squeezed one lays the headline over the flame.
TEST_F(OnboardingSheet, OpensAtTheHeightItsTextsNeed) {
    auto window = windowOf(*harness.store);
    OnboardingView *view = welcomeIn(*window);
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->height(), naturalHeight(*view));
    expectFlameAboveHeadline(*view);
}

TEST_F(OnboardingSheet, OpensBlockedOverAnEarlierLoginMessage) {
    CaldrixStore &store = *harness.store;
    // Set before the window exists, so the sheet must read the message while it is being built;
    // nobody presses Start here.
    store.setLoginError(std::string("Could not change launch at login: permission denied"));
    auto window = windowOf(store);
    OnboardingView *view = welcomeIn(*window);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->continueButton()->isVisibleTo(view));
    EXPECT_EQ(view->feedback()->message(), "Could not change launch at login: permission denied");
}

TEST_F(OnboardingSheet, InAPreviewStoreStartClosesWithoutTouchingTheLoginItem) {
    // A harness made from a snapshot holds a preview store. It has its own login item, whose
    // counters are the ones read at the end, and it is declared before the window so that it
    // outlives it.
    Harness preview(fanSnapshot(FanAvailability::unavailable));
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(false);
    auto window = windowOf(store);
    OnboardingView *view = welcomeIn(*window);
    ASSERT_NE(view, nullptr);
    view->startButton()->click();
    drain();
    EXPECT_TRUE(store.hasOnboarded().get());
    EXPECT_EQ(window->sheets().shown(), nullptr);
    EXPECT_EQ(preview.login->reads + preview.login->registrations, 0);
}

} // namespace
} // namespace caldrix::settings
