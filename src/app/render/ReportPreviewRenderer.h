#pragma once

#include "core/roast/ShareCardSnapshot.h"

#include <memory>
#include <string>
#include <vector>

namespace caldrix {

class CaldrixStore;

// --render-reports FOLDER: the share card of five fixed situations and the
// report sheet in light and dark, drawn from the preview fixture through
// preview stores, without measuring anything.
namespace ReportPreviewRenderer {

// One card the mode writes: its file name and what it shows.
struct ReportCard {
    std::string file;
    ShareCardSnapshot card;
};

// The five cards, in the order written: the calm and hot fixtures, the
// unavailable snapshot, and the fanless calm fixture with the fixed headline
// without and with project names, each through a preview store's roast.
std::vector<ReportCard> cards();

// The preview store of the fanless calm fixture with the fixed headline,
// its report presented: what the sheets show.
std::unique_ptr<CaldrixStore> privateStore();

// Writes report-calm, report-busy, report-unavailable, report-private,
// report-projects (cards at scale 2) and sheet-light, sheet-dark (680 x 710
// points) into folder, attempting every file, then prints "Rendered report
// previews to " and the folder's absolute path. 1 when any file was not
// written, else 0. Main thread, under HeadlessApplication.
int render(const std::string &folder);

} // namespace ReportPreviewRenderer

} // namespace caldrix
