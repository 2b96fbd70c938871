/*
 * Shows a long column of rows while building widgets just for those near the view, and styles slim
 * scroll bars. Heights are kept by id, measured for built rows and estimated for the rest; from
 * them placeTops() derives the row tops and setRange() the scroll range. layoutRows() then makes,
 * drops and places widgets for the current scroll value. Where the view should hold still, an
 * anchor is taken with topRow() first and restored by scrollTo() after heights, tops and range are
 * refreshed in that order.
 */
#include "app/components/LazyRowList.h"

#include "app/text/AppLocalization.h"

#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix {

namespace {

// Shared by the bar's style and the overlay's viewport margin, which must agree for the bar to lie
// exactly over the content.
constexpr int slimIndicatorWidth = 8;

} // namespace

void slimScrollIndicator(QScrollBar *bar, int endRoom) {
    bar->setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: %2px 0; }")
                           .arg(slimIndicatorWidth)
                           .arg(endRoom) +
                       "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px;"
                       " min-height: 24px; margin: 1px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

void slimScrollArea(QScrollArea *area, int endRoom) {
    area->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: Tab goes to the controls it holds, and the
    // area follows them into view.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    slimScrollIndicator(area->verticalScrollBar(), endRoom);
}

OverlayScrollArea::OverlayScrollArea(QWidget *parent) : QScrollArea(parent) {
    slimScrollArea(this);
    // The negative margin widens the viewport under the bar, so content keeps its width whether or
    // not the bar shows.
    setViewportMargins(0, 0, -slimIndicatorWidth, 0);
    // The bar's holder was made after the viewport; keep it above the content all the same.
    if (QWidget *holder = verticalScrollBar()->parentWidget(); holder != nullptr && holder != this)
        holder->raise();
}

// When rendering, the content goes straight into the layout at full height and the result is null,
// so callers must check it.
QScrollArea *scrolledContent(QWidget *owner, QBoxLayout *layout, QWidget *content, bool rendering) {
    if (rendering) {
        content->setParent(owner);
        layout->addWidget(content);
        return nullptr;
    }
    auto *area = new QScrollArea(owner);
    slimScrollArea(area);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // After setWidget, which turns the content's background filling on.
    content->setAutoFillBackground(false);
    layout->addWidget(area);
    return area;
}

LazyRowList::LazyRowList(Rows rows, QWidget *parent) : QAbstractScrollArea(parent), m_rows(std::move(rows)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    slimScrollIndicator(verticalScrollBar());
    // Tab moves into rows beyond the view's edge: bring them in.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { reveal(now); });
    // Translated rows wrap differently.
    onLanguageChange(this, [this] {
        m_measuredWidth = -1;
        // Taken before measuring, while the tops still match what is on screen.
        std::optional<Anchor> anchor = topRow();
        measureAll();
        scrollTo(anchor);
        layoutRows();
    });
}

// Focus moves while the base class deletes the rows, after this part of
// the object is gone.
LazyRowList::~LazyRowList() {
    disconnect(m_focusWatch);
}

// Spacing does not affect row heights, so new tops and a new range are enough.
void LazyRowList::setSpacing(int spacing) {
    m_spacing = spacing;
    placeTops();
    setRange();
    layoutRows();
}

void LazyRowList::setContentMargins(QMargins margins) {
    m_margins = margins;
    m_measuredWidth = -1;
    measureAll();
    layoutRows();
}

void LazyRowList::setBleed(Bleed bleed) {
    m_bleed = std::move(bleed);
    m_measuredWidth = -1;
    measureAll();
    layoutRows();
}

void LazyRowList::setPlaceholder(QWidget *placeholder) {
    // The list owns the placeholder: a new one deletes the old, and null just removes it.
    delete m_placeholder;
    m_placeholder = placeholder;
    if (m_placeholder != nullptr) {
        // setParent hides the widget, so its visibility is set afterwards.
        m_placeholder->setParent(viewport());
        m_placeholder->setGeometry(viewport()->rect());
        m_placeholder->setVisible(m_ids.empty());
    }
}

QWidget *LazyRowList::rowWidget(const std::string &id) const {
    auto found = m_built.find(id);
    return found == m_built.end() ? nullptr : found->second;
}

int LazyRowList::rowWidth() const {
    return std::max(0, viewport()->width() - m_margins.left() - m_margins.right());
}

QMargins LazyRowList::bleed(std::size_t index) const {
    return m_bleed ? m_bleed(index) : QMargins();
}

// The height a row takes in the column, without its bleed. With a row width of 300 and a bleed of
// 8 on all sides, the widget is asked for its height at 316; an answer of 56 counts as 40, and
// layoutRows() adds the bleed back when placing it.
int LazyRowList::measured(std::size_t index, QWidget *widget) const {
    int width = rowWidth();
    if (widget == nullptr)
        return std::max(0, m_rows.height(index, width));
    QMargins out = bleed(index);
    width += out.left() + out.right();
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return std::max(0, height - out.top() - out.bottom());
}

