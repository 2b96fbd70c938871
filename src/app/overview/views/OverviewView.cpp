/*
 * Puts the overview page together and keeps it in step with the store. The parts other than the
 * hero and the headline row are built once; showLayout() makes those two for the compact or full
 * layout, stacks everything again and then fills it in. A new snapshot, preview state or language
 * goes through refresh() to the parts, while a new roast goes to the hero alone. Width changes of
 * the content arrive through an event filter and rearrange just the two cards. The footer at the
 * end paints its own line of text.
 */
#include "app/overview/views/OverviewView.h"

#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Pixels.h"
#include "app/components/Symbols.h"
#include "app/overview/views/OverviewAttention.h"
#include "app/overview/views/OverviewContributors.h"
#include "app/overview/views/OverviewHero.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/stop/StopSelection.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr double twoColumnWidth = 700;
constexpr double columnGap = 16;
constexpr double footerSymbol = 10;
constexpr double footerSpacing = 5;

// Shared by the footer's size hint and its painting, so that the measured widths match the drawn
// text.
QFont footerFont() {
    return Fonts::system(9);
}

} // namespace

OverviewView::OverviewView(RowStore store, QWidget *parent) : OverviewView(store, false, parent) {}

// The selection is made before buildContent(), which hands it to the contributors. The filter is
// installed before the content is placed, so its first resize is measured too. m_hero stays null
// until the closing showLayout(), and refresh() and showRoast() use it unchecked, so neither may
// run earlier.
OverviewView::OverviewView(RowStore store, bool rendering, QWidget *parent)
    : QWidget(parent), m_store(store), m_rendering(rendering), m_selection(std::make_unique<StopSelection>()) {
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_content->installEventFilter(this);
    buildContent();
    m_scroll = scrolledContent(this, frame, m_content, rendering);

    m_snapshotChanged = m_store.monitoring.snapshot.observe([this] { refresh(); });
    m_roastChanged = m_store.monitoring.roast.observe([this] { showRoast(); });
    m_previewChanged = m_store.monitoring.isPreview().observe([this] { refresh(); });
    m_compactChanged = compactOverview.observe([this] { showLayout(); });
    onLanguageChange(this, [this] { refresh(); });
    showLayout();
}

// The rows and controls refer to the selection, and the tiles to the
// compact flag: they go first.
OverviewView::~OverviewView() {
    // QWidget's destructor would delete the children only after this class's members are gone, so
    // the content is deleted here while the selection and the flag still exist.
    if (m_scroll != nullptr)
        delete m_scroll; // with the content
    else
        delete m_content;
}

// The hero is left out because its form depends on the layout; placeHero() makes it. The two cards
// get their parent here but enter m_columns in placeColumns().
void OverviewView::buildContent() {
    m_stack = new QVBoxLayout(m_content);
    m_stack->setSpacing(0);
    m_metrics = new OverviewMetrics(m_store.monitoring.snapshot.shared(), m_rendering, compactOverview, m_content);
    m_working = new QWidget(m_content);
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, m_working);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_contributors = new OverviewContributors(m_store, *m_selection, m_rendering, m_working);
    m_attention = new OverviewAttention(m_store.pages, m_rendering, m_working);
    m_footer = new ReadingsFooter(m_content);
}

std::optional<double> OverviewView::attentionWidth() const {
    if (!twoColumns() || !compactOverview.get())
        return std::nullopt;
    double shared = m_contentWidth - 2 * padding() - columnGap;
    return std::max(shared * 0.38, 250.0);
}

int OverviewView::padding() const {
    return compactOverview.get() ? 22 : 26;
}

int OverviewView::spacing() const {
    return compactOverview.get() ? 14 : 16;
}

StatusBadge *OverviewView::badge() const {
    return m_rowBadge != nullptr ? m_rowBadge : m_hero->badge();
}

// Stops when the width is unchanged, so a resize in height alone, or one caused by placing the
// columns, doesn't place them again.
void OverviewView::measure(double width) {
    if (width == m_contentWidth)
        return;
    m_contentWidth = width;
    placeColumns();
}

bool OverviewView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_content && event->type() == QEvent::Resize)
        measure(static_cast<QResizeEvent *>(event)->size().width());
    return QWidget::eventFilter(watched, event);
}

