/*
 * Builds the whole-disk page section and redraws it from the store. The constructor creates every
 * part once; afterwards a change of the store's scanning flag, scan or failure, or of the project
 * scan, runs refresh(), which picks the empty state, the map or the list through showFolder().
 * User actions go the other way: navigate() and select() call the store, and the new folder comes
 * back through the same observers. Search, layout and page size live here, and their setters call
 * refresh() themselves. m_listed holds the entries behind the list rows and has to change together
 * with the rows given to m_list.
 */
#include "app/storage/views/WholeDiskContent.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/HandOffNote.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SearchField.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SymbolMark.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/StorageHover.h"
#include "app/storage/views/ApplicationDisplayName.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageMapKey.h"
#include "app/storage/views/WholeDiskCapacityCard.h"
#include "app/storage/views/WholeDiskCrumbs.h"
#include "app/storage/views/WholeDiskHelp.h"
#include "app/storage/views/WholeDiskRows.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"
#include "core/base/SystemText.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QShowEvent>

namespace caldrix {

namespace {} // namespace

// Builds top to bottom: capacity card, failure line, explorer, footer. m_hover is created before
// them because the chart and the rows take a share of it as they are made.
WholeDiskContent::WholeDiskContent(DiskStorageStore &storage, double availableWidth, std::function<void()> didNavigate,
                                   QWidget *parent)
    : QWidget(parent), m_projects(storage), m_disk(storage.wholeDisk), m_availableWidth(availableWidth),
      m_didNavigate(std::move(didNavigate)), m_hover(std::make_shared<StorageHover>()) {
    auto *column = new QVBoxLayout(this);
    // Room for the first card's shadow above it.
    column->setContentsMargins(0, CardPainter::shadowMargins().top(), 0, 0);
    column->setSpacing(12);

    m_capacitySurface = new Surface(makeCapacityCard(), 16, std::nullopt, this);
    addCard(column, m_capacitySurface);

    m_failureRow = new QWidget(this);
    QHBoxLayout *failure = besideCards(m_failureRow);
    failure->setSpacing(5);
    failure->addWidget(new SymbolMark("exclamationmark.circle", 12, Palette::accentText, m_failureRow), 0,
                       Qt::AlignTop);
    m_failure = new PaletteLabel(Fonts::system(11), Palette::accentText, PaletteLabel::Fit::wrap, m_failureRow);
    failure->addWidget(m_failure, 1);
    column->addWidget(m_failureRow);

    m_explorer = new Surface(makeExplorer(), 16, std::nullopt, this);
    addCard(column, m_explorer);
    column->addWidget(makeFooter());

    // Subscribing comes after all the building, because refresh() touches widgets from every
    // section, down to the footer's m_scanned label.
    m_subscriptions.push_back(m_disk.scanning.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scan.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.failure.observe([this] { refresh(); }));
    // Project items follow the project scan the rows are drawn against.
    m_subscriptions.push_back(m_projects.scan.observe([this] { refresh(); }));
    // Brings the freshly built widgets in line with whatever the store already holds, which may be
    // a folder from an earlier visit.
    refresh();
}

// The subscriptions go first so that no store change can call refresh() on a view being torn down.
// The popovers are closed here, while the members still exist, because their close callback writes
// to m_helpPopover or m_accessPopover.
WholeDiskContent::~WholeDiskContent() {
    m_subscriptions.clear();
    MetricPopover::closeOpen(m_helpPopover);
    MetricPopover::closeOpen(m_accessPopover);
}

QWidget *WholeDiskContent::makeExplorer() {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(breadcrumbs());

    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    // Typing runs setQuery(), which writes the same text back to the field; its equality check
    // keeps that from redrawing twice.
    m_search = new SearchField(
        "Search this folder", m_query, [this](const std::string &text) { setQuery(text); }, true, content);
    controls->addWidget(m_search, 1);
    m_layoutPicker = new SegmentedPicker(
        {lookedUp("Map"), lookedUp("List")}, [this](int index) { setLayoutName(index == 0 ? "Map" : "List"); },
        content);
    m_layoutPicker->setAccessibleName(lookedUp("Disk view"));
    m_layoutPicker->setFixedWidth(100);
    // Index 0 is "Map", matching the initial m_layout; the two must agree because setLayoutName()
    // redraws only when the name changes.
    m_layoutPicker->setCurrentIndex(0);
    controls->addWidget(m_layoutPicker, 0, Qt::AlignVCenter);
    stack->addLayout(controls);

    m_empty = new EmptyState("Nothing measured here.", "This folder may be empty or require access. Try rescanning.",
                             "externaldrive", content);
    // The empty state, the map and the list share this stack. showFolder() and its helpers show
    // one of them and hide the others.
    stack->addWidget(m_empty);
    stack->addWidget(makeMap());
    stack->addWidget(makeList());
    return content;
}

QWidget *WholeDiskContent::makeMap() {
    m_map = new QWidget;
    auto *column = new QVBoxLayout(m_map);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The direction here is only a start value: arrangeMap() sets it from the available width.
    m_mapRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_chart = new DiskTreemap(
        m_hover, [this](const std::string &id) { chartSelected(id); }, m_map);
    m_legend = new QWidget(m_map);
    m_legendRows = new QVBoxLayout(m_legend);
    m_legendRows->setContentsMargins(0, 0, 0, 0);
    m_legendRows->setSpacing(2);
    m_mapRow->addWidget(m_chart, 1);
    m_mapRow->addWidget(m_legend);
    column->addLayout(m_mapRow);
    m_showEmpty = new TextButton(Fonts::system(11), Palette::accentText, m_map);
    m_showEmpty->setText(lookedUp("Show empty or unreadable items"));
    connect(m_showEmpty, &QAbstractButton::clicked, this, [this] { setLayoutName("List"); });
    column->addWidget(m_showEmpty, 0, Qt::AlignLeft);
    // Has to follow the creation of m_mapRow, m_chart and m_legend, since it adjusts all three.
    arrangeMap();
    return m_map;
}

// Beside the chart from 680 points on, under it below that.
void WholeDiskContent::arrangeMap() {
    // The limit itself counts as wide: 680 puts a 270 point legend beside a 320 point high chart,
    // while 679 puts the legend under a chart 250 points high.
    const bool beside = m_availableWidth >= besideWidth;
    m_mapRow->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_mapRow->setSpacing(beside ? 20 : 12);
    m_chart->setFixedHeight(beside ? 320 : 250);
    if (beside) {
        m_legend->setFixedWidth(270);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both are released here.
        // Otherwise a legend once placed beside the chart would stay 270 wide after moving below
        // it.
        m_legend->setMinimumWidth(0);
        m_legend->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Side by side, both parts keep to the top edge, so a short legend isn't centred against the
    // chart. Stacked, an empty alignment lets each fill its cell.
    const Qt::Alignment top = beside ? Qt::AlignTop : Qt::Alignment();
    m_mapRow->setAlignment(m_chart, top);
    m_mapRow->setAlignment(m_legend, top);
}

QWidget *WholeDiskContent::makeList() {
    m_listArea = new QWidget;
    auto *column = new QVBoxLayout(m_listArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    LazyRowList::Rows rows;
    // The three callbacks look entries up in m_listed by row index, so m_listed must be filled
    // before the matching ids reach setRows().
    rows.make = [this](std::size_t index) { return entryRow(m_listed[index]); };
    rows.update = [this](QWidget *row, std::size_t index) { updateEntryRow(row, m_listed[index]); };
    // The height is worked out from the same fields, with the same layout flag, as entryRow() and
    // updateEntryRow() use, so that the space reserved fits the row drawn.
    rows.height = [this](std::size_t index, int width) {
        return WholeDiskEntryRow::heightFor(rowFields(m_listed[index], m_layout == "List"), width);
    };
    m_list = new FittedRowList(std::move(rows), m_listArea);
    m_list->setSpacing(2);
    column->addWidget(m_list);
    m_showMore = new TextButton(Fonts::system(12), Palette::accentText, m_listArea);
    connect(m_showMore, &QAbstractButton::clicked, this, [this] {
        // With 200 entries the list shows 40 and offers 160 more; one click raises the limit to
        // 140 and leaves 60; the next raises it to 240, which showList() caps at 200, and the
        // button goes.
        m_visibleCount += morePage;
        refresh();
    });
    column->addWidget(m_showMore, 0, Qt::AlignHCenter);
    return m_listArea;
}

QWidget *WholeDiskContent::makeFooter() {
    auto *footer = new QWidget(this);
    QHBoxLayout *row = besideCards(footer);
    row->setSpacing(5);
    row->addWidget(new SymbolMark("lock.shield", 11, Palette::secondary, footer), 0, Qt::AlignVCenter);
    auto *promise = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line, footer);
    promise->setText(lookedUp("Only on this computer \u00B7 Nothing is deleted"));
    row->addWidget(promise, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_scanned = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line, footer);
    row->addWidget(m_scanned, 0, Qt::AlignVCenter);
    return footer;
}

// Only the map's arrangement depends on this width, so nothing is read from the store again.
void WholeDiskContent::setAvailableWidth(double width) {
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    arrangeMap();
}

// The field is set even when the query is unchanged, so the two can't drift apart. A new query
// starts again at the first page, because the old page count belonged to another set of results.
void WholeDiskContent::setQuery(const std::string &query) {
    m_search->setText(query);
    if (query == m_query)
        return;
    m_query = query;
    m_visibleCount = firstPage;
    refresh();
}

// Callers may be the picker itself, the "more" tile or the button for empty items, so the picker
// is brought in line first. Any name but "Map" selects the second segment.
void WholeDiskContent::setLayoutName(const std::string &layout) {
    m_layoutPicker->setCurrentIndex(layout == "Map" ? 0 : 1);
    if (layout == m_layout)
        return;
    m_layout = layout;
    refresh();
}

// Nothing is cached: each call filters the store's current scan by the current query, so the
// result is a separate copy that stays valid when the store changes.
std::vector<DiskUsageEntry> WholeDiskContent::entries() const {
    return WholeDiskItems::entries(m_disk.scan.get(), m_query);
}

std::vector<DiskUsageEntry> WholeDiskContent::positive() const {
    return WholeDiskItems::positive(entries());
}

std::vector<DiskMapNode> WholeDiskContent::nodes() const {
    return WholeDiskItems::nodes(positive(), projectTest());
}

// Collects the home folder and the project paths anew on each call, so the answer follows the
// latest project scan. Before there is a project scan the path list is empty.
WholeDiskItems::ProjectTest WholeDiskContent::projectTest() const {
    WholeDiskItems::ProjectTest test{homeFolder().value_or(""), {}};
    if (const std::optional<StorageScan> &projects = m_projects.scan.get())
        for (const StorageProject &project : projects->projects)
            test.projects.push_back(project.path);
    return test;
}

bool WholeDiskContent::isProject(const DiskUsageEntry &entry) const {
    return projectTest()(entry);
}

std::string WholeDiskContent::subtitle(const DiskUsageEntry &entry) const {
    return WholeDiskItems::subtitle(entry, isProject(entry));
}

QString WholeDiskContent::failureText() const {
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while a
    // parent is off screen and would lose a failure that is set.
    return m_failureRow->isHidden() ? QString() : m_failure->text();
}

// The search is cleared before the store opens the folder, so the new entries aren't filtered by
// the old query.
void WholeDiskContent::navigate(const std::optional<std::string> &folder) {
    setQuery("");
    // Needed besides setQuery(""), which returns early when the search was already empty and then
    // leaves the page count as it was.
    m_visibleCount = firstPage;
    m_hover->clear();
    m_disk.open(folder, false);
    if (m_didNavigate)
        m_didNavigate();
}

// From /usr/share/doc this opens /usr/share. From /usr the parent is "/", so it opens the top
// level instead, as it does for a folder directly under the scanner's data root.
void WholeDiskContent::goUp() {
    const std::optional<std::string> &shown = m_disk.path.get();
    if (!shown)
        return;
    // The parent from the path's own bytes, so odd names survive.
    const std::string parent = parentFolder(*shown);
    if (*shown == "/" || parent == "/" || parent == DiskUsageScanner::dataRoot())
        navigate(std::nullopt);
    else
        navigate(parent);
}

void WholeDiskContent::select(const DiskUsageEntry &entry) {
    if (entry.directory) {
        // Turning the path into the optional argument copies it. That matters because navigate()
        // may refresh and refill m_listed, where the entry can live, before it uses the path.
        navigate(entry.path);
        return;
    }
    // The note goes by what was clicked: the row or chart that has the focus.
    QWidget *control = QApplication::focusWidget();
    // The focus can be nowhere or in a widget outside this view; the note then attaches to the
    // view as a whole.
    if (control == nullptr || !isAncestorOf(control))
        control = this;
    m_disk.reveal(entry.path, handOffNote(control, noFileManagerNote));
}

// The id is either the marker of the "more" tile or an entry's path. A path that the current
// entries no longer contain is ignored.
void WholeDiskContent::chartSelected(const std::string &id) {
    if (id == WholeDiskItems::moreID) {
        setLayoutName("List");
        return;
    }
    // The loop runs over its own copy of the entries, so the chosen one stays valid while select()
    // changes the view.
    for (const DiskUsageEntry &entry : entries())
        if (entry.path == id) {
            select(entry);
            return;
        }
}

// Spontaneous show events come from the window system, for example when a minimised window
// returns, and don't count as opening the section.
void WholeDiskContent::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Nothing on screen yet: the top level, which starts the first walk. A
    // folder already shown stays, without a new walk.
    if (!event->spontaneous() && !m_disk.scan.get())
        m_disk.open(std::nullopt, false);
}

// The one place that redraws from the store. It doesn't work out what changed, so it can be called
// at any time once the widgets exist.
void WholeDiskContent::refresh() {
    const std::optional<std::string> &failure = m_disk.failure.get();
    m_failureRow->setVisible(failure.has_value());
    m_failure->setText(failure ? lookedUp(*failure) : QString());

    showFolder(entries());

    const std::optional<DiskUsageScan> &folder = m_disk.scan.get();
    // The time is shown only for a scan at rest. The flag also guards the access to folder->date
    // below, which needs a scan.
    const bool stamped = folder.has_value() && !m_disk.scanning.get();
    m_scanned->setVisible(stamped);
    m_scanned->setText(stamped ? lookedUp("Scanned " + folder->date.localized(DateStyle::omitted, TimeStyle::shortened))
                               : QString());
}

void WholeDiskContent::showFolder(const std::vector<DiskUsageEntry> &shown) {
    if (!m_disk.scan.get() || shown.empty()) {
        // The order decides the message: a running walk comes before a search without matches, and
        // that before an empty folder. During a rescan, entries that are already there stay on
        // screen, since this branch needs an empty result.
        if (m_disk.scanning.get())
            m_empty->set("Finding the biggest files\u2026", "You can keep using the app while we look.",
                         "externaldrive");
        else if (!m_query.empty())
            m_empty->set("No matching items.", "Try a different name.", "externaldrive");
        else
            m_empty->set("Nothing measured here.", "This folder may be empty or require access. Try rescanning.",
                         "externaldrive");
        m_empty->show();
        m_map->hide();
        m_listArea->hide();
        // Dropped together with the rows, so no row index can point past the entries.
        m_listed.clear();
        m_list->setRows({});
        return;
    }
    m_empty->hide();
    // Only entries with bytes become tiles. If a folder holds nothing but items of zero bytes, the
    // list stands in for the map while m_layout remains "Map".
    std::vector<DiskMapNode> tiles = WholeDiskItems::nodes(WholeDiskItems::positive(shown), projectTest());
    if (m_layout == "Map" && !tiles.empty())
        showMap(shown, std::move(tiles));
    else
        showList(shown);
}

void WholeDiskContent::showMap(const std::vector<DiskUsageEntry> &shown, std::vector<DiskMapNode> tiles) {
    m_listArea->hide();
    m_listed.clear();
    m_list->setRows({});
    // A row's own click may have brought the new folder: the old rows go
    // once its event is done.
    while (QLayoutItem *item = m_legendRows->takeAt(0)) {
        if (QWidget *gone = item->widget()) {
            // takeAt() removes the row from the layout but leaves it a child of m_legend, so
            // without hiding it would still be painted until its deletion.
            gone->hide();
            gone->deleteLater();
        }
        delete item;
    }
    // The legend is built before the tiles are moved into the chart, because the vector is not
    // usable for reading afterwards.
    for (const DiskMapNode &node : tiles)
        m_legendRows->addWidget(legendRow(node));
    m_chart->setNodes(std::move(tiles));
    // Items without bytes are never tiles: the list shows them.
    m_showEmpty->setVisible(
        std::any_of(shown.begin(), shown.end(), [](const DiskUsageEntry &entry) { return entry.bytes == 0; }));
    m_map->show();
}

void WholeDiskContent::showList(const std::vector<DiskUsageEntry> &shown) {
    m_map->hide();
    // A negative limit is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. The minimum then keeps the copied range within the entries.
    const std::size_t count = std::min(shown.size(), static_cast<std::size_t>(std::max(m_visibleCount, 0)));
    // Filled before setRows(), whose callbacks read it by index.
    m_listed.assign(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<std::string> ids;
    ids.reserve(count);
    // The paths serve as row ids, in the same order as m_listed.
    for (const DiskUsageEntry &entry : m_listed)
        ids.push_back(entry.path);
    m_list->setRows(std::move(ids));
    // The cast holds because makeList() creates m_list as a FittedRowList; the member only has the
    // base type.
    static_cast<FittedRowList *>(m_list)->fit();
    const std::size_t remaining = shown.size() - count;
    m_showMore->setVisible(remaining > 0);
    if (remaining > 0)
        m_showMore->setText(lookedUp("Show more (" + std::to_string(remaining) + " remaining)"));
    m_listArea->show();
}

// --- The card, the breadcrumbs and the rows ---------------------------------------

QWidget *WholeDiskContent::makeCapacityCard() {
    m_card = new WholeDiskCapacityCard(m_disk, [this] { setShowHelp(true); });
    return m_card;
}

// The breadcrumbs only report clicks; this view carries them out, so moving up or to the top also
// resets the search, paging and hover.
QWidget *WholeDiskContent::breadcrumbs() {
    WholeDiskCrumbs::Actions actions;
    actions.goUp = [this] { goUp(); };
    actions.top = [this] { navigate(std::nullopt); };
    actions.aboutAccess = [this] { setShowAccess(true); };
    m_crumbs = new WholeDiskCrumbs(m_disk, std::move(actions));
    return m_crumbs;
}

std::optional<std::string> WholeDiskContent::hoveredID() const {
    return m_hover->hovered.get();
}

// The help content is built only for opening. togglePopover() takes ownership of it in either
// case.
void WholeDiskContent::setShowHelp(bool shown) {
    togglePopover(m_helpPopover, shown, m_card->infoButton(), shown ? WholeDiskHelp::sizeHelp() : nullptr);
}

void WholeDiskContent::setShowAccess(bool shown) {
    togglePopover(m_accessPopover, shown, m_crumbs->accessWarning(),
                  shown ? WholeDiskHelp::accessHelp(applicationDisplayName()) : nullptr);
}

// A popover of the help panel over content under anchor; closing it (Escape,
// a click outside, or shown false) clears the flag it stands for.
void WholeDiskContent::togglePopover(QPointer<QWidget> &popover, bool shown, QWidget *anchor, QWidget *content) {
    // The popover is already in the wanted state. The content made by the caller has no parent yet
    // and would leak, so it is deleted; for a null pointer that does nothing.
    if (shown == !popover.isNull()) {
        delete content;
        return;
    }
    if (!shown) {
        MetricPopover::closeOpen(popover);
        return;
    }
    QPointer<WholeDiskContent> self(this);
    // Points at a member of this view, so the callback may follow it only while the view exists.
    // That is why it tests self first.
    QPointer<QWidget> *flag = &popover;
    auto *opened = new MetricPopover(new MetricHelpPanel(false, content), [self, flag] {
        if (self)
            *flag = nullptr;
    });
    // A click on the anchor while it is open only closes it.
    opened->setAttribute(Qt::WA_NoMouseReplay);
    // Set before showing, so showHelp() or showAccess() is already true while the popover appears.
    popover = opened;
    opened->showBy(anchor);
}

// Gathers all a row draws from. The project mark is worked out at this moment, so rows have to be
// given new fields after a project scan; the observer on m_projects.scan sees to that.
WholeDiskRowFields WholeDiskContent::rowFields(const DiskUsageEntry &entry, bool list) const {
    WholeDiskRowFields fields;
    fields.entry = entry;
    fields.project = isProject(entry);
    fields.list = list;
    fields.preview = m_disk.isPreview();
    return fields;
}

// The row gets two separate ways out: one passes the entry to select(), which opens folders, the
// other reveals a path directly and leaves the shown folder alone.
QWidget *WholeDiskContent::entryRow(const DiskUsageEntry &entry) {
    return new WholeDiskEntryRow(
        rowFields(entry, m_layout == "List"), m_hover, [this](const DiskUsageEntry &chosen) { select(chosen); },
        [this](const std::string &path, HandOffFailed failed) { m_disk.reveal(path, std::move(failed)); });
}

void WholeDiskContent::updateEntryRow(QWidget *row, const DiskUsageEntry &entry) {
    // Valid because the list's rows come only from entryRow().
    static_cast<WholeDiskEntryRow *>(row)->setFields(rowFields(entry, m_layout == "List"));
}

// A tile's item has its row; the "more" tile has a legend row that leads to
// the list.
QWidget *WholeDiskContent::legendRow(const DiskMapNode &node) {
    for (const DiskUsageEntry &entry : entries())
        if (entry.path == node.id) {
            auto *row = static_cast<WholeDiskEntryRow *>(entryRow(entry));
            // Legend rows are always drawn with the list flag off.
            row->setFields(rowFields(entry, false));
            return row;
        }
    auto *more = new StorageKeyRow(node, m_hover, [this](const std::string &) { setLayoutName("List"); });
    more->setItemLook(true);
    return more;
}

} // namespace caldrix
