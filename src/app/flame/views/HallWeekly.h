#pragma once

#include "core/flame/FlameWeek.h"

#include <functional>
#include <optional>
#include <QWidget>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace caldrix {

class FlameArtwork;
class HallInfoButton;
class MenuPicker;
class PaletteLabel;
class SheetButton;
class WeekStat;

// The Weekly Roast tab: which week and its dates, the week picker and Share
// over a card of the week's roast line, coverage, face and three figures,
// and a card of its peak CPU and hungriest app. It shows what showWeek
// gives it; the page keeps the chosen week and the open sheet.
class HallWeekly : public QWidget {
public:
    // chooseOffset: 0 this week, -1 last week. share: Share was clicked.
    HallWeekly(std::function<void(int offset)> chooseOffset, std::function<void()> share, QWidget *parent = nullptr);

    // timezone: the archive's, which the weeks follow; the dates are shown in
    // the system's zone.
    void showWeek(const FlameWeek &week, int offset, const std::string &timezone);

    // The parts, for checks and pictures.
    PaletteLabel *title() const { return m_title; }
    PaletteLabel *range() const { return m_range; }
    MenuPicker *weekPicker() const { return m_picker; }
    SheetButton *shareButton() const { return m_share; }
    PaletteLabel *headline() const { return m_headline; }
    PaletteLabel *coverage() const { return m_coverage; }
    HallInfoButton *infoButton() const { return m_info; }
    const FlameArtwork &artwork() const { return *m_artwork; }
    const std::vector<WeekStat *> &stats() const { return m_stats; }
    PaletteLabel *peakValue() const { return m_peak; }
    PaletteLabel *appValue() const { return m_app; }

    // The English date range: "Jan 1 – Jan 7" in the interface locale, in the
    // system's zone; its last day is the one before end.
    static std::string rangeText(const FlameWeek &week);

private:
    QWidget *makeSummary();
    QWidget *makeRows();
    PaletteLabel *weeklyRow(QVBoxLayout *into, const char *label);
    void showStats(const FlameWeek &week);

    std::function<void(int)> m_chooseOffset;
    std::function<void()> m_onShare;
    // What is shown, so that an unchanged week rebuilds nothing.
    std::vector<std::string> m_statTexts;
    std::string m_timezone;

    // Owned, as children, all below.
    PaletteLabel *m_title;
    PaletteLabel *m_range;
    MenuPicker *m_picker;
    SheetButton *m_share;
    PaletteLabel *m_headline = nullptr;
    PaletteLabel *m_coverage = nullptr;
    QHBoxLayout *m_coverageRow = nullptr;
    HallInfoButton *m_info = nullptr;
    FlameArtwork *m_artwork = nullptr;
    QHBoxLayout *m_statRow = nullptr;
    std::vector<WeekStat *> m_stats;
    PaletteLabel *m_peak = nullptr;
    PaletteLabel *m_app = nullptr;
};

} // namespace caldrix
