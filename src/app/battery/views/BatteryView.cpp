/*
 * Shows the battery page and keeps it in step with the monitoring snapshot, the width, the chosen
 * help topic and the selected session. The parts are built once and hidden; each snapshot then
 * runs refresh(), which fills the texts and ends in place(), where the sections for the current
 * state and width are put in the stack. A resize of the scroll area sets the width, which leads to
 * place() alone. Tiles and help buttons only set the help value, and syncHelp() opens or closes
 * the popover to match. The constructor must build the parts before it attaches observers, since
 * these use them.
 */
#include "app/battery/views/BatteryView.h"

#include "app/battery/views/BatteryArtwork.h"
#include "app/battery/views/BatteryColumns.h"
#include "app/battery/views/BatteryHelpView.h"
#include "app/battery/views/BatteryTiles.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// Distances between the visible boxes of the cards. A card's widget is larger than its box by the
// shadow margins, so the code below subtracts those margins from these values.
constexpr int pagePadding = 26;
constexpr int pageSpacing = 16;
constexpr int tileSpacing = 12;

const BatteryDashboard &dashboardOf(const StoreMonitoring &monitoring) {
    return monitoring.snapshot.get().battery;
}

// The row of tiles: three equal cards 12 pt apart, whose shadows reach past
// their slots.
class TileRow : public QWidget {
public:
    // The row takes the tiles as children and has no layout: resizeEvent() places them, because
    // their widgets have to overlap.
    explicit TileRow(const std::array<BatteryTile *, 3> &tiles) : m_tiles(tiles) {
        for (BatteryTile *tile : m_tiles)
            tile->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        int height = 0;
        for (BatteryTile *tile : m_tiles)
            height = std::max(height, tile->sizeHint().height());
        return {600, height};
    }
    // With a minimum width of 0 the row never keeps the page from getting narrower.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        QMargins shadow = CardPainter::shadowMargins();
        double cards = width() - shadow.left() - shadow.right();
        // With shadow margins of 10 on each side and a width of 644, the boxes share 624, so each
        // is (624 - 24) / 3 = 200 wide. The clamp to 0 covers a row too narrow for its gaps.
        double each = std::max(0.0, (cards - 2 * tileSpacing) / 3);
        for (std::size_t at = 0; at < m_tiles.size(); ++at) {
            double left = shadow.left() + at * (each + tileSpacing);
            // In the same example the second box starts at 10 + 212 = 222, so its widget runs from
            // 212 to 432, while the first ends at 220: only the shadows overlap. Each edge is
            // rounded from its exact position, so rounding errors don't add up along the row.
            int x = static_cast<int>(std::lround(left)) - shadow.left();
            int right = static_cast<int>(std::lround(left + each)) + shadow.right();
            m_tiles[at]->setGeometry(x, 0, right - x, height());
        }
    }

private:
    std::array<BatteryTile *, 3> m_tiles;
};

} // namespace

BatteryView::BatteryView(const StoreMonitoring &monitoring, PageActions &pages, QWidget *parent)
    : BatteryView(monitoring, pages, Options{}, parent) {}

BatteryView::BatteryView(const StoreMonitoring &monitoring, PageActions &pages, Options options, QWidget *parent)
    : QWidget(parent), m_monitoring(monitoring), m_pages(pages), m_options(std::move(options)) {
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    build();
    m_scroll = scrolledContent(this, frame, m_content, rendering());
    if (m_scroll != nullptr)
        m_scroll->installEventFilter(this);
    // The factory gets the page while its constructor still runs, so it comes after build(), when
    // the page's own parts exist, and before the page's observers are attached.
    if (m_options.cards)
        m_cards = m_options.cards(*this);
    // The page owns its cards from the start, also in a state that never shows them.
    for (QWidget *card : {m_cards.impact, m_cards.charge, m_cards.health, m_cards.sessions})
        if (card != nullptr && card->parentWidget() == nullptr) {
            // A card that already has a parent is left as it is. Being a child of m_content
            // matters later, as place() hides only parts with that parent.
            card->setParent(m_content);
            card->hide();
        }
    if (m_cards.impact != nullptr)
        m_cards.impact->setObjectName("battery-impact");

    m_snapshotChanged = m_monitoring.snapshot.observe([this] { refresh(); });
    m_previewChanged = m_monitoring.isPreview().observe([this] { refreshHeader(); });
    m_helpChanged = help.observe([this] { syncHelp(); });
    m_widthChanged = width.observe([this] { place(); });
    m_sessionChanged = selectedSession.observe([this] { scrollToImpact(); });
    onLanguageChange(this, [this] { refresh(); });
    // The first fill is asked for here, so the page has its texts and sections without waiting for
    // a change.
    refresh();
}

