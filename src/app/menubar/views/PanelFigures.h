#pragma once

#include "core/monitor/MonitorSnapshot.h"

#include <QWidget>
#include <string>

namespace caldrix {

// The tray panel's row of three figures, each an equal share of the width
// with a 30-pt divider between: the whole machine's CPU, the processes'
// memory (with its explanation as hover help) and the fastest fan, on a
// faint rounded ground. Values and labels are looked up; labels show in
// capitals in the interface language.
class PanelFigures : public QWidget {
public:
    explicit PanelFigures(QWidget *parent = nullptr);

    void showSnapshot(const MonitorSnapshot &snapshot);

    // The fastest fan as a whole number of turns a minute, the fraction
    // dropped and the digits ungrouped ("240 RPM"), while that reading is a
    // finite figure from 0 to 2^53; else "Fanless" on a fanless machine, and
    // "—" for anything else.
    static std::string fansText(const FanSnapshot &fans);

    // One figure as it shows: value over label.
    struct Figure {
        QString value;
        QString label;
        QString help;
    };
    Figure cpu() const;
    Figure memory() const;
    Figure fans() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class SmallMetric;

    SmallMetric *m_cpu; // Owned, as a child (as are the others).
    SmallMetric *m_memory;
    SmallMetric *m_fans;
};

} // namespace caldrix
