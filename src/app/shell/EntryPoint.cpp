#include "app/shell/EntryPoint.h"

#include "app/battery/BatteryDiagnostics.h"
#include "app/components/Palette.h"
#include "app/diagnostics/Diagnostics.h"
#include "app/diagnostics/IntegrationScenario.h"
#include "app/diagnostics/SamplingBenchmark.h"
#include "app/mascot/views/DockFlameArtwork.h"
#include "app/render/BatteryPreviewRenderer.h"
#include "app/render/CloudPreviewRenderer.h"
#include "app/render/CollectionPreviewRenderer.h"
#include "app/render/HeadlessApplication.h"
#include "app/render/LocalizationPreviewRenderer.h"
#include "app/render/MarketingAssets.h"
#include "app/render/PreviewRenderer.h"
#include "app/render/ReportPreviewRenderer.h"
#include "app/render/StoragePreviewRenderer.h"
#include "app/shell/ApplicationDelegate.h"
#include "app/storage/StorageDiagnostics.h"
#include "app/text/AppLocalization.h"
#include "app/updates/ReleaseFeedDiagnostic.h"
#include "core/base/HostTimeZone.h"
#include "platform/RunArguments.h"
#include "platform/UserDefaults.h"

#include <QFile>

namespace caldrix {

namespace {

// Report modes need no display: the offscreen platform. Qt gets only the
// program's name, so none of the mode's arguments is taken for one of Qt's
// options; the modes read them from runArguments().
int headless(const Dispatch &chosen, const std::function<int()> &mode) {
    setRunArguments(chosen.arguments);
    std::string name = "caldrix";
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    HeadlessApplication application(argc, argv);
    return mode();
}

// The window icon's smug tile at 1024 x 1024 pixels. The file's own light
// orange, whatever the desktop's scheme.
int renderIcon(const std::string &file) {
    DockFlameArtwork icon(FlameExpression::smug);
    Palette::setScheme(&icon, ColorScheme::light);
    icon.resize(1024, 1024);
    return PreviewRenderer::write(icon, QFile::decodeName(file.c_str()), 1) ? 0 : 1;
}

} // namespace

EntryPoint::EntryPoint() {
    m_handlers[Mode::batteryDiagnose] = [](const Dispatch &) { return BatteryDiagnostics::run(); };
    m_handlers[Mode::checkUpdate] = [](const Dispatch &chosen) { return headless(chosen, ReleaseFeedDiagnostic::run); };
    m_handlers[Mode::diagnose] = [](const Dispatch &chosen) { return headless(chosen, Diagnostics::run); };
    m_handlers[Mode::storageDiagnose] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument] { return StorageDiagnostics::run(folder); });
    };
    m_handlers[Mode::benchmark] = [](const Dispatch &chosen) {
        return headless(chosen, [seconds = chosen.seconds] { return Diagnostics::benchmark(seconds); });
    };
    m_handlers[Mode::renderIcon] = [](const Dispatch &chosen) {
        return headless(chosen, [file = chosen.argument.value_or("")] { return renderIcon(file); });
    };
    m_handlers[Mode::renderReports] = [](const Dispatch &chosen) {
        return headless(chosen,
                        [folder = chosen.argument.value_or("")] { return ReportPreviewRenderer::render(folder); });
    };
    m_handlers[Mode::renderBattery] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] { return BatteryDiagnostics::render(folder); });
    };
    m_handlers[Mode::renderCloud] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return CloudPreviewRenderer::render(QFile::decodeName(folder.c_str()));
        });
    };
    m_handlers[Mode::renderCollection] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return CollectionPreviewRenderer::render(QFile::decodeName(folder.c_str()));
        });
    };
    m_handlers[Mode::renderLocalization] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return LocalizationPreviewRenderer::render(QFile::decodeName(folder.c_str()));
        });
    };
    m_handlers[Mode::renderStorage] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return StoragePreviewRenderer::render(QFile::decodeName(folder.c_str()));
        });
    };
    m_handlers[Mode::renderMarketing] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return MarketingAssets::render(QFile::decodeName(folder.c_str()));
        });
    };
    m_handlers[Mode::renderPreviews] = [](const Dispatch &chosen) {
        return headless(chosen, [folder = chosen.argument.value_or("")] {
            return PreviewRenderer::render(QFile::decodeName(folder.c_str()));
        });
    };
    // Draws nothing: no application object at all.
    m_handlers[Mode::integrationTest] = [](const Dispatch &) { return Diagnostics::integration(); };
}

int EntryPoint::main(const std::vector<std::string> &arguments) const {
    // Before anything asks ICU, which would settle on a zone of its own.
    HostTimeZone::id();
    // First, so a render run has its language before anything is drawn.
    AppLocalization::create(arguments);
    Dispatch chosen = dispatch(arguments);
    int status = 0;
    if (chosen.mode == Mode::application)
        status = runApplication(arguments);
    else
        status = m_handlers.at(chosen.mode)(chosen);
    UserDefaults::standard().sync();
    return status;
}

} // namespace caldrix