// The popover and the content go while the page's members still exist. Left to the QWidget
// destructor, the children would be deleted after the members their callbacks use.
BatteryView::~BatteryView() {
    delete m_popover.data();
    if (m_scroll != nullptr)
        delete m_scroll; // with the content
    else
        delete m_content;
}

// The width value is fed by the scroll area's resize events, so a rendering uses the fixed width
// from its options instead.
double BatteryView::layoutWidth() const {
    return rendering() ? m_options.renderingWidth : width.get();
}

BatteryView::State BatteryView::state() const {
    switch (dashboardOf(m_monitoring).reading.availability) {
    case BatteryAvailability::absent:
        return State::absent;
    case BatteryAvailability::unavailable:
        return State::unavailable;
    case BatteryAvailability::available:
        return State::available;
    }
    return State::unavailable;
}

// A row of the stack that is not a card keeps the room a card's shadow
// takes, so every item is a card's box and the stack needs no gaps.
QWidget *BatteryView::row(QWidget *inner) {
    auto *holder = new QWidget(m_content);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(CardPainter::shadowMargins());
    layout->addWidget(inner);
    return holder;
}

void BatteryView::build() {
    m_stack = new QVBoxLayout(m_content);
    QMargins shadow = CardPainter::shadowMargins();
    // The margins shrink by the shadow so that the boxes, not the widgets, stand 26 from the edge:
    // a shadow of 10 on the left leaves a margin of 16.
    m_stack->setContentsMargins(pagePadding - shadow.left(), pagePadding - shadow.top(), pagePadding - shadow.right(),
                                pagePadding - shadow.bottom());
    // Shadows of 6 above and 8 below leave a spacing of 2, and the boxes end up 16 apart. The
    // clamp is needed because a negative spacing makes a Qt box layout fall back to the style's
    // default.
    m_stack->setSpacing(std::max(0, pageSpacing - shadow.top() - shadow.bottom()));

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_title = new PaletteLabel(Fonts::rounded(24, QFont::DemiBold), Palette::primary);
    headerRow->addWidget(m_title, 1);
    m_pillRow = new QWidget;
    auto *pills = new QHBoxLayout(m_pillRow);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(6);
    headerRow->addWidget(m_pillRow, 0, Qt::AlignVCenter);
    m_header = row(header);

    m_absentState = new EmptyState("This computer has no built-in battery",
                                   "It runs on external power. You can still see which apps are doing the most work "
                                   "in Overview.",
                                   "powerplug");
    m_absentCard = new Surface(m_absentState, 20, std::nullopt, m_content);
    m_openOverview = new SheetButton(SheetButton::Look::bordered);
    clickablePointer(m_openOverview);
    connect(m_openOverview, &QAbstractButton::clicked, this, [this] { openOverview(); });
    auto *buttonRow = new QWidget;
    auto *buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_openOverview);
    buttons->addStretch(1);
    m_openOverviewRow = row(buttonRow);

    m_waitingState = new EmptyState("Waiting for battery readings",
                                    "Your computer hasn’t shared its battery details yet. We’ll try again "
                                    "automatically.",
                                    "battery.0percent");
    m_waitingCard = new Surface(m_waitingState, 20, std::nullopt, m_content);

    const BatteryReading &reading = dashboardOf(m_monitoring).reading;
    // The summary gets the reading at hand so that it is complete from the start; refresh()
    // updates it later, and only while a battery is available.
    m_summary = new BatteryChargeSummary(reading, rendering(),
                                         helpButton(BatteryHelp::charge, "Explain battery charge and time remaining"));
    auto *summaryCard = new Surface(m_summary, 18, Palette::mint, m_content);
    // A frame of the moving glyph repaints the glyph alone.
    m_summary->artwork()->setBackdrop(cardBackdrop(summaryCard, m_summary->artwork()));
    m_summaryCard = summaryCard;

    // Tints and topics follow the order of batteryTexts::tiles(), since refresh() hands out the
    // texts by index.
    std::array<AdaptiveColor, 3> tints{Palette::indigo, Palette::indigo, Palette::orange};
    std::array<BatteryHelp, 3> topics{BatteryHelp::health, BatteryHelp::cycles, BatteryHelp::power};
    for (std::size_t at = 0; at < m_tiles.size(); ++at) {
        BatteryHelp topic = topics[at];
        m_tiles[at] = new BatteryTile(tints[at], [this, topic] { help = topic; });
        // The whole tile is the anchor, so the popover for its topic points at the card.
        m_anchors[topic] = m_tiles[at];
    }
    m_tileRow = new TileRow(m_tiles);
    m_tileRow->setParent(m_content);

    // The text stays empty until refresh() finds a warning in the dashboard. The service label
    // below has a fixed text, and only its presence changes.
    m_warning = new MetricSymbolLabel("exclamationmark.triangle", "", Fonts::system(11), Palette::warningText, true);
    m_warningRow = row(m_warning);
    m_service = new MetricSymbolLabel(
        "wrench.adjustable", "The system recommends a battery service. Open Battery health to see what that means.",
        Fonts::system(11), Palette::warningText, true);
    m_serviceRow = row(m_service);

    // The columns stay empty here; place() moves the impact and charge cards in and out of them.
    m_columns = new QWidget(m_content);
    m_columnLayout = new BatteryColumns(columnSpacing, m_columns);
    m_columnLayout->setItemOutsets(shadow);

    auto *footer = new QWidget;
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    m_footerNote = new PaletteLabel(Fonts::system(10), Palette::secondary);
    footerRow->addWidget(m_footerNote, 1);
    footerRow->addWidget(helpButton(BatteryHelp::history, "About battery history"), 0, Qt::AlignVCenter);
    m_footer = row(footer);

    // Nothing is in the stack yet. As place() always wants at least the header, its first call
    // differs from the empty stack and lays out the page.
    for (QWidget *part : {m_header, m_absentCard, m_openOverviewRow, m_waitingCard, m_summaryCard, m_tileRow,
                          m_warningRow, m_serviceRow, m_columns, m_footer})
        part->hide();
}

