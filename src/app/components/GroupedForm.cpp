/*
 * Builds a scrolling settings-style form: GroupedForm stacks sections on a canvas, and each
 * FormSection puts an optional header above a FormGroup, the card that holds the rows. FormGroup
 * has no QLayout and positions its rows itself, reporting its height through heightForWidth() and
 * applying the same arithmetic in place(). Adding, removing, showing, hiding or resizing a row
 * leads to relayout(), which announces the new size and moves the rows at once. place() also
 * records where the separators go, and paintEvent() draws them from that record.
 */
#include "app/components/GroupedForm.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/PaletteLabel.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int formMargin = 20;
constexpr int sectionGap = 18;
constexpr int headerGap = 6;

// The form's canvas behind every section.
class FormCanvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas.in(this));
    }
};

} // namespace

// FormGroup ---------------------------------------------------------------------------

FormGroup::FormGroup(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth(), without which rows with wrapped text would get a
    // height computed for another width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FormGroup::addRow(QWidget *row, bool attached) {
    insertRow(static_cast<int>(m_rows.size()), row, attached);
}

void FormGroup::insertRow(int index, QWidget *row, bool attached) {
    // An index out of range goes to the nearest end instead of failing.
    index = std::clamp(index, 0, static_cast<int>(m_rows.size()));
    // Read before setParent(), which itself hides the widget. A fresh widget also reports
    // isHidden(), so the attribute is what tells a deliberate hide() from one that was simply
    // never shown.
    bool explicitlyHidden = row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden();
    row->setParent(this);
    row->installEventFilter(this);
    m_rows.insert(m_rows.begin() + index, Row{row, attached});
    // Qt does not show a child added to an already visible parent. Before the group's first show
    // nothing is needed, as the rows appear along with it.
    if (isVisible() && !explicitlyHidden)
        row->show();
    relayout();
}

void FormGroup::removeRow(QWidget *row) {
    int index = indexOf(row);
    if (index < 0)
        return;
    // The entry goes before the widget is deleted, so a relayout set off by the deletion cannot
    // reach a dying row. The caller's pointer is dangling afterwards; a widget that is not a row
    // here is left alone.
    m_rows.erase(m_rows.begin() + index);
    delete row;
    relayout();
}

int FormGroup::indexOf(const QWidget *row) const {
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        if (m_rows[index].widget == row)
            return static_cast<int>(index);
    return -1;
}

// Used for both measuring and placing, so the two agree. Rows that wrap are measured at the given
// width, others by their hint, and neither falls below its minimum height.
int FormGroup::rowHeight(const QWidget *row, int width) const {
    if (row->hasHeightForWidth())
        return std::max(row->heightForWidth(width), row->minimumSizeHint().height());
    return std::max(row->sizeHint().height(), row->minimumHeight());
}

int FormGroup::heightForWidth(int width) const {
    // Kept at 1 or more, so rows are not measured at a zero or negative width when the group is
    // narrower than its two insets.
    int inner = std::max(1, width - 2 * inset);
    int height = 0;
    bool first = true;
    for (const Row &row : m_rows) {
        if (row.widget->isHidden())
            continue;
        // The gap belongs to the row below it, and the first visible row takes the padding even if
        // it is attached. Three rows with the last attached add up to padding + h1 + separated +
        // h2 + joined + h3 + padding.
        height += first ? padding : (row.attached ? joined : separated);
        height += rowHeight(row.widget, inner);
        first = false;
    }
    // With no visible row the height is 0, without even the padding, so an empty card takes up no
    // height.
    return first ? 0 : height + padding;
}

QSize FormGroup::sizeHint() const {
    int width = 2 * inset;
    for (const Row &row : m_rows)
        if (!row.widget->isHidden())
            width = std::max(width, row.widget->sizeHint().width() + 2 * inset);
    return {width, heightForWidth(width)};
}

QSize FormGroup::minimumSizeHint() const {
    // Lets the group be squeezed narrower than its widest row; the height that it really needs
    // comes from heightForWidth().
    return {2 * inset, 0};
}

void FormGroup::relayout() {
    updateGeometry();
    // Placed directly as well, because a parent layout that arrives at the same size sends no
    // resize event, and the rows would stay where they were.
    place();
}

// Walks the rows with the same gaps as heightForWidth(); a change to the spacing in one must be
// made in the other, or rows overflow the card or leave a hole.
void FormGroup::place() {
    int inner = std::max(1, width() - 2 * inset);
    int y = 0;
    bool first = true;
    m_lines.clear();
    for (const Row &row : m_rows) {
        if (row.widget->isHidden())
            continue;
        if (first) {
            y += padding;
        } else if (row.attached) {
            y += joined;
        } else {
            // Taken before y moves on, so the line lies in the middle of the gap. Attached rows
            // get none, and hidden rows leave no stray line behind.
            m_lines.push_back(y + separated / 2);
            y += separated;
        }
        int height = rowHeight(row.widget, inner);
        row.widget->setGeometry(inset, y, inner, height);
        y += height;
        first = false;
    }
    update();
}

