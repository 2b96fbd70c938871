/*
 * Runs the project storage page: a header with totals and scan controls, a message banner, the
 * results as a map or a list, and an introduction before the first scan. State lives in the disk
 * store and the monitoring store, and the page subscribes to their fields. Scan changes go through
 * refresh(), which filters the families into m_items and then updates the header, the text lines
 * and the results; progress, messages and process snapshots take shorter paths. Clicks call the
 * store, whose changes come back through the same subscriptions. One set of scan buttons and one
 * set of search controls move between the places that show them, so their ownership must be
 * handled with care.
 */
#include "app/storage/views/ProjectStorageView.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/HandOffNote.h"
#include "app/components/LazyRowList.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/MenuPicker.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SearchField.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/components/SymbolMark.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/storage/views/ProjectStoragePanels.h"
#include "app/storage/views/ProjectStorageRows.h"
#include "app/storage/views/StorageMap.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/base/PathText.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <array>
#include <QBoxLayout>
#include <QPainter>
#include <QShowEvent>

namespace caldrix {

namespace {

// One set of sheet makers shared by all views of this class, created empty on first use. Until
// setSheets() fills it, selecting a project or starting a review opens no sheet from here.
ProjectStorageView::Sheets &sheets() {
    static ProjectStorageView::Sheets installed;
    return installed;
}

// These English texts are the filter values themselves; translation happens only for display in
// showFilters(). The first entry is the picker's starting value.
constexpr std::array<const char *, 3> projectStorageViewFilters = {"All projects", "AI worktrees", "To review"};

PaletteLabel *projectStorageViewLine(QFont font, AdaptiveColor color, QWidget *parent,
                                     PaletteLabel::Fit fit = PaletteLabel::Fit::elide) {
    return new PaletteLabel(std::move(font), color, fit, parent);
}

// The message banner's ground: orange at 7 %, corners of 12.
class BannerGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::orange.in(this);
        fill.setAlphaF(0.07F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QWidget *verticalRule(QWidget *parent) {
    auto *rule = new Hairline(Qt::Vertical, parent);
    rule->setFixedHeight(34);
    return rule;
}

// Meant for layouts whose items are widgets. Deleting a nested layout's item would leave that
// layout's widgets behind on the parent.
void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *gone = item->widget()) {
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Replaces the whole set, so a maker left out of the new one is gone. Sheets already open are not
// touched.
void ProjectStorageView::setSheets(Sheets installed) {
    sheets() = std::move(installed);
}

ProjectStorageView::ProjectStorageView(const StoreMonitoring &monitoring, DiskStorageStore &disk, double availableWidth,
                                       std::function<void()> didNavigate, QWidget *parent)
    : QWidget(parent), m_monitoring(monitoring), m_disk(disk), m_availableWidth(availableWidth),
      m_didNavigate(std::move(didNavigate)), m_filter(ProjectStorageItems::allProjects) {
    auto *column = new QVBoxLayout(this);
    // Room for the first card's shadow above it.
    column->setContentsMargins(0, CardPainter::shadowMargins().top(), 0, 0);
    column->setSpacing(12);

    auto *header = new QWidget;
    m_headerStack = new QVBoxLayout(header);
    m_headerStack->setContentsMargins(0, 0, 0, 0);
    m_headerStack->setSpacing(10);
    m_progressLine = new QWidget(header);
    auto *progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(7);
    progress->addWidget(new Spinner(10, m_progressLine), 0, Qt::AlignVCenter);
    m_progress = projectStorageViewLine(Fonts::system(10), Palette::secondary, m_progressLine);
    progress->addWidget(m_progress, 1, Qt::AlignVCenter);
    // Created once with its text and kept in the header; refreshLines() decides when it shows.
    m_partialLabel = new MetricSymbolLabel("info.circle", "Some folders weren\u2019t fully measured", Fonts::system(10),
                                           Palette::secondary, false, header);
    m_headerStack->addWidget(m_progressLine);
    m_headerStack->addWidget(m_partialLabel);
    // The buttons exist before either header row does, so they wait hidden under the header until
    // refreshScanActions() gives them a place.
    m_scanActions = makeScanActions();
    m_scanActions->setParent(header);
    m_scanActions->hide();
    m_headerCard = new Surface(header, 16, std::nullopt, this);
    addCard(column, m_headerCard);

    m_focusLine = new QWidget(this);
    QHBoxLayout *focus = besideCards(m_focusLine);
    focus->setSpacing(5);
    focus->addWidget(new SymbolMark("folder", 11, Palette::secondary, m_focusLine), 0, Qt::AlignVCenter);
    m_focus = projectStorageViewLine(Fonts::system(11), Palette::secondary, m_focusLine);
    focus->addWidget(m_focus, 1, Qt::AlignVCenter);
    column->addWidget(m_focusLine);

    column->addWidget(makeBanner());
    makeResults(column);
    column->addWidget(makeIntroduction());
    column->addStretch(1);

    // The two flags share a type, so one loop covers both. Each change needs the full refresh, as
    // the flags affect the items, the buttons and the rows' busy state.
    for (auto *field : {&m_disk.scanning, &m_disk.cleaning})
        m_subscriptions.push_back(field->observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scan.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.focusedFolder.observe([this] { refresh(); }));
    // These three change texts and visibility alone. Sending them through refresh() would regroup
    // the families and rebuild the rows at each step of progress.
    m_subscriptions.push_back(m_disk.progress.observe([this] { refreshLines(); }));
    m_subscriptions.push_back(m_disk.message.observe([this] { refreshLines(); }));
    m_subscriptions.push_back(m_disk.trashLocations.observe([this] { refreshLines(); }));
    m_subscriptions.push_back(m_monitoring.snapshot.observe([this] { refreshActivity(); }));
    // Opens the detail sheet when a project is selected, a maker is installed and no sheet is open
    // yet, so a changed selection doesn't stack a second one. The closing callback holds the store
    // and not the view, so it doesn't depend on this page still being there.
    m_subscriptions.push_back(m_disk.selected.observe([this] {
        if (const std::optional<StorageProject> &project = m_disk.selected.get();
            project && sheets().detail && m_detailSheet.isNull())
            m_detailSheet = sheets().detail(
                m_monitoring, m_disk, *project, [disk = &m_disk] { disk->clearSelection(); }, this);
    }));
    // Follows the same rules as the detail sheet, with its own pointer, so the two sheets don't
    // block each other.
    m_subscriptions.push_back(m_disk.review.observe([this] {
        if (const std::optional<StorageProject> &project = m_disk.review.get();
            project && sheets().review && m_reviewSheet.isNull())
            m_reviewSheet = sheets().review(
                m_monitoring, m_disk, *project, [disk = &m_disk] { disk->closeReview(); }, this);
    }));
    onLanguageChange(this, [this] {
        showFilters();
        refresh();
    });
    // Brings the fresh widgets in line with the store's present state, as the parts above are
    // built without most of their texts.
    refresh();
}

// Subscriptions go first, so that a store change during the closing can't call into a view that is
// being taken down. The popovers are closed explicitly and don't wait for their anchors to go.
ProjectStorageView::~ProjectStorageView() {
    m_subscriptions.clear();
    MetricPopover::closeOpen(m_locationsPopover);
    MetricPopover::closeOpen(m_sizePopover);
}

// --- Parts -------------------------------------------------------------------------

QWidget *ProjectStorageView::makeControls() {
    // Made once for both layouts. The list area holds the controls at first, showMap() hands them
    // to the map, and retireMap() takes them back, so the query, filter and layout choice survive
    // the switch.
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_search = new SearchField(
        "Search projects or worktrees", m_query, [this](const std::string &text) { setQuery(text); }, true, controls);
    row->addWidget(m_search, 1);
    m_layoutPicker = new SegmentedPicker(
        {lookedUp("Map"), lookedUp("List")}, [this](int index) { setLayoutName(index == 0 ? "Map" : "List"); },
        controls);
    m_layoutPicker->setAccessibleName(lookedUp("Storage view"));
    m_layoutPicker->setFixedWidth(100);
    m_layoutPicker->setCurrentIndex(0);
    row->addWidget(m_layoutPicker, 0, Qt::AlignVCenter);
    m_filterPicker = new MenuPicker(
        [this](const std::string &filter) {
            // The comparison is by content, since each array entry is compared with a std::string.
            // A value outside the three filters is ignored.
            if (std::find(projectStorageViewFilters.begin(), projectStorageViewFilters.end(), filter) !=
                projectStorageViewFilters.end())
                setFilter(filter);
        },
        true, controls);
    showFilters();
    m_filterPicker->setCurrentValue(projectStorageViewFilters[0]);
    m_filterPicker->setAccessibleName(lookedUp("Show"));
    // Czech names of the filters run longer: the width the Hall gives them.
    m_filterPicker->setFixedWidth(AppLocalization::shared().language() == AppLanguage::czech ? 150 : 125);
    row->addWidget(m_filterPicker, 0, Qt::AlignVCenter);
    return controls;
}

// Builds the banner without its message or button text; refreshLines() supplies them and hides the
// banner while the store has no message.
QWidget *ProjectStorageView::makeBanner() {
    m_banner = new QWidget(this);
    auto *ground = new BannerGround(m_banner);
    besideCards(m_banner)->addWidget(ground);
    auto *row = new QHBoxLayout(ground);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(new SymbolMark("info.circle", 11, Palette::orange, ground), 0, Qt::AlignTop);
    m_message = projectStorageViewLine(Fonts::system(11), Palette::primary, ground, PaletteLabel::Fit::wrap);
    row->addWidget(m_message, 1, Qt::AlignTop);
    m_showInTrash = new SheetButton(SheetButton::Look::bordered, SheetButton::Size::small, {}, ground);
    connect(m_showInTrash, &QAbstractButton::clicked, this,
            [this] { m_disk.revealTrash(handOffNote(m_showInTrash, noFileManagerNote)); });
    row->addWidget(m_showInTrash, 0, Qt::AlignTop);
    m_dismiss = new SymbolButton("xmark", 10, Palette::secondary, ground);
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { dismissMessage(); });
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
    return m_banner;
}

// Stacks the list area and the scan's notes in one card, with the status line below it. The map is
// not made here: showMap() inserts it above the list area when it is first needed.
void ProjectStorageView::makeResults(QVBoxLayout *column) {
    auto *card = new QWidget;
    m_resultsStack = new QVBoxLayout(card);
    m_resultsStack->setContentsMargins(0, 0, 0, 0);
    m_resultsStack->setSpacing(12);
    m_listArea = new QWidget(card);
    m_listStack = new QVBoxLayout(m_listArea);
    m_listStack->setContentsMargins(0, 0, 0, 0);
    m_listStack->setSpacing(12);
    m_listHeading = projectStorageViewLine(Fonts::system(12, QFont::DemiBold), Palette::primary, m_listArea);
    m_listStack->addWidget(m_listHeading);
    m_controls = makeControls();
    m_controls->setParent(m_listArea);
    m_listStack->addWidget(m_controls);
    m_empty = new EmptyState("", "", "folder.badge.questionmark", m_listArea);
    m_listStack->addWidget(m_empty);
    LazyRowList::Rows rows;
    // The three callbacks look rows up by position in m_items when called, not when made. The ids
    // given to setRows() must therefore come from the same m_items in the same order, which
    // showList() sees to.
    rows.make = [this](std::size_t index) {
        auto *row = new ProjectFamilyRow(
            m_items[index], [this](const StorageProject &project, bool grouped) { return rowFields(project, grouped); },
            {[this](const StorageProject &project) { m_disk.select(project); },
             [this](const StorageProject &project) { m_disk.startReview(project); }});
        row->setDivided(index > 0);
        return static_cast<QWidget *>(row);
    };
    // Each row comes from the callback above, so the cast holds. Setting the family keeps the
    // row's open state; the divider is set again because the row may have moved to or from the
    // top.
    rows.update = [this](QWidget *row, std::size_t index) {
        auto *family = static_cast<ProjectFamilyRow *>(row);
        family->setFamily(m_items[index]);
        family->setDivided(index > 0);
    };
    // Depends on the number of members alone: 110 for a lone project, 130 for a group, whatever
    // the width and whether or not the group is open.
    rows.height = [this](std::size_t index, int) { return m_items[index].members.size() == 1 ? 110 : 130; };
    m_list = new FittedRowList(std::move(rows), m_listArea);
    m_listStack->addWidget(m_list);
    m_resultsStack->addWidget(m_listArea);
    m_notes = new QWidget(card);
    m_notesStack = new QVBoxLayout(m_notes);
    m_notesStack->setContentsMargins(0, 0, 0, 0);
    m_notesStack->setSpacing(4);
    m_resultsStack->addWidget(m_notes);
    m_results = new Surface(card, 16, std::nullopt, this);
    addCard(column, m_results);

    m_statusLine = new QWidget(this);
    QHBoxLayout *status = besideCards(m_statusLine);
    status->setSpacing(5);
    status->addWidget(new SymbolMark("lock.shield", 10, Palette::secondary, m_statusLine), 0, Qt::AlignVCenter);
    m_status = projectStorageViewLine(Fonts::system(10), Palette::secondary, m_statusLine, PaletteLabel::Fit::line);
    status->addWidget(m_status, 0, Qt::AlignVCenter);
    status->addStretch(1);
    m_counts = projectStorageViewLine(Fonts::system(10), Palette::secondary, m_statusLine, PaletteLabel::Fit::line);
    status->addWidget(m_counts, 0, Qt::AlignVCenter);
    column->addWidget(m_statusLine);
}

// Serves the time before any result exists: refreshResults() shows it when there is neither a scan
// nor one under way. Its button starts the same scan as the one in the header.
QWidget *ProjectStorageView::makeIntroduction() {
    m_intro = new QWidget(this);
    auto *column = new QVBoxLayout(m_intro);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new EmptyState("Let\u2019s see what moved in.",
                                     "Scan agent worktrees and known projects. Files stay exactly where they are "
                                     "until you review them.",
                                     "externaldrive", m_intro));
    m_scanProjects = new SheetButton(SheetButton::Look::prominent, m_intro);
    connect(m_scanProjects, &QAbstractButton::clicked, this, [this] { scanProjects(); });
    column->addWidget(m_scanProjects, 0, Qt::AlignHCenter);
    return m_intro;
}

// The scan controls, made once and moved to the row that shows: a popover
// open on the locations button keeps its anchor through every scan update.
QWidget *ProjectStorageView::makeScanActions() {
    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *locations = new SymbolButton("folder.badge.plus", 16, Palette::secondary, actions);
    // A click on the button while the popover is open only closes it.
    connect(locations, &QAbstractButton::clicked, this, [this] { setShowLocations(!showLocations()); });
    row->addWidget(locations, 0, Qt::AlignVCenter);
    m_locationsButton = locations;
    // Stop and rescan are separate buttons, made together; refreshScanActions() shows one of them
    // at a time.
    m_stopButton = new SheetButton(SheetButton::Look::bordered, actions);
    connect(m_stopButton, &QAbstractButton::clicked, this, [this] { stopScan(); });
    row->addWidget(m_stopButton, 0, Qt::AlignVCenter);
    m_rescanButton =
        new SheetButton(SheetButton::Look::bordered, SheetButton::Size::regular, "arrow.clockwise", actions);
    connect(m_rescanButton, &QAbstractButton::clicked, this, [this] { scanProjects(); });
    row->addWidget(m_rescanButton, 0, Qt::AlignVCenter);
    return actions;
}

// Puts the shared buttons into the given row if they aren't there yet, then brings their texts and
// states up to date. Repeated calls with the same row leave the buttons where they are.
void ProjectStorageView::refreshScanActions(QBoxLayout *slot) {
    if (slot->indexOf(m_scanActions) < 0) {
        // A widget must not be listed in two layouts, so it leaves the other row first. Either
        // pointer is null until its row has been made.
        for (QBoxLayout *other : {m_summaryActions, m_introActions})
            if (other != nullptr && other != slot)
                other->removeWidget(m_scanActions);
        slot->addWidget(m_scanActions, 0, Qt::AlignVCenter);
    }
    // The constructor hid the buttons explicitly, so placing them in a layout would not be enough
    // to show them.
    m_scanActions->show();
    m_locationsButton->setAccessibleName(lookedUp("Scan locations"));
    setPlainHelp(m_locationsButton, lookedUp("Scan locations"));
    const bool scanning = m_disk.scanning.get();
    m_stopButton->setText(lookedUp("Stop scan"));
    m_stopButton->setVisible(scanning);
    // With one folder in focus the button offers the way back to all projects, since
    // scanProjects() scans without a focus.
    m_rescanButton->setText(lookedUp(m_disk.focusedFolder.get() ? "Scan all" : "Rescan"));
    // A cleanup disables rescanning but doesn't hide the button; a running scan hides it in favour
    // of "Stop scan".
    m_rescanButton->setEnabled(!m_disk.cleaning.get());
    m_rescanButton->setVisible(!scanning);
    // Points at whichever of the two is on show, so it has to be set again after each change of
    // the scanning flag.
    m_scanButton = scanning ? m_stopButton : m_rescanButton;
}

// The scan's summary, made once: later scan updates change its texts in
// place, so its flame appears once and the size popover keeps its anchor.
QWidget *ProjectStorageView::makeSummary(QWidget *parent) {
    auto *row = new QWidget(parent);
    // This local layout hides the helper function of the same name, which is why the labels below
    // are created directly.
    auto *projectStorageViewLine = new QHBoxLayout(row);
    projectStorageViewLine->setContentsMargins(0, 0, 0, 0);
    projectStorageViewLine->setSpacing(24);

    auto *total = new QVBoxLayout;
    total->setSpacing(3);
    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    m_caption = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line, row);
    caption->addWidget(m_caption, 0, Qt::AlignVCenter);
    auto *info = new SymbolButton("info.circle", 10, Palette::secondary, row);
    connect(info, &QAbstractButton::clicked, this, [this] { setShowSizeInfo(!showSizeInfo()); });
    m_infoButton = info;
    caption->addWidget(info, 0, Qt::AlignVCenter);
    caption->addStretch(1);
    total->addLayout(caption);
    m_total = new MetricFigure(Fonts::rounded(25, QFont::DemiBold), Palette::primary, 1, row);
    total->addWidget(m_total);
    projectStorageViewLine->addLayout(total);
    projectStorageViewLine->addWidget(verticalRule(row), 0, Qt::AlignVCenter);

