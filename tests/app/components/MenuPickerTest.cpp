// The pop-up choice: its choices and current one, the menu, the keyboard,
// what screen readers get, the list pages' pickers in Czech, and pictures.

#include "app/components/MenuPicker.h"

#include "app/components/SearchField.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/StoreLinks.h"
#include "app/stop/StopSelection.h"
#include "AppFixtures.h"
#include "EventLoop.h"
#include "Pictures.h"

#include <QAccessible>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <vector>

namespace caldrix::menupickertest {
namespace {

using artwork::schemeName;

using Picker = caldrix::MenuPicker;

// Sends the press straight to the target, which therefore needs neither focus nor an active
// window. No release follows, so whatever the tests expect has to happen on the press itself.
void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}

// Whether any pixel of the icon's image at 16 pt is drawn.
bool inked(const QIcon &icon) {
    // An icon without a picture gives an empty image, the loops do not run and the answer is
    // false. That is how entries() tells an unchecked entry from a checked one.
    QImage image = icon.pixmap(16, 16).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// A picker of three sort orders on a card, recording every pick.
class MenuPicker : public ::testing::Test {
protected:
    // The members below are already built when this runs. Adding the picker to the column makes it
    // a child of host, which then owns it.
    MenuPicker() {
        host.resize(300, 80);
        picker->setChoices({{"cpu", "CPU usage"}, {"memory", "Memory"}, {"rnd", "R&D"}});
        picker->setAccessibleName("Sort");
        column->addWidget(picker);
        // Takes up the spare height, so that the picker keeps the height it asks for instead of
        // being stretched to fill the host.
        column->addStretch(1);
    }

    // The menu's entries as the menu draws them, the checked one marked.
    std::vector<std::string> entries() const {
        // Works only while the menu is open, as picker->menu() is null otherwise. The text is the
        // action's raw one, so an escaped "&" appears as "&&".
        std::vector<std::string> shown;
        for (QAction *action : picker->menu()->actions())
            shown.push_back((inked(action->icon()) ? "* " : "  ") + action->text().toStdString());
        return shown;
    }

    // The order of these members counts. They are destroyed from the last to the first, so host
    // and its widgets go before picked, which the picker's callback writes to, and before the
    // store in harness, which a search field may use.
    fixtures::StoreHarness harness;
    std::vector<std::string> picked;
    fixtures::Backdrop host{Palette::card};
    QVBoxLayout *column = new QVBoxLayout(&host);
    Picker *picker = new Picker([this](const std::string &value) { picked.push_back(value); });
};

TEST_F(MenuPicker, ShowsTheCurrentChoiceOnlyAsTheCallerSetsIt) {
    EXPECT_EQ(picker->currentValue(), std::nullopt);
    EXPECT_EQ(picker->currentText(), "");
    picker->setCurrentValue("memory");
    EXPECT_EQ(picker->currentText(), "Memory");
    EXPECT_TRUE(picked.empty()) << "showing a value is not a pick";
    // No choice has this value, so the current one is cleared; "memory" does not stay.
    picker->setCurrentValue("disk");
    EXPECT_EQ(picker->currentValue(), std::nullopt);

    // New choices keep the current one while its value is still there,
    // wherever it now stands.
    picker->setCurrentValue("memory");
    // The current choice is matched by value, not by its text: "memory" is still there, so the
    // picker now shows the new label. Further down "name" is missing from the new choices, which
    // leaves nothing chosen.
    picker->setChoices({{"cpu", "Využití CPU"}, {"memory", "Paměť"}, {"name", "Název"}});
    EXPECT_EQ(picker->currentText(), "Paměť");
    picker->setChoices({{"name", "Název"}, {"memory", "Paměť"}});
    EXPECT_EQ(picker->currentValue(), "memory");
    picker->setCurrentValue("name");
    picker->setChoices({{"all", "All agents"}, {"codex", "Codex"}});
    EXPECT_EQ(picker->currentValue(), std::nullopt);
    EXPECT_EQ(picker->currentText(), "");
}

TEST_F(MenuPicker, HasTheSearchFieldsHeightAndFillAndTheHandWhileEnabled) {
    auto *field = storeSearchField(*harness.store, "Search all sources", true);
    column->insertWidget(0, field);
    // Heights are only compared once the layout has been applied to both widgets.
    settle(host);
    EXPECT_EQ(picker->height(), field->height());
    EXPECT_EQ(picker->fillColor(), field->fillColor());
    EXPECT_EQ(picker->borderColor().alpha(), 0) << "inset: no border at rest";
    EXPECT_EQ(picker->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(picker->focusPolicy(), Qt::TabFocus);

    // Wide enough for its longest choice.
    int before = picker->sizeHint().width();
    // No choice is current in this test, so the width must come from the list itself. A pick
    // therefore does not change the size the picker asks for.
    picker->setChoices({{"cpu", "CPU usage"}, {"memory", "Memory"}, {"long", "A much longer choice than any before"}});
    EXPECT_GT(picker->sizeHint().width(), before);

    picker->setEnabled(false);
    EXPECT_NE(picker->cursor().shape(), Qt::PointingHandCursor);
    picker->click();
    EXPECT_EQ(picker->menu(), nullptr) << "a disabled picker opens nothing";
}

TEST_F(MenuPicker, TheMenuChecksTheCurrentChoiceAndAPickGoesToTheCaller) {
    picker->setCurrentValue("cpu");
    settle(host);
    picker->click();
    ASSERT_NE(picker->menu(), nullptr);
    // A guarded pointer, because picker->menu() turning null would not show that the menu object
    // itself was deleted.
    QPointer<QMenu> menu = picker->menu();
    EXPECT_TRUE(menu->isVisible());
    // '&' shows as itself, not as a shortcut mark.
    EXPECT_EQ(entries(), (std::vector<std::string>{"* CPU usage", "  Memory", "  R&&D"}));
    // The menu opens with the current choice active, so a single Down below lands on "Memory".
    EXPECT_EQ(menu->activeAction(), menu->actions().at(0));
    EXPECT_GE(menu->width(), picker->width());
    // Written as "greater than the bottom edge minus one", this lets the menu touch the picker:
    // with the edge at 40, a top of 40 passes and 39 does not.
    EXPECT_GT(menu->mapToGlobal(QPoint(0, 0)).y(), picker->mapToGlobal(QPoint(0, picker->height())).y() - 1);
    EXPECT_FALSE(menu->mask().isEmpty()) << "shaped to its rounded card";

    // Chosen from the menu's keyboard: down one, then Return.
    press(menu, Qt::Key_Down);
    press(menu, Qt::Key_Return);
    // The callback only records the value, so the new text checked next was set by the picker
    // itself. This differs from setCurrentValue, which changes the text without calling back.
    EXPECT_EQ(picked, std::vector<std::string>{"memory"});
    EXPECT_EQ(picker->currentText(), "Memory");
    drain();
    EXPECT_TRUE(menu.isNull()) << "the menu goes when it closes";
    EXPECT_EQ(picker->menu(), nullptr);

    picker->click();
    // The menu is built anew on each opening, so the mark has moved to the entry picked before.
    EXPECT_EQ(entries(), (std::vector<std::string>{"  CPU usage", "* Memory", "  R&&D"}));
    press(picker->menu(), Qt::Key_Escape);
    drain();
    EXPECT_EQ(picker->menu(), nullptr);
    EXPECT_EQ(picked, std::vector<std::string>{"memory"}) << "Escape picks nothing";
}

TEST_F(MenuPicker, KeysOpenTheMenuOrStepThroughTheChoices) {
    picker->setCurrentValue("cpu");
    settle(host);
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Enter on the keypad arrives with KeypadModifier, which must not stop it from opening the
    // menu. Down opens the menu only together with Alt; alone it steps through the choices, as
    // tested below.
    const Case opening[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                            {"Return", Qt::Key_Return, Qt::NoModifier},
                            {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
                            {"Alt+Down", Qt::Key_Down, Qt::AltModifier}};
    for (const Case &c : opening) {
        SCOPED_TRACE(c.name);
        press(picker, c.key, c.modifiers);
        ASSERT_NE(picker->menu(), nullptr);
        // The menu has to be gone before the next key, or it would satisfy that key's check in its
        // place.
        picker->menu()->close();
        drain();
        EXPECT_EQ(picker->menu(), nullptr);
    }
    EXPECT_TRUE(picked.empty());

    // The arrows step and stop at either end.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up})
        press(picker, key);
    // Six presses make four picks. From "cpu", Down gives "memory" and "rnd" and the third has
    // nowhere to go; Up gives "memory" and "cpu" and the last one stops. A press at either end
    // does not call back.
    EXPECT_EQ(picked, (std::vector<std::string>{"memory", "rnd", "memory", "cpu"}));
    EXPECT_EQ(picker->menu(), nullptr);
}

TEST_F(MenuPicker, ScreenReadersGetAMenuButtonWithItsNameAndChoice) {
    picker->setCurrentValue("cpu");
    settle(host);
    // Fetched once and kept: the value read after the key press comes from the same interface, so
    // it must follow the picker and not be a copy from the time of the query.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(shown->text(QAccessible::Name), "Sort");
    EXPECT_EQ(shown->text(QAccessible::Value), "CPU usage");
    press(picker, Qt::Key_Down);
    EXPECT_EQ(shown->text(QAccessible::Value), "Memory");

    ASSERT_NE(shown->actionInterface(), nullptr);
    shown->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(picker->menu(), nullptr) << "pressing opens the menu";
}

TEST_F(MenuPicker, TheListPagesPickersFollowTheLanguage) {
    CaldrixStore &store = *harness.store;
    // One project credited to Codex is what gives the agent picker a second choice beside "All
    // agents".
    store.setSnapshot(fixtures::snapshotOf({fixtures::creditedTo(
        fixtures::projectGroup("web", {ProcessSample(fixtures::processFields(1, "node"))}), "Codex")}));
    store.setPage(Page::projects);
    StopSelection selection;
    GroupListView page(store, selection);
    page.resize(780, 400);
    settle(page);
    EXPECT_EQ(page.sortPicker()->height(), page.searchField()->height());
    // Joins what a screen reader gets with the full list of choices, for example "Sort: CPU usage
    // of CPU usage, Memory, Name", so one comparison covers name, value and choices.
    auto described = [](Picker *shown) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(shown);
        return read->text(QAccessible::Name) + ": " + read->text(QAccessible::Value) + " of " +
               shown->texts().join(", ");
    };
    EXPECT_EQ(described(page.sortPicker()), "Sort: CPU usage of CPU usage, Memory, Name");
    EXPECT_EQ(described(page.agentPicker()), "Agent: All agents of All agents, Codex");

    // The page already exists at this point, so its pickers must change their texts in place.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    EXPECT_EQ(described(page.sortPicker()), "Řazení: Procesor of Procesor, Paměť, Název");
    EXPECT_EQ(described(page.agentPicker()), "Agent: Všichni agenti of Všichni agenti, Codex");
    // The stored value stays English whatever is shown.
    page.sortPicker()->click();
    // Entry 2 is "Název". The store must receive SortOrder::name although the text picked was
    // Czech.
    page.sortPicker()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(store.sort.get(), SortOrder::name);
    EXPECT_EQ(page.sortPicker()->currentText(), "Název");
}

TEST_F(MenuPicker, Pictures) {
    picker->setCurrentValue("cpu");
    // Has no callback, as nothing is picked from it. It has no parent until the column takes it
    // in, and AlignLeft there keeps it at its own width instead of the full one.
    auto *plain = new Picker({}, false);
    plain->setChoices({{"2 fans", "2 fans"}, {"Fanless", "Fanless"}});
    plain->setCurrentValue("Fanless");
    column->insertWidget(1, plain, 0, Qt::AlignLeft);
    host.resize(260, 110);
    settle(host);
    host.activateWindow();
    // A widget gets the keyboard focus only in an active window, and activation may come later, so
    // the test waits before it sets the focus for the pictures.
    ASSERT_TRUE(waitUntil([&] { return host.isActiveWindow(); }));
    picker->setFocus(Qt::TabFocusReason);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&host, scheme);
        std::string file = std::string("components/menu-picker-") + schemeName(scheme) + ".png";
        EXPECT_TRUE(PreviewRenderer::write(host, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
    }
    // The menu is a window of its own and does not appear in the host's picture, so it gets its
    // own. It is opened after the scheme is set and closed before the next one, so each picture
    // shows a menu made under its own scheme.
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&host, scheme);
        picker->click();
        ASSERT_NE(picker->menu(), nullptr);
        std::string file = std::string("components/menu-picker-menu-") + schemeName(scheme) + ".png";
        EXPECT_TRUE(PreviewRenderer::write(*picker->menu(), QString::fromStdString(testOutputPath(file).string()), 2))
            << file;
        picker->menu()->close();
        drain();
    }
}

} // namespace
} // namespace caldrix::menupickertest