// The stack's order and room for the layout: the cards' shadows reach into
// the padding and the gaps, so the room between cards is their own edges'.
void OverviewView::showLayout() {
    // Comes first because it may replace the hero and the headline row that are stacked below.
    placeHero();
    // Deleting a layout item frees the item or the spacing, not the widget in it, so the parts
    // survive and can be added again.
    while (m_stack->count() > 0)
        delete m_stack->takeAt(0);
    QMargins shadow = CardPainter::shadowMargins();
    int pad = padding();
    int gap = spacing();
    bool headline = m_headlineRow != nullptr;
    // The headline row has no shadow above it, so it takes the full top padding, while a hero at
    // the top gives up its shadow's share.
    m_stack->setContentsMargins(pad - shadow.left(), headline ? pad : pad - shadow.top(), pad - shadow.right(), pad);
    if (headline) {
        m_stack->addWidget(m_headlineRow);
        m_stack->addSpacing(std::max(0, gap - shadow.top()));
    }
    m_stack->addWidget(m_hero);
    // Both cards' shadows lie in the gap: with shadows of 4 above and 8 below, a gap of 14 needs a
    // spacing of 2. Shadows larger than the gap give 0 rather than a negative spacing.
    m_stack->addSpacing(std::max(0, gap - shadow.bottom() - shadow.top()));
    m_stack->addWidget(m_metrics);
    m_stack->addSpacing(std::max(0, gap - shadow.bottom() - shadow.top()));
    m_stack->addWidget(m_working);
    m_stack->addSpacing(std::max(0, gap - shadow.bottom()));
    m_stack->addWidget(m_footer);
    m_stack->addStretch(1);
    placeColumns();
    refresh();
    showRoast();
}

