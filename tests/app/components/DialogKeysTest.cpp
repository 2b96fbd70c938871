// What the keyboard does in the sheets and dialogs: Return presses the
// default button where there is one, Escape closes or is refused, and the
// focus comes back inside a sheet after a save panel.

#include "app/components/AlertSheet.h"
#include "app/components/ImageExport.h"
#include "app/components/SheetButton.h"
#include "app/updates/views/UpdateDialog.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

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

} // namespace
} // namespace caldrix
