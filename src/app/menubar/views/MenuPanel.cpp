/*
 * Lays out the tray panel from top to bottom and keeps it in step with the store. Changes to the
 * snapshot or the roast end in refresh, which hands both to the content together with the rows
 * topGroups picks. Showing the panel publishes a sample and pins the busiest ids; hiding it drops
 * them, so the order is chosen afresh at each opening. Height travels the other way: the content's
 * layout requests pass through eventFilter, which reports a height that applyHeight limits by the
 * screen. The buttons that open the main window end in leave, which closes the popup around the
 * panel.
 */
#include "app/menubar/views/MenuPanel.h"

#include "app/components/Buttons.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/lists/views/StoreLinks.h"
#include "app/mascot/views/FlameMark.h"
#include "app/menubar/views/PanelContent.h"
#include "app/store/ListFilters.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreNavigation.h"
#include "app/store/StoreWindows.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr double lowestLimit = 180;
constexpr double highestLimit = 535;
constexpr double screenRoom = 150; // what the body leaves of the visible frame
constexpr int moreWidth = 22;

// text and its arrow, 5 pt apart, as one label.
QWidget *arrowLabel(PaletteLabel *text) {
    auto *label = new QWidget;
    auto *row = new QHBoxLayout(label);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(5);
    // makeFooter creates text without a parent and keeps a pointer to it for retranslate; the
    // label owns it from here on.
    text->setParent(label);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addWidget(new SymbolMark("arrow.up.right", 10, Palette::secondary, label), 0, Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

} // namespace

MenuPanel::MenuPanel(MenuPanelStore store, Commands commands, bool rendering, QWidget *parent)
    : QWidget(parent), m_store(store), m_commands(commands), m_rendering(rendering) {
    setFixedWidth(panelWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(makeTitle());

    PanelContent::Actions actions;
    // Whatever opens the main window takes the panel away, as openMain does.
    actions.inspect = [this](const ApplicationGroup &group) {
        m_store.pages.inspect(group);
        leave();
    };
    actions.findings = findingRowActions(m_store.pages);
    // The capture copies the original open before the assignment replaces it, so the wrapper calls
    // the store's action and not itself.
    actions.findings.open = [this, open = actions.findings.open](const Finding &finding) {
        open(finding);
        leave();
    };
    actions.viewAll = [this] {
        // The page is set first, so the main window comes forward already on it.
        m_store.navigation.setPage(Page::overview);
        openMain();
    };
    m_content = new PanelContent(rendering, std::move(actions));
    m_scroll = scrolledContent(this, stack, m_content, rendering);
    // Without the filter, eventFilter would see no layout requests and the body would not follow
    // the content's height.
    m_content->installEventFilter(this);
    stack->addWidget(new Hairline(Qt::Horizontal, this));
    stack->addWidget(makeFooter());

    m_subscriptions.push_back(m_store.monitoring.snapshot.observe([this] { followSnapshot(); }));
    m_subscriptions.push_back(m_store.monitoring.roast.observe([this] { refresh(); }));
    onLanguageChange(this, [this] { retranslate(); });
    // Groups already held count as seen, so followSnapshot takes only a later step from none to
    // some as an arrival.
    m_hadGroups = !m_store.monitoring.snapshot.get().groups.empty();
    retranslate();
    refresh();
    applyHeight();
}

void MenuPanel::retranslate() {
    if (m_moreButton != nullptr)
        m_moreButton->setAccessibleName(lookedUp("More"));
    m_share->setText(lookedUp("Share report"));
    setPlainHelp(m_share, lookedUp("Preview your computer\u2019s roast, then save or share it"));
    // The translated text may be wider or narrower, so the layout has to ask for the size again.
    m_share->updateGeometry();
    m_overviewText->setText(lookedUp("Open overview"));
    m_overview->setAccessibleName(m_overviewText->text());
    m_overview->updateGeometry();
}

MenuPanel::~MenuPanel() {
    // Dropped first, so that nothing set off by setPanelVisible below calls back into a panel
    // being destroyed.
    m_subscriptions.clear();
    // A destroyed panel gets no hide event of its own.
    if (m_open)
        m_store.windows.setPanelVisible(false);
}

QWidget *MenuPanel::makeTitle() {
    auto *title = new QWidget(this);
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(20, 17, 20, 9);
    row->setSpacing(5);
    m_flameMark = new FlameMark(title);
    m_flameMark->setFixedSize(15, 17);
    row->addWidget(m_flameMark, 0, Qt::AlignVCenter);
    auto *name =
        new PaletteLabel(Fonts::rounded(12, QFont::ExtraBold), Palette::orange, PaletteLabel::Fit::line, title);
    name->setText(QStringLiteral("Caldrix"));
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (m_rendering) {
        m_moreImage = new SymbolMark("ellipsis.circle", 16, Palette::secondary, title);
    } else {
        auto *button = new SymbolButton("ellipsis.circle", 16, Palette::secondary, title);
        m_moreMenu = new QMenu(this);
        // A null command is left out. A menu does not own the actions added to it, so deleting the
        // panel leaves the application's actions alone.
        for (QAction *command : {m_commands.checkForUpdates, m_commands.settings, m_commands.openOverview})
            if (command != nullptr)
                m_moreMenu->addAction(command);
        m_moreMenu->addSeparator();
        if (m_commands.quit != nullptr)
            m_moreMenu->addAction(m_commands.quit);
        connect(m_moreMenu, &QMenu::triggered, this, [this] { leave(); });
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            // Lines up the right edges of menu and button, just below the button: with a 22 pt
            // button and a 160 pt menu, the menu starts 138 pt left of the button.
            m_moreMenu->popup(
                button->mapToGlobal(QPoint(button->width() - m_moreMenu->sizeHint().width(), button->height())));
        });
        m_moreButton = button;
        m_moreImage = button;
    }
    m_moreImage->setFixedWidth(moreWidth);
    row->addWidget(m_moreImage, 0, Qt::AlignVCenter);
    return title;
}