// A click only sets the help value, and syncHelp() does the rest. The button is also stored as the
// topic's anchor, so a second button for the same topic would take over the popover's position.
QAbstractButton *BatteryView::helpButton(BatteryHelp topic, const std::string &label, QWidget *parent) {
    auto *button = new SymbolButton("info.circle", 11, Palette::secondary, parent);
    button->setToolTip(lookedUp(label));
    button->setAccessibleName(lookedUp(label));
    connect(button, &QAbstractButton::clicked, this, [this, topic] { help = topic; });
    m_anchors[topic] = button;
    return button;
}

void BatteryView::dismissHelp(BatteryHelp topic) {
    // A popover may report its dismissal after another topic was chosen. If health closes when
    // help already names cycles, the test fails and cycles stays.
    if (help.get() == topic)
        help = std::nullopt;
}

BatteryHelpView *BatteryView::helpPanel() const {
    // Both must be set: the topic is cleared as soon as a dismissal starts, even if the popover
    // object still exists.
    return m_popover && m_popoverTopic ? m_panel.data() : nullptr;
}

// One panel at a time, always the topic help names: the old popover closes
// before the new one opens (its late dismissal then changes nothing).
void BatteryView::syncHelp() {
    if (rendering())
        return;
    const std::optional<BatteryHelp> &wanted = help.get();
    // Nothing is done when the open popover already shows the topic, so asking for it again
    // doesn't make it flicker.
    if (m_popover && m_popoverTopic == wanted)
        return;
    if (m_popover) {
        QPointer<QWidget> old = m_popover;
        // The members are cleared before close(), which may run the dismissal callback at once.
        // The callback then finds no topic of its own to clear, and help already holds the new
        // value.
        m_popover = nullptr;
        m_popoverTopic.reset();
        old->close();
    }
    if (!wanted.has_value())
        return;
    // The topic is copied because wanted refers to the help value, which changes later, while the
    // callback needs the topic it was opened for.
    BatteryHelp topic = wanted.value();
    auto anchor = m_anchors.find(topic);
    if (anchor == m_anchors.end() || !anchor->second)
        return;
    auto *panel = new BatteryHelpView(topic, dashboardOf(m_monitoring).reading, false);
    m_panel = panel;
    // The callback can run after the page is gone, so it holds a guarded pointer and tests it
    // first.
    QPointer<BatteryView> self(this);
    auto *popover = new MetricPopover(panel, [self, topic] {
        if (!self)
            return;
        // The topic is cleared before dismissHelp() sets help to empty. That change runs
        // syncHelp() again, which then finds an empty topic equal to the empty help and returns,
        // instead of closing a popover that is already closing.
        if (self->m_popoverTopic == topic)
            self->m_popoverTopic.reset();
        self->dismissHelp(topic);
    });
    // Popover and topic are recorded before showing, so a dismissal during showBy() finds them in
    // place.
    m_popover = popover;
    m_popoverTopic = topic;
    popover->showBy(anchor->second);
}