bool FormGroup::event(QEvent *event) {
    // Having no layout of its own, the group is sent this request when a row's size hint changes.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool FormGroup::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::LayoutRequest:
        // The filter stays installed on a row that has moved to another parent; this check keeps
        // such a widget from disturbing the group.
        if (watched->parent() == this)
            relayout();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FormGroup::resizeEvent(QResizeEvent *) {
    // Only places the rows: calling updateGeometry() here would ask the parent for a new layout in
    // answer to its own resize.
    place();
}

// The rows count from here on: before the first show they are all hidden.
void FormGroup::showEvent(QShowEvent *) {
    relayout();
}

void FormGroup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px outline is centred on the edge pixels and not cut
    // off by the widget's border.
    QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape = continuousRoundedRect(area, radius);
    painter.fillPath(shape, Palette::card.in(this));
    bool dark = Palette::scheme(this) == ColorScheme::dark;
    QColor hairline = Palette::withOpacity(Palette::primary.in(this), dark ? 0.12 : 0.1);
    // In light mode at normal contrast the card has no outline and stands out by its fill alone.
    if (dark || Palette::increasedContrast(this)) {
        painter.setPen(QPen(hairline, 1));
        painter.drawPath(shape);
    }
    // The separators lie on whole pixels, and without antialiasing they stay sharp instead of
    // spreading over two rows of pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(hairline, 1));
    for (int y : m_lines)
        painter.drawLine(inset, y, width() - inset, y);
}

// FormSection -------------------------------------------------------------------------

FormSection::FormSection(const QString &header, QWidget *parent) : QWidget(parent), m_group(new FormGroup) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headerGap);
    // An empty header adds no label, so neither it nor the gap below it takes space.
    if (!header.isEmpty()) {
        m_header = new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
        m_header->setText(header);
        layout->addWidget(m_header);
    }
    layout->addWidget(m_group);
}

PaletteLabel *FormSection::addCaption(const QString &text, double size, bool attached) {
    auto *caption = new PaletteLabel(Fonts::system(size), Palette::secondary, PaletteLabel::Fit::wrap);
    caption->setText(text);
    addRow(caption, attached);
    return caption;
}

// FormRow -----------------------------------------------------------------------------

FormRow::FormRow(const QString &label, QWidget *trailing, QWidget *parent)
    : QWidget(parent), m_label(new PaletteLabel(GroupedForm::rowFont(), Palette::primary)), m_trailing(trailing) {
    m_label->setText(label);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The label takes all the spare width, which pushes the trailing widget to the right edge at
    // its own size.
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    if (trailing != nullptr)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

FormRow *FormRow::withValue(const QString &label, const QString &value, QWidget *parent) {
    auto *shown = new PaletteLabel(GroupedForm::rowFont(), Palette::secondary, PaletteLabel::Fit::line);
    shown->setText(value);
    return new FormRow(label, shown, parent);
}

PaletteLabel *FormRow::value() const {
    // Null when the row has no trailing widget or one of another type, such as a control, so
    // callers must check the result.
    return dynamic_cast<PaletteLabel *>(m_trailing);
}

// GroupedForm -------------------------------------------------------------------------

GroupedForm::GroupedForm(QWidget *parent) : QScrollArea(parent) {
    slimScrollArea(this);
    auto *canvas = new FormCanvas;
    m_stack = new QVBoxLayout(canvas);
    m_stack->setContentsMargins(formMargin, formMargin, formMargin, formMargin);
    m_stack->setSpacing(sectionGap);
    // The closing stretch absorbs spare height and keeps the sections at the top. addSection()
    // relies on it being the last item.
    m_stack->addStretch(1);
    setWidget(canvas);
    viewport()->setAutoFillBackground(false);
    // The canvas under the scroll bar too: its slim track is translucent,
    // and the window beneath has no ground of its own.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

FormSection *GroupedForm::addSection(const QString &header) {
    auto *section = new FormSection(header, widget());
    // Before the closing stretch.
    m_stack->insertWidget(m_stack->count() - 1, section);
    m_sections.push_back(section);
    return section;
}

QFont GroupedForm::rowFont() {
    return Fonts::system(12);
}

// The row takes over the controls as children but has no parent itself, so the caller must place
// it somewhere or delete it.
QWidget *leadingRow(std::initializer_list<QWidget *> controls) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *control : controls)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

} // namespace caldrix