QWidget *MenuPanel::makeFooter() {
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);
    auto *share =
        new SheetButton(SheetButton::Look::prominent, SheetButton::Size::small, "square.and.arrow.up", footer);
    connect(share, &QAbstractButton::clicked, this, [this] {
        // openMain also closes the popup around the panel, so that is done before the roast is
        // presented.
        openMain();
        m_store.pages.presentRoast();
    });
    share->setEnabled(m_commands.shareReport != nullptr && m_commands.shareReport->isEnabled());
    m_share = share;
    row->addWidget(m_share, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_overviewText = new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::secondary, PaletteLabel::Fit::line);
    auto *overview = new DetailsButton(arrowLabel(m_overviewText), footer);
    connect(overview, &QAbstractButton::clicked, this, [this] {
        m_store.navigation.setPage(Page::overview);
        openMain();
    });
    m_overview = overview;
    row->addWidget(m_overview, 0, Qt::AlignVCenter);
    return footer;
}

double MenuPanel::heightLimit(std::optional<double> visibleHeight) {
    if (!visibleHeight)
        return highestLimit;
    double room = *visibleHeight - screenRoom;
    // Written so that not a number takes the floor too.
    if (!(room >= lowestLimit))
        room = lowestLimit;
    // A visible frame of 600 leaves 450, which stands; 800 leaves 650, cut to 535; 300 leaves 150,
    // already raised to 180 above.
    return std::min(room, highestLimit);
}

std::vector<std::string> MenuPanel::leadingIds(const MonitorSnapshot &snapshot) {
    // The ranking refers into snapshot.groups, so the ids are copied out and can be kept after
    // that snapshot is replaced. No groups give an empty list, which topGroups and followSnapshot
    // read as nothing pinned.
    std::vector<GroupRef> ranked = rankedByShownCPU(snapshot.groups, snapshot.logicalCores);
    std::vector<std::string> ids;
    for (std::size_t index = 0; index < std::min(ranked.size(), pinnedCount); ++index)
        ids.push_back(ranked[index].get().id);
    return ids;
}

