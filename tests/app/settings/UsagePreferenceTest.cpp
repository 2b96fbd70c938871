// The usage-statistics row over a real service client: the switch, the
// notes as the client's values change, the details popover, Czech, and
// pictures of its states.

#include "app/settings/views/UsagePreference.h"

#include "../cloud/UsageFixture.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Switch.h"
#include "app/flame/views/HallInfoButton.h"
#include "app/text/AppLocalization.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"
#include "RenderingApplication.h"
#include "SettingsFixtures.h"
#include "WidgetEvents.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace caldrix::usage {
namespace {

using Row = caldrix::UsagePreference;

// isVisibleTo asks whether the note would show if the row did, so no window need be open. A hidden
// note counts as empty, even if it still holds old text.
std::string noteOf(const Row &row) {
    return row.note()->isVisibleTo(&row) ? row.note()->text().toStdString() : std::string();
}

// PaletteLabel has no meta-object of its own, so findChildren cannot pick it.
std::vector<PaletteLabel *> labelsIn(const QWidget &root) {
    // Goes through every descendant widget and keeps those that cast to PaletteLabel and have
    // text. Visibility is not checked, so a hidden label with text would be listed too.
    std::vector<PaletteLabel *> labels;
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (auto *label = dynamic_cast<PaletteLabel *>(widget); label && !label->text().isEmpty())
            labels.push_back(label);
    return labels;
}

// The order is that of the widget tree, not of places on the screen, and the tests compare the
// whole list, so an added or reordered label fails them.
std::vector<std::string> labelTexts(const QWidget &root) {
    std::vector<std::string> texts;
    for (PaletteLabel *label : labelsIn(root))
        texts.push_back(label->text().toStdString());
    return texts;
}

// The row on a canvas as wide as a settings section's content.
struct Framed {
    explicit Framed(ServiceClient &client) : row(new Row(client, Row::detailText)) {
        // With margins of 16 on both sides the row gets 440 - 32 = 408 of width.
        canvas.setFixedWidth(440);
        auto *layout = new QVBoxLayout(&canvas);
        layout->setContentsMargins(16, 12, 16, 12);
        // The row was made without a parent; adding it to the layout makes it a child of canvas,
        // which then deletes it.
        layout->addWidget(row);
        settle(canvas);
    }
    QWidget canvas;
    Row *row; // Owned by canvas.
};

class UsagePreference : public ::testing::Test {
protected:
    UsagePreference() {
        // Qt needs its application object before the first widget is made.
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
        // Both paths answer with acceptance, so a consent that is sent can complete and clear its
        // pending flag.
        service.setRules({{consentPath, {accepted}}, {reportPath, {accepted}}});
    }
    ~UsagePreference() override { AppLocalization::shared().setLanguage(AppLanguage::english); }

