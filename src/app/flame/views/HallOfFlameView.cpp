/*
 * Shows a flame archive as a page of three tabs, with a badge detail and a weekly sheet opened
 * over it. The archive is either a fixed preview or the store's current collection, and everything
 * asks archive() for it. Setters store the new choice and then call refresh, which pushes the data
 * into whichever tab widgets exist; a change of the store's collection ends in refresh too.
 * showTab throws the old tab away and builds the new one empty, so it has to finish with refresh.
 * The warning travels separately, from the store straight to showWarning.
 */
#include "app/flame/views/HallOfFlameView.h"

#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/MenuPicker.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SymbolMark.h"
#include "app/flame/FlameCollectionStore.h"
#include "app/flame/HallFigures.h"
#include "app/flame/views/BadgeDetail.h"
#include "app/flame/views/BadgeGrid.h"
#include "app/flame/views/HallRecords.h"
#include "app/flame/views/HallWeekly.h"
#include "app/flame/views/WeeklyRoastSheet.h"
#include "app/text/AppLocalization.h"
#include "core/base/WallClock.h"
#include "core/monitor/Display.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <array>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// These English texts are the filter's values as well as its captions. badges() compares m_filter
// with them literally, so a renamed entry has to be renamed there too.
constexpr std::array<const char *, 3> filters = {"All badges", "Earned", "Locked"};

// Rows of text beside the cards: inset by the room the cards' shadows take.
QHBoxLayout *besideCards() {
    QMargins shadow = CardPainter::shadowMargins();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    return row;
}

QVBoxLayout *columnBesideCards(int spacing) {
    QMargins shadow = CardPainter::shadowMargins();
    auto *column = new QVBoxLayout;
    column->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

HallOfFlameView::HallOfFlameView(const FlameCollectionStore &collection, HallTab initialTab,
                                 std::optional<FlameArchive> previewArchive, QWidget *parent)
    : QWidget(parent), m_collection(collection), m_previewArchive(std::move(previewArchive)), m_tab(initialTab) {
    QMargins shadow = CardPainter::shadowMargins();
    m_stack = new QVBoxLayout(this);
    // The cards carry their own shadow margins, so those are taken off here to keep the cards 26
    // from the edge: with a shadow of 10 the layout starts at 16 and the card at 26. Rows of plain
    // text add the shadow back.
    m_stack->setContentsMargins(26 - shadow.left(), 26, 26 - shadow.right(), 26);
    m_stack->setSpacing(18);

    auto *header = columnBesideCards(7);
    auto *title =
        new PaletteLabel(Fonts::rounded(25, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide, this);
    title->setText(lookedUp("Hall of Flame"));
    auto *tagline = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::elide, this);
    tagline->setText(lookedUp("A little pride. A few receipts. Absolutely no chill."));
    header->addWidget(title);
    header->addWidget(tagline);
    m_stack->addLayout(header);

    auto *tabs = besideCards();
    QStringList titles;
    for (HallTab each : allHallTabs)
        titles << lookedUp(std::string(rawValue(each)));
    // The picker reports a position, and the titles were added in the order of allHallTabs, so the
    // same position finds the tab.
    m_tabPicker = new SegmentedPicker(
        titles, [this](int index) { setTab(allHallTabs[static_cast<std::size_t>(index)]); }, this);
    m_tabPicker->setAccessibleName(lookedUp("Hall of Flame"));
    m_tabPicker->setMaximumWidth(380);
    tabs->addWidget(m_tabPicker, 0, Qt::AlignVCenter);
    tabs->addStretch(1);
    m_count = new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::secondary, PaletteLabel::Fit::line, this);
    m_count->setTabularDigits(true);
    tabs->addWidget(m_count, 0, Qt::AlignVCenter);
    m_stack->addLayout(tabs);

    // A widget of its own, so that symbol and text hide together. It also marks the place below
    // which showTab inserts the tab.
    m_warningRow = new QWidget(this);
    auto *warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    warning->setSpacing(6);
    warning->addWidget(new SymbolMark("exclamationmark.triangle", 11, Palette::warningText, m_warningRow), 0,
                       Qt::AlignTop);
    m_warning = new PaletteLabel(Fonts::system(11), Palette::warningText, PaletteLabel::Fit::wrap, m_warningRow);
    warning->addWidget(m_warning, 1);
    m_stack->addWidget(m_warningRow);

    m_footer = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap, this);
    auto *footer = besideCards();
    footer->addWidget(m_footer);
    m_stack->addLayout(footer);

    // A preview archive never changes, whatever the store's collection does.
    if (!m_previewArchive)
        m_collectionChanged = m_collection.collection.observe([this] { refresh(); });
    // Watched with a preview archive as well, since warnings come from the store either way.
    m_warningChanged = m_collection.warning.observe([this] { showWarning(); });
    // The first fill. The count, the warning row and the footer have to exist by now, because
    // showTab places the tab by the warning row and its refresh writes to the other two.
    showWarning();
    showTab();
}

