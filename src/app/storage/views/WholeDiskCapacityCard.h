#pragma once

#include "app/base/Observed.h"
#include "app/components/MetricHelpViews.h"

#include <functional>
#include <QWidget>
#include <vector>

namespace caldrix {

class PaletteLabel;
class SheetButton;
class Spinner;
class SymbolButton;
class SymbolMark;
class WholeDiskStore;

// The usage bar of the capacity card: the level bar's shape and silence,
// on a mint track with an orange fill from the leading edge, as wide as
// used is of total.
class WholeDiskUsageBar : public MetricLevelBar {
public:
    explicit WholeDiskUsageBar(QWidget *parent = nullptr);

    // used of total bytes; total is at least 1 wherever a capacity shows.
    void setShare(std::uint64_t used, std::uint64_t total);
    // The fill's width at the bar's current width.
    double fillWidth() const { return width() * filledShare(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The first block of the "Whole disk" scope: how full the disk is (its
// name, the used, free and total sizes and the usage bar), whether a walk
// runs and how far it got, and the two scan controls. "Stop scan" only
// raises the running walk's cancel flag: the card changes once the walk's
// end reaches the store. "Rescan" walks again, keeping the shown folder.
// The information button asks its owner to open the disk-space help. The
// store must outlive it.
class WholeDiskCapacityCard : public QWidget {
public:
    WholeDiskCapacityCard(WholeDiskStore &disk, std::function<void()> showHelp, QWidget *parent = nullptr);
    ~WholeDiskCapacityCard() override;

    // The parts, for checks and pictures.
    PaletteLabel *diskName() const { return m_name; }
    SymbolButton *infoButton() const { return m_info; }
    MetricFigure *usedFigure() const { return m_used; }
    QWidget *sizesColumn() const { return m_sizes; }
    MetricFigure *freeFigure() const { return m_free; }
    PaletteLabel *totalLabel() const { return m_total; }
    SheetButton *stopButton() const { return m_stop; }
    SheetButton *rescanButton() const { return m_rescan; }
    WholeDiskUsageBar *usageBar() const { return m_bar; }
    // The progress or stopped line; hidden when there is none.
    QWidget *statusLine() const { return m_status; }
    QString statusText() const;
    Spinner *spinner() const { return m_spinner; }

private:
    void refresh();

    WholeDiskStore &m_disk; // Not owned.
    std::vector<Subscription> m_subscriptions;
    PaletteLabel *m_name;
    SymbolButton *m_info;
    MetricFigure *m_used;
    QWidget *m_sizes;
    MetricFigure *m_free;
    PaletteLabel *m_total;
    SheetButton *m_stop;
    SheetButton *m_rescan;
    WholeDiskUsageBar *m_bar;
    QWidget *m_status;
    Spinner *m_spinner;
    SymbolMark *m_paused;
    PaletteLabel *m_statusText;
};

} // namespace caldrix
