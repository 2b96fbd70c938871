#pragma once

#include "app/base/Observed.h"
#include "app/overview/views/MetricReadings.h"
#include "core/monitor/SharedSnapshot.h"

#include <array>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGridLayout;

namespace caldrix {

class CPUActivityChip;
class FlameVisibility;
class CPUReadingsView;
class FanInstruments;
class FanReadingsView;
class MemoryLayers;
class MemoryReadingsView;
class MotionMetricCard;
class OverviewPreviewHeader;
class ViewportWatcher;

// The overview's row of three live tiles (whole-machine CPU, process memory,
// fans), each a button that opens its help panel in a popover. The artwork
// moves only while the tiles are really seen. It reads only the snapshot it
// is given and the page's compact flag, which it follows.
class OverviewMetrics : public QWidget {
public:
    enum class Tile { cpu, memory, fans };

    // compact: the page's flag; must outlive the tiles.
    OverviewMetrics(SharedSnapshot snapshot, bool rendering, ObservedValue<bool> &compact, QWidget *parent = nullptr);
    ~OverviewMetrics() override;

    void setSnapshot(SharedSnapshot snapshot);

    // The readings every tile and panel is built from, made afresh.
    MetricReadings readings() const;
    bool sample() const { return m_demo != MetricDemo::live; }

    MetricDemo demo() const { return m_demo; }
    void setDemo(MetricDemo demo);
    MetricHardware hardware() const { return m_hardware; }
    void setHardware(MetricHardware hardware);

    // Whether the artwork moves: not a render, the window shows the tiles, at
    // least 5 % of them lie in the scroll viewport, and motion isn't reduced.
    bool motion() const;
    // What the window's visibility probe reports.
    void setWindowVisible(bool visible);
    // The probe; none in a render.
    FlameVisibility *visibility() const { return m_visibility; }
    bool windowVisible() const { return m_visible; }
    bool inViewport() const;
    // The share of the tiles inside the nearest scroll viewport (1 without one).
    double viewportShare() const;

    // Columns by the measured width: 3 from 570, 2 from 370, else 1.
    static int columnsFor(double width);
    int columns() const { return m_columns; }

    QAbstractButton *tile(Tile tile) const { return m_tiles[index(tile)]; }
    MotionMetricCard *card(Tile tile) const { return m_cards[index(tile)]; }
    CPUActivityChip *chip() const { return m_chip; }
    MemoryLayers *layers() const { return m_layers; }
    FanInstruments *instruments() const { return m_instruments; }

    // The help popovers: whether each is open, and its panel while it is.
    bool isShown(Tile tile) const { return m_popovers[index(tile)] != nullptr; }
    CPUReadingsView *cpuPanel() const;
    MemoryReadingsView *memoryPanel() const;
    FanReadingsView *fanPanel() const;
    QWidget *popover(Tile tile) const { return m_popovers[index(tile)]; }
    void showHelp(Tile tile);

    // The preview header; none outside private preview builds and in renders.
    OverviewPreviewHeader *previewHeader() const { return m_previewHeader; }

    // The help sentence of each tile, English.
    static const char *helpSentence(Tile tile);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static std::size_t index(Tile tile) { return static_cast<std::size_t>(tile); }
    void refresh();
    void refreshCards(const MetricReadings &readings);
    void refreshPanels(const MetricReadings &readings);
    void refreshMotion();
    void placeTiles();

    SharedSnapshot m_snapshot; // the store's, shared
    bool m_rendering;
    ObservedValue<bool> &m_compact; // Not owned: the page's.
    Subscription m_compactChanged;
    MetricDemo m_demo = MetricDemo::live;
    MetricHardware m_hardware = MetricHardware::two;
    bool m_visible = false;
    int m_columns = 3;
    QGridLayout *m_grid;                              // Owned by the widget.
    std::array<QAbstractButton *, 3> m_tiles{};       // Owned, as children.
    std::array<MotionMetricCard *, 3> m_cards{};      // Owned, inside the tiles.
    CPUActivityChip *m_chip;                          // Owned, inside its card.
    MemoryLayers *m_layers;                           // Owned, inside its card.
    FanInstruments *m_instruments;                    // Owned, inside its card.
    FlameVisibility *m_visibility = nullptr;          // Owned, as a child; none in a render.
    OverviewPreviewHeader *m_previewHeader = nullptr; // Owned, as a child; none unless previewing.
    std::array<QPointer<QWidget>, 3> m_popovers{};    // Owned: each deletes itself on close.
    // Each open popover's panel, of the type its tile shows; valid while the
    // popover is.
    std::array<QWidget *, 3> m_panels{};
    ViewportWatcher *m_viewport; // Owned, as a child object.
};

} // namespace caldrix