    auto *review = new QVBoxLayout;
    review->setSpacing(4);
    m_reviewCaption = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line, row);
    review->addWidget(m_reviewCaption);
    m_reviewFigure = new MetricFigure(Fonts::rounded(21, QFont::Medium), Palette::accentText, 1, row);
    m_reviewFigure->setObjectName("review-figure");
    review->addWidget(m_reviewFigure);
    projectStorageViewLine->addLayout(review);
    projectStorageViewLine->addWidget(verticalRule(row), 0, Qt::AlignVCenter);
    m_summaryMascot = makeMascot(MascotMood::warm, "duplicate", !m_monitoring.isPreview().get(), QSize(30, 38), row);
    projectStorageViewLine->addWidget(m_summaryMascot, 0, Qt::AlignVCenter);
    projectStorageViewLine->addStretch(1);
    // The row's own layout doubles as the slot for the scan buttons. They are appended after the
    // stretch above and so end up at the trailing edge.
    m_summaryActions = projectStorageViewLine;
    return row;
}

// Needs makeSummary() to have run, as it writes to the labels made there. The scan is passed in,
// so no check for a missing one is needed.
void ProjectStorageView::refreshSummary(const StorageScan &scan) {
    // A finished but partial scan is still "Measured so far"; "On disk" needs a scan that has
    // ended and read everything it reports on.
    m_caption->setText(lookedUp(m_disk.scanning.get() || scan.partial ? "Measured so far" : "On disk"));
    m_infoButton->setAccessibleName(lookedUp("About storage measurements"));
    m_total->setText(lookedUp(ProjectStorageItems::sizeText(scan.bytes(), scan.partial)));
    m_reviewCaption->setText(lookedUp("To review"));
    m_reviewFigure->setText(lookedUp(ProjectStorageItems::sizeText(scan.reviewBytes(), false)));
}