void LazyRowList::measureAll() {
    m_heights.clear();
    for (std::size_t index = 0; index < m_ids.size(); ++index)
        m_heights[m_ids[index]] = measured(index, rowWidget(m_ids[index]));
    m_measuredWidth = rowWidth();
    placeTops();
    setRange();
}

// With a top margin of 10, spacing 5 and heights 40 and 60, the tops are 10 and 55.
// contentHeight() builds on the last top, so no spacing follows the last row.
void LazyRowList::placeTops() {
    m_tops.resize(m_ids.size());
    int y = m_margins.top();
    for (std::size_t index = 0; index < m_ids.size(); ++index) {
        m_tops[index] = y;
        y += m_heights[m_ids[index]] + m_spacing;
    }
}

int LazyRowList::contentHeight() const {
    if (m_ids.empty())
        return m_margins.top() + m_margins.bottom();
    return m_tops.back() + m_heights.at(m_ids.back()) + m_margins.bottom();
}

// Needs current tops and heights: a smaller range can clamp the bar's value, which leads through
// scrollContentsBy() into layoutRows() at once.
void LazyRowList::setRange() {
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

std::optional<LazyRowList::Anchor> LazyRowList::topRow() const {
    if (m_ids.empty() || m_tops.size() != m_ids.size())
        return std::nullopt;
    int value = verticalScrollBar()->value();
    // The row at the top is the last one starting at or above the scroll value. With tops 0, 50
    // and 100 and value 70, upper_bound finds 100, so the row is index 1 and the offset 20.
    auto after = std::upper_bound(m_tops.begin(), m_tops.end(), value);
    std::size_t index = after == m_tops.begin() ? 0 : static_cast<std::size_t>(after - m_tops.begin()) - 1;
    return Anchor{m_ids[index], value - m_tops[index]};
}

void LazyRowList::scrollTo(const std::optional<Anchor> &anchor) {
    if (!anchor)
        return;
    auto found = m_index.find(anchor->id);
    if (found == m_index.end())
        return;
    // The bar clamps this to its range, so setRange() has to run first.
    verticalScrollBar()->setValue(m_tops[found->second] + anchor->offset);
}

// Compares the new ids with the current m_index, so it must run before setRows() replaces that.
// Unknown ids are skipped: from a, b, c, the list a, x, c keeps the order, while c, a does not.
bool LazyRowList::keepsOrder(const std::vector<std::string> &ids) const {
    std::optional<std::size_t> last;
    for (const std::string &id : ids) {
        auto found = m_index.find(id);
        if (found == m_index.end())
            continue;
        if (last && found->second < *last)
            return false;
        last = found->second;
    }
    return true;
}

void LazyRowList::setRows(std::vector<std::string> ids) {
    // Rows came or went: the row at the top stays where it is. Rows that
    // change places (a sort by figures) leave the offset as it is, and a
    // list at its top stays at its top, new rows and all.
    std::optional<Anchor> anchor;
    if (verticalScrollBar()->value() > 0 && keepsOrder(ids))
        anchor = topRow();
    std::unordered_map<std::string, std::size_t> index;
    // emplace keeps the first position of a repeated id.
    for (std::size_t at = 0; at < ids.size(); ++at)
        index.emplace(ids[at], at);
    // The top row went: hold on to the first later row that stays.
    if (anchor && !index.contains(anchor->id)) {
        auto gone = std::find(m_ids.begin(), m_ids.end(), anchor->id);
        // Searches the old order, so m_ids must not be replaced yet. If b was at the top of a, b,
        // c and goes, c moves to the top edge with offset 0; if no later row stays, the scroll
        // value is left alone.
        auto kept = std::find_if(gone, m_ids.end(), [&](const std::string &id) { return index.contains(id); });
        anchor = kept == m_ids.end() ? std::nullopt : std::optional<Anchor>(Anchor{*kept, 0});
    }
    m_ids = std::move(ids);
    m_index = std::move(index);

    for (auto it = m_built.begin(); it != m_built.end();) {
        if (m_index.contains(it->first)) {
            ++it;
            continue;
        }
        // Later: the row may be the one whose click led here.
        it->second->hide();
        it->second->deleteLater();
        it = m_built.erase(it);
    }
    std::erase_if(m_heights, [&](const auto &entry) { return !m_index.contains(entry.first); });
    // Built rows take their new data before they are measured below, since it may change their
    // height.
    for (const auto &[id, widget] : m_built)
        m_rows.update(widget, m_index[id]);
    if (m_measuredWidth != rowWidth()) {
        measureAll();
    } else {
        // At an unchanged width, built rows and new ids are measured; an unbuilt row with a known
        // height keeps it, which saves an estimate.
        for (std::size_t at = 0; at < m_ids.size(); ++at) {
            QWidget *widget = rowWidget(m_ids[at]);
            if (widget != nullptr || !m_heights.contains(m_ids[at]))
                m_heights[m_ids[at]] = measured(at, widget);
        }
        placeTops();
        setRange();
    }
    scrollTo(anchor);
    layoutRows();
    if (m_placeholder != nullptr)
        m_placeholder->setVisible(m_ids.empty());
}

// Whether a built row's height changed.
bool LazyRowList::remeasureBuilt() {
    bool changed = false;
    for (const auto &[id, widget] : m_built) {
        int height = measured(m_index[id], widget);
        changed = changed || height != m_heights[id];
        m_heights[id] = height;
    }
    return changed;
}

void LazyRowList::layoutRows() {
    // Making rows or moving the bar below can call back into this method while m_built is being
    // replaced.
    if (m_laying)
        return;
    m_laying = true;
    // A row made now may measure otherwise than estimated: then again, from
    // the same top row.
    for (int round = 0; round < 3; ++round) {
        int value = verticalScrollBar()->value();
        int top = value - overscan;
        int bottom = value + viewport()->height() + overscan;
        // Starts at the last row that begins at or above top, as it may reach into the band. With
        // tops 0, 100 and 200 and top 150, that is index 1.
        auto first = std::upper_bound(m_tops.begin(), m_tops.end(), top);
        std::size_t index = first == m_tops.begin() ? 0 : static_cast<std::size_t>(first - m_tops.begin()) - 1;
        std::unordered_map<std::string, QWidget *> shown;
        bool remeasure = false;
        for (; index < m_ids.size() && m_tops[index] <= bottom; ++index) {
            const std::string &id = m_ids[index];
            QWidget *widget = rowWidget(id);
            if (widget == nullptr) {
                widget = m_rows.make(index);
                widget->setParent(viewport());
                int height = measured(index, widget);
                remeasure = remeasure || height != m_heights[id];
                m_heights[id] = height;
            }
            shown.emplace(id, widget);
        }
        // Rows outside the band are destroyed and made anew when scrolled back, so state that must
        // last cannot live in the widget alone.
        for (auto &[id, widget] : m_built) {
            if (!shown.contains(id)) {
                widget->hide();
                widget->deleteLater();
            }
        }
        m_built = std::move(shown);
        if (remeasure && round < 2) {
            // Heights above the view may have changed. If the top row began at 200 with value 220
            // and a row above grew by 20, its top becomes 220 and the value 240, so it stays put
            // on screen.
            std::optional<Anchor> anchor = topRow();
            placeTops();
            setRange();
            scrollTo(anchor);
            continue;
        }
        for (const auto &[id, widget] : m_built) {
            std::size_t at = m_index[id];
            // Content to viewport coordinates: a top of 300 at value 250 lands at y 50.
            QRect place(m_margins.left(), m_tops[at] - value, rowWidth(), m_heights[id]);
            widget->setGeometry(place.marginsAdded(bleed(at)));
            widget->show();
        }
        break;
    }
    m_laying = false;
}

// Scrolls just far enough to show the row holding the focus. A row from 180 to 230 in a view 200
// high at value 0 moves the bar to 30.
void LazyRowList::reveal(QWidget *focused) {
    for (const auto &[id, widget] : m_built) {
        if (focused == nullptr || (focused != widget && !widget->isAncestorOf(focused)))
            continue;
        int top = m_tops[m_index[id]];
        int bottom = top + m_heights[id];
        QScrollBar *bar = verticalScrollBar();
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + viewport()->height())
            bar->setValue(bottom - viewport()->height());
        // Moving the bar can replace m_built through layoutRows(), so the loop must not go on.
        return;
    }
}

