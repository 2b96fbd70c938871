// Every control of every window, sheet and dialog is one of the
// application's own: with each page of the main window shown in turn, its
// popovers open, every sheet and dialog up in each of its states, the
// settings window and the tray panel, and every picker's menu open, no stock
// push button, text field, text box, check box, combo box or message box and
// no scroll bar with arrow buttons is to be found. A stock editor inside one
// of the painted fields is theirs: the field paints it.

#include "../mainwindow/WindowFixtures.h"
#include "app/cloud/CloudStore.h"
#include "app/components/MenuPicker.h"
#include "app/components/SearchField.h"
#include "app/components/SheetButton.h"
#include "app/components/TextField.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/overview/views/OverviewAttention.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/overview/views/OverviewPreviewControls.h"
#include "app/overview/views/OverviewView.h"
#include "app/settings/views/SettingsView.h"
#include "app/shell/AppCommands.h"
#include "core/base/DataFolder.h"
#include "EverySheet.h"
#include "InterfaceDefaults.h"

#include <memory>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <set>

namespace caldrix::window {
namespace {

// Whether bar can ever show: a scroll area's bar whose policy is always off
// never does.
bool canShow(QScrollBar *bar) {
    for (QWidget *at = bar->parentWidget(); at != nullptr; at = at->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(at)) {
            if (area->verticalScrollBar() == bar)
                return area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (area->horizontalScrollBar() == bar)
                return area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
    return true;
}

// Whether bar's style gives it step buttons at its ends: the arrows of the
// toolkit's bar, which the slim indicator has none of.
bool arrowed(QScrollBar *bar) {
    bar->ensurePolished();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = 10;
    option.singleStep = 1;
    option.subControls = QStyle::SC_All;
    int thickness = bar->orientation() == Qt::Vertical ? bar->sizeHint().width() : bar->sizeHint().height();
    option.rect = bar->orientation() == Qt::Vertical ? QRect(0, 0, thickness, 200) : QRect(0, 0, 200, thickness);
    QStyle *style = bar->style();
    for (QStyle::SubControl part : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        if (!style->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).isEmpty())
            return true;
    return false;
}

// Whether editor is the one a painted field holds and draws the frame of.
bool inPaintedField(QWidget *editor) {
    QWidget *holder = editor->parentWidget();
    if (auto *field = dynamic_cast<FieldFrame *>(holder))
        return field->focusProxy() == editor;
    if (auto *search = dynamic_cast<SearchField *>(holder))
        return search->lineEdit() == editor;
    return false;
}

// The walk over every shown window, counting what it met.
class ControlWalk {
public:
    void visitShownWindows(const std::string &where) {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                visit(window, where);
    }

    std::vector<std::string> stock;
    std::set<QWidget *> pickers;
    std::set<QWidget *> scrollBars;

private:
    void visit(QWidget *root, const std::string &where) {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *widget : widgets) {
            std::string name = where + ": " + widget->metaObject()->className() + " \"" +
                               widget->accessibleName().toStdString() + "\" in " +
                               (widget->parentWidget() ? widget->parentWidget()->metaObject()->className() : "none");
            if (qobject_cast<QComboBox *>(widget))
                stock.push_back(name + " is a combo box");
            if (qobject_cast<QCheckBox *>(widget))
                stock.push_back(name + " is a check box");
            if (qobject_cast<QMessageBox *>(widget))
                stock.push_back(name + " is a message box");
            // The style would draw any other push button, whatever class derives from it.
            if (qobject_cast<QPushButton *>(widget) && dynamic_cast<SheetButton *>(widget) == nullptr)
                stock.push_back(name + " is a push button");
            if ((qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)) &&
                !inPaintedField(widget))
                stock.push_back(name + " is a bare text editor");
            if (auto *bar = qobject_cast<QScrollBar *>(widget); bar != nullptr && canShow(bar)) {
                scrollBars.insert(bar);
                if (arrowed(bar))
                    stock.push_back(name + " has arrows");
            }
            if (dynamic_cast<MenuPicker *>(widget) != nullptr)
                pickers.insert(widget);
        }
    }
};

void openEachMenu(QWidget &root, ControlWalk &walk, const std::string &where) {
    // findChildren would take every button: the picker has no meta-object of its own.
    std::vector<QPointer<QWidget>> widgets;
    for (QWidget *widget : root.findChildren<QWidget *>())
        widgets.push_back(widget);
    for (const QPointer<QWidget> &widget : widgets) {
        auto *picker = dynamic_cast<MenuPicker *>(widget.data());
        if (picker == nullptr || !picker->isVisible())
            continue;
        picker->openMenu();
        ASSERT_NE(picker->menu(), nullptr) << where;
        walk.visitShownWindows(where + ", a menu open");
        picker->menu()->close();
        drain();
    }
}

class NoStockControls : public ::testing::Test {
protected:
    void SetUp() override { AppData::overridePrivatePreview(true); }
    void TearDown() override { AppData::overridePrivatePreview(std::nullopt); }

