#pragma once

#include <optional>
#include <QWidget>

class QLabel;

namespace caldrix {

class MetricAdviceBlock;
class MetricFigure;
class MetricHelpPanel;
class MetricHelpTitle;
class MetricLevelBar;
class PaletteLabel;

// The CPU tile's help panel: what the figure means, the reading as a number
// and a bar against the whole machine, why it moves, and collapsible advice.
// New readings update it in place; the advice stays as open as it was.
class CPUReadingsView : public QWidget {
public:
    // cpu: percent of the whole machine; a non-finite value counts as absent.
    CPUReadingsView(std::optional<double> cpu, bool sample, bool rendering, QWidget *parent = nullptr);

    void setReading(std::optional<double> cpu, bool sample);

    bool showAdvice() const;

    // The parts, for callers that place or inspect them.
    struct Parts {
        MetricHelpPanel *panel;
        MetricHelpTitle *title;
        MetricFigure *figure;
        MetricLevelBar *bar;    // hidden without a reading
        QWidget *scale;         // hidden without a reading
        PaletteLabel *cardNote; // "50% means…" or "Waiting…"
        MetricAdviceBlock *advice;
    };
    const Parts &parts() const { return m_parts; }

private:
    void refresh();

    std::optional<double> m_cpu;
    bool m_sample;
    Parts m_parts{};
};

} // namespace caldrix
