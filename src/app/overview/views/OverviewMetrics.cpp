/*
 * Runs the overview's three metric tiles for CPU, memory and fans, along with the popovers that
 * explain them. Snapshot, demo and hardware are stored by their setters, and refresh() turns them
 * into one set of readings for the cards and the open panels. Whether the artworks move is decided
 * apart from that by motion(), which refreshMotion() asks again when one of its conditions may
 * have changed. The arrays of tiles, cards, popovers and panels share one index per Tile, so their
 * orders must agree.
 */
#include "app/overview/views/OverviewMetrics.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/mascot/FlameVisibility.h"
#include "app/components/MetricPopover.h"
#include "app/components/PlainHelp.h"
#include "app/components/ViewportWatcher.h"
#include "app/overview/views/CPUActivityChip.h"
#include "app/overview/views/CPUReadingsView.h"
#include "app/overview/views/FanInstruments.h"
#include "app/overview/views/FanReadingsView.h"
#include "app/overview/views/MemoryLayers.h"
#include "app/overview/views/MemoryReadingsView.h"
#include "app/overview/views/MotionMetricCard.h"
#include "app/overview/views/OverviewPreviewControls.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/monitor/Display.h"
#include "platform/Appearance.h"

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int overviewMetricsSpacing = 12;
constexpr double overviewMetricsViewportThreshold = 0.05;

} // namespace

OverviewMetrics::OverviewMetrics(SharedSnapshot snapshot, bool rendering, ObservedValue<bool> &compact, QWidget *parent)
    : QWidget(parent), m_snapshot(std::move(snapshot)), m_rendering(rendering), m_compact(compact), m_grid(cardGrid()),
      m_viewport(new ViewportWatcher(*this, overviewMetricsViewportThreshold, [this](bool) { refreshMotion(); })) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_grid->setSpacing(overviewMetricsSpacing);
    // The preview header exists only in a live private preview. Elsewhere the pointer stays null,
    // and refresh() tests for it.
    if (!rendering && AppData::privatePreview()) {
        m_previewHeader = new OverviewPreviewHeader(*this, m_compact);
        stack->addWidget(m_previewHeader);
    }
    stack->addLayout(m_grid);

    MetricReadings first = readings();
    bool moving = motion();
    m_chip = new CPUActivityChip(first.cpu, moving, rendering);
    m_layers = new MemoryLayers(first.installedRAM(), first.systemMemory.swapUsed, moving);
    m_instruments = new FanInstruments(first.fans, moving, rendering, m_compact.get());
    // The order has to match index(), which picks the artwork for each tile below.
    std::array<QWidget *, 3> artworks{m_chip, m_layers, m_instruments};
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans}) {
        std::size_t at = index(which);
        // The cards start with empty content, which the refresh() at the end of the constructor
        // fills.
        m_cards[at] = new MotionMetricCard(MetricCardContent{}, artworks[at]);
        auto *button = new DetailsButton(m_cards[at], this);
        setAccessibleValue(button, {});
        // The button speaks for the whole card: refreshCards gives it the name and value, so the
        // parts inside need not be read out again.
        setAccessibleChildrenHidden(button);
        // which is captured by value because the loop variable is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this, [this, which] { showHelp(which); });
        m_tiles[at] = button;
    }
    placeTiles();
    if (!rendering)
        m_visibility = new FlameVisibility([this](bool visible) { setWindowVisible(visible); }, this);
    // Compactness changes the cards' content and the artworks' sizes, so it takes a full refresh
    // and not just a new layout.
    m_compactChanged = m_compact.observe([this] { refresh(); });
    connect(&Appearance::shared(), &Appearance::changed, this, [this] { refreshMotion(); });
    onLanguageChange(this, [this] { refresh(); });
    // Comes last, since it reaches into the cards, tiles and artworks made above.
    refresh();
}

OverviewMetrics::~OverviewMetrics() {
    // Its last word comes while the tiles still exist.
    delete m_visibility;
    m_visibility = nullptr;
    // A popover that is already destroyed reads as null through its QPointer, and deleting null
    // does nothing. The arrays still exist at this point, so a closing callback may write to them.
    for (QPointer<QWidget> &popover : m_popovers)
        delete popover.data();
}

void OverviewMetrics::setSnapshot(SharedSnapshot snapshot) {
    m_snapshot = std::move(snapshot);
    refresh();
}

// Built anew at each call and not cached, so a setter only has to store its value and call
// refresh().
MetricReadings OverviewMetrics::readings() const {
    return MetricReadings::make(m_demo, m_snapshot.get(), m_hardware);
}