HallOfFlameView::~HallOfFlameView() {
    // Both observers call into this page, so they are dropped before its members and child widgets
    // go.
    m_collectionChanged.reset();
    m_warningChanged.reset();
}

// Returns a reference to whichever archive is current. Callers use it within one call and do not
// store it, as the store may replace its collection later.
const FlameArchive &HallOfFlameView::archive() const {
    return m_previewArchive ? *m_previewArchive : m_collection.collection.get().archive();
}

std::vector<FlameBadge> HallOfFlameView::badges() const {
    const FlameArchive &shown = archive();
    std::vector<FlameBadge> kept;
    for (const FlameBadge &badge : FlameBadge::all()) {
        bool earned = shown.unlocked.contains(badge.id);
        // With "Earned" the comparison keeps badges whose earned is true; with "Locked" the left
        // side is false, so it keeps those not earned. Any other text except "All badges" would
        // act like "Locked". The order of FlameBadge::all() is kept.
        if (m_filter == "All badges" || (m_filter == "Earned") == earned)
            kept.push_back(badge);
    }
    return kept;
}

// The id decides the unit. An id not named here is shown as a duration, so a record measured in
// something else needs a branch of its own.
std::string HallOfFlameView::recordValue(const FlameRecord &record) {
    if (record.id == "app")
        return Display::cpu(record.value);
    if (record.id == "fan")
        return Display::rpm(record.value);
    if (record.id == "cleanup")
        return hallBytes(record.value);
    return hallHoursMinutes(record.value);
}

void HallOfFlameView::setTab(HallTab tab) {
    if (tab == m_tab)
        return;
    // Set before showTab moves the picker: should the picker report that move back, setTab finds
    // nothing changed and stops.
    m_tab = tab;
    showTab();
}

void HallOfFlameView::setFilter(const std::string &filter) {
    if (filter == m_filter)
        return;
    m_filter = filter;
    refresh();
}

void HallOfFlameView::setSelectedBadge(std::optional<std::string> id) {
    // The pointer is used after the loop, so FlameBadge::all() has to hand out a lasting list and
    // not a temporary.
    const FlameBadge *chosen = nullptr;
    if (id)
        for (const FlameBadge &badge : FlameBadge::all())
            if (badge.id == *id)
                chosen = &badge;
    // An id that matches no badge counts as no selection and closes an open detail.
    if (chosen == nullptr)
        id.reset();
    // Nothing to do only if the id is the same and the detail's presence agrees with it; a
    // selected badge whose detail is missing is opened again.
    if (id == m_selectedBadge && (id.has_value() == (m_detail != nullptr)))
        return;
    m_selectedBadge = id;
    if (m_detail != nullptr) {
        // The request to close comes from the detail's own callback, so it may still be running:
        // it is hidden at once but deleted later. m_detail is cleared first, so a repeated request
        // to close finds nothing left to do.
        BadgeDetail *closing = m_detail;
        m_detail = nullptr;
        closing->hide();
        closing->deleteLater();
    }
    if (chosen == nullptr)
        return;
    m_detail = new BadgeDetail(
        *chosen, archive(), [this] { setSelectedBadge(std::nullopt); }, this);
    m_detail->open();
}