    FakeService service;
    // Runs against service, so it is declared after it and destroyed before it.
    UsageRun run{service};
};

TEST_F(UsagePreference, TheNoteFollowsThePendingFlagOfAnIdentityInMemory) {
    ServiceClient &client = run.open();
    Framed framed(client);
    Row &row = *framed.row;
    EXPECT_EQ(noteOf(row), "") << "no identity";
    // Changes the client's fields directly, with no click, to show that the row follows the
    // client's values and not just its own switch.
    client.stage([](auto &fields) { fields.telemetry = true; });
    EXPECT_TRUE(row.toggle()->isChecked()) << "redrawn at once";
    EXPECT_EQ(noteOf(row), "") << "no identity, switch on";

    // The first true is the choice, the second marks its consent as not yet sent, and the client
    // opened next starts from that.
    run.storeIdentity(true, true, 0, "");
    ServiceClient &pending = run.open();
    Framed shown(pending);
    EXPECT_EQ(noteOf(*shown.row), Row::pendingNote);
    EXPECT_GE(shown.row->note()->geometry().top(), shown.row->toggle()->geometry().bottom()) << "under the switch";

    // The schedule's consent is accepted: the note goes with nothing else
    // redrawing the row.
    run.start();
    // Acceptance arrives through the event loop, so the test waits for the flag and then reads the
    // note without touching the row.
    ASSERT_TRUE(waitUntil([&] { return !pending.consentPending.get(); }));
    EXPECT_EQ(noteOf(*shown.row), "");
}

TEST_F(UsagePreference, FlippingTheSwitchSetsTheChoiceOnceWithTheNewValue) {
    // Starts with the choice off and nothing pending, so the first click turns it on and the
    // second off.
    run.storeIdentity(false, false, 0, "");
    ServiceClient &client = run.open();
    Framed framed(client);
    Switch *toggle = framed.row->toggle();
    EXPECT_EQ(toggle->accessibleName().toStdString(), "Share basic usage statistics");
    EXPECT_TRUE(toggle->text().isEmpty()) << "its label is not shown";
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        // Counts are taken anew in each round, so the checks below are about this flip alone: one
        // more write to the store and one more consent request.
        int calls = run.store.calls;
        std::size_t sent = run.sent(consentPath);
        toggle->click();
        EXPECT_EQ(toggle->isChecked(), on);
        EXPECT_EQ(client.telemetry.get(), on);
        EXPECT_EQ(run.store.calls, calls + 1) << "one save";
        EXPECT_EQ(run.storedIdentity().telemetry, on);
        ASSERT_TRUE(waitUntil([&] { return run.sent(consentPath) == sent + 1; }));
        EXPECT_EQ(run.requests(consentPath).back()["payload"]["consent"], on);
        // Lets this flip's consent finish before the next click, so the second round does not
        // start with a transfer still open.
        ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); }));
    }
}

TEST_F(UsagePreference, TheInfoButtonOpensAndClosesTheDetails) {
    ServiceClient &client = run.open();
    Framed framed(client);
    HallInfoButton *info = framed.row->infoButton();
    EXPECT_EQ(info->toolTip().toStdString(), Row::detailText);
    EXPECT_EQ(info->accessibleName().toStdString(), "About usage statistics");
    EXPECT_EQ(info->size(), QSize(22, 22));
    EXPECT_FALSE(framed.row->showingDetails());

    info->click();
    ASSERT_TRUE(framed.row->showingDetails());
    // A QPointer turns null when its widget is deleted, which lets the checks below tell a deleted
    // popover from one that is merely hidden.
    QPointer<QWidget> popover = info->popover();
    EXPECT_EQ(labelTexts(*popover), (std::vector<std::string>{"Shared only if you choose", Row::detailText}));
    for (PaletteLabel *label : labelsIn(*popover)) {
        if (label->text() == "Shared only if you choose") {
            EXPECT_EQ(label->parentWidget()->width(), 290);
        }
    }
    info->click();
    // Closing may leave the deletion to the event loop, so events are run before the pointer is
    // checked.
    drain();
    EXPECT_FALSE(framed.row->showingDetails());
    EXPECT_TRUE(popover.isNull());

    struct Dismissal {
        const char *name;
        std::function<void(QWidget &)> act;
    };
    const Dismissal dismissals[] = {
        {"outside click",
         [](QWidget &shown) {
             // In the popover's own coordinates this is 20 to the left of and 20 above its top
             // left corner, so the press lies outside although it is delivered to the popover.
             QPointF outside(-20, -20);
             QMouseEvent press(QEvent::MouseButtonPress, outside, shown.mapToGlobal(outside), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(&shown, &press);
         }},
        {"Escape",
         [](QWidget &shown) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&shown, &escape);
         }},
    };
    for (const Dismissal &dismissal : dismissals) {
        SCOPED_TRACE(dismissal.name);
        // Each round opens a new popover, since the one before has been deleted.
        info->click();
        ASSERT_TRUE(framed.row->showingDetails());
        popover = info->popover();
        dismissal.act(*popover);
        drain();
        EXPECT_FALSE(framed.row->showingDetails());
        EXPECT_TRUE(popover.isNull());
    }
    // A dismissal that did not come from the button must not leave it thinking the details are
    // open, or this press would close them instead.
    info->click();
    EXPECT_TRUE(framed.row->showingDetails()) << "the next press opens it again";
    info->click();
    drain();
}

