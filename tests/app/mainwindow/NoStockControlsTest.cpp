// Every control in the main window is one of the application's own: with each
// page shown in turn, the overview's help popovers and preview controls open,
// every picker's menu open and the batch stop sheet up, no stock combo box,
// no stock check box and no scroll bar with arrow buttons is to be found.

#include "WindowFixtures.h"

#include "core/base/DataFolder.h"
#include "app/components/MenuPicker.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/overview/views/OverviewAttention.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/overview/views/OverviewPreviewControls.h"
#include "app/overview/views/OverviewView.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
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

    // The application's own views wherever it has them.
    const SceneRegistry &scenes = SceneRegistry::shared();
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

} // namespace
} // namespace caldrix::window
