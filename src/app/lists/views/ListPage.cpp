/*
 * Builds the frame of a list page and keeps its texts, sort picker and selection row up to date. A
 * derived page supplies its content through showHeader, showCandidates, showRows and showCount,
 * while the frame itself observes the sort, the selection and the language. The sort picker writes
 * to the store, and the store's observers bring the change back. Header and count texts are kept
 * in English so that retranslate can look them up again. The widgets that refer to the selection
 * live in the card, which must go before the selection does.
 */
#include "app/lists/views/ListPage.h"

#include "app/components/Cards.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/MenuPicker.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SearchField.h"
#include "app/lists/views/StoreLinks.h"
#include "app/stop/StopSelection.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/text/AppLocalization.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int listPagePagePadding = 26;
constexpr int listPagePageSpacing = 18;
constexpr int listPageCardPadding = 16;
constexpr int sortWidth = 120;

// The order in which the sort picker offers them.
const SortOrder sortOrders[] = {SortOrder::cpu, SortOrder::memory, SortOrder::name};

} // namespace

// Without a selection from the caller the page makes its own; m_selection then points into
// m_ownSelection, which therefore has to be initialised first. A selection handed in must outlive
// the page.
ListPage::ListPage(RowStore store, StopSelection *selection, LazyRowList::Rows rows, QWidget *parent)
    : QWidget(parent), m_store(std::move(store)),
      m_ownSelection(selection == nullptr ? std::make_unique<StopSelection>() : nullptr),
      m_selection(selection == nullptr ? m_ownSelection.get() : selection) {
    // The card widget includes its shadow, so the shadow's width is taken off the space around it
    // to put the visible edge where the padding says. With a left shadow of 10 the widget would
    // start at 26 - 10 = 16 and its visible edge at 26. Header and count line add the shadow back
    // as a margin to line up with that edge.
    QMargins shadow = CardPainter::shadowMargins();
    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    // The card's shadows take the room of its margins: it reaches into the padding.
    page->setContentsMargins(listPagePagePadding - shadow.left(), listPagePagePadding,
                             listPagePagePadding - shadow.right(), listPagePagePadding);
    page->addLayout(makeHeader());
    page->addSpacing(listPagePageSpacing - shadow.top());
    page->addWidget(makeCard(std::move(rows)), 1);
    page->addSpacing(listPagePageSpacing - shadow.bottom());
    m_countLabel = new PaletteLabel(Fonts::system(10), Palette::tertiaryText, PaletteLabel::Fit::elide, this);
    auto *count = new QHBoxLayout;
    count->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    count->addWidget(m_countLabel);
    page->addLayout(count);

    m_selectionChanged = m_selection->items.observe([this] { showSelection(); });
    m_sortChanged = m_store.navigation.sort.observe([this] { showSort(); });
    onLanguageChange(this, [this] { retranslate(); });
    // Both need the widgets that makeCard has created, so they cannot run earlier.
    showSort();
    showSelection();
}

QLayout *ListPage::makeHeader() {
    auto *header = new QVBoxLayout;
    QMargins shadow = CardPainter::shadowMargins();
    header->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    header->setSpacing(6);
    m_titleLabel =
        new PaletteLabel(Fonts::rounded(23, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide, this);
    m_explanationLabel = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap, this);
    header->addWidget(m_titleLabel);
    header->addWidget(m_explanationLabel);
    return header;
}

QWidget *ListPage::makeCard(LazyRowList::Rows rows) {
    // Comes first, because makeControls and makeSelectionRow use the card as parent.
    m_card = new CardBackground(CardStyle{18, std::nullopt}, this);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *controls = new QVBoxLayout;
    controls->setContentsMargins(listPageCardPadding, listPageCardPadding, listPageCardPadding, 8);
    controls->setSpacing(10);
    controls->addLayout(makeControls());
    controls->addWidget(makeSelectionRow());
    column->addLayout(controls);
    column->addWidget(new Hairline(Qt::Horizontal, m_card, 0.1, listPageCardPadding));
    m_list = new LazyRowList(std::move(rows), m_card);
    m_list->setSpacing(2);
    m_list->setContentMargins(QMargins(listPageCardPadding, 8, listPageCardPadding, 8));
    // Starts without texts; showRows sets them.
    m_empty = new EmptyState({}, {}, {});
    m_list->setPlaceholder(m_empty);
    column->addWidget(m_list, 1);
    return m_card;
}

