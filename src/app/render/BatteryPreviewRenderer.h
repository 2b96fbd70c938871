#pragma once

#include "core/battery/BatteryReading.h"
#include "core/monitor/MonitorSnapshot.h"

#include <memory>
#include <string>

class QWidget;

// --render-battery FOLDER: the battery glyph sheet, the Battery page in
// eleven situations and the six help panels, light then dark, drawn from
// fixture snapshots through preview stores without reading any battery.
namespace caldrix::BatteryPreviewRenderer {

// The calm preview snapshot with impacts 42.8, 28.3, 12.1, 5.2, 2.7 by group
// index mod 5, and a dashboard that a tracker made from ten minutes on
// battery (with history) and a last reading in state; with history its
// chart holds the last two hours a minute apart in one segment and twenty
// daily health points. The discharge power is 14.8 W on battery only.
MonitorSnapshot fixture(BatteryState state, bool history);

// The glyph sheet: each state's glyph with its title (as written, not looked
// up), then low, empty and unknown glyphs, on the card colour.
std::unique_ptr<QWidget> artworkExamples();

// Writes the 34 files into folder, attempting every one, then prints
// "Rendered battery previews to " and the folder's absolute path. 1 when any
// file was not written, else 0. Main thread, under HeadlessApplication.
int render(const std::string &folder);

} // namespace caldrix::BatteryPreviewRenderer