BadgeDetail *HallOfFlameView::detail() const {
    return m_detail;
}

void HallOfFlameView::setWeekOffset(int offset) {
    // Only this week and the one before can be shown: -3 becomes -1, and 5 becomes 0.
    offset = offset < 0 ? -1 : 0;
    if (offset == m_weekOffset)
        return;
    m_weekOffset = offset;
    refresh();
}

FlameWeek HallOfFlameView::week() const {
    const FlameArchive &shown = archive();
    Date now = WallClock::now();
    // Weeks are counted in the archive's own calendar. If the shifted date cannot be formed, the
    // current week is used.
    return shown.week(shown.calendar().addingWeeks(now, m_weekOffset).value_or(now));
}

void HallOfFlameView::setSharedWeek(std::optional<FlameWeek> week) {
    // Returns early only when there is nothing to close. Unlike a selected badge, a week shared
    // while a sheet is open replaces that sheet, even if it is the same week.
    if (!week && !m_sharedWeek && m_weeklySheet == nullptr)
        return;
    m_sharedWeek = std::move(week);
    if (m_weeklySheet != nullptr) {
        // Deleted later for the same reason as the badge detail: its own callback may have led
        // here.
        WeeklyRoastSheet *closing = m_weeklySheet;
        m_weeklySheet = nullptr;
        closing->hide();
        closing->deleteLater();
    }
    if (!m_sharedWeek)
        return;
    // The sheet gets the week as it was when shared; refresh does not hand it newer archives.
    m_weeklySheet = new WeeklyRoastSheet(
        *m_sharedWeek, m_previewArchive.has_value(), [this] { setSharedWeek(std::nullopt); }, this);
    m_weeklySheet->open();
}

WeeklyRoastSheet *HallOfFlameView::weeklySheet() const {
    return m_weeklySheet;
}

QString HallOfFlameView::earnedCount() const {
    return m_count->text();
}
QString HallOfFlameView::warningText() const {
    // isHidden asks about the row itself. isVisible would also be false while the page is not on
    // screen, and the text would seem to be missing.
    return m_warningRow->isHidden() ? QString() : m_warning->text();
}
QString HallOfFlameView::footerText() const {
    return m_footer->text();
}