// The counterpart of the summary for the time without a scan. The invitation takes the spare
// width, which pushes the buttons appended later to the far end.
QWidget *ProjectStorageView::makeIntroRow(QWidget *parent) {
    auto *intro = new QWidget(parent);
    auto *row = new QHBoxLayout(intro);
    row->setContentsMargins(0, 0, 0, 0);
    m_invite = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::elide, intro);
    row->addWidget(m_invite, 1, Qt::AlignVCenter);
    m_introActions = row;
    return intro;
}

// --- Refreshing --------------------------------------------------------------------

void ProjectStorageView::refresh() {
    // Recomputes what is shown, then redraws it from top to bottom. The items come first, because
    // the active paths are read from them and both layouts draw them.
    const std::optional<StorageScan> &scan = m_disk.scan.get();
    // Without a scan the families are empty, yet the items are still computed so that nothing from
    // an earlier scan stays in m_items.
    std::vector<StorageFamily> families = scan ? scan->families() : std::vector<StorageFamily>{};
    m_items = ProjectStorageItems::items(families, m_disk.scanning.get(), m_filter, m_query);
    // Recorded at the same moment as the items, so the next snapshot is compared with what the
    // rows are about to show.
    m_activePaths = activePaths();
    refreshHeader();
    refreshLines();
    refreshResults();
}

