#pragma once

#include "core/monitor/MachineRecords.h"

#include <cstdint>
#include <optional>
#include <QWidget>
#include <string>

namespace caldrix {

class MetricAdviceBlock;
class MetricDisclosureStyle;
class MetricFigure;
class MetricHelpPanel;
class MetricHelpTitle;
class MetricSymbolLabel;
class PaletteLabel;

// What the memory panel shows.
struct MemoryReadings {
    std::optional<std::uint64_t> processTotal; // the tile's "Process memory" figure
    std::uint64_t physicalMemory = 0;          // installed RAM; 0 when not measured
    SystemMemorySnapshot memory;
    bool sample = false;
    std::optional<std::uint64_t> layerScaleGB; // GB one layer of the tile's artwork stands for
};

// The memory tile's help panel: RAM in use with its compressed share, swap,
// the two added up as a small sum in GB (2^30 bytes, written in the system's
// own locale), why the tile's figure can be larger, and advice. New readings
// update it in place; both sections stay as open as they were.
class MemoryReadingsView : public QWidget {
public:
    MemoryReadingsView(MemoryReadings readings, bool rendering, QWidget *parent = nullptr);

    void setReadings(MemoryReadings readings);

    bool showOverviewExplanation() const;
    bool showAdvice() const;

    // A sum's figure: v ÷ 2^30 with one fractional digit and " GB", or "—".
    static std::string equationFigure(std::optional<std::uint64_t> bytes);

    struct Term {
        MetricFigure *figure;
        PaletteLabel *label;
    };
    struct Parts {
        MetricHelpPanel *panel;
        MetricHelpTitle *title;
        MetricFigure *ramValue;
        PaletteLabel *ramDetail;
        MetricSymbolLabel *compressedCaption;
        MetricFigure *compressedValue;
        PaletteLabel *compressionUnavailable; // hidden while compressed is known
        MetricFigure *swapValue;
        PaletteLabel *swapDetail;
        QWidget *equation; // the card
        QWidget *sum;      // one accessible element
        Term ramTerm;
        Term swapTerm;
        Term totalTerm;
        PaletteLabel *missingNote; // hidden unless a reading is missing
        MetricDisclosureStyle *explanation;
        PaletteLabel *explanationHeader;
        PaletteLabel *layerLine; // hidden without a layer scale
        MetricAdviceBlock *advice;
    };
    const Parts &parts() const { return m_parts; }

private:
    void refresh();

    MemoryReadings m_readings;
    Parts m_parts{};
};

} // namespace caldrix
