/*
 * Draws the storage page and a sheet of folder icons from one sample store. The store is edited
 * before the first page is built, so all pages show the same scan under way. Each pass of the
 * scheme loop then builds new widgets, gives them their scheme and hands them to RenderRun, which
 * takes ownership and counts failures for the exit status.
 */
#include "app/render/StoragePreviewRenderer.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/render/MarketingAssets.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/StorageItemVisual.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/storage/views/StorageView.h"
#include "app/store/CaldrixStore.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <string>

namespace caldrix::StoragePreviewRenderer {

namespace {

constexpr int columns = 7;
constexpr int pageHeight = 640;
constexpr QSize iconSheetSize{800, 200};

QWidget *iconCell(const std::string &name, QWidget *parent) {
    auto *cell = new QWidget(parent);
    auto *stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    // The entry is made up from the name, "/Users" for "Users", so symbol and colour follow from
    // the name and these fixed values, not from a scan.
    StorageItemVisual visual = StorageItemVisual::resolve(DiskUsageEntry{"/" + name, name, true, 0, false}, false);
    stack->addWidget(new StorageItemIcon(visual.symbol, visual.color, 40, cell), 0, Qt::AlignHCenter);
    auto *caption = new PaletteLabel(Fonts::system(10), Palette::primary, PaletteLabel::Fit::elide, cell);
    caption->setAlignment(Qt::AlignHCenter);
    caption->setText(QString::fromStdString(name));
    stack->addWidget(caption);
    return cell;
}

// The scopes the page images show, with their file prefixes.
struct Scope {
    // name goes to StorageView to choose the scope, prefix into the file name, which keeps the
    // space and "&" of "AI & projects" out of it.
    const char *name;
    const char *prefix;
};
constexpr Scope scopes[] = {{"Whole disk", "disk"}, {"AI & projects", "projects"}};

// The images show a whole-disk walk under way: one item unreadable and the
// first entry still counting. The store notifies on every assignment, so
// the edited copy goes in once.
void showScanUnderWay(WholeDiskStore &wholeDisk) {
    if (!wholeDisk.scan.get())
        return;
    DiskUsageScan edited = *wholeDisk.scan.get();
    edited.unreadable = 1;
    // front() on an empty list is undefined, so a scan without entries gets the unreadable count
    // alone.
    if (!edited.entries.empty())
        edited.entries.front().partial = true;
    wholeDisk.stage([&](WholeDiskStore::Staged &fields) { fields.scan = std::move(edited); });
}

} // namespace

std::unique_ptr<QWidget> iconSheet() {
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(20);
    int index = 0;
    for (const char *name : iconNames) {
        // Cells fill row by row: index 9, "System", lands in row 9 / 7 = 1, column 9 % 7 = 2. The
        // 14 names make two full rows.
        layout->addWidget(iconCell(name, grid), index / columns, index % columns, Qt::AlignCenter);
        ++index;
    }
    // The same stretch and minimum for all columns share the width evenly, whatever the captions'
    // lengths.
    for (int column = 0; column < columns; ++column) {
        layout->setColumnStretch(column, 1);
        layout->setColumnMinimumWidth(column, 10);
    }
    // Equal stretches above and below take up the spare height, so the grid stays in the middle
    // instead of being pulled apart. Adding grid to the layout also makes centred its parent.
    auto *centred = new QWidget;
    auto *frame = new QVBoxLayout(centred);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addStretch(1);
    frame->addWidget(grid);
    frame->addStretch(1);
    return std::make_unique<RenderBackdrop>(centred, Palette::card, std::nullopt, QMargins(24, 24, 24, 24));
}

int render(const QString &folder) {
    RenderOutputFolder output = renderOutputFolder(folder);
    CaldrixStore store(MarketingAssets::sample());
    // This must come before the pages are built from the store, and once is enough for all of
    // them.
    showScanUnderWay(store.diskStorage().wholeDisk);
    RenderRun run(output.path);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::dark ? "dark" : "light";
        for (const Scope &scope : scopes)
            for (int width : {800, 600}) {
                auto page = std::make_unique<RenderBackdrop>(
                    new StorageView(store, store.diskStorage(), store.searchFocusRequest, scope.name), Palette::canvas,
                    scheme);
                // The first file is "disk-800-light.png". Two schemes, each with two scopes at two
                // widths and one icon sheet, make ten files.
                run.native(std::move(page), {width, pageHeight},
                           std::string(scope.prefix) + "-" + std::to_string(width) + "-" + suffix + ".png");
            }
        std::unique_ptr<QWidget> icons = iconSheet();
        // iconSheet() leaves the scheme open, so it is set here, before the sheet is moved away.
        Palette::setScheme(icons.get(), scheme);
        run.native(std::move(icons), iconSheetSize, "icons-" + suffix + ".png");
    }
    return run.status();
}

} // namespace caldrix::StoragePreviewRenderer
