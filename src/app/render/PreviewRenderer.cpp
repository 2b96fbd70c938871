/*
 * Draws the sample machines and the flame artwork and writes them as PNG files. render makes the
 * output folder, hands one RenderRun to each group of writers in turn and returns that run's
 * status at the end, so a file that fails does not stop the next. Most writers build a view, wrap
 * it in a RenderBackdrop that sets fill and scheme, and pass it to writeNatural, writeAtWidth or
 * writeAsIs, which settle it before the picture is taken. Stores, snapshots and actions are
 * declared before the view that is given them, so they are destroyed after it.
 */
#include "app/render/PreviewRenderer.h"

#include "app/base/Observed.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/ImageExport.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/mascot/FlameBody.h"
#include "app/components/PaletteLabel.h"
#include "app/detail/views/ProcessCPUComparison.h"
#include "app/detail/views/ProcessRows.h"
#include "app/mascot/views/FlameMark.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/menubar/views/MenuPanel.h"
#include "app/overview/views/CPUReadingsView.h"
#include "app/overview/views/FanReadingsView.h"
#include "app/overview/views/MemoryLayers.h"
#include "app/overview/views/MemoryReadingsView.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/overview/views/OverviewView.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/store/CaldrixStore.h"
#include "core/base/SystemText.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLayout>
#include <QVBoxLayout>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace caldrix::PreviewRenderer {