void ProjectStorageView::refreshHeader() {
    QWidget *header = m_headerStack->parentWidget();
    const std::optional<StorageScan> &scan = m_disk.scan.get();
    // Both rows are made on first need and then kept, with visibility deciding between them. Index
    // 0 puts either one above the progress and partial lines.
    if (scan && m_summaryRow == nullptr) {
        m_summaryRow = makeSummary(header);
        m_headerStack->insertWidget(0, m_summaryRow);
    }
    if (!scan && m_introRow == nullptr) {
        m_introRow = makeIntroRow(header);
        m_headerStack->insertWidget(0, m_introRow);
    }
    // The buttons move to the row about to show before the other is hidden; left in the hidden
    // row, they would vanish with it.
    if (scan) {
        refreshSummary(*scan);
        refreshScanActions(m_summaryActions);
    } else {
        m_invite->setText(lookedUp("Find your projects and agent worktrees."));
        refreshScanActions(m_introActions);
    }
    if (m_summaryRow != nullptr)
        m_summaryRow->setVisible(scan.has_value());
    if (m_introRow != nullptr)
        m_introRow->setVisible(!scan.has_value());
}

void ProjectStorageView::refreshLines() {
    // Updates the lines that depend on single store fields, without touching items or rows. It is
    // safe to call at any rate of progress updates, since it builds no widgets.
    const bool scanning = m_disk.scanning.get();
    const std::optional<StorageScan> &scan = m_disk.scan.get();
    m_progressLine->setVisible(scanning);
    m_progress->setText(lookedUp(m_disk.progress.get()));
    // Held back while scanning, when a total is incomplete as a matter of course; it appears if
    // the finished scan is still partial.
    m_partialLabel->setVisible(!scanning && scan && scan->partial);
    setPlainHelp(m_partialLabel, lookedUp("Totals include only what could be read. Rescan to try again."));

    const std::optional<StorageLocation> &focused = m_disk.focusedFolder.get();
    m_focusLine->setVisible(focused.has_value());
    // The sentence contains a folder's name, so it goes through the lookup made for texts with
    // names. For a focus on /home/me/app it reads "Showing app only" and so on.
    m_focus->setText(focused ? lookedUpWithNames("Showing " + std::string(lastPathComponent(focused->path)) +
                                                 " only \u00B7 Scan all to see other projects")
                             : QString());

    const std::optional<std::string> &message = m_disk.message.get();
    m_banner->setVisible(message.has_value());
    m_message->setText(message ? lookedUp(*message) : QString());
    m_showInTrash->setText(lookedUp("Show in Trash"));
    // The button sits inside the banner, so it appears only when there is a message as well as a
    // known place in the trash.
    m_showInTrash->setVisible(!m_disk.trashLocations.get().empty());
    m_dismiss->setAccessibleName(lookedUp("Dismiss storage message"));
}

