/*
 * Lays out a scrolling page with a header on top and the content of one scope below, built anew
 * whenever the scope changes. A pick in the header goes through setScope() to showScope(), which
 * swaps the content, and then to scrollTo(), which finds its target by object name. A resize
 * passes the new width to the content on show and lets the header choose between a row and a
 * stack. Once built, just one of m_wholeDisk and m_projects is set, and m_content points to the
 * same widget.
 */
#include "app/storage/views/StorageView.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SearchField.h"
#include "app/components/SegmentedPicker.h"
#include "app/storage/views/ProjectStorageView.h"
#include "app/storage/views/WholeDiskContent.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <array>
#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace caldrix {

namespace {

// The order is the picker's: its index reads from this array, and showScope() sets the same 0 or 1
// back. The picker shows translations, while m_scope keeps the English entry, so comparisons don't
// depend on the language.
constexpr std::array<const char *, 2> scopes = {"Whole disk", "AI & projects"};
const char *const pageTop = "storage-page-top";
const char *const scopeAnchor = "storage-content";

bool isWholeDisk(const std::string &scope) {
    return scope == scopes[0];
}

} // namespace

StorageView::StorageView(const StoreMonitoring &monitoring, DiskStorageStore &disk,
                         const Observed<int> &searchFocusRequest, std::string scope, QWidget *parent)
    : QWidget(parent), m_monitoring(monitoring), m_disk(disk), m_searchFocusRequest(searchFocusRequest),
      m_scope(std::move(scope)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    slimScrollArea(m_scroll);
    m_page = new QWidget;
    m_page->setAutoFillBackground(false);
    // The cards' shadows fall into the page's padding: their edges line up
    // with the header's text.
    QMargins shadow = CardPainter::shadowMargins();
    m_column = new QVBoxLayout(m_page);
    m_column->setContentsMargins(int(pagePadding) - shadow.left(), int(pagePadding), int(pagePadding) - shadow.right(),
                                 int(pagePadding));
    m_column->setSpacing(16);

    m_header = new QWidget(m_page);
    m_header->setObjectName(pageTop);
    m_headerBox = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerBox->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    m_heading =
        new PaletteLabel(Fonts::rounded(22, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line, m_header);
    QStringList titles;
    for (const char *each : scopes)
        titles << lookedUp(each);
    m_picker = new SegmentedPicker(
        titles, [this](int index) { setScope(scopes[static_cast<std::size_t>(index)]); }, m_header);
    m_picker->setAccessibleName(lookedUp("Storage scope"));
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_column->addWidget(m_header);
    // Takes up spare height below the content. showScope() inserts at index 1, between the header
    // and this stretch.
    m_column->addStretch(1);
    // The heading is still empty here; showScope() arranges the header again once the text is set.
    arrangeHeader();

    m_scroll->setWidget(m_page);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    showScope();
}

double StorageView::scopeWidth() const {
    // A widget narrower than its padding would give a negative width: 40 - 48 = -8 becomes 0.
    return std::max(0.0, width() - 2 * pagePadding);
}

void StorageView::setScope(const std::string &scope) {
    if (scope == m_scope)
        return;
    // Set before showScope() moves the picker, so that a callback naming the same scope would
    // return at the test above.
    m_scope = scope;
    showScope();
    scrollTo(pageTop);
}

// The scope starts afresh each time it is shown: its view state goes with it.
void StorageView::showScope() {
    m_heading->setText(lookedUp(isWholeDisk(m_scope) ? "Big disk. Bigger suspects." : "Your agents have baggage."));
    m_picker->setCurrentIndex(isWholeDisk(m_scope) ? 0 : 1);
    if (m_content != nullptr) {
        m_column->removeWidget(m_content);
        m_content->hide();
        // Deleted later, as events for the old content may still be under way; until then it is
        // hidden and out of the layout.
        m_content->deleteLater();
    }
    // Both are cleared first, so that resizeEvent() can't reach the content that is going away.
    m_wholeDisk = nullptr;
    m_projects = nullptr;
    if (isWholeDisk(m_scope)) {
        m_wholeDisk = new WholeDiskContent(
            m_disk, scopeWidth(), [this] { scrollTo(scopeAnchor); }, m_page);
        m_content = m_wholeDisk;
    } else {
        m_projects = new ProjectStorageView(
            m_monitoring, m_disk, scopeWidth(), [this] { scrollTo(scopeAnchor); }, m_page);
        m_content = m_projects;
    }
    (m_wholeDisk != nullptr ? m_wholeDisk->searchField() : m_projects->searchField())
        ->followFocusRequests(m_searchFocusRequest);
    m_content->setObjectName(scopeAnchor);
    m_column->insertWidget(1, m_content);
    m_content->show();
    arrangeHeader();
}

void StorageView::scrollTo(const std::string &anchor) {
    // Noted even when no such widget is found; the page then stays where it is.
    m_lastAnchor = anchor;
    QWidget *target = m_page->findChild<QWidget *>(QString::fromStdString(anchor), Qt::FindDirectChildrenOnly);
    if (target == nullptr)
        return;
    // Content that was just inserted has no position until the layout runs, so its y would be out
    // of date. The scroll bar limits the value to its range, so on a short page the target may
    // stay below the top.
    m_column->activate();
    m_scroll->verticalScrollBar()->setValue(target->mapTo(m_page, QPoint()).y());
}

// A row of the heading, a flexible space and the picker when both fit at
// their full width; else the picker under the heading.
void StorageView::arrangeHeader() {
    // 18 is the least gap, the same as the row's spacing. A heading of 300 and a picker of 200
    // need 518: a page 570 wide offers 522 and gets the row, one 560 wide offers 512 and gets the
    // stack.
    const int wanted = m_heading->sizeHint().width() + 18 + m_picker->sizeHint().width();
    const bool row = wanted <= scopeWidth();
    // m_headerInRow starts as true with an empty box, so the count lets the first call through.
    if (row == m_headerInRow && m_headerBox->count() > 0)
        return;
    m_headerInRow = row;
    // takeAt() hands over the layout item, which must be deleted here. The heading and the picker
    // themselves stay children of m_header and are added again below.
    while (QLayoutItem *item = m_headerBox->takeAt(0))
        delete item;
    m_headerBox->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_headerBox->setSpacing(row ? 18 : 10);
    if (row) {
        m_headerBox->addWidget(m_heading, 0, Qt::AlignVCenter);
        m_headerBox->addStretch(1);
        m_headerBox->addWidget(m_picker, 0, Qt::AlignVCenter);
    } else {
        m_headerBox->addWidget(m_heading, 0, Qt::AlignLeft);
        m_headerBox->addWidget(m_picker, 0, Qt::AlignLeft);
    }
}

void StorageView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_wholeDisk != nullptr)
        m_wholeDisk->setAvailableWidth(scopeWidth());
    if (m_projects != nullptr)
        m_projects->setAvailableWidth(scopeWidth());
    arrangeHeader();
}

} // namespace caldrix
