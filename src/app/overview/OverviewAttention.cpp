#include "OverviewAttention.h"

#include "monitor/MonitorSnapshot.h"

namespace caldrix {

bool measurementsReady(const MonitorSnapshot &snapshot) {
    return !snapshot.processes.empty() && !snapshot.error.has_value() && snapshot.systemCPU.has_value();
}

// Holds the column's place until its cards are built.
OverviewAttention::OverviewAttention(CaldrixStore &, bool, QWidget *parent) : QWidget(parent) {}

OverviewAttention::~OverviewAttention() = default;

void OverviewAttention::setSnapshot(const MonitorSnapshot &) {}

} // namespace caldrix
