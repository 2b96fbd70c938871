/*
 * Shows one measured project in a fixed-width modal sheet and forwards its buttons to the store.
 * The constructor builds the widgets from its own copy of the project, connects the buttons,
 * observes the store, and then runs refreshTexts() and refreshActions() for the first time.
 * Language changes rerun the former, and scanning or cleaning changes the latter. Closing goes
 * through finish(), reached either from dismiss() or from a change of the store's selection, and
 * m_finished lets it take effect once.
 */
#include "app/storage/views/StorageDetailSheet.h"

#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/HandOffNote.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SelectableText.h"
#include "app/components/SheetButton.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/storage/views/StorageBar.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "core/monitor/Display.h"

#include <QBoxLayout>

namespace caldrix {

namespace {

// For text that comes from the project and not from the app: its name, branch and path go through
// here, and are not looked up as translations.
QString storageDetailSheetOutside(const std::string &name) {
    return QString::fromStdString(outsideText(name));
}

PaletteLabel *storageDetailSheetLabel(QFont font, AdaptiveColor color, QWidget *parent,
                                      PaletteLabel::Fit fit = PaletteLabel::Fit::line) {
    return new PaletteLabel(std::move(font), color, fit, parent);
}

// The button is made without a caption; refreshTexts() supplies it, so a language change needs no
// rebuilding.
SheetButton *storageDetailSheetButton(QWidget *parent) {
    auto *made = new SheetButton(SheetButton::Look::bordered, parent);
    clickablePointer(made);
    return made;
}

// A name on the left and a figure on the right of one line.
// A size with digits of one width, so a column of them lines up.
MetricFigure *sizeFigure(QFont font, AdaptiveColor color, QWidget *parent) {
    auto *figure = new MetricFigure(std::move(font), color, 1, parent);
    figure->setAlignment(Qt::AlignRight);
    return figure;
}

// The stretch between the two widgets takes the spare width and pushes the figure to the right
// edge. The returned layout has no parent until the caller adds it to another layout, which then
// owns it.
QHBoxLayout *figureRow(QWidget *leading, QWidget *figure) {
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(figure, 0, Qt::AlignVCenter);
    return row;
}

// Looks the bucket up without inserting it, so a category that was not measured reads as 0 and the
// project's data stays unchanged.
std::uint64_t storageDetailSheetBytesOf(const StorageBuckets &buckets, StorageBucket bucket) {
    auto found = buckets.find(bucket);
    return found == buckets.end() ? 0 : found->second;
}

constexpr const char *caution =
    "Age and a clean Git status don\u2019t prove a workspace is disposable. Untracked files, "
    "local commits and app records can still matter.";

} // namespace

// Only exactly 1 takes the singular: 0 gives "0 items read", 1 gives "1 item read". The count
// passes through a double, which holds whole numbers exactly up to 2^53.
std::string StorageDetailSheet::itemsLine(std::uint64_t entries) {
    return localeNumbers::decimal(static_cast<double>(entries), 0) + (entries == 1 ? " item read" : " items read") +
           " \u00B7 Shared file-system blocks may overlap";
}

// The source is tested first, so a Conductor worktree, which meets both conditions, gets the
// Conductor text. An empty result tells the constructor to build no advice block at all.
std::string StorageDetailSheet::advice(const StorageProject &project) {
    if (project.source == "Conductor")
        return "Finished with this worktree? Archive it in Conductor so its workspace records stay in sync.";
    if (project.worktree)
        return "Remove whole worktrees through the tool that created them. This app keeps the checkout, branch and "
               "Git metadata intact.";
    return {};
}

// item is moved into m_item in the initializer list, so the body must read m_item. The two refresh
// calls stay last because they use the labels and buttons created above them.
StorageDetailSheet::StorageDetailSheet(DiskStorageStore &disk, StorageProject item, std::function<void()> closed,
                                       QWidget *parent)
    : GuardedSheet(parent), m_disk(disk), m_item(std::move(item)), m_closed(std::move(closed)) {
    dressAsSheet(*this);
    setWindowModality(Qt::WindowModal);
    // Closing the sheet also destroys it, so a pointer to it must not be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(18);

    auto *header = new QHBoxLayout;
    auto *headings = new QVBoxLayout;
    headings->setSpacing(4);
    m_title =
        storageDetailSheetLabel(Fonts::rounded(24, QFont::DemiBold), Palette::primary, this, PaletteLabel::Fit::elide);
    m_subtitle = storageDetailSheetLabel(Fonts::system(12), Palette::secondary, this, PaletteLabel::Fit::elide);
    headings->addWidget(m_title);
    headings->addWidget(m_subtitle);
    header->addLayout(headings, 1);
    m_done = storageDetailSheetButton(this);
    header->addWidget(m_done, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    // m_path holds this as a plain QWidget, and pathText() casts it back without a check. Changing
    // the widget's type here means changing that cast too.
    auto *path = new SelectableText(Fonts::monospaced(11), Palette::secondary, this);
    path->setText(storageDetailSheetOutside(m_item.path));
    m_path = path;
    stack->addWidget(path);
    m_bar = new StorageBar(m_item.buckets, this);
    stack->addWidget(m_bar);

    // Adds one row per entry of allStorageBuckets, including categories with no bytes.
    // refreshTexts() walks the same array and uses its index into m_bucketRows, so no entry may be
    // skipped here.
    for (StorageBucket bucket : allStorageBuckets) {
        auto *leading = new QWidget(this);
        auto *named = new QHBoxLayout(leading);
        named->setContentsMargins(0, 0, 0, 0);
        named->setSpacing(8);
        named->addWidget(new StorageBucketDot(bucket, 8, leading), 0, Qt::AlignVCenter);
        PaletteLabel *name = storageDetailSheetLabel(Fonts::system(12), Palette::primary, leading);
        named->addWidget(name, 0, Qt::AlignVCenter);
        MetricFigure *size = sizeFigure(Fonts::system(12), Palette::primary, this);
        m_bucketRows.emplace_back(name, size);
        stack->addLayout(figureRow(leading, size));
    }
    m_onDiskName = storageDetailSheetLabel(Fonts::system(12, QFont::Medium), Palette::primary, this);
    m_onDisk = sizeFigure(Fonts::system(12, QFont::Medium), Palette::primary, this);
    stack->addLayout(figureRow(m_onDiskName, m_onDisk));
    m_fileSizeName = storageDetailSheetLabel(Fonts::system(12), Palette::secondary, this);
    m_fileSize = sizeFigure(Fonts::system(12), Palette::secondary, this);
    stack->addLayout(figureRow(m_fileSizeName, m_fileSize));
    m_items = storageDetailSheetLabel(Fonts::system(10), Palette::secondary, this, PaletteLabel::Fit::wrap);
    stack->addWidget(m_items);
    stack->addWidget(new Hairline(Qt::Horizontal, this));

    // The git summary is handed over once here; refreshTexts() does not set it again.
    m_git = new MetricSymbolLabel("arrow.triangle.branch", m_item.gitSummary, Fonts::system(12), Palette::primary, true,
                                  this);
    stack->addWidget(m_git);
    m_caution = storageDetailSheetLabel(Fonts::system(12), Palette::secondary, this, PaletteLabel::Fit::wrap);
    stack->addWidget(m_caution);
    // Without advice, m_advice and m_conductor keep their null defaults, so later code has to
    // check them before use. The button is created only for the Conductor source, so m_advice can
    // be set while m_conductor is null.
    if (std::string shown = advice(m_item); !shown.empty()) {
        const bool conductor = m_item.source == "Conductor";
        auto *block = new QVBoxLayout;
        block->setSpacing(8);
        m_advice = storageDetailSheetLabel(Fonts::system(12), conductor ? Palette::primary : Palette::secondary, this,
                                           PaletteLabel::Fit::wrap);
        block->addWidget(m_advice);
        if (conductor) {
            m_conductor = storageDetailSheetButton(this);
            connect(m_conductor, &QAbstractButton::clicked, this, [this] { m_disk.openConductor(); });
            block->addWidget(m_conductor, 0, Qt::AlignLeft);
        }
        stack->addLayout(block);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_reveal = storageDetailSheetButton(this);
    m_scan = storageDetailSheetButton(this);
    actions->addWidget(m_reveal, 0, Qt::AlignVCenter);
    actions->addWidget(m_scan, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    m_measurement = storageDetailSheetLabel(Fonts::system(10), Palette::secondary, this);
    actions->addWidget(m_measurement, 0, Qt::AlignVCenter);
    stack->addLayout(actions);

    connect(m_done, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(m_reveal, &QAbstractButton::clicked, this,
            [this] { m_disk.reveal(m_item.path, handOffNote(m_reveal, noFileManagerNote)); });
    connect(m_scan, &QAbstractButton::clicked, this, [this] { scanThisFolder(); });
    onLanguageChange(this, [this] { refreshTexts(); });

    // Scanning and cleaning both decide whether a new scan may start, so either one changing
    // re-evaluates the scan button.
    m_subscriptions.push_back(m_disk.scanning.observe([this] { refreshActions(); }));
    m_subscriptions.push_back(m_disk.cleaning.observe([this] { refreshActions(); }));
    // Compares by path, so a new record for the same folder keeps the sheet open, still showing
    // the m_item it was built with. No selection or another path closes it through finish() rather
    // than dismiss(), because the store's selection has already moved on and must not be cleared
    // again from here.
    m_subscriptions.push_back(m_disk.selected.observe([this] {
        const std::optional<StorageProject> &shown = m_disk.selected.get();
        if (!shown || shown->path != m_item.path)
            finish();
    }));
    refreshTexts();
    refreshActions();
}

StorageDetailSheet::~StorageDetailSheet() = default;

// Rewrites the labels and captions from m_item, which does not change while the sheet lives. The
// advice label and the Conductor button are optional, hence the null checks. fitHeight() comes
// last because it measures the new texts, and a translation may wrap onto more lines.
void StorageDetailSheet::refreshTexts() {
    m_title->setText(storageDetailSheetOutside(m_item.name));
    m_subtitle->setText(lookedUp(m_item.source) + QStringLiteral(" \u00B7 ") +
                        storageDetailSheetOutside(m_item.branch));
    for (std::size_t at = 0; at < allStorageBuckets.size(); ++at) {
        StorageBucket bucket = allStorageBuckets[at];
        m_bucketRows[at].first->setText(lookedUp(std::string(rawValue(bucket))));
        m_bucketRows[at].second->setText(
            lookedUp(Display::fileSize(storageDetailSheetBytesOf(m_item.buckets, bucket))));
    }
    m_onDiskName->setText(lookedUp("On disk"));
    m_onDisk->setText(lookedUp(ProjectStorageItems::sizeText(m_item.bytes(), m_item.partial)));
    m_fileSizeName->setText(lookedUp("File size"));
    m_fileSize->setText(lookedUp(Display::fileSize(m_item.logicalBytes)));
    m_items->setText(lookedUp(itemsLine(m_item.entryCount)));
    m_caution->setText(lookedUp(caution));
    if (m_advice != nullptr)
        m_advice->setText(lookedUp(advice(m_item)));
    m_measurement->setText(lookedUp(m_item.partial ? "Partial measurement" : "Measured on disk"));
    m_done->setText(lookedUp("Done"));
    if (m_conductor != nullptr)
        m_conductor->setText(lookedUp("Open Conductor"));
    m_reveal->setText(lookedUp("Show in file manager"));
    m_scan->setText(lookedUp("Scan this folder"));
    fitHeight();
}

void StorageDetailSheet::refreshActions() {
    m_scan->setEnabled(!m_disk.scanning.get() && !m_disk.cleaning.get());
}

// The height follows the content at the sheet's fixed width.
void StorageDetailSheet::fitHeight() {
    // Drops the layout's cached sizes first, so the height is computed from the texts just set.
    // Wrapping labels make the height depend on the width, hence the height-for-width branch. Here
    // width is the class constant 550, which hides QWidget::width().
    layout()->invalidate();
    int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    setFixedSize(width, height);
}

// A given m_closed takes the place of clearing the store's selection; without one the sheet clears
// it itself. Either may change the selection and so reach finish() through the observer, in which
// case the call below returns at once.
void StorageDetailSheet::dismiss() {
    if (m_closed)
        m_closed();
    else
        m_disk.clearSelection();
    finish();
}

void StorageDetailSheet::finish() {
    if (m_finished)
        return;
    // Set before the teardown, so a call that comes back into finish() while the dialog is closing
    // stops at the check above.
    m_finished = true;
    m_subscriptions.clear();
    done(QDialog::Rejected);
}

// Can be called directly as well as from the button, so it checks the button's state itself and
// does nothing while a scan or cleanup is running.
void StorageDetailSheet::scanThisFolder() {
    if (!m_scan->isEnabled())
        return;
    // The location and the store reference are taken before dismiss(), which closes the sheet and
    // so leads to its deletion. From then on only these locals are used, not members.
    StorageLocation only{m_item.path, m_item.source};
    DiskStorageStore &disk = m_disk;
    dismiss();
    disk.refresh({}, only);
}

// --- For checks --------------------------------------------------------------------

QString StorageDetailSheet::title() const {
    return m_title->text();
}
QString StorageDetailSheet::subtitle() const {
    return m_subtitle->text();
}
QString StorageDetailSheet::pathText() const {
    return static_cast<SelectableText *>(m_path)->text();
}

std::vector<std::pair<QString, QString>> StorageDetailSheet::bucketRows() const {
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &[name, size] : m_bucketRows)
        rows.emplace_back(name->text(), size->text());
    return rows;
}

QString StorageDetailSheet::onDiskText() const {
    return m_onDisk->text();
}
QString StorageDetailSheet::fileSizeText() const {
    return m_fileSize->text();
}
QString StorageDetailSheet::itemsText() const {
    return m_items->text();
}
QString StorageDetailSheet::gitText() const {
    return m_git->shownText();
}
QString StorageDetailSheet::adviceText() const {
    return m_advice ? m_advice->text() : QString();
}
QString StorageDetailSheet::measurementText() const {
    return m_measurement->text();
}

} // namespace caldrix