namespace {

// Pixels per point: an overview laid out 850 wide becomes a picture 1,700 pixels wide.
constexpr double previewRendererScale = 2;
constexpr std::uint64_t gibibyte = 1'073'741'824;

const QColor sheetPaper = QColor::fromRgbF(0.97f, 0.96f, 0.95f);

const ColorScheme schemes[] = {ColorScheme::light, ColorScheme::dark};

const char *schemeWord(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

// The same colour for light and dark, for artwork that must not change with the scheme.
AdaptiveColor fixed(QColor color) {
    return {color, color};
}

// At the size the widget has.
void writeAsIs(RenderRun &run, QWidget &widget, const std::string &name) {
    ImageExport::settle(widget);
    run.still(widget, previewRendererScale, name);
}

// width wide and as tall as its content at that width.
void writeAtWidth(RenderRun &run, QWidget &widget, int width, const std::string &name) {
    // Views that choose their columns by their width settle at it first.
    widget.resize(width, widget.sizeHint().height());
    ImageExport::settle(widget);
    // The widget must have a layout, as a RenderBackdrop does. Where the content wraps, its height
    // depends on the width, so the layout is asked for the height at this width; otherwise the
    // size hint's height serves.
    QLayout *layout = widget.layout();
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : widget.sizeHint().height();
    widget.resize(width, height);
    writeAsIs(run, widget, name);
}

// At its own width and as tall as its content at that width.
void writeNatural(RenderRun &run, QWidget &widget, const std::string &name) {
    // Settled before the size hint is read, so that the width comes from a finished layout.
    ImageExport::settle(widget);
    writeAtWidth(run, widget, widget.sizeHint().width(), name);
}

void writeOverview(RenderRun &run, CaldrixStore &store, ColorScheme scheme, int height, const std::string &name) {
    // The backdrop's layout takes the view in as a child widget, so the view is deleted with the
    // backdrop at the end of the function.
    auto *view = new OverviewView(store, true);
    RenderBackdrop overview(view, Palette::canvas, scheme);
    // The content at its own height, in the middle of the canvas. The cards'
    // shadows reach further down than up, so what shows is measured once and
    // evened out, rather than the view's frame centred.
    overview.layout()->setAlignment(view, Qt::AlignVCenter);
    overview.resize(850, height);
    ImageExport::settle(overview);
    // A trial picture at scale 1, so that a row of pixels equals one unit of the layout and the
    // rows counted below can be used as margins.
    QImage first = ImageExport::image(overview, 1);
    if (!first.isNull()) {
        // The corner pixel stands for the empty canvas, which requires that the content never
        // reaches the top left corner.
        QRgb canvas = first.pixel(0, 0);
        // Starting values for an empty picture: the first row that differs from the canvas pulls
        // top up to it, and bottom follows to the last such row. If bottom is still -1, nothing
        // was drawn and no shift is made.
        int top = first.height();
        int bottom = -1;
        for (int y = 0; y < first.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(first.constScanLine(y));
            if (std::any_of(line, line + first.width(), [canvas](QRgb pixel) { return pixel != canvas; })) {
                top = std::min(top, y);
                bottom = y;
            }
        }
        // Positive: more room below than above, so the content moves down.
        int shift = bottom < 0 ? 0 : ((first.height() - 1 - bottom) - top) / 2;
        // Centred content moves by half of an added margin, hence the doubling. With a height of
        // 1,140, top 100 and bottom 1,019, there are 120 rows free below and 100 above, so shift
        // is 10; a top margin of 20 moves the content down by 10 and leaves 110 on both sides. A
        // negative shift goes into the bottom margin instead.
        overview.layout()->setContentsMargins(0, std::max(0, 2 * shift), 0, std::max(0, -2 * shift));
    }
    writeAsIs(run, overview, name);
}

// The overview, tray panel and report card of one preview store, and the
// dark overview of the hot one.
void writeStore(RenderRun &run, CaldrixStore &store, bool hot) {
    const std::string form = hot ? "takeoff" : "calm";
    writeOverview(run, store, ColorScheme::light, 1140, "overview-" + form + ".png");
    // The application's commands as the panel finds them, all available; a
    // picture has nobody to trigger them.
    QObject owner;
    // The actions belong to owner, which is declared before panel and so outlives it.
    MenuPanel::Commands commands{new QAction(&owner), new QAction(&owner), new QAction(&owner), new QAction(&owner),
                                 new QAction(&owner)};
    RenderBackdrop panel(new MenuPanel(store, commands, true), Palette::canvas, ColorScheme::light);
    writeAtWidth(run, panel, MenuPanel::panelWidth, "panel-" + form + ".png");
    if (hot)
        writeOverview(run, store, ColorScheme::dark, 1140, "overview-dark.png");
    // The card is drawn without a backdrop, so its scheme and size are set on it directly.
    ShareCardView card(ShareCardSnapshot(store.snapshot.get(), store.roast.get(), false));
    Palette::setScheme(&card, ColorScheme::light);
    card.resize(ShareCardView::cardWidth, card.naturalHeight());
    writeAsIs(run, card, "roast-" + form + ".png");
}

// One state of the fan help panel. The name becomes part of the file name, so two cases with the
// same name would write to the same file.
struct FanCase {
    const char *name;
    FanAvailability availability;
    std::vector<Fan> fans;
    Thermal thermal;
};

std::vector<FanCase> fanCases() {
    return {
        {"two", FanAvailability::available, {Fan{0, 1800, 6000.0}, Fan{1, 3000, 6000.0}}, Thermal::nominal},
        {"stopped", FanAvailability::available, {Fan{0, 0, 6000.0}}, Thermal::nominal},
        {"unknown-maximum", FanAvailability::available, {Fan{0, 2000, std::nullopt}}, Thermal::nominal},
        {"fanless", FanAvailability::fanless, {}, Thermal::nominal},
        {"unavailable", FanAvailability::unavailable, {}, Thermal::nominal},
        {"stale", FanAvailability::stale, {Fan{0, 3000, 6000.0}}, Thermal::nominal},
        {"cooling-needed", FanAvailability::available, {Fan{0, 5900, 6000.0}}, Thermal::serious},
    };
}

// One state of the memory views, with a name that goes into the file names like FanCase's. A
// physicalMemory of 0 means that the capacity is not known; writeHelp turns it into an empty value
// for the unit.
struct MemoryCase {
    const char *name;
    std::optional<std::uint64_t> processTotal;
    std::uint64_t physicalMemory;
    SystemMemorySnapshot memory;
};

std::vector<MemoryCase> memoryCases() {
    const std::uint64_t g = gibibyte;
    // The totals of the processes may exceed the physical memory on purpose, as with 47 GiB on a
    // machine of 16 GiB, to show the views beyond full capacity.
    return {
        {"swapping", 47 * g, 16 * g, {13 * g, 6 * g, 22 * g}},
        {"zero-swap", 8 * g, 16 * g, {8 * g, 0, 0}},
        {"swap-unavailable", 32 * g, 16 * g, {12 * g, 4 * g, std::nullopt}},
        {"large-capacity", 180 * g, 128 * g, {110 * g, 12 * g, 50 * g}},
        {"unavailable", std::nullopt, 0, {}},
    };
}

// The calm machine with the case's memory and one process that holds the
// case's process total.
MonitorSnapshot memoryTilesSnapshot(const MemoryCase &memoryCase) {
    // The qualified name is needed: the variable hides the function of the same name from its own
    // initializer on.
    MonitorSnapshot snapshot = PreviewRenderer::snapshot(false);
    snapshot.physicalMemory = memoryCase.physicalMemory;
    snapshot.systemMemory = memoryCase.memory;
    ProcessSample::Fields fields;
    fields.id = ProcessIdentity{1, 999, 1};
    fields.parentPID = 1;
    fields.uid = static_cast<std::uint32_t>(getuid());
    fields.name = "Memory fixture";
    fields.cpu = 0;
    // With a single process, the sum over the list equals the case's total, and a missing total
    // stays missing.
    fields.memory = memoryCase.processTotal;
    fields.portsAvailable = true;
    // Replaces the process list alone; the groups and services of the calm machine remain.
    snapshot.processes = {ProcessSample(std::move(fields))};
    return snapshot;
}

// Writes 26 files per scheme: 4 for the CPU, 7 for the fans, 5 for memory, and 10 for the memory
// tiles, which come compact and expanded for each of the 5 cases. The suffix keeps the two
// schemes' files apart.
void writeHelp(RenderRun &run, ColorScheme scheme) {
    const std::string suffix = std::string("-") + schemeWord(scheme) + ".png";
    const std::pair<const char *, std::optional<double>> cpuCases[] = {
        {"half", 50.0}, {"zero", 0.0}, {"full", 100.0}, {"unavailable", std::nullopt}};
    for (const auto &[name, cpu] : cpuCases) {
        RenderBackdrop panel(new CPUReadingsView(cpu, true, true), Palette::canvas, scheme);
        writeNatural(run, panel, std::string("cpu-help-") + name + suffix);
    }
    for (const FanCase &fanCase : fanCases()) {
        FanSnapshot fans{fanCase.availability, fanCase.fans, FanLevel::stopped, false, std::nullopt};
        RenderBackdrop panel(new FanReadingsView(fans, fanCase.thermal, true, true, true), Palette::canvas, scheme);
        writeNatural(run, panel, std::string("fans-help-") + fanCase.name + suffix);
    }
    for (const MemoryCase &memoryCase : memoryCases()) {
        // Zero must not reach unitGB as a real capacity, so it is passed on as no value.
        std::optional<std::uint64_t> ram;
        if (memoryCase.physicalMemory != 0)
            ram = memoryCase.physicalMemory;
        MemoryReadings readings{memoryCase.processTotal, memoryCase.physicalMemory, memoryCase.memory, true,
                                MemoryLayers::unitGB(ram, memoryCase.memory.swapUsed)};
        RenderBackdrop panel(new MemoryReadingsView(readings, true), Palette::canvas, scheme);
        writeNatural(run, panel, std::string("memory-") + memoryCase.name + suffix);

        SharedSnapshot tilesSnapshot(memoryTilesSnapshot(memoryCase));
        for (bool compact : {true, false}) {
            // Declared before tiles, so the value is still there when the widget given it is
            // destroyed.
            ObservedValue<bool> layout{compact};
            RenderBackdrop tiles(new OverviewMetrics(tilesSnapshot, true, layout), Palette::canvas, scheme,
                                 QMargins(20, 20, 20, 20));
            // Both forms get the same width of 820, of which the margins of 20 on each side leave
            // 780 to the tiles.
            writeAtWidth(run, tiles, 820,
                         std::string("memory-tiles-") + memoryCase.name + (compact ? "-compact" : "-expanded") +
                             suffix);
        }
    }
}

// The order here is the order of the faces from left to right in writeExpressions.
const MascotMood moods[] = {MascotMood::calm,    MascotMood::busy,    MascotMood::warm,
                            MascotMood::takeoff, MascotMood::unknown, MascotMood::relieved};

// The widget has no parent yet, so the caller must take ownership: writeFlames holds it in a
// unique_ptr, and writeExpressions hands it to a layout.
FlameArtwork *flame(MascotMood mood) {
    return new FlameArtwork(FlameArtwork::Face{mood, std::nullopt, false}, Palette::orange,
                            fixed(FlameArtwork::standardInner()));
}

void writeFlames(RenderRun &run) {
    auto *mark = new FlameMark;
    mark->setFixedSize(512, 640);
    RenderBackdrop markFrame(mark, std::nullopt, std::nullopt, QMargins(20, 20, 20, 20));
    // The mark's 512 by 640 plus 20 on each side. Without a fill the backdrop paints nothing of
    // its own behind it.
    markFrame.resize(552, 680);
    writeAsIs(run, markFrame, "flame-mark.png");

    FlameBody body(Palette::orange, fixed(FlameArtwork::standardInner()));
    body.resize(500, 640);
    writeAsIs(run, body, "flame-body.png");

    for (MascotMood mood : moods) {
        std::unique_ptr<FlameArtwork> artwork(flame(mood));
        artwork->resize(500, 640);
        writeAsIs(run, *artwork, "flame-" + std::string(rawValue(mood)) + ".png");
    }
}

// Returned without a parent; adding it to a layout that belongs to a widget gives it an owner.
PaletteLabel *plainLabel(const QString &text, QFont font, AdaptiveColor color) {
    auto *label = new PaletteLabel(std::move(font), std::move(color), PaletteLabel::Fit::line);
    label->setText(text);
    return label;
}

// One face per mood but the relieved one, each over its mood's word.
void writeExpressions(RenderRun &run) {
    auto *row = new QWidget;
    auto *faces = new QHBoxLayout(row);
    faces->setContentsMargins(0, 0, 0, 0);
    faces->setSpacing(28);
    for (MascotMood mood : moods) {
        if (mood == MascotMood::relieved)
            continue;
        auto *column = new QVBoxLayout;
        column->setSpacing(20);
        FlameArtwork *artwork = flame(mood);
        // The fixed size keeps the layout from stretching or shrinking the faces, so they stay
        // comparable.
        artwork->setFixedSize(100, 128);
        column->addWidget(artwork, 0, Qt::AlignHCenter);
        column->addWidget(plainLabel(QString::fromUtf8(rawValue(mood).data(), static_cast<int>(rawValue(mood).size())),
                                     Fonts::system(12, QFont::Medium), fixed(Palette::ink)),
                          0, Qt::AlignHCenter);
        // Adding the column to the row's layout also makes row the parent of the widgets in it.
        // The alignment has to follow, because setAlignment looks the column up among the layout's
        // items.
        faces->addLayout(column);
        faces->setAlignment(column, Qt::AlignVCenter);
    }
    RenderBackdrop sheet(row, fixed(sheetPaper), std::nullopt, QMargins(40, 40, 40, 40));
    writeNatural(run, sheet, "expressions.png");
}

// The comparison at three averages under English labels, as they read in the
// program's own code.
void writeCPUScales(RenderRun &run) {
    // 94.5 stays just below one core's 100, and 240 is the load of 2.4 cores. The -1 is no
    // measurement: a negative value becomes an empty average below.
    const std::pair<double, const char *> rows[] = {
        {94.5, "One"}, {240, "Multiple cores"}, {-1, "Waiting for measurements"}};
    for (ColorScheme scheme : schemes) {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(20);
        stack->addWidget(plainLabel(QString::fromUtf8("CPU · 30s average"), Fonts::system(10), Palette::secondary));
        for (const auto &[value, label] : rows) {
            auto *block = new QVBoxLayout;
            block->setSpacing(7);
            block->addWidget(plainLabel(QString::fromUtf8(label), Fonts::system(12, QFont::Medium), Palette::primary));
            std::optional<double> average;
            if (value >= 0)
                average = value;
            block->addWidget(new ProcessCPUComparisonView(ProcessCPUComparison{average, 8, perCoreHelp}));
            block->addWidget(new Hairline(Qt::Horizontal));
            stack->addLayout(block);
        }
        RenderBackdrop scales(content, Palette::canvas, scheme, QMargins(20, 20, 20, 20));
        writeAtWidth(run, scales, 290, std::string("cpu-scales-") + schemeWord(scheme) + ".png");
    }
}

} // namespace

// The last parameter hides the constant of the same name, so the scale used here is the caller's.
bool write(QWidget &widget, const QString &path, double previewRendererScale) {
    ImageExport::PngSave save = ImageExport::savePng(ImageExport::image(widget, previewRendererScale), path);
    switch (save.outcome) {
    case ImageExport::PngSave::Outcome::saved:
        return true;
    case ImageExport::PngSave::Outcome::notEncoded:
        std::cout << "Render failed: " << QFileInfo(path).fileName().toStdString() << std::endl;
        return false;
    // Leaves the switch for the message below, the one outcome whose reason is read from
    // save.error.
    case ImageExport::PngSave::Outcome::notWritten:
        break;
    }
    std::cout << "Render error: " << errorText(save.error) << std::endl;
    return false;
}

int render(const QString &argument) {
    RenderOutputFolder folder = renderOutputFolder(argument);
    RenderRun run(folder.path);
    // Each store lives for one round. The calm round writes 3 files and the hot one 4, as it adds
    // the dark overview; with 52 help files, 1 unavailable overview, 8 flames, 1 sheet of
    // expressions and 2 CPU scales, that makes the 71 files the header promises. A new case
    // changes that number.
    for (bool hot : {false, true}) {
        CaldrixStore store(snapshot(hot));
        writeStore(run, store, hot);
    }
    {
        CaldrixStore unavailable(unavailableSnapshot());
        for (ColorScheme scheme : schemes)
            writeHelp(run, scheme);
        writeOverview(run, unavailable, ColorScheme::light, 1000, "overview-unavailable.png");
    }
    writeFlames(run);
    writeExpressions(run);
    writeCPUScales(run);
    std::cout << "Rendered native previews to " << QFile::encodeName(folder.path).toStdString() << std::endl;
    return run.status();
}

} // namespace caldrix::PreviewRenderer
