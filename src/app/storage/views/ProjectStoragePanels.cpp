/*
 * Builds the contents of two storage panels: the scan locations with their saved folders, and the
 * note that explains the size figures. The locations panel lays out its fixed parts once in the
 * constructor, then rebuilds the saved-folder rows from the store on each change of the folder
 * list or of the scanning and cleaning flags. Clicks go the other way: a remove button calls the
 * store, and "Add folder" calls back to whoever made the panel. The size note is built once from
 * the scan it is given and does not follow later scans.
 */
#include "app/storage/views/ProjectStoragePanels.h"

#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/storage/views/StorageBar.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/monitor/Display.h"
#include "core/storage/StoragePaths.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The label starts without a parent; the layout it is added to hands it to the widget that layout
// belongs to, which then owns it.
PaletteLabel *projectStoragePanelsText(const QString &shown, QFont font, AdaptiveColor color,
                                       PaletteLabel::Fit fit = PaletteLabel::Fit::wrap) {
    auto *label = new PaletteLabel(std::move(font), color, fit);
    label->setText(shown);
    return label;
}

QString outside(const std::string &name) {
    return QString::fromStdString(outsideText(name));
}

} // namespace

ProjectStorageLocations::ProjectStorageLocations(DiskStorageStore &disk, std::string home,
                                                 std::function<void()> addFolder, QWidget *parent)
    : QWidget(parent), m_disk(disk), m_home(std::move(home)) {
    setObjectName("project-locations");
    // Gives 320. ProjectStorageView pads this panel by 20 on each side, so the popover's content
    // comes to 360; change the padding and this number together.
    setFixedWidth(360 - 2 * 20);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        projectStoragePanelsText(lookedUp("Scan locations"), Fonts::system(13, QFont::DemiBold), Palette::primary));
    column->addWidget(projectStoragePanelsText(
        lookedUp("Agent worktree folders + projects seen running. Add a parent folder for other "
                 "repositories."),
        Fonts::system(12), Palette::secondary));
    for (const StorageLocation &location : StoragePaths::defaults(m_home)) {
        auto *block = new QVBoxLayout;
        block->setSpacing(3);
        block->addWidget(
            projectStoragePanelsText(lookedUp(location.source), Fonts::system(12, QFont::Medium), Palette::primary));
        // The shown text is kept as well as drawn, so defaultPaths() returns exactly what the
        // label says.
        m_defaultPaths.push_back(outside(homeAbbreviated(location.path, m_home)));
        block->addWidget(projectStoragePanelsText(m_defaultPaths.back(), Fonts::monospaced(10), Palette::secondary));
        column->addLayout(block);
    }
    // The saved folders get a layout of their own, so refresh() can empty and refill it while the
    // defaults above and the button below stay as they are.
    m_saved = new QVBoxLayout;
    m_saved->setSpacing(8);
    column->addLayout(m_saved);
    m_add = new SheetButton(SheetButton::Look::bordered, this);
    m_add->setText(lookedUp("Add folder"));
    // An empty callback is allowed; the click then does nothing.
    connect(m_add, &QAbstractButton::clicked, this, [addFolder = std::move(addFolder)] {
        if (addFolder)
            addFolder();
    });
    column->addWidget(m_add, 0, Qt::AlignLeft);
    column->addWidget(projectStoragePanelsText(lookedUp("Read only scan \u00B7 No file contents uploaded"),
                                               Fonts::system(10), Palette::secondary));

    m_subscriptions.push_back(m_disk.savedFolders.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scanning.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.cleaning.observe([this] { refresh(); }));
    refresh();
}

void ProjectStorageLocations::refresh() {
    // takeAt() hands over the layout item but not its widget, so both need freeing. The widget
    // goes through deleteLater() because this may run inside the click of a remove button in that
    // very row, and is hidden at once so that it does not linger over the new rows.
    while (QLayoutItem *item = m_saved->takeAt(0)) {
        if (QWidget *gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    const bool busy = m_disk.scanning.get() || m_disk.cleaning.get();
    m_savedPaths.clear();
    // The old buttons are on their way out, so their pointers must be dropped together with the
    // rows.
    m_removeButtons.clear();
    for (const std::string &folder : m_disk.savedFolders.get()) {
        auto *line = new QWidget(this);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        m_savedPaths.push_back(outside(homeAbbreviated(folder, m_home)));
        auto *path = projectStoragePanelsText(m_savedPaths.back(), Fonts::system(11), Palette::primary);
        path->setMaximumLines(2);
        row->addWidget(path, 1, Qt::AlignVCenter);
        auto *remove = new SymbolButton("minus.circle", 13, Palette::secondary, line);
        m_removeButtons.push_back(remove);
        remove->setEnabled(!busy);
        remove->setAccessibleName(lookedUp("Remove from scans; keep all files"));
        setPlainHelp(remove, lookedUp("Remove from scans; keep all files"));
        // The folder is captured by value: the loop's reference would not outlast this pass, and
        // the full path is needed here, not the abbreviated one on show.
        connect(remove, &QAbstractButton::clicked, this, [this, folder] { m_disk.removeFolder(folder); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
        m_saved->addWidget(line);
    }
    m_add->setEnabled(!busy);
}

// Returns a widget without a parent, which the caller must place or delete. Its width is 274,
// which the 18 of padding that ProjectStorageView adds on each side brings to 310.
QWidget *projectSizeInfo(const StorageScan &scan) {
    auto *content = new QWidget;
    content->setFixedWidth(310 - 2 * 18);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        projectStoragePanelsText(lookedUp("About these sizes"), Fonts::system(13, QFont::DemiBold), Palette::primary));
    column->addWidget(projectStoragePanelsText(
        lookedUp("Allocated space across scanned folders. Shared file-system blocks may overlap, "
                 "so this is not guaranteed free space."),
        Fonts::system(12), Palette::secondary));
    for (const auto &[bucket, bytes] : ProjectStorageItems::bucketTotals(scan)) {
        auto *row = new QHBoxLayout;
        row->addWidget(new StorageBucketDot(bucket, 6), 0, Qt::AlignVCenter);
        row->addWidget(projectStoragePanelsText(lookedUp(std::string(rawValue(bucket))), Fonts::system(12),
                                                Palette::primary, PaletteLabel::Fit::line),
                       0, Qt::AlignVCenter);
        row->addStretch(1);
        auto *size = projectStoragePanelsText(lookedUp(Display::fileSize(bytes)), Fonts::system(12), Palette::primary,
                                              PaletteLabel::Fit::line);
        size->setObjectName("bucket-size");
        // Tabular digits are all equally wide, so the right-aligned sizes line up from row to row.
        size->setTabularDigits(true);
        row->addWidget(size, 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
    column->addWidget(new Hairline(Qt::Horizontal));
    column->addWidget(projectStoragePanelsText(
        lookedUp("To review includes fully measured, Git-ignored dependency and cache folders. You "
                 "choose what moves to Trash."),
        Fonts::system(11), Palette::secondary));
    return content;
}

} // namespace caldrix