void OverviewMetrics::setDemo(MetricDemo demo) {
    m_demo = demo;
    refresh();
}

void OverviewMetrics::setHardware(MetricHardware hardware) {
    m_hardware = hardware;
    refresh();
}

// Needs all four: a live page, a visible window, enough of the tiles in the viewport, and no wish
// for reduced motion. Code that changes one of them has to call refreshMotion(), as nothing here
// polls.
bool OverviewMetrics::motion() const {
    return !m_rendering && m_visible && inViewport() && !Appearance::shared().reduceMotion();
}

void OverviewMetrics::setWindowVisible(bool visible) {
    m_visible = visible;
    refreshMotion();
}

// Tested from the widest down, with each limit included: 570 gives 3 columns, 569 gives 2, 370
// still 2 and 369 gives 1. The result is at least 1, which placeTiles needs because it divides by
// it.
int OverviewMetrics::columnsFor(double width) {
    if (width >= 570)
        return 3;
    if (width >= 370)
        return 2;
    return 1;
}

// Returns the English sentence as a lookup key; refreshCards looks it up for the tile's help.
const char *OverviewMetrics::helpSentence(Tile tile) {
    switch (tile) {
    case Tile::cpu:
        return "See what CPU usage means and when to take action.";
    case Tile::memory:
        return "See how RAM, compressed memory and SSD swap work together.";
    case Tile::fans:
        return "See what fan speed means and when to take action.";
    }
    return "";
}

// The entry in m_panels is not cleared on closing, so the popover decides whether it may be used.
// The cast holds because showHelp stores only a CPUReadingsView at this index; the other two
// accessors follow the same rule.
CPUReadingsView *OverviewMetrics::cpuPanel() const {
    return m_popovers[index(Tile::cpu)] != nullptr ? static_cast<CPUReadingsView *>(m_panels[index(Tile::cpu)])
                                                   : nullptr;
}

MemoryReadingsView *OverviewMetrics::memoryPanel() const {
    return m_popovers[index(Tile::memory)] != nullptr ? static_cast<MemoryReadingsView *>(m_panels[index(Tile::memory)])
                                                      : nullptr;
}

FanReadingsView *OverviewMetrics::fanPanel() const {
    return m_popovers[index(Tile::fans)] != nullptr ? static_cast<FanReadingsView *>(m_panels[index(Tile::fans)])
                                                    : nullptr;
}

// Panels are built from fresh readings, their sections closed.
void OverviewMetrics::showHelp(Tile tile) {
    // A click while the tile's popover is open leaves it as it is, and a render opens none.
    if (m_rendering || m_popovers[index(tile)] != nullptr)
        return;
    MetricReadings now = readings();
    QWidget *panel = nullptr;
    switch (tile) {
    case Tile::cpu:
        panel = new CPUReadingsView(now.cpu, sample(), false);
        break;
    case Tile::memory:
        panel = new MemoryReadingsView(
            MemoryReadings{now.memory, now.physicalMemory, now.systemMemory, sample(), now.memoryLayerScale()}, false);
        break;
    case Tile::fans:
        // The sample shows a nominal thermal state, since the snapshot's belongs to the real
        // machine. refreshPanels makes the same choice, so the panel does not switch on the next
        // refresh.
        panel = new FanReadingsView(now.fans, sample() ? Thermal::nominal : m_snapshot->thermal, sample(), true, false);
        break;
    }
    // The callback may run after this widget is gone, so it holds a guarded pointer and tests it.
    // While the widget lives, clearing the slot lets the next click open a new popover.
    QPointer<OverviewMetrics> self(this);
    auto *popover = new MetricPopover(panel, [self, tile] {
        if (self)
            self->m_popovers[index(tile)] = nullptr;
    });
    // Both entries are stored before the popover shows, so a refresh from then on finds the panel,
    // and a closing callback clears a slot that is already set.
    m_popovers[index(tile)] = popover;
    m_panels[index(tile)] = panel;
    popover->showBy(m_tiles[index(tile)]);
}

void OverviewMetrics::refresh() {
    // One set of readings serves both cards and panels, so a tile and its open panel show the same
    // figures.
    MetricReadings now = readings();
    refreshCards(now);
    refreshPanels(now);
    refreshMotion();
    if (m_previewHeader != nullptr)
        m_previewHeader->refresh();
}