void BatteryView::openOverview() {
    m_pages.showPage(Page::overview);
}

std::vector<Pill *> BatteryView::pills() const {
    return m_pills;
}

EmptyState *BatteryView::emptyState() const {
    switch (state()) {
    case State::absent:
        return m_absentState;
    case State::unavailable:
        return m_waitingState;
    case State::available:
        return nullptr;
    }
    return nullptr;
}

QAbstractButton *BatteryView::openOverviewButton() const {
    return m_openOverview;
}

void BatteryView::refreshHeader() {
    m_title->setText(lookedUp("Your battery, made clear."));
    std::vector<std::string> wanted;
    if (m_monitoring.isPreview().get())
        wanted.emplace_back("SAMPLE");
    if (dashboardOf(m_monitoring).reading.lowPowerMode)
        wanted.emplace_back("Low Power Mode");
    // The pills are rebuilt only when the list of texts changes. Most snapshots leave it alone, so
    // they don't touch the row.
    if (wanted == m_pillTexts && m_pills.size() == wanted.size())
        return;
    m_pillTexts = wanted;
    for (Pill *pill : m_pills)
        delete pill;
    m_pills.clear();
    auto *layout = static_cast<QHBoxLayout *>(m_pillRow->layout());
    for (const std::string &text : wanted) {
        // The sample pill comes first and has no symbol; the other one gets the leaf and mint.
        bool sample = text == "SAMPLE";
        m_pills.push_back(new Pill(text, sample ? std::nullopt : std::optional<std::string>("leaf"),
                                   sample ? Palette::indigo : Palette::mint));
        layout->addWidget(m_pills.back());
    }
    m_pillRow->setVisible(!wanted.empty());
}

void BatteryView::refresh() {
    const BatteryDashboard &dashboard = dashboardOf(m_monitoring);
    const BatteryReading &reading = dashboard.reading;
    refreshHeader();
    m_openOverview->setText(lookedUp("Open Overview"));
    // Without an available battery the summary, tiles and footer are not shown, so they keep their
    // last texts. A missing warning needs no clearing either, because place() leaves its row out.
    if (state() == State::available) {
        m_summary->set(reading);
        std::array<batteryTexts::Tile, 3> texts = batteryTexts::tiles(dashboard);
        for (std::size_t at = 0; at < m_tiles.size(); ++at)
            m_tiles[at]->set(texts[at]);
        if (dashboard.warning)
            m_warning->setText(*dashboard.warning);
        m_footerNote->setText(lookedUp("Stored only on this computer · Readings start when the app is running."));
    }
    place();
}

