#pragma once

#include <QWidget>

namespace caldrix {

class CaldrixStore;
struct MonitorSnapshot;

// At least one process, no error and a whole-machine CPU figure.
bool measurementsReady(const MonitorSnapshot &snapshot);

// The overview's column of two cards: "Needs attention" (findings, the
// rules popover) and "The last 15 minutes" (the CPU chart). Its two flags
// live as long as the column. The page hands it every new snapshot.
class OverviewAttention : public QWidget {
public:
    OverviewAttention(CaldrixStore &store, bool rendering, QWidget *parent = nullptr);
    ~OverviewAttention() override;

    void setSnapshot(const MonitorSnapshot &snapshot);
};

} // namespace caldrix