// Each tab in a scroll area of its own, so a tab starts at its top.
void HallOfFlameView::showTab() {
    // Uses the enum's number as the picker's position, so HallTab's values have to follow the
    // order of allHallTabs.
    m_tabPicker->setCurrentIndex(static_cast<int>(m_tab));
    // Header, tab row and warning row stand at 0, 1 and 2, so the tab goes in at 3, above the
    // footer. The old scroll area comes after the warning row, so removing it does not shift this
    // place.
    int at = m_stack->indexOf(m_warningRow) + 1;
    if (m_scroll != nullptr) {
        m_stack->removeWidget(m_scroll);
        m_scroll->hide();
        m_scroll->deleteLater();
    }
    // These widgets go with the old scroll area. refresh tells the shown tab by which pointers are
    // set, so one left over would be used after its widget is deleted.
    m_filterPicker = nullptr;
    m_collectionTitle = nullptr;
    m_empty = nullptr;
    m_grid = nullptr;
    m_records = nullptr;
    m_weekly = nullptr;

    // The cards line up with the earned count above them, a bar shown or not.
    m_scroll = new OverlayScrollArea(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(18);
    switch (m_tab) {
    case HallTab::collection:
        column->addWidget(makeCollection());
        break;
    case HallTab::week:
        // The week to share is worked out at the click, from the archive and the offset of that
        // moment.
        m_weekly = new HallWeekly([this](int offset) { setWeekOffset(offset); }, [this] { setSharedWeek(week()); });
        column->addWidget(m_weekly);
        break;
    case HallTab::records:
        m_records = new HallRecords;
        column->addWidget(m_records);
        break;
    }
    column->addStretch(1);
    m_scroll->setWidget(content);
    // setWidget switches the content's background filling on, so both are switched off only after
    // it; done earlier, the content would be filled again.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The stretch of 1 gives the tab all spare height and keeps the footer at the bottom.
    m_stack->insertWidget(at, m_scroll, 1);
    refresh();
}

// Builds the tab's frame only. The title, the picker's value, the empty state and the tiles are
// filled by refresh, which checks m_grid alone and so relies on all four being made here together.
QWidget *HallOfFlameView::makeCollection() {
    auto *tab = new QWidget;
    auto *stack = new QVBoxLayout(tab);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    auto *header = besideCards();
    auto *titles = new QVBoxLayout;
    titles->setSpacing(5);
    m_collectionTitle =
        new PaletteLabel(Fonts::rounded(17, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide, tab);
    auto *subtitle = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, tab);
    subtitle->setText(lookedUp("Real moments earn these. Hover or click for the fine print."));
    titles->addWidget(m_collectionTitle);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    m_filterPicker = new MenuPicker(
        [this](const std::string &filter) {
            // A value that is not among the filters is dropped, so the picker cannot set one that
            // badges() would misread.
            if (std::find(filters.begin(), filters.end(), filter) != filters.end())
                setFilter(filter);
        },
        false, tab);
    std::vector<MenuPicker::Choice> shown;
    for (const char *choice : filters)
        shown.push_back({choice, lookedUp(choice)});
    m_filterPicker->setChoices(std::move(shown));
    m_filterPicker->setAccessibleName(lookedUp("Show badges"));
    // The language is read while the tab is being built, and the width stays fixed after that.
    m_filterPicker->setFixedWidth(AppLocalization::shared().language() == AppLanguage::czech ? 150 : 110);
    header->addWidget(m_filterPicker, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    m_empty =
        new EmptyState("Your first one is coming.", "Switch to All badges to see what you can collect.", "medal", tab);
    stack->addWidget(m_empty);
    m_grid = new BadgeGrid([this](const std::string &id) { setSelectedBadge(id); }, tab);
    stack->addWidget(m_grid);

    auto *finePrint = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap, tab);
    finePrint->setText(lookedUp("Trash badges count measured folders moved, not guaranteed disk space freed. Ground "
                                "control requires a supported fan sensor. Nothing closes or gets deleted to chase a "
                                "badge."));
    auto *print = besideCards();
    print->addWidget(finePrint);
    stack->addLayout(print);
    return tab;
}

// Everything drawn from the archive, which is read anew.
void HallOfFlameView::refresh() {
    const FlameArchive &shown = archive();
    // Counts every unlocked badge, whatever the filter: 3 unlocked of 20 gives "3 / 20 earned"
    // even while only locked ones are listed.
    m_count->setText(
        lookedUp(std::to_string(shown.unlocked.size()) + " / " + std::to_string(FlameBadge::all().size()) + " earned"));
    m_footer->setText(lookedUp("All local. Collected since " +
                               shown.started.localized(DateStyle::abbreviated, TimeStyle::omitted) +
                               ". No streaks to lose."));
    if (m_grid != nullptr) {
        m_collectionTitle->setText(lookedUp(shown.unlocked.empty() ? "Every legend starts somewhere."
                                                                   : "Evidence of good behaviour. Mostly."));
        m_filterPicker->setCurrentValue(m_filter);
        std::vector<FlameBadge> kept = badges();
        // Any filter that leaves nothing brings up the empty state, "Locked" with every badge
        // earned included. The grid is still given the empty list, so that it does not keep
        // showing the previous filter's badges.
        m_empty->setVisible(kept.empty());
        m_grid->showBadges(kept, shown);
    }
    if (m_records != nullptr)
        m_records->showRecords(shown);
    // An open detail follows the archive whichever tab is shown.
    if (m_detail != nullptr)
        m_detail->setArchive(shown);
    if (m_weekly != nullptr)
        m_weekly->showWeek(week(), m_weekOffset, shown.timezone);
}

void HallOfFlameView::showWarning() {
    const std::optional<std::string> &warning = m_collection.warning.get();
    m_warningRow->setVisible(warning.has_value());
    // The text is emptied as well as hidden, so an old warning does not linger in the label.
    m_warning->setText(warning ? lookedUp(*warning) : QString());
}

} // namespace caldrix