TEST_F(UsagePreference, CzechTextsComeFromTheCatalogue) {
    // Set before the client and the row are made, so their texts are Czech from the start.
    CzechDesktop czech;
    // A pending consent brings up the note, which is the third text expected below.
    run.storeIdentity(true, true, 0, "");
    ServiceClient &client = run.open();
    Framed framed(client);
    EXPECT_EQ(labelTexts(*framed.row),
              (std::vector<std::string>{"Statistiky používání", "Volitelné · verze aplikace a\u00A0dny používání",
                                        "Volba se synchronizuje, až budeš online."}));
    EXPECT_EQ(framed.row->toggle()->accessibleName().toStdString(), "Sdílet základní statistiky používání");
    HallInfoButton *info = framed.row->infoButton();
    const std::string detail = lookedUp(Row::detailText).toStdString();
    // Checked against literal Czech, because a lookup that fell back to English would otherwise be
    // compared with itself and pass.
    EXPECT_TRUE(detail.starts_with("Odesílá náhodné ID instalace")) << detail;
    EXPECT_EQ(info->toolTip().toStdString(), detail);
    info->click();
    ASSERT_NE(info->popover(), nullptr);
    EXPECT_EQ(labelTexts(*info->popover()), (std::vector<std::string>{"Sdílí se, jen když si to zvolíš", detail}));
    artwork::writePictures(*info->popover(), "popover-cs", "usage");
    info->click();
    drain();
}

// The row in each state, and its popover, for a person to look at.
TEST_F(UsagePreference, Pictures) {
    // The flags combine: "unsaved" has a stored identity but a failing write, while "refused" has
    // the failing write and no identity either, so the same click ends in a different note.
    struct State {
        const char *name;
        bool telemetry;
        bool pending;
        bool failSave;   // the flip's save fails
        bool noIdentity; // and none can be made for the flip
    };
    const State states[] = {
        {"off", false, false, false, false},   {"on", true, false, false, false},
        {"pending", true, true, false, false}, {"unsaved", false, false, true, false},
        {"refused", false, false, true, true},
    };
    for (const State &state : states) {
        SCOPED_TRACE(state.name);
        // Each state has its own run over the shared service, so a stored identity or failing
        // store does not carry over to the next.
        UsageRun own(service);
        if (!state.noIdentity)
            own.storeIdentity(state.telemetry, state.pending, 0, "");
        ServiceClient &client = own.open();
        Framed framed(client);
        if (state.failSave) {
            // Set after the client is opened, so it is the flip's write that fails.
            own.store.failWrites = true;
            framed.row->toggle()->click();
            ASSERT_EQ(noteOf(*framed.row), state.noIdentity ? Row::refusedNote : Row::unsavedNote);
            // The flip's consent goes out: a transfer still open when the
            // program ends leaves Qt's network objects behind.
            if (!state.noIdentity) {
                // With a stored identity the choice is still sent although it could not be saved;
                // in the refused state there is no consent to wait for.
                ASSERT_TRUE(waitUntil([&] { return !client.consentPending.get(); }));
                drain();
            }
        }
        artwork::writePictures(framed.canvas, state.name, "usage");
    }
    // The fixture's own run, untouched by the states above, is enough here: the details open
    // without a stored identity.
    ServiceClient &client = run.open();
    Framed framed(client);
    framed.row->infoButton()->click();
    ASSERT_NE(framed.row->infoButton()->popover(), nullptr);
    artwork::writePictures(*framed.row->infoButton()->popover(), "popover", "usage");
    // Closed and drained while the row and its client still exist, so the popover does not outlast
    // them.
    framed.row->infoButton()->click();
    drain();
}

} // namespace
} // namespace caldrix::usage