void ProjectStorageView::refreshResults() {
    const std::optional<StorageScan> &scan = m_disk.scan.get();
    const bool scanning = m_disk.scanning.get();
    m_results->setVisible(scan.has_value());
    m_statusLine->setVisible(scan.has_value());
    // While the very first scan runs and has no result yet, both the introduction and the results
    // are hidden, and the header alone shows progress.
    m_intro->setVisible(!scan && !scanning);
    m_scanProjects->setText(lookedUp("Scan projects"));
    if (!scan) {
        // Without a scan there is nothing to draw. Retiring the map brings the controls back to
        // the list area, and the empty rows drop what an earlier scan left.
        retireMap();
        m_list->setRows({});
        return;
    }
    if (m_layout == "Map")
        showMap();
    else
        showList();

    // Notes are rebuilt from scratch each time, as they are few plain labels with no state to
    // keep.
    clearLayout(m_notesStack);
    for (const std::string &note : scan->notes) {
        auto *shown = projectStorageViewLine(Fonts::system(11), Palette::secondary, m_notes, PaletteLabel::Fit::wrap);
        shown->setText(lookedUp(note));
        m_notesStack->addWidget(shown);
    }
    m_notes->setVisible(!scan->notes.empty());
    m_status->setText(lookedUp(ProjectStorageItems::statusText(scanning, scan->date, interfaceLocale())));
    m_counts->setText(lookedUp(ProjectStorageItems::countsText(*scan)));
}