    InterfaceDefaults defaults;
    // The application's own views wherever it has them.
    const SceneRegistry &scenes = applicationScenes();
    WindowStore preview{fixtureSnapshot()};
};

TEST_F(NoStockControls, OnAnyPageOrPopupOfTheMainWindow) {
    CaldrixStore &store = *preview.store;
    store.setHasOnboarded(true);
    QAction settings;
    MainWindow window(store, scenes, &settings);
    settle(window);
    drain();
    ControlWalk walk;
    for (Page page : allPages) {
        std::string where(rawValue(page));
        store.showPage(page);
        drain();
        walk.visitShownWindows(where);
        openEachMenu(window, walk, where);
    }

    // The overview's popovers, one at a time.
    store.showPage(Page::overview);
    drain();
    auto *overview = dynamic_cast<OverviewView *>(window.pageView());
    ASSERT_NE(overview, nullptr);
    OverviewMetrics *tiles = overview->metrics();
    for (OverviewMetrics::Tile tile :
         {OverviewMetrics::Tile::cpu, OverviewMetrics::Tile::memory, OverviewMetrics::Tile::fans}) {
        tiles->showHelp(tile);
        ASSERT_NE(tiles->popover(tile), nullptr);
        drain();
        walk.visitShownWindows("a help popover");
        tiles->popover(tile)->close();
        drain();
    }
    overview->attention()->setShowFindingRules(true);
    ASSERT_NE(overview->attention()->rulesPopover(), nullptr);
    walk.visitShownWindows("the finding rules");
    overview->attention()->setShowFindingRules(false);
    drain();
    // The preview controls with a sample chosen, which shows the fan picker.
    ASSERT_NE(tiles->previewHeader(), nullptr);
    tiles->previewHeader()->openControls();
    OverviewPreviewControls *controls = tiles->previewHeader()->controls();
    ASSERT_NE(controls, nullptr);
    controls->segments().back()->click();
    drain();
    ASSERT_TRUE(controls->fanPicker()->isVisible());
    walk.visitShownWindows("the preview controls");
    openEachMenu(*tiles->previewHeader()->popover(), walk, "the preview controls");
    // The offscreen platform closes every popup once its menu has gone.
    if (QWidget *popover = tiles->previewHeader()->popover())
        popover->close();
    drain();

    // The batch stop sheet over a list page.
    store.showPage(Page::apps);
    store.setBatchStopPlan(batchPlanOf("cargo"));
    drain();
    ASSERT_EQ(window.sheets().shownRole(), WindowSheets::Role::batchStop);
    walk.visitShownWindows("the batch stop sheet");

    EXPECT_TRUE(walk.stock.empty()) << ::testing::PrintToString(walk.stock);
    // The walk saw what it looks for: the list pages' two pickers and the
    // fan picker, and the scroll bars of the lists and panels.
    EXPECT_GE(walk.pickers.size(), 3u);
    EXPECT_GE(walk.scrollBars.size(), 3u);
}

// The settings window's form, signed out and signed in, and the tray panel.
TEST_F(NoStockControls, InTheSettingsWindowAndTheTrayPanel) {
    CaldrixStore &store = *preview.store;
    ControlWalk walk;
    for (bool signedIn : {false, true}) {
        std::string where = signedIn ? "the settings signed in" : "the settings signed out";
        CloudAccount cloud(signedIn);
        SettingsServices services;
        services.cloud = &cloud.store();
        SettingsView settings(store, services);
        settings.show();
        drain();
        walk.visitShownWindows(where);
        openEachMenu(settings, walk, where);
    }
    AppCommands commands(store, scenes);
    std::unique_ptr<QWidget> panel(scenes.trayPanel(store, commands, nullptr));
    ASSERT_NE(panel, nullptr);
    panel->show();
    drain();
    walk.visitShownWindows("the tray panel");
    openEachMenu(*panel, walk, "the tray panel");

    EXPECT_TRUE(walk.stock.empty()) << ::testing::PrintToString(walk.stock);
    EXPECT_GE(walk.pickers.size(), 1u) << "the settings' pickers";
}

class NoStockControlsInSheets : public ::testing::TestWithParam<SheetCase> {
protected:
    InterfaceDefaults defaults;
    void SetUp() override { AppData::overridePrivatePreview(false); }
    void TearDown() override { AppData::overridePrivatePreview(std::nullopt); }
};

TEST_P(NoStockControlsInSheets, InEveryState) {
    const SheetCase &row = GetParam();
    ControlWalk walk;
    bool opened = false;
    row.open([&](OpenSheet &open) {
        ASSERT_NE(open.window, nullptr);
        opened = true;
        drain();
        walk.visitShownWindows(row.name);
        openEachMenu(*open.window, walk, row.name);
    });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(walk.stock.empty()) << ::testing::PrintToString(walk.stock);
}

INSTANTIATE_TEST_SUITE_P(, NoStockControlsInSheets, ::testing::ValuesIn(everySheet()),
                         [](const ::testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix::window
