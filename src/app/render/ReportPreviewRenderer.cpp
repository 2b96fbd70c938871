/*
 * Turns preview snapshots into card data through stores, then writes the cards and two sheets
 * through one RenderRun, whose failure count becomes the exit status. The stores are needed
 * because a card takes both a snapshot and the roast its store holds for it. cards() finishes all
 * card data before the first card is written.
 */
#include "app/render/ReportPreviewRenderer.h"

#include "app/components/Palette.h"
#include "app/mascot/views/RoastSheet.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/store/CaldrixStore.h"

#include <iostream>
#include <memory>
#include <QString>
#include <utility>

namespace caldrix::ReportPreviewRenderer {

namespace {

constexpr int sheetHeight = 710;

MonitorSnapshot fanlessSnapshot() {
    MonitorSnapshot snapshot = PreviewRenderer::snapshot(false);
    snapshot.fans = FanSnapshot{FanAvailability::fanless, {}, FanLevel::stopped, false, std::nullopt};
    return snapshot;
}

void writeCard(RenderRun &run, ShareCardSnapshot card, const std::string &name) {
    ShareCardView view(std::move(card));
    run.still(view, RoastSheet::renderScale, name);
}

void writeSheet(RenderRun &run, CaldrixStore &store, ColorScheme scheme, const std::string &name) {
    auto view = std::make_unique<RoastSheet>(store);
    // The scheme is set while the view is still owned here; the next line gives it away.
    Palette::setScheme(view.get(), scheme);
    run.native(std::move(view), {RoastSheet::sheetWidth, sheetHeight}, name);
}

ShareCardSnapshot cardOf(const CaldrixStore &store, bool includeProjects) {
    return ShareCardSnapshot(store.snapshot.get(), store.roast.get(), includeProjects);
}

// The store lives for this call alone, just long enough to pair the snapshot with its roast.
ShareCardSnapshot cardOf(MonitorSnapshot snapshot) {
    CaldrixStore store(std::move(snapshot));
    return cardOf(store, false);
}

} // namespace

std::unique_ptr<CaldrixStore> privateStore() {
    auto store = std::make_unique<CaldrixStore>(fanlessSnapshot());
    // This is a copy: the new headline reaches the store through setRoast, which comes before
    // presentRoast so that the presented report carries it.
    Roast roast = store->roast.get();
    roast.headline = "A small army of things that need doing right now.";
    store->setRoast(roast);
    store->presentRoast();
    return store;
}

std::vector<ReportCard> cards() {
    std::vector<ReportCard> made;
    made.push_back({"report-calm.png", cardOf(PreviewRenderer::snapshot(false))});
    made.push_back({"report-busy.png", cardOf(PreviewRenderer::snapshot(true))});
    made.push_back({"report-unavailable.png", cardOf(PreviewRenderer::unavailableSnapshot())});
    // One store serves both cards, so they differ in nothing but the includeProjects flag.
    std::unique_ptr<CaldrixStore> fanless = privateStore();
    made.push_back({"report-private.png", cardOf(*fanless, false)});
    made.push_back({"report-projects.png", cardOf(*fanless, true)});
    return made;
}

int render(const std::string &folder) {
    RenderOutputFolder output = renderOutputFolder(QString::fromStdString(folder));
    RenderRun run(output.path);
    // The temporary vector lives until the loop ends, so a card can be moved out of it while its
    // file name is still read.
    for (ReportCard &report : cards())
        writeCard(run, std::move(report.card), report.file);
    // Both sheets refer to this store, so it has to outlive the two writes.
    std::unique_ptr<CaldrixStore> store = privateStore();
    writeSheet(run, *store, ColorScheme::light, "sheet-light.png");
    writeSheet(run, *store, ColorScheme::dark, "sheet-dark.png");

    std::cout << "Rendered report previews to " << output.path.toStdString() << std::endl;
    return run.status();
}

} // namespace caldrix::ReportPreviewRenderer