// Keeps the present hero if it already has the right form. Otherwise the old widgets are deleted,
// and the headline and badge go with their row, so all three pointers are cleared; badge() and
// refresh() test them.
void OverviewView::placeHero() {
    bool compact = compactOverview.get();
    if (m_hero != nullptr && m_hero->compact() == compact)
        return;
    delete m_hero;
    delete m_headlineRow;
    m_headlineRow = nullptr;
    m_headline = nullptr;
    m_rowBadge = nullptr;
    m_hero = new OverviewHero(compact, m_rendering, m_content);
    if (compact)
        return;
    m_headlineRow = new QWidget(m_content);
    auto *row = new QHBoxLayout(m_headlineRow);
    QMargins shadow = CardPainter::shadowMargins();
    // Gives back the shadow's width that the stack's side margins left out, so the headline lines
    // up with the cards' edges.
    row->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    m_headline = new PaletteLabel(Fonts::rounded(23, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide,
                                  m_headlineRow);
    m_rowBadge = new StatusBadge(m_headlineRow);
    row->addWidget(m_headline, 1, Qt::AlignBaseline);
    row->addWidget(m_rowBadge, 0, Qt::AlignVCenter);
    m_headlineRow->show();
}

// The cards are taken out and added again because their stretch and alignment depend on the
// layout. Side by side they are aligned to the top, so the shorter one isn't stretched to the
// other's height.
void OverviewView::placeColumns() {
    bool two = twoColumns();
    QMargins shadow = CardPainter::shadowMargins();
    m_columns->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_columns->setSpacing(two ? std::max(0, ceiled(columnGap) - shadow.left() - shadow.right())
                              : std::max(0, ceiled(columnGap) - shadow.top() - shadow.bottom()));
    while (m_columns->count() > 0)
        delete m_columns->takeAt(0);
    Qt::Alignment top = two ? Qt::AlignTop : Qt::Alignment();
    std::optional<double> fixed = attentionWidth();
    m_columns->addWidget(m_contributors, 1, top);
    m_columns->addWidget(m_attention, fixed ? 0 : 1, top);
    if (fixed) {
        // attentionWidth() counts the visible card, so the widget gets the shadows on top: 300.2
        // becomes 300 plus both sides.
        m_attention->setFixedWidth(static_cast<int>(std::lround(*fixed)) + shadow.left() + shadow.right());
    } else {
        // setFixedWidth() set both limits, and both must be lifted or the card would keep its old
        // width.
        m_attention->setMinimumWidth(0);
        m_attention->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// The order decides: a preview hides an error, and an error hides a missing CPU reading, so a
// failed first snapshot shows "LIMITED" and not "STARTING".
std::string OverviewView::statusText(const StoreMonitoring &monitoring) {
    const MonitorSnapshot &snapshot = monitoring.snapshot.get();
    if (monitoring.isPreview().get())
        return "PREVIEW";
    if (snapshot.error)
        return "LIMITED";
    if (!snapshot.systemCPU)
        return "STARTING";
    return "LIVE";
}

// Counts the processes that have a reading at all, so one measured at 0 counts too.
std::string OverviewView::readingsText(const MonitorSnapshot &snapshot) {
    auto measured = std::count_if(snapshot.processes.begin(), snapshot.processes.end(),
                                  [](const ProcessSample &process) { return process.cpu.has_value(); });
    return "CPU readings: " + std::to_string(measured) + "/" +
           countedText(snapshot.processes.size(), "process", "processes") + ".";
}

std::string OverviewView::updatedText(const MonitorSnapshot &snapshot) {
    return "Updated " + snapshot.date.localized(DateStyle::omitted, TimeStyle::shortened);
}

void OverviewView::refresh() {
    const MonitorSnapshot &snapshot = m_store.monitoring.snapshot.get();
    std::string status = statusText(m_store.monitoring);
    // The badge and the headline are made and cleared together, so this one test covers both.
    if (m_rowBadge != nullptr) {
        m_rowBadge->setText(status);
        m_headline->setText(lookedUp("What\u2019s keeping your computer busy?"));
    }
    m_hero->show(m_store.monitoring.roast.get(), snapshot.thermal, status);
    m_metrics->setSnapshot(m_store.monitoring.snapshot.shared());
    m_contributors->setSnapshot(snapshot);
    m_attention->setSnapshot(snapshot);
    m_footer->setTexts(readingsText(snapshot), updatedText(snapshot));
}

void OverviewView::showRoast() {
    const StoreMonitoring &monitoring = m_store.monitoring;
    m_hero->show(monitoring.roast.get(), monitoring.snapshot.get().thermal, statusText(monitoring));
}

ReadingsFooter::ReadingsFooter(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QMargins shadow = CardPainter::shadowMargins();
    setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    followLanguage(this);
}

// Texts equal to the last ones cause no new layout or painting. The English is stored, and
// readings() and updated() look it up at each call.
void ReadingsFooter::setTexts(std::string readings, std::string updated) {
    if (readings == m_readings && updated == m_updated)
        return;
    m_readings = std::move(readings);
    m_updated = std::move(updated);
    // The parameters hide the methods of the same name and have been moved from, hence the
    // explicit this.
    setAccessibleName(this->readings() + ' ' + this->updated());
    updateGeometry();
    update();
}

QString ReadingsFooter::readings() const {
    return lookedUp(m_readings);
}

QString ReadingsFooter::updated() const {
    return lookedUp(m_updated);
}

// Symbol, gap, readings, 16 between the texts, then the time: texts 100 and 60 wide need 10 + 5 +
// 100 + 16 + 60 = 191 plus the side margins.
QSize ReadingsFooter::sizeHint() const {
    QFontMetricsF metrics(footerFont());
    double width = footerSymbol + footerSpacing + metrics.horizontalAdvance(readings()) + 16 +
                   metrics.horizontalAdvance(updated());
    QMargins margins = contentsMargins();
    return {ceiled(width) + margins.left() + margins.right(), ceiled(std::max(metrics.height(), footerSymbol))};
}

// No minimum width, so the footer doesn't keep the page from narrowing; paintEvent() shortens the
// readings instead.
QSize ReadingsFooter::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void ReadingsFooter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect()).marginsRemoved(contentsMargins());
    QColor color = Palette::tertiaryText.in(this);
    Symbols::draw(painter, QRectF(area.left(), area.center().y() - footerSymbol / 2, footerSymbol, footerSymbol),
                  "lock.shield", color);
    painter.setFont(footerFont());
    painter.setPen(color);
    QFontMetricsF metrics(footerFont());
    QString updatedText = updated();
    double updatedWidth = metrics.horizontalAdvance(updatedText);
    // The time keeps its full width at the right and the readings get what is left. In an area of
    // 150 with a time 60 wide, that is 150 - 15 - 60 - 16 = 59, and longer text is elided. The
    // limit at 0 keeps a very narrow footer from giving a negative width.
    QRectF readingsArea(area.left() + footerSymbol + footerSpacing, area.top(),
                        std::max(0.0, area.width() - footerSymbol - footerSpacing - updatedWidth - 16), area.height());
    painter.drawText(readingsArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(readings(), Qt::ElideRight, readingsArea.width()));
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, updatedText);
}

} // namespace caldrix
