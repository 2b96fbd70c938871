// What the keyboard does in the sheets and dialogs: Return presses the
// focused button, or the default button where there is one, except buttons
// that stop, trash, restore, reset or clear; Return on a link or a close
// cross does what a click does and presses no other button; Escape closes
// or is refused, the focus
// starts inside a sheet and comes back inside after a save panel, and Tab
// reaches every control of every sheet, each showing that it has the focus.

#include "../mainwindow/WindowFixtures.h"
#include "app/components/AlertSheet.h"
#include "app/components/ImageExport.h"
#include "app/components/MenuPicker.h"
#include "app/components/SheetButton.h"
#include "app/components/TextField.h"
#include "app/updates/views/UpdateDialog.h"
#include "EventLoop.h"
#include "EverySheet.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "ScopedEnv.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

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
        waitUntil([&] { return sheet.isVisible(); });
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
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == save; }));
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
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == save; }))
            << "focus in "
            << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className()
                                                       : "nothing");
        EXPECT_EQ(QApplication::activeWindow(), &sheet);
    }
}

// Every sheet and dialog -------------------------------------------------------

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
    return open.window != nullptr && waitUntil([&] { return QApplication::activeWindow() == open.window; });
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

// What a button is called: its text, else its accessible name.
std::string nameOf(const QAbstractButton &button) {
    return (button.text().isEmpty() ? button.accessibleName() : button.text()).toStdString();
}

// A button a click sets off, not a choice that a click flips or a pop-up
// menu's button: Return on it does what the click does.
bool clicksOnReturn(const QAbstractButton &button) {
    return qobject_cast<const QPushButton *>(&button) == nullptr && !button.isCheckable() &&
           dynamic_cast<const MenuPicker *>(&button) == nullptr;
}

// The names of the buttons of a sheet that a key pressed, in order.
class Presses {
public:
    explicit Presses(QWidget &sheet) {
        for (QAbstractButton *button : sheet.findChildren<QAbstractButton *>())
            QObject::connect(button, &QAbstractButton::pressed, &m_context,
                             [this, button] { m_texts.push_back(nameOf(*button)); });
    }
    std::vector<std::string> take() { return std::exchange(m_texts, {}); }

private:
    QObject m_context;
    std::vector<std::string> m_texts;
};

std::vector<std::string> textsOf(const char *button) {
    return button != nullptr ? std::vector<std::string>{button} : std::vector<std::string>{};
}

// Return from the first focus presses the row's button, and its action runs.
void checkReturn(OpenSheet &open, const SheetCase &row) {
    ASSERT_TRUE(activeSheet(open));
    Presses presses(*open.window);
    press(keyReceiver(), Qt::Key_Return);
    drain();
    EXPECT_EQ(presses.take(), textsOf(row.returnPresses));
    EXPECT_EQ(open.state(), row.afterReturn);
}

// Return on each push button presses it, unless it is one that never
// answers Return; Return on a link or a cross presses that; then, with the
// focus on each other control, Return presses the named default or nothing
// (a dialog with none would take the last button that had the focus for its
// default). Every button's action is cut first: it would run in earnest.
void checkReturnEverywhere(OpenSheet &open, const SheetCase &row) {
    ASSERT_TRUE(activeSheet(open));
    QWidget &sheet = *open.window;
    for (QAbstractButton *button : sheet.findChildren<QAbstractButton *>())
        if (qobject_cast<QPushButton *>(button) != nullptr || clicksOnReturn(*button))
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    Presses presses(sheet);
    std::vector<QWidget *> stops = tabStops(sheet);
    std::stable_partition(stops.begin(), stops.end(),
                          [](QWidget *stop) { return qobject_cast<QPushButton *>(stop) != nullptr; });
    for (QWidget *stop : stops) {
        SCOPED_TRACE("Return on " + describe(stop));
        stop->setFocus(Qt::TabFocusReason);
        press(stop, Qt::Key_Return);
        // A pop-up choice opens on Return.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        std::vector<std::string> expected = textsOf(row.namedDefault);
        if (auto *button = qobject_cast<QPushButton *>(stop)) {
            std::string text = button->text().toStdString();
            bool refuses = std::find(row.refuseReturn.begin(), row.refuseReturn.end(), text) != row.refuseReturn.end();
            expected = refuses ? std::vector<std::string>{} : std::vector<std::string>{text};
        } else if (auto *painted = qobject_cast<QAbstractButton *>(stop);
                   painted != nullptr && clicksOnReturn(*painted)) {
            expected = {nameOf(*painted)};
        }
        EXPECT_EQ(presses.take(), expected);
    }
}

void checkEscape(OpenSheet &open, const SheetCase &row) {
    ASSERT_TRUE(activeSheet(open));
    press(keyReceiver(), Qt::Key_Escape);
    drain();
    EXPECT_EQ(open.state(), row.afterEscape);
}

// The first control Tab reaches, from the sheet's first focus, that
// matches; none when Tab goes round without one.
QAbstractButton *tabTo(QWidget &sheet, const std::function<bool(QAbstractButton &)> &matches) {
    for (std::size_t turn = 0; turn <= 2 * tabStops(sheet).size() + 1; ++turn) {
        auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        if (button != nullptr && matches(*button))
            return button;
        press(keyReceiver(), Qt::Key_Tab);
    }
    return nullptr;
}

const SheetCase &sheetNamed(const std::string &name) {
    const std::vector<SheetCase> &rows = everySheet();
    auto found = std::find_if(rows.begin(), rows.end(), [&](const SheetCase &row) { return row.name == name; });
    if (found == rows.end())
        throw std::invalid_argument("no sheet " + name);
    return *found;
}

// A person Tabs to a sheet's close cross or link and presses Return: it
// does what a click on it does, never what the sheet's default button does.
TEST(DialogKeys, ReturnOnACrossOrALinkDoesWhatAClickDoes) {
    struct Case {
        const char *sheet;
        const char *control; // its text or accessible name
        const char *afterReturn;
    };
    const Case cases[] = {
        {"reportSheet", "Close report preview", "closed"},
        {"welcomeSheetAfterLoginFailure", "Continue for now", "onboarded"},
        {"backupSetupSignedOut", "Close", "closed"},
        {"backupSetupSignedIn", "Close", "closed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet);
        sheetNamed(c.sheet).open([&c](OpenSheet &open) {
            ASSERT_TRUE(activeSheet(open));
            QAbstractButton *control =
                tabTo(*open.window, [&c](QAbstractButton &button) { return nameOf(button) == c.control; });
            ASSERT_NE(control, nullptr) << "Tab never reaches " << c.control;
            Presses presses(*open.window);
            press(control, Qt::Key_Return);
            drain();
            EXPECT_EQ(presses.take(), std::vector<std::string>{c.control});
            EXPECT_EQ(open.state(), c.afterReturn);
        });
    }
}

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
        SCOPED_TRACE("Return on every control");
        row.open([&row](OpenSheet &open) { checkReturnEverywhere(open, row); });
    }
    {
        SCOPED_TRACE("Escape");
        row.open([&row](OpenSheet &open) { checkEscape(open, row); });
    }
}

INSTANTIATE_TEST_SUITE_P(, DialogKeysOfSheets, ::testing::ValuesIn(everySheet()),
                         [](const ::testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