void ProjectStorageView::showMap() {
    // The list area is hidden and emptied while the map stands in for it, so no family rows are
    // kept up to date behind it.
    m_listArea->hide();
    m_list->setRows({});
    StorageMap::Options options;
    options.scanning = m_disk.scanning.get();
    options.mapHeight = 320;
    // The same 32 is taken off in setAvailableWidth(); a view width of 700 gives the map 668 in
    // both places.
    options.availableWidth = m_availableWidth - 32;
    options.emptyTitle = emptyTitle();
    options.emptyMessage = emptyMessage();
    // The first call builds the map and gives it the controls; later calls change the existing one
    // in place, so it isn't rebuilt with each scan update.
    if (m_map == nullptr) {
        StorageMap::Actions actions;
        actions.didNavigate = m_didNavigate;
        actions.inspect = [this](const StorageProject &project) { m_disk.select(project); };
        actions.review = [this](const StorageProject &project) { m_disk.startReview(project); };
        m_map = new StorageMap(m_items, options, std::move(actions), m_controls, m_results);
        // Position 0 places the map above the hidden list area and the notes.
        m_resultsStack->insertWidget(0, m_map);
    } else {
        m_map->setFamilies(m_items);
        m_map->setScanning(options.scanning);
        m_map->setEmptyTexts(options.emptyTitle, options.emptyMessage);
        m_map->setAvailableWidth(options.availableWidth);
    }
    m_map->show();
}

void ProjectStorageView::showList() {
    // Comes first because it returns the search controls from the map; the list area would
    // otherwise appear without them.
    retireMap();
    m_listHeading->setText(lookedUp("All projects"));
    m_empty->set(emptyTitle(), emptyMessage(), "folder.badge.questionmark");
    m_empty->setVisible(m_items.empty());
    // Ids are collected in the order of m_items, so position i in the list and m_items[i] mean the
    // same family in the row callbacks.
    std::vector<std::string> ids;
    for (const StorageFamily &family : m_items)
        ids.push_back(family.id);
    m_list->setRows(std::move(ids));
    // With no items the empty message takes the list's place. The heading and the controls stay,
    // so the user can still change the query or filter that led there.
    m_list->setVisible(!m_items.empty());
    m_list->fit();
    m_listArea->show();
}

// The controls come back to the list before the map goes.
void ProjectStorageView::retireMap() {
    // Does nothing when no map exists, so it can be called on every path that leaves the map
    // layout.
    if (m_map == nullptr)
        return;
    // Qt deletes children with their parent, so controls still under the map would be destroyed
    // along with it. Changing the parent also hides a widget, hence the show() two lines on.
    m_controls->setParent(m_listArea);
    // Position 1 is just below the heading, where makeResults() first put them.
    m_listStack->insertWidget(1, m_controls);
    m_controls->show();
    m_resultsStack->removeWidget(m_map);
    m_map->hide();
    // Deleted later, since the switch may come from a click on the layout picker while it is still
    // inside the map. The pointer is cleared at once, so the next showMap() builds a new map.
    m_map->deleteLater();
    m_map = nullptr;
}