QLayout *ListPage::makeControls() {
    m_controls = new QHBoxLayout;
    m_controls->setSpacing(10);
    m_selectAll = new StopSelectionControls(m_store.batchStop, m_store.stops, *m_selection, {}, false, true, m_card);
    m_search = storeSearchField(m_store.navigation, {}, true, m_card);
    m_sort = new MenuPicker(
        [this](const std::string &value) {
            // A value that is no sort order is ignored and the store keeps its current one.
            if (std::optional<SortOrder> order = parseSortOrder(value))
                m_store.navigation.setSort(*order);
        },
        true, m_card);
    m_sort->setFixedWidth(sortWidth);
    m_controls->addWidget(m_selectAll, 0, Qt::AlignVCenter);
    m_controls->addWidget(m_search, 1, Qt::AlignVCenter);
    m_controls->addWidget(m_sort, 0, Qt::AlignVCenter);
    return m_controls;
}

QWidget *ListPage::makeSelectionRow() {
    // A widget of its own, so that showSelection can hide label and controls together.
    m_selectionRow = new QWidget(m_card);
    auto *row = new QHBoxLayout(m_selectionRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_selectionLabel =
        new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::elide, m_selectionRow);
    m_selectionControls =
        new StopSelectionControls(m_store.batchStop, m_store.stops, *m_selection, {}, true, false, m_selectionRow);
    row->addWidget(m_selectionLabel, 1, Qt::AlignVCenter);
    row->addWidget(m_selectionControls, 0, Qt::AlignVCenter);
    return m_selectionRow;
}

// The rows and controls refer to the selection, which may be this page's
// own: they go first.
ListPage::~ListPage() {
    // Left to QWidget, the card would be deleted only after this class's members, with its
    // controls still pointing at a destroyed m_ownSelection.
    delete m_card;
}

QString ListPage::title() const {
    return m_titleLabel->text();
}
QString ListPage::explanation() const {
    return m_explanationLabel->text();
}
QString ListPage::countLine() const {
    return m_countLabel->text();
}
QString ListPage::selectionLine() const {
    // isHidden asks only whether the row itself was hidden. isVisible would also be false while
    // the page is not on screen, and the line would come back empty despite ticks.
    return m_selectionRow->isHidden() ? QString() : m_selectionLabel->text();
}

void ListPage::showHeader(const std::string &title, const std::string &explanation, const std::string &searchPrompt) {
    // Pages may call this at each refresh; unchanged texts cost no new lookup. A new prompt alone
    // is not taken over.
    if (title == m_title && explanation == m_explanation)
        return; // the prompt goes with the title
    m_title = title;
    m_explanation = explanation;
    m_search->setPlaceholder(searchPrompt);
    retranslate();
}

void ListPage::showCount(std::size_t count, const char *one, const char *many) {
    // One text, looked up whole (the catalogue takes the parts either side of
    // " · " on their own).
    m_count = countedText(count, one, many) + " \u00B7 CPU: 30s average, whole machine";
    m_countLabel->setText(lookedUp(m_count));
}

void ListPage::addPicker(QWidget *picker) {
    // Takes the sort picker's place and pushes it right: with select-all at 0, search at 1 and
    // sort at 2, the first picker lands at 2, a second one at 3.
    m_controls->insertWidget(m_controls->indexOf(m_sort), picker, 0, Qt::AlignVCenter);
}

void ListPage::showCandidates(const StopActions::BatchCandidates &candidates) {
    // Both sets of controls act on one selection, so they must get the same candidates.
    m_selectAll->setCandidates(candidates);
    m_selectionControls->setCandidates(candidates);
}

void ListPage::showRows(std::vector<std::string> ids, const std::string &emptyTitle, const std::string &emptyText,
                        const std::string &emptySymbol) {
    // Set before the rows, so that an emptied list already has the right words. The ids must match
    // the caller's own items in order, as the row callbacks get only an index.
    m_empty->set(emptyTitle, emptyText, emptySymbol);
    m_list->setRows(std::move(ids));
}

void ListPage::showSort() {
    std::vector<MenuPicker::Choice> choices;
    for (SortOrder order : sortOrders) {
        // The raw value is both the English key of the label and what parseSortOrder reads back
        // when the choice is picked.
        std::string raw(rawValue(order));
        choices.push_back({raw, lookedUp(raw)});
    }
    m_sort->setChoices(std::move(choices));
    m_sort->setAccessibleName(lookedUp("Sort"));
    m_sort->setCurrentValue(rawValue(m_store.navigation.sort.get()));
}

void ListPage::showSelection() {
    std::size_t count = m_selection->count();
    m_selectionRow->setVisible(count > 0);
    // The number is part of the key: two ticks look up "2 selected" as a whole.
    m_selectionLabel->setText(lookedUp(std::to_string(count) + " selected"));
}

void ListPage::retranslate() {
    m_titleLabel->setText(lookedUp(m_title));
    m_explanationLabel->setText(lookedUp(m_explanation));
    // Still empty until the page first calls showCount.
    if (!m_count.empty())
        m_countLabel->setText(lookedUp(m_count));
    showSort();
    showSelection();
}

} // namespace caldrix
