#include "app/render/ReportPreviewRenderer.h"

#include "app/components/Palette.h"
#include "app/render/MarketingAssets.h"
#include "app/mascot/views/RoastSheet.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/RenderOutputFolder.h"
#include "app/store/CaldrixStore.h"

#include <QString>

#include <iostream>
#include <memory>
#include <utility>

namespace caldrix::ReportPreviewRenderer {

namespace {

constexpr int sheetHeight = 710;

MonitorSnapshot fanlessSnapshot() {
    MonitorSnapshot snapshot = PreviewRenderer::snapshot(false);
    snapshot.fans = FanSnapshot{FanAvailability::fanless, {}, FanLevel::stopped, false, std::nullopt};
    return snapshot;
}

// Every file attempted; whether one failed.
class ReportPreviewRun {
public:
    explicit ReportPreviewRun(QString folder) : m_folder(std::move(folder)) {}

    void card(ShareCardSnapshot card, const std::string &name) {
        ShareCardView view(std::move(card));
        m_failed |= !PreviewRenderer::write(view, path(name), RoastSheet::renderScale);
    }

    void sheet(CaldrixStore &store, ColorScheme scheme, const std::string &name) {
        auto view = std::make_unique<RoastSheet>(store);
        Palette::setScheme(view.get(), scheme);
        QString file = path(name);
        MarketingAssets::NativeWrite written =
            MarketingAssets::writeNative(std::move(view), {RoastSheet::sheetWidth, sheetHeight}, file);
        if (!written.written) {
            printNotWritten(file, written.reason);
            m_failed = true;
        }
    }

    bool failed() const { return m_failed; }

private:
    QString path(const std::string &name) const { return m_folder + '/' + QString::fromStdString(name); }

    QString m_folder;
    bool m_failed = false;
};

ShareCardSnapshot cardOf(const CaldrixStore &store, bool includeProjects) {
    return ShareCardSnapshot(store.snapshot.get(), store.roast.get(), includeProjects);
}

ShareCardSnapshot cardOf(MonitorSnapshot snapshot) {
    CaldrixStore store(std::move(snapshot));
    return cardOf(store, false);
}

} // namespace

std::unique_ptr<CaldrixStore> privateStore() {
    auto store = std::make_unique<CaldrixStore>(fanlessSnapshot());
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
    std::unique_ptr<CaldrixStore> fanless = privateStore();
    made.push_back({"report-private.png", cardOf(*fanless, false)});
    made.push_back({"report-projects.png", cardOf(*fanless, true)});
    return made;
}

int render(const std::string &folder) {
    RenderOutputFolder output = renderOutputFolder(QString::fromStdString(folder));
    ReportPreviewRun run(output.path);
    for (ReportCard &report : cards())
        run.card(std::move(report.card), report.file);
    std::unique_ptr<CaldrixStore> store = privateStore();
    run.sheet(*store, ColorScheme::light, "sheet-light.png");
    run.sheet(*store, ColorScheme::dark, "sheet-dark.png");

    std::cout << "Rendered report previews to " << output.path.toStdString() << std::endl;
    return run.failed() ? 1 : 0;
}

} // namespace caldrix::ReportPreviewRenderer