void OverviewMetrics::refreshCards(const MetricReadings &now) {
    bool compact = m_compact.get();
    // In tile order, as are the values below, because the loop picks both by index().
    std::array<MetricCardContent, 3> contents{
        MetricCardContent{"Whole machine CPU", Display::cpu(now.cpu), "Of your computer’s total capacity", "cpu",
                          Palette::orange, true, compact, std::nullopt},
        MetricCardContent{"Process memory",
                          Display::memory(now.memory),
                          {},
                          "memorychip",
                          Palette::indigo,
                          true,
                          compact,
                          now.memoryDetail()},
        MetricCardContent{"Fans", now.fanValue(), now.fanDetail(), "fan", Palette::mint, true, compact, std::nullopt}};
    // What is read out can differ from what is drawn: memory and fans bring texts of their own,
    // while the CPU uses its displayed figure, looked up.
    std::array<std::string, 3> values{AppLocalization::shared().text(Display::cpu(now.cpu)), now.memoryAccessibility(),
                                      now.fanAccessibility()};
    for (Tile which : {Tile::cpu, Tile::memory, Tile::fans}) {
        std::size_t at = index(which);
        QAbstractButton *button = m_tiles[at];
        // Has to come before setContent, which takes this entry by move and may leave its label
        // empty.
        button->setAccessibleName(lookedUp(contents[at].label));
        setAccessibleValue(button, QString::fromStdString(values[at]));
        setPlainHelp(button, lookedUp(helpSentence(which)));
        m_cards[at]->setContent(std::move(contents[at]), motion());
        // New content can change the card's size, so the grid has to ask the button for its hint
        // again.
        button->updateGeometry();
    }
    m_chip->setUsage(now.cpu);
    // The artwork's size depends on compactness alone and not on the tile's width, so a resize
    // need not touch it.
    m_chip->setFixedSize(compact ? QSize(58, 58) : QSize(96, 96));
    m_layers->setMemory(now.installedRAM(), now.systemMemory.swapUsed);
    m_layers->setFixedSize(compact ? QSize(60, 58) : QSize(100, 91));
    m_instruments->setFans(now.fans);
    m_instruments->setCompact(compact);
}

// An open panel follows the new readings in place; its sections stay as they are.
void OverviewMetrics::refreshPanels(const MetricReadings &now) {
    // The accessor returns null for a closed panel, so only open ones are updated.
    if (CPUReadingsView *panel = cpuPanel())
        panel->setReading(now.cpu, sample());
    if (MemoryReadingsView *panel = memoryPanel())
        panel->setReadings(
            MemoryReadings{now.memory, now.physicalMemory, now.systemMemory, sample(), now.memoryLayerScale()});
    if (FanReadingsView *panel = fanPanel())
        panel->setReadings(now.fans, sample() ? Thermal::nominal : m_snapshot->thermal, sample());
}

void OverviewMetrics::refreshMotion() {
    // Asked once, so the three artworks start and stop together.
    bool moving = motion();
    m_chip->setAnimated(moving);
    m_layers->setAnimated(moving);
    m_instruments->setAnimated(moving);
}

// Three across, or two with the fans opening the second row, or one column.
void OverviewMetrics::placeTiles() {
    // Takes the tiles out of their old cells first, so none is held twice by the grid. They stay
    // alive, and on the first call there is nothing to remove.
    for (QAbstractButton *button : m_tiles)
        m_grid->removeWidget(button);
    // Goes over all three columns, not just those in use. After a change from 3 to 2, the last
    // column would otherwise keep its stretch and hold a third of the width empty.
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnStretch(column, column < m_columns ? 1 : 0);
    for (std::size_t at = 0; at < m_tiles.size(); ++at) {
        // With 2 columns, slots 0, 1 and 2 land at row 0 column 0, row 0 column 1 and row 1 column
        // 0.
        int slot = static_cast<int>(at);
        addCard(m_grid, m_tiles[at], slot / m_columns, slot % m_columns);
    }
}

void OverviewMetrics::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    int columns = columnsFor(width());
    // The grid stretches the tiles by itself, so they are placed again only when the number of
    // columns changes.
    if (columns != m_columns) {
        m_columns = columns;
        placeTiles();
    }
    // A new size can change how much of the widget lies in the viewport, even with the same
    // columns.
    refreshMotion();
}

double OverviewMetrics::viewportShare() const {
    return m_viewport->share();
}

bool OverviewMetrics::inViewport() const {
    return m_viewport->inside();
}

bool OverviewMetrics::event(QEvent *event) {
    bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        // A new parent can mean a different window, so visibility is checked again there as well
        // as on showing. The watcher is null in a render.
        if (m_visibility != nullptr)
            m_visibility->recheck();
        refreshMotion();
        break;
    case QEvent::Hide:
        // Set directly, so the artworks stop at once and do not depend on what the watcher
        // reports.
        setWindowVisible(false);
        if (m_visibility != nullptr)
            m_visibility->recheck();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace caldrix