// The stack for the state and the width: only what shows is in it.
void BatteryView::place() {
    State now = state();
    const BatteryDashboard &dashboard = dashboardOf(m_monitoring);
    // Computed from the width even in states without cards, so the cards already have the right
    // parent when they next appear.
    bool columns = twoColumns(layoutWidth());
    bool warning = now == State::available && dashboard.warning.has_value();
    bool service = now == State::available && dashboard.reading.condition == BatteryCondition::service;
    std::vector<QWidget *> wanted{m_header};
    switch (now) {
    case State::absent:
        wanted.push_back(m_absentCard);
        wanted.push_back(m_openOverviewRow);
        break;
    case State::unavailable:
        wanted.push_back(m_waitingCard);
        break;
    case State::available:
        wanted.push_back(m_summaryCard);
        wanted.push_back(m_tileRow);
        if (warning)
            wanted.push_back(m_warningRow);
        if (service)
            wanted.push_back(m_serviceRow);
        // The columns are used only if they would hold a card. Otherwise the cards present go
        // straight into the stack, impact before charge.
        if (columns && (m_cards.impact != nullptr || m_cards.charge != nullptr)) {
            wanted.push_back(m_columns);
        } else {
            for (QWidget *card : {m_cards.impact, m_cards.charge})
                if (card != nullptr)
                    wanted.push_back(card);
        }
        for (QWidget *card : {m_cards.health, m_cards.sessions})
            if (card != nullptr)
                wanted.push_back(card);
        wanted.push_back(m_footer);
        break;
    }
    // The stack itself is the record of what shows. The column mode is compared too, because in
    // the absent and unavailable states the list is the same for both modes although the cards
    // must still change parent.
    if (shownSections() == wanted && m_columnsShown == columns)
        return;

    // takeAt() hands over the layout item, and deleting it leaves the widget alive. The stretch at
    // the end is an item as well and goes with the rest.
    while (m_stack->count() > 0)
        delete m_stack->takeAt(0);
    while (m_columnLayout->count() > 0)
        delete m_columnLayout->takeAt(0);
    // Adding a card to the column layout makes it a child of m_columns. On the way back
    // setParent() hides a card whose parent changes, so it has to be shown again below.
    for (QWidget *card : {m_cards.impact, m_cards.charge})
        if (card != nullptr) {
            if (columns)
                m_columnLayout->addWidget(card);
            else
                card->setParent(m_content);
        }
    m_columnsShown = columns;
    // Cards inside m_columns are skipped, since they appear and disappear with it.
    for (QWidget *part :
         {m_header, m_absentCard, m_openOverviewRow, m_waitingCard, m_summaryCard, m_tileRow, m_warningRow,
          m_serviceRow, m_columns, m_footer, m_cards.impact, m_cards.charge, m_cards.health, m_cards.sessions})
        if (part != nullptr && std::find(wanted.begin(), wanted.end(), part) == wanted.end() &&
            part->parentWidget() == m_content)
            part->hide();
    for (QWidget *part : wanted) {
        m_stack->addWidget(part);
        part->show();
    }
    // The wanted list names only m_columns, not the cards in it, so these are shown separately.
    if (columns)
        for (QWidget *card : {m_cards.impact, m_cards.charge})
            if (card != nullptr)
                card->show();
    // The stretch takes the height left over and keeps the sections at the top.
    m_stack->addStretch(1);
}

std::vector<QWidget *> BatteryView::shownSections() const {
    std::vector<QWidget *> shown;
    // The stretch has no widget and is passed over, so the result can be compared directly with
    // the list place() wants. Cards in the columns are represented by m_columns.
    for (int at = 0; at < m_stack->count(); ++at)
        if (QWidget *widget = m_stack->itemAt(at)->widget())
            shown.push_back(widget);
    return shown;
}

void BatteryView::scrollToImpact() {
    // The visibility test is made against m_content, so it also fails when the card sits in hidden
    // columns, but not merely because the window is hidden.
    if (m_scroll == nullptr || m_cards.impact == nullptr || !m_cards.impact->isVisibleTo(m_content))
        return;
    // Mapping to the content gives the right height for a card in the columns too. The scroll bar
    // limits the value to its range, so a card near the end may not reach the top.
    m_scroll->verticalScrollBar()->setValue(m_cards.impact->mapTo(m_content, QPoint(0, 0)).y());
}

bool BatteryView::eventFilter(QObject *watched, QEvent *event) {
    // Only the scroll area's own resize sets the width, and through its observer runs place(). The
    // event is passed on, so the scroll area still handles it.
    if (watched == m_scroll && event->type() == QEvent::Resize)
        width = static_cast<double>(static_cast<QResizeEvent *>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}

} // namespace caldrix
