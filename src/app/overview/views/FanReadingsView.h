#pragma once

#include "core/monitor/MachineRecords.h"

#include <map>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class MetricAdviceBlock;
class MetricDisclosureStyle;
class MetricFigure;
class MetricHelpPanel;
class MetricHelpTitle;
class MetricInfoCard;
class MetricLevelBar;
class MetricSymbolLabel;
class PaletteLabel;

// The fans tile's help panel: each fan's speed against its own top speed,
// why no speed shows when the computer is fanless or the readings are
// missing or old, what makes fans speed up, and advice that turns orange
// under serious or critical thermal pressure. New readings update it in
// place; both sections stay as open as they were.
class FanReadingsView : public QWidget {
public:
    FanReadingsView(FanSnapshot fans, Thermal thermal, bool sample, bool showsAnimation, bool rendering,
                    QWidget *parent = nullptr);

    void setReadings(FanSnapshot fans, Thermal thermal, bool sample);

    bool showExplanation() const;
    bool showAdvice() const;

    // One fan's rows.
    struct FanBlock {
        QWidget *widget;
        MetricSymbolLabel *name;
        MetricFigure *speed;
        MetricLevelBar *bar; // hidden without a ratio
        PaletteLabel *caption;
    };

    struct Parts {
        MetricHelpPanel *panel;
        MetricHelpTitle *title;
        PaletteLabel *intro;
        MetricInfoCard *fanCard; // hidden unless fans are listed and available
        PaletteLabel *rpmNote;   // beside the fan card
        QWidget *statusBox;      // hidden unless there is a status to tell
        PaletteLabel *status;
        MetricDisclosureStyle *explanation;                // hidden when fanless
        std::vector<PaletteLabel *> explanationParagraphs; // the three, hidden when not said
        MetricAdviceBlock *advice;
    };
    const Parts &parts() const { return m_parts; }
    // The blocks in the order shown, keyed by fan id.
    std::vector<const FanBlock *> blocks() const;

private:
    void refresh();
    void refreshReadings();
    FanBlock &blockFor(int id);

    FanSnapshot m_fans;
    Thermal m_thermal;
    bool m_sample;
    bool m_showsAnimation;
    Parts m_parts{};
    std::map<int, FanBlock> m_blocks;
};

} // namespace caldrix
