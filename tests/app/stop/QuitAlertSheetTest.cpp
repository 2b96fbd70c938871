#include "app/stop/views/QuitAlertSheet.h"

#include "app/components/AlertSheet.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/text/AppLocalization.h"
#include "DesktopLocale.h"
#include "Pictures.h"
#include "RenderingApplication.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <string>
#include <utility>
#include <vector>

namespace caldrix {
namespace {

// name as the message shows it: the program isolates it with outsideText.
QuitAlert quitAlert(bool force, const std::string &name = "<b>Editor</b>") {
    QuitAlert alert;
    alert.message = (force ? "Force quit " : "Quit ") + name + "?";
    alert.informative = force ? "Unsaved changes may be lost. This closes the application and may interrupt its "
                                "active work."
                              : "Quit lets the app finish work or ask you to save. Force Quit closes it "
                                "immediately; unsaved changes may be lost.";
    alert.critical = force;
    alert.buttons = {"Cancel", force ? "Force Quit" : "Quit"};
    if (!force)
        alert.buttons.push_back("Force Quit");
    alert.cancelIsDefault = true;
    return alert;
}

AlertSheet::Content contentOf(const QuitAlert &alert) {
    QStringList buttons;
    for (const std::string &button : alert.buttons)
        buttons << QString::fromStdString(button);
    return {QString::fromStdString(alert.message), QString::fromStdString(alert.informative), alert.critical, buttons,
            alert.cancelIsDefault};
}

// Once the alert runs, does what a person would to the window-modal sheet.
std::optional<int> answered(const QuitAlert &alert, QWidget &host, std::function<void(AlertSheet &)> act) {
    QTimer::singleShot(0, [act] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *sheet = dynamic_cast<AlertSheet *>(widget); sheet != nullptr && sheet->isVisible()) {
                act(*sheet);
                return;
            }
        ADD_FAILURE() << "no alert shown";
    });
    return showQuitAlert(alert, &host);
}

class QuitAlertLook : public ::testing::Test {
protected:
    QApplication &application = renderingApplication();
};

// Cancel first, the default and drawn so; the action bordered, or
// destructive when it forces; Force Quit destructive. A confirmation with
// no default draws none prominent.
TEST_F(QuitAlertLook, ButtonsTakeTheSheetLooksInTheAlertsOrder) {
    using Look = SheetButton::Look;
    struct Case {
        bool force;
        bool cancelIsDefault;
        QStringList texts;
        std::vector<Look> looks;
    };
    for (const Case &c :
         {Case{false, true, {"Cancel", "Quit", "Force Quit"}, {Look::prominent, Look::bordered, Look::destructive}},
          Case{true, true, {"Cancel", "Force Quit"}, {Look::prominent, Look::destructive}},
          Case{false, false, {"Cancel", "Quit", "Force Quit"}, {Look::bordered, Look::bordered, Look::destructive}}}) {
        SCOPED_TRACE(testing::Message() << "forced " << c.force << ", Cancel the default " << c.cancelIsDefault);
        QuitAlert alert = quitAlert(c.force);
        alert.cancelIsDefault = c.cancelIsDefault;
        AlertSheet sheet(contentOf(alert));
        ASSERT_EQ(sheet.buttons().size(), c.looks.size());
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            EXPECT_EQ(sheet.buttons()[i]->text(), c.texts[static_cast<qsizetype>(i)]);
            EXPECT_EQ(sheet.buttons()[i]->look(), c.looks[i]);
            EXPECT_EQ(sheet.buttons()[i]->isDefault(), i == 0 && c.cancelIsDefault);
        }
    }
}

// A dialog of the program with a close button only, titled with its name;
// the application's name in the message shows as written, markup and all.
TEST_F(QuitAlertLook, ASheetWindowWithoutMinimiseOrMaximise) {
    AlertSheet sheet(contentOf(quitAlert(false)));
    Qt::WindowFlags flags = sheet.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(sheet.windowTitle(), "Caldrix");
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    QStringList texts;
    // PaletteLabel has no meta-object of its own: found as a widget.
    for (QWidget *widget : sheet.findChildren<QWidget *>())
        if (auto *label = dynamic_cast<PaletteLabel *>(widget))
            texts << label->text();
    EXPECT_TRUE(texts.contains("Quit <b>Editor</b>?")) << texts.join(" | ").toStdString();
}

// Over its host window: the pressed button's index; Escape and the
// window's close answer none.
TEST_F(QuitAlertLook, AnswersWithThePressedButtonOrNone) {
    QWidget host;
    host.resize(600, 400);
    host.show();
    EXPECT_EQ(answered(quitAlert(false), host, [](AlertSheet &sheet) { sheet.buttons()[2]->click(); }), 2);
    EXPECT_EQ(answered(quitAlert(false), host, [](AlertSheet &sheet) { sheet.buttons()[1]->click(); }), 1);
    EXPECT_EQ(answered(quitAlert(true), host,
                       [&host](AlertSheet &sheet) {
                           EXPECT_EQ(sheet.parentWidget(), &host) << "over its host's window";
                           QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                           QApplication::sendEvent(&sheet, &escape);
                       }),
              std::nullopt);
    EXPECT_EQ(answered(quitAlert(true), host, [](AlertSheet &sheet) { sheet.close(); }), std::nullopt);
}

// An ordinary application name and one made of markup and a direction
// override, each shown as the program shows names.
TEST_F(QuitAlertLook, Pictures) {
    for (auto [name, suffix] : {std::pair{"Editor", ""}, std::pair{"<b>Editor</b>\u202Eexe.txt", "-hostile"}}) {
        for (bool force : {false, true}) {
            AlertSheet sheet(contentOf(quitAlert(force, outsideText(name))));
            sheet.adjustSize();
            artwork::writePictures(sheet, std::string(force ? "force-quit-alert" : "quit-alert") + suffix, "stop");
        }
    }
}

// The alert as the store makes it on a Czech desktop, every text through the
// catalogue: the default, Cancel, wears the filled look there too.
TEST_F(QuitAlertLook, CzechPictures) {
    CzechDesktop czech;
    AppLocalization &text = AppLocalization::shared();
    for (bool force : {false, true}) {
        QuitAlert alert = quitAlert(force, outsideText("Editor"));
        alert.message = text.text(alert.message);
        alert.informative = text.text(alert.informative);
        for (std::string &button : alert.buttons)
            button = text.text(button);
        EXPECT_NE(alert.buttons.front(), "Cancel");
        AlertSheet sheet(contentOf(alert));
        sheet.adjustSize();
        artwork::writePictures(sheet, force ? "force-quit-alert-cs" : "quit-alert-cs", "stop");
    }
}

} // namespace
} // namespace caldrix
