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
#include "app/shell/ModeDispatch.h"
#include "app/storage/StorageDiagnostics.h"
#include "app/text/AppLocalization.h"
#include "app/updates/ReleaseFeedDiagnostic.h"
#include "core/base/HostTimeZone.h"
#include "platform/RunArguments.h"
#include "platform/UserDefaults.h"

#include <cstddef>
#include <iterator>
#include <QFile>
#include <string>

namespace caldrix {

namespace {

// The window icon's smug tile at 1024 x 1024 pixels. The file's own light
// orange, whatever the desktop's scheme.
int renderIcon(const std::string &file) {
    DockFlameArtwork icon(FlameExpression::smug);
    Palette::setScheme(&icon, ColorScheme::light);
    icon.resize(1024, 1024);
    return PreviewRenderer::write(icon, QFile::decodeName(file.c_str()), 1) ? 0 : 1;
}

// A render mode's folder or file as the command line gave it.
std::string argumentOf(const Dispatch &chosen) {
    return chosen.argument.value_or("");
}

QString folderOf(const Dispatch &chosen) {
    return QFile::decodeName(argumentOf(chosen).c_str());
}

// What a mode stands on. Report and render modes need no display: the
// offscreen application. Qt gets only the program's name, so none of the
// mode's arguments is taken for one of Qt's options; the modes read them from
// runArguments(). A bare mode has no application object at all.
enum class Start { headless, bare };

struct ModeRow {
    Mode mode;
    Start start;
    int (*run)(const Dispatch &chosen);
};

constexpr ModeRow modes[] = {
    {Mode::renderCloud, Start::headless,
     [](const Dispatch &chosen) { return CloudPreviewRenderer::render(folderOf(chosen)); }},
    {Mode::renderLocalization, Start::headless,
     [](const Dispatch &chosen) { return LocalizationPreviewRenderer::render(folderOf(chosen)); }},
    {Mode::renderStorage, Start::headless,
     [](const Dispatch &chosen) { return StoragePreviewRenderer::render(folderOf(chosen)); }},
    {Mode::batteryDiagnose, Start::bare, [](const Dispatch &) { return BatteryDiagnostics::run(); }},
    {Mode::renderBattery, Start::headless,
     [](const Dispatch &chosen) { return BatteryPreviewRenderer::render(argumentOf(chosen)); }},
    {Mode::renderCollection, Start::headless,
     [](const Dispatch &chosen) { return CollectionPreviewRenderer::render(folderOf(chosen)); }},
    {Mode::checkUpdate, Start::headless, [](const Dispatch &) { return ReleaseFeedDiagnostic::run(); }},
    {Mode::storageDiagnose, Start::headless,
     [](const Dispatch &chosen) { return StorageDiagnostics::run(chosen.argument); }},
    {Mode::diagnose, Start::headless, [](const Dispatch &) { return Diagnostics::run(); }},
    {Mode::benchmark, Start::headless, [](const Dispatch &chosen) { return Diagnostics::benchmark(chosen.seconds); }},
    {Mode::integrationTest, Start::bare, [](const Dispatch &) { return Diagnostics::integration(); }},
    {Mode::renderMarketing, Start::headless,
     [](const Dispatch &chosen) { return MarketingAssets::render(folderOf(chosen)); }},
    {Mode::renderPreviews, Start::headless,
     [](const Dispatch &chosen) { return PreviewRenderer::render(folderOf(chosen)); }},
    {Mode::renderReports, Start::headless,
     [](const Dispatch &chosen) { return ReportPreviewRenderer::render(argumentOf(chosen)); }},
    {Mode::renderIcon, Start::headless, [](const Dispatch &chosen) { return renderIcon(argumentOf(chosen)); }},
};

// A mode's row is the one at its value.
constexpr bool inModeOrder() {
    for (std::size_t index = 0; index < std::size(modes); ++index)
        if (static_cast<std::size_t>(modes[index].mode) != index)
            return false;
    return std::size(modes) == static_cast<std::size_t>(Mode::application);
}
static_assert(inModeOrder(), "one row for each mode but the application, in the order of Mode");

int runMode(const Dispatch &chosen) {
    const ModeRow &row = modes[static_cast<std::size_t>(chosen.mode)];
    if (row.start == Start::bare)
        return row.run(chosen);
    setRunArguments(chosen.arguments);
    std::string name = "caldrix";
    char *argv[] = {name.data(), nullptr};
    int argc = 1;
    HeadlessApplication application(argc, argv);
    return row.run(chosen);
}

} // namespace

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
        status = runMode(chosen);
    UserDefaults::standard().sync();
    return status;
}

} // namespace caldrix