// The projects of the shown families that a process works in.
std::vector<std::string> ProjectStorageView::activePaths() const {
    // Paths come out in the order of m_items, so two calls over the same items with the same
    // activity give equal lists and can be compared directly.
    const std::vector<ProcessSample> &processes = m_monitoring.snapshot.get().processes;
    std::vector<std::string> paths;
    for (const StorageFamily &family : m_items)
        for (const StorageProject &member : family.members)
            if (ProjectStorageItems::active(member, processes))
                paths.push_back(member.path);
    return paths;
}

// A new snapshot changes the rows only where a project's "In use" mark does.
void ProjectStorageView::refreshActivity() {
    std::vector<std::string> paths = activePaths();
    // Snapshots arrive whether or not anything relevant changed. Stopping here spares the list a
    // rebuild when the marks would stay the same.
    if (paths == m_activePaths)
        return;
    m_activePaths = std::move(paths);
    // The map layout needs no redraw here. The new paths are stored all the same, and a later
    // switch to the list works out the marks afresh in rowFields().
    if (m_layout != "Map" && m_disk.scan.get())
        showList();
}

// Collects what a row shows from the project, the latest snapshot, the clock and the store. It is
// read when a row is built, so the change text moves on with the next rebuild and not by itself.
ProjectRowFields ProjectStorageView::rowFields(const StorageProject &project, bool grouped) const {
    ProjectRowFields fields;
    fields.project = project;
    fields.grouped = grouped;
    fields.active = ProjectStorageItems::active(project, m_monitoring.snapshot.get().processes);
    fields.changedText = ProjectStorageItems::changedText(project, Date::now(), interfaceLocale());
    fields.busy = m_disk.scanning.get() || m_disk.cleaning.get();
    return fields;
}

// --- State and actions -------------------------------------------------------------

void ProjectStorageView::setAvailableWidth(double width) {
    if (width == m_availableWidth)
        return;
    // Stored even without a map, because showMap() reads it when it makes one.
    m_availableWidth = width;
    if (m_map != nullptr)
        m_map->setAvailableWidth(width - 32);
}