std::vector<ApplicationGroup> MenuPanel::topGroups() const {
    const MonitorSnapshot &shown = m_store.monitoring.snapshot.get();
    const std::vector<ApplicationGroup> &groups = shown.groups;
    std::vector<std::string> ids = m_pinned.empty() ? leadingIds(shown) : m_pinned;
    std::vector<ApplicationGroup> rows;
    for (const std::string &id : ids) {
        auto found =
            std::find_if(groups.begin(), groups.end(), [&](const ApplicationGroup &group) { return group.id == id; });
        // A pinned group that is gone is skipped and its place is not refilled: with a, b and c
        // pinned and b gone, the rows are a and c, even if d is now busier.
        if (found != groups.end())
            rows.push_back(*found);
    }
    return rows;
}

void MenuPanel::pin() {
    m_pinned = leadingIds(m_store.monitoring.snapshot.get());
    refresh();
}

void MenuPanel::followSnapshot() {
    bool hasGroups = !m_store.monitoring.snapshot.get().groups.empty();
    bool arrived = hasGroups && !m_hadGroups;
    m_hadGroups = hasGroups;
    // Covers a panel opened before any groups came: the pin in showEvent found nothing, so their
    // arrival pins now and the order holds from then on.
    if (m_open && arrived && m_pinned.empty())
        pin();
    else
        refresh();
}

void MenuPanel::refresh() {
    // Runs while the panel is hidden too, so the content is current before it is next shown.
    m_content->showState(m_store.monitoring.snapshot.get(), m_store.monitoring.roast.get(), topGroups());
}

void MenuPanel::reportContentHeight(double height) {
    // The negation refuses not a number along with zero and negative heights. Small differences
    // are dropped so that a layout pass that changes next to nothing does not resize the scroll
    // area: from 440, 440.8 is ignored and 442 is taken.
    if (!(height > 0) || std::abs(height - m_contentHeight) <= 1)
        return;
    m_contentHeight = height;
    applyHeight();
}

int MenuPanel::bodyHeight() const {
    return static_cast<int>(std::lround(std::min(m_contentHeight, heightLimit(MetricHelpPanel::screenHeight()))));
}

void MenuPanel::applyHeight() {
    if (m_scroll != nullptr)
        m_scroll->setFixedHeight(bodyHeight());
}

void MenuPanel::setBanner(QWidget *banner) {
    // A layout with only a hidden banner counts as empty: no margin stays.
    auto *inset = new QHBoxLayout;
    inset->setContentsMargins(12, 0, 12, 8);
    banner->setParent(this);
    inset->addWidget(banner);
    // Index 1 is just below the title, which the constructor adds first. The cast holds because
    // the constructor gave the panel a QVBoxLayout. A second banner would go above the first.
    static_cast<QVBoxLayout *>(layout())->insertLayout(1, inset);
}

void MenuPanel::openMain() {
    // The function may be empty, and calling it then would throw; the panel still closes.
    if (const std::function<void()> &open = m_store.windows.openMain.get())
        open();
    leave();
}

void MenuPanel::leave() {
    QWidget *host = window();
    // A panel that is its own window, or sits in an ordinary one, stays open. Closing the popup
    // hides the panel as well, so hideEvent clears the pin.
    if (host != this && host->windowFlags().testFlag(Qt::Popup))
        host->close();
}

void MenuPanel::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Done even when already open, since the limit depends on the screen, which may have changed
    // since the last show.
    applyHeight();
    // A second show event with no hide between must not pin again, or the rows could change order
    // while the user looks at them.
    if (m_open)
        return;
    m_store.windows.setPanelVisible(true);
    m_store.pages.publishLatest();
    // Open from here on: the pin below is taken from what was just published.
    m_open = true;
    pin();
    m_store.pages.start();
}

void MenuPanel::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (!m_open)
        return;
    m_open = false;
    m_store.windows.setPanelVisible(false);
    // With the pin gone, refresh falls back to the snapshot's current leaders.
    m_pinned.clear();
    refresh();
}

bool MenuPanel::eventFilter(QObject *watched, QEvent *event) {
    // After each layout pass of the content: its height at the panel's width.
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        QLayout *layout = m_content->layout();
        // Settles the layout so that the sizes read below are current. Wrapped text makes height
        // depend on width, so it is asked for at panelWidth; a layout without that dependence
        // yields -1 and its size hint is used instead.
        layout->activate();
        int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth) : -1;
        reportContentHeight(height >= 0 ? height : layout->totalSizeHint().height());
    }
    // The event is passed on, so the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

void MenuPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