void LazyRowList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_placeholder != nullptr)
        m_placeholder->setGeometry(viewport()->rect());
    // The tops are still those from before the resize, so the anchor names the row that was at the
    // top.
    std::optional<Anchor> anchor = topRow();
    if (m_measuredWidth != rowWidth())
        measureAll();
    else
        setRange();
    scrollTo(anchor);
    layoutRows();
}

void LazyRowList::scrollContentsBy(int, int) {
    // The distances are not needed: rows are placed from the bar's value.
    layoutRows();
}

bool LazyRowList::viewportEvent(QEvent *event) {
    // Qt posts this to the viewport when a row's size hint changes, as the rows are its direct
    // children.
    if (event->type() == QEvent::LayoutRequest) {
        std::optional<Anchor> anchor = topRow();
        if (remeasureBuilt()) {
            placeTops();
            setRange();
            scrollTo(anchor);
        }
        layoutRows();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Makes the list as tall as its content. Setting the height brings another resizeEvent() and so
// another call; the check ends that once the height fits.
void FittedRowList::fit() {
    int wanted = contentHeight();
    if (height() != wanted || minimumHeight() != wanted)
        setFixedHeight(wanted);
}

void FittedRowList::resizeEvent(QResizeEvent *event) {
    // The base class remeasures for the new width first, as wrapping rows change the content
    // height.
    LazyRowList::resizeEvent(event);
    fit();
}

bool FittedRowList::viewportEvent(QEvent *event) {
    bool handled = LazyRowList::viewportEvent(event);
    if (event->type() == QEvent::LayoutRequest)
        fit();
    return handled;
}

} // namespace caldrix