// Serves both typing and calls from code: the field is set to the text either way. A query equal
// to the current one ends before the refresh, so setting the field from here can't lead to an
// endless round.
void ProjectStorageView::setQuery(const std::string &query) {
    m_search->setText(query);
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

// Pairs each English value with its translated label, so a change of language alters the labels
// while the chosen value remains valid.
void ProjectStorageView::showFilters() {
    std::vector<MenuPicker::Choice> choices;
    for (const char *filter : projectStorageViewFilters)
        choices.push_back({filter, lookedUp(filter)});
    m_filterPicker->setChoices(std::move(choices));
}

// Takes the value as given; the check against the known filters is in the picker's callback. The
// picker is updated even when the filter is already in force.
void ProjectStorageView::setFilter(const std::string &filter) {
    m_filterPicker->setCurrentValue(filter);
    if (filter == m_filter)
        return;
    m_filter = filter;
    refresh();
}

void ProjectStorageView::setLayoutName(const std::string &layout) {
    // Any name other than "Map" selects the second segment, and refreshResults() draws the list
    // for it.
    m_layoutPicker->setCurrentIndex(layout == "Map" ? 0 : 1);
    if (layout == m_layout)
        return;
    m_layout = layout;
    // The layout changes neither the items nor the header, so redrawing the results is enough.
    refreshResults();
}

std::vector<Project> ProjectStorageView::liveProjects() const {
    // Worked out from the latest snapshot on each call, so a scan takes in the projects running
    // when it is started.
    return ProjectStorageItems::liveProjects(m_monitoring.snapshot.get().processes);
}

std::string ProjectStorageView::emptyTitle() const {
    return ProjectStorageItems::emptyTitle(m_query, m_filter, m_disk.scanning.get());
}

std::string ProjectStorageView::emptyMessage() const {
    return ProjectStorageItems::emptyMessage(m_query, m_filter, m_disk.scanning.get(), m_disk.scan.get());
}

void ProjectStorageView::scanProjects() {
    // Passes no folder as the second argument, so this is the scan over all locations, also when
    // one folder was in focus before.
    m_disk.refresh(liveProjects(), std::nullopt);
}

void ProjectStorageView::stopScan() {
    // Two scans can be under way, one held by the store itself and one by its whole-disk part.
    // Either token may be missing, and whichever exists is cancelled.
    if (const std::shared_ptr<StorageCancellation> &token = m_disk.cancellation())
        token->cancel();
    if (const std::shared_ptr<StorageCancellation> &token = m_disk.wholeDisk.token)
        token->cancel();
}

void ProjectStorageView::dismissMessage() {
    m_disk.dismissMessage();
}

void ProjectStorageView::setShowLocations(bool shown) {
    QWidget *panel = nullptr;
    // The panel is created anew for each opening and so lists the current folders. togglePopover()
    // takes it over, and deletes it if a popover is already open.
    if (shown)
        panel = new ProjectStorageLocations(m_disk, m_disk.home(), [this] {
            // The popover is closed before the store is asked to add a folder, so it isn't left
            // open over what follows.
            setShowLocations(false);
            m_disk.addFolder(liveProjects());
        });
    togglePopover(m_locationsPopover, shown, m_locationsButton, panel, 20);
}

void ProjectStorageView::setShowSizeInfo(bool shown) {
    const std::optional<StorageScan> &scan = m_disk.scan.get();
    // Without a scan the request counts as "not shown", which also closes a popover still open.
    // The panel is built from the scan of this moment.
    togglePopover(m_sizePopover, shown && scan, m_infoButton, shown && scan ? projectSizeInfo(*scan) : nullptr, 18);
}

// A popover under anchor; closing it (Escape, a click outside, or shown
// false) clears the flag it stands for.
void ProjectStorageView::togglePopover(QPointer<QWidget> &popover, bool shown, QWidget *anchor, QWidget *content,
                                       int padding) {
    // Nothing to do when the popover is already in the state asked for, or has no anchor to open
    // under. The content was handed over, so it is deleted here; deleting null is harmless.
    if (shown == !popover.isNull() || (shown && anchor == nullptr)) {
        delete content;
        return;
    }
    // Both callers pass null content when shown is false, and must go on doing so, since this path
    // doesn't free it.
    if (!shown) {
        MetricPopover::closeOpen(popover);
        return;
    }
    // The wrapper supplies the padding and becomes the content's parent, so the content is deleted
    // with it.
    auto *padded = new QWidget;
    auto *room = new QVBoxLayout(padded);
    room->setContentsMargins(padding, padding, padding, padding);
    room->addWidget(content);
    QPointer<ProjectStorageView> self(this);
    QPointer<QWidget> *flag = &popover;
    // The flag points at a member of this view, so it may be written only while the view lives.
    // The guarded pointer becomes null when the view is destroyed, and the callback then leaves
    // the flag alone.
    auto *opened = new MetricPopover(padded, [self, flag] {
        if (self)
            *flag = nullptr;
    });
    // Keeps the click that closes the popover from being passed on to the widget beneath.
    // Otherwise a click on the anchor would close the popover and open it again at once.
    opened->setAttribute(Qt::WA_NoMouseReplay);
    popover = opened;
    opened->showBy(anchor);
}

void ProjectStorageView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window
    // returns, and don't start a scan. Showing the page from within the app does, as long as the
    // store has no result.
    if (!event->spontaneous() && !m_disk.scan.get())
        scanProjects();
}

// --- For checks --------------------------------------------------------------------

ProjectFamilyRow *ProjectStorageView::familyRow(const std::string &id) const {
    // The list's rows are all made as ProjectFamilyRow, so the cast holds; a null from the list
    // stays null.
    return static_cast<ProjectFamilyRow *>(m_list->rowWidget(id));
}

QString ProjectStorageView::totalText() const {
    // The summary row doesn't exist before the first scan and is hidden when the scan goes away;
    // both cases give an empty text. isHidden() is used so that the answer doesn't depend on the
    // window being on screen.
    return m_summaryRow && !m_summaryRow->isHidden() ? m_total->text() : QString();
}
QString ProjectStorageView::captionText() const {
    return m_summaryRow && !m_summaryRow->isHidden() ? m_caption->text() : QString();
}
QString ProjectStorageView::progressText() const {
    // The label may still hold the last progress text after a scan, so the line's visibility
    // decides.
    return m_progressLine->isHidden() ? QString() : m_progress->text();
}
QString ProjectStorageView::focusText() const {
    return m_focusLine->isHidden() ? QString() : m_focus->text();
}
QString ProjectStorageView::bannerText() const {
    return m_banner->isHidden() ? QString() : m_message->text();
}
QString ProjectStorageView::statusText() const {
    return m_status->text();
}
QString ProjectStorageView::countsText() const {
    return m_counts->text();
}

std::vector<QString> ProjectStorageView::noteTexts() const {
    std::vector<QString> texts;
    // Reads the layout and not the widget's children: labels from an earlier scan may still await
    // deletion there, but they have already left the layout.
    for (int at = 0; at < m_notesStack->count(); ++at)
        if (auto *label = dynamic_cast<PaletteLabel *>(m_notesStack->itemAt(at)->widget()))
            texts.push_back(label->text());
    return texts;
}

} // namespace caldrix
