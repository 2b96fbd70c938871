#include "EntryPoint.h"

#include "ApplicationDelegate.h"
#include "base/HostTimeZone.h"
#include "battery/BatteryDiagnostics.h"
#include "components/Palette.h"
#include "diagnostics/Diagnostics.h"
#include "diagnostics/IntegrationScenario.h"
#include "diagnostics/SamplingBenchmark.h"
#include "mascot/DockFlameArtwork.h"
#include "render/HeadlessApplication.h"
#include "render/PreviewRenderer.h"
#include "storage/StorageDiagnostics.h"
#include "text/AppLocalization.h"
#include "updates/ReleaseFeedDiagnostic.h"
#include "UserDefaults.h"

#include <QFile>

#include <iostream>

namespace caldrix {

namespace {

int notBuilt(const Dispatch &dispatch) {
    std::cerr << "caldrix: " << flag(dispatch.mode) << " is not built yet\n";
    return 2;
}

// Report modes need no display: the offscreen platform.
int headless(const std::function<int()> &mode) {
    char name[] = "caldrix";
    char *argv[] = {name, nullptr};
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
    m_handlers[Mode::checkUpdate] = [](const Dispatch &) { return headless(ReleaseFeedDiagnostic::run); };
    m_handlers[Mode::diagnose] = [](const Dispatch &) { return headless(Diagnostics::run); };
    m_handlers[Mode::storageDiagnose] = [](const Dispatch &chosen) {
        return headless([folder = chosen.argument] { return StorageDiagnostics::run(folder); });
    };
    m_handlers[Mode::benchmark] = [](const Dispatch &chosen) {
        return headless([seconds = chosen.seconds] { return Diagnostics::benchmark(seconds); });
    };
    m_handlers[Mode::renderIcon] = [](const Dispatch &chosen) {
        return headless([file = chosen.argument.value_or("")] { return renderIcon(file); });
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
    if (chosen.mode == Mode::application) {
        status = runApplication(arguments, m_handlers.count(Mode::diagnose) != 0);
    } else {
        auto handler = m_handlers.find(chosen.mode);
        status = handler == m_handlers.end() ? notBuilt(chosen) : handler->second(chosen);
    }
    UserDefaults::standard().sync();
    return status;
}

} // namespace caldrix
