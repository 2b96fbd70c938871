/*
 * Lays out and paints a source row by hand from one Fields value, working inwards from the right
 * edge: chevron, figures, then the texts in what is left. Each shown string is derived from the
 * fields when needed, so replacing them is enough to change the row. setFields compares old and
 * new to repaint as little as it can, and paintEvent skips the texts when the repainted area
 * misses them. GroupRow turns an application group into Fields and keeps the icon in step.
 */
#include "app/components/SourceRows.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/GroupIcons.h"
#include "app/components/OutsideText.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <QEnterEvent>
#include <QPainter>
#include <QPaintEvent>

namespace caldrix {

namespace {

constexpr double horizontalPadding = 10;
constexpr double sourceRowsSpacing = 11;
constexpr double lineSpacing = 4;
constexpr double sourceRowsChevronSide = 9;
constexpr double minimumGap = 6;

// Measuring and painting both take their fonts from these four functions; a font changed in only
// one of the two would break the height, the eliding and the partial repaint.
QFont nameFont() {
    return Fonts::system(13, QFont::DemiBold);
}
QFont subtitleFont() {
    return Fonts::system(10);
}
QFont firstFigureFont() {
    return Fonts::system(12, QFont::DemiBold);
}
QFont secondFigureFont() {
    return Fonts::system(10);
}

} // namespace

// The icon may be null, in which case the texts start at the left padding. Otherwise it becomes a
// child and is deleted with the row.
SourceRowContent::SourceRowContent(Fields fields, QWidget *icon, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_icon(icon) {
    setAttribute(Qt::WA_Hover);
    if (m_icon != nullptr)
        m_icon->setParent(this);
    describe();
    // The height is fixed to the size hint, so a change of compact has to announce itself with
    // updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLanguage(this);
}

// Has to run after each change of m_fields. CPU is read out before memory whichever of them is
// sorted, each with its label, since the bold type says nothing to a screen reader.
void SourceRowContent::describe() {
    setAccessibleName(shownName());
    setAccessibleDescription(shownSubtitle() + QStringLiteral(", ") + cpuLabel() + QStringLiteral(", ") +
                             memoryLabel());
}

void SourceRowContent::setFields(Fields fields) {
    if (fields == m_fields)
        return;
    // Of the fields, only compact enters into the row's height.
    bool resized = fields.compact != m_fields.compact;
    bool figuresOnly = !resized && fields.name == m_fields.name && fields.subtitle == m_fields.subtitle &&
                       fields.selected == m_fields.selected && fields.metricOrder == m_fields.metricOrder;
    // Taken before the fields are replaced, because figuresRect measures the current ones; the old
    // area must be repainted too, or wider old figures would leave remains.
    QRect figures = figuresRect();
    m_fields = std::move(fields);
    describe();
    if (resized) {
        // The layout may answer later, and resizeEvent then centres the icon again. Placing it now
        // covers a height that does not change.
        updateGeometry();
        placeIcon();
    }
    QRect next = figuresRect();
    // The name and subtitle stay as drawn while they fit beside the figures
    // before and after, or keep their room.
    if (figuresOnly && (next == figures || textsWidth() <= textRoom(std::min(next.left(), figures.left()))))
        update(figures.united(next));
    else
        update();
}

// Right to left: chevron, the figures, then the texts take what is left.
double SourceRowContent::figuresRight() const {
    return width() - horizontalPadding - sourceRowsChevronSide - sourceRowsSpacing;
}

// Both lines end at the same right edge, so the wider one sets the column's width.
double SourceRowContent::figuresWidth() const {
    return std::max(Fonts::monospacedDigitsWidth(firstFigureFont(), firstFigure()),
                    Fonts::monospacedDigitsWidth(secondFigureFont(), secondFigure()));
}

QRect SourceRowContent::figuresRect() const {
    double width = figuresWidth();
    // A pixel either side for the ink of the edge glyphs.
    return QRectF(figuresRight() - width - 1, 0, width + 2, height()).toAlignedRect();
}

double SourceRowContent::textsLeft() const {
    return horizontalPadding + (m_icon != nullptr ? m_icon->sizeHint().width() + sourceRowsSpacing : 0);
}

// Adds back the pixel that figuresRect put on the left, to match the room paintEvent computes. In
// a row 360 wide with an icon 36 wide and figures 50 wide, the figures end at 330 and their
// rectangle starts at 279; the texts start at 57 and have 279 + 1 - 6 - 57 = 217.
double SourceRowContent::textRoom(int figuresLeft) const {
    return figuresLeft + 1 - minimumGap - textsLeft();
}

// Remembered by the shown strings rather than the fields, so a subtitle that reads differently
// after a language change is measured again. The initial empty strings and zero width already
// agree.
double SourceRowContent::textsWidth() {
    QString name = shownName(), subtitle = shownSubtitle();
    if (name != m_measuredName || subtitle != m_measuredSubtitle) {
        m_measuredName = name;
        m_measuredSubtitle = subtitle;
        m_textsWidth = std::max(QFontMetricsF(nameFont()).horizontalAdvance(name),
                                QFontMetricsF(subtitleFont()).horizontalAdvance(subtitle));
    }
    return m_textsWidth;
}

// Memory leads only when it is the sorted metric; any other order puts CPU first. secondFigure
// must stay the mirror of this choice.
QString SourceRowContent::firstFigure() const {
    return lookedUp(m_fields.metricOrder == SortOrder::memory ? m_fields.memory : m_fields.cpu);
}

QString SourceRowContent::secondFigure() const {
    return lookedUp(m_fields.metricOrder == SortOrder::memory ? m_fields.cpu : m_fields.memory);
}

QString SourceRowContent::shownName() const {
    return QString::fromStdString(outsideText(m_fields.name));
}

QString SourceRowContent::cpuLabel() const {
    return lookedUp("CPU: " + m_fields.cpu);
}
QString SourceRowContent::memoryLabel() const {
    return lookedUp("Memory: " + m_fields.memory);
}
QString SourceRowContent::shownSubtitle() const {
    return lookedUp(m_fields.subtitle);
}

// The taller of icon and texts counts, plus padding above and below. With texts 33 high, a 36 icon
// gives 36 + 24 = 60, and a compact row with a 30 icon gives 33 + 18 = 51.
int SourceRowContent::heightFor(bool compact, double iconSide) {
    double texts = QFontMetricsF(nameFont()).height() + lineSpacing + QFontMetricsF(subtitleFont()).height();
    double padding = compact ? 9 : 12;
    return static_cast<int>(std::ceil(std::max(iconSide, texts) + 2 * padding));
}

QSize SourceRowContent::sizeHint() const {
    return QSize(360, heightFor(m_fields.compact, m_icon != nullptr ? m_icon->sizeHint().height() : 0));
}

// A row may be squeezed below its preferred width, as the texts elide, but not below its height.
QSize SourceRowContent::minimumSizeHint() const {
    return QSize(200, sizeHint().height());
}

void SourceRowContent::placeIcon() {
    if (m_icon == nullptr)
        return;
    QSize side = m_icon->sizeHint();
    m_icon->setGeometry(static_cast<int>(horizontalPadding), (height() - side.height()) / 2, side.width(),
                        side.height());
}

void SourceRowContent::resizeEvent(QResizeEvent *) {
    placeIcon();
}

void SourceRowContent::enterEvent(QEnterEvent *) {
    m_hovered = true;
    update();
}

void SourceRowContent::leaveEvent(QEvent *) {
    m_hovered = false;
    update();
}

void SourceRowContent::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF bounds(rect());
    ColorScheme scheme = Palette::scheme(this);
    // Selection wins over hovering, so the two tints never add up.
    if (m_fields.selected)
        painter.fillPath(continuousRoundedRect(bounds, 10),
                         Palette::withOpacity(Palette::orange.resolve(scheme), 0.09));
    else if (m_hovered)
        painter.fillPath(continuousRoundedRect(bounds, 10),
                         Palette::withOpacity(Palette::primary.resolve(scheme), 0.045));

    // Chevron, figures and texts are each centred on this line on their own, so their heights may
    // differ.
    double centreY = bounds.height() / 2;
    Symbols::draw(painter,
                  QRectF(bounds.width() - horizontalPadding - sourceRowsChevronSide,
                         centreY - sourceRowsChevronSide / 2, sourceRowsChevronSide, sourceRowsChevronSide),
                  "chevron.right", Palette::tertiaryGlyph.resolve(scheme));
    double right = figuresRight();

    QFontMetricsF firstMetrics(firstFigureFont()), secondMetrics(secondFigureFont());
    QString first = firstFigure(), second = secondFigure();
    double figuresHeight = firstMetrics.height() + lineSpacing + secondMetrics.height();
    // Text is drawn from its baseline, hence the ascent added to the top of each line below.
    double top = centreY - figuresHeight / 2;
    painter.setPen(Palette::primary.resolve(scheme));
    Fonts::drawMonospacedDigits(
        painter, QPointF(right - Fonts::monospacedDigitsWidth(firstFigureFont(), first), top + firstMetrics.ascent()),
        firstFigureFont(), first);
    painter.setPen(Palette::secondary.resolve(scheme));
    Fonts::drawMonospacedDigits(painter,
                                QPointF(right - Fonts::monospacedDigitsWidth(secondFigureFont(), second),
                                        top + firstMetrics.height() + lineSpacing + secondMetrics.ascent()),
                                secondFigureFont(), second);
    right -= figuresWidth() + minimumGap;

    double left = textsLeft();
    // Zero at least, for a row too narrow for any text. The texts end minimumGap before the
    // figures, and figuresRect reaches only about a pixel past them, so a repaint of the figures
    // alone does not touch this area.
    double textWidth = std::max(0.0, right - left);
    // Eliding and shaping the texts is most of a paint; new figures leave them be.
    if (!event->rect().intersects(QRectF(left, 0, textWidth, bounds.height()).toAlignedRect()))
        return;
    QFontMetricsF nameMetrics(nameFont()), subtitleMetrics(subtitleFont());
    double textsHeight = nameMetrics.height() + lineSpacing + subtitleMetrics.height();
    double textTop = centreY - textsHeight / 2;
    painter.setFont(nameFont());
    painter.setPen(Palette::primary.resolve(scheme));
    painter.drawText(QPointF(left, textTop + nameMetrics.ascent()),
                     nameMetrics.elidedText(shownName(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(Palette::secondary.resolve(scheme));
    painter.drawText(QPointF(left, textTop + nameMetrics.height() + lineSpacing + subtitleMetrics.ascent()),
                     subtitleMetrics.elidedText(shownSubtitle(), Qt::ElideRight, textWidth));
}

std::string GroupRow::subtitle(const ApplicationGroup &group) {
    // A project's subtitle is its worktree's name; the others are texts of ours.
    std::string text = group.kind == GroupKind::project ? outsideText(group.subtitle) : group.subtitle;
    // The port count is added even when it is zero. Only the worktree's name goes through
    // outsideText, before our own words are joined to it.
    if (group.kind == GroupKind::project) {
        std::size_t ports = group.ports().size();
        text += " \u00B7 " + countedText(ports, "port", "ports");
    }
    // Not for a kernel thread's memory, which it does not have.
    if (group.partlyRead())
        text += " \u00B7 Partial readings";
    return text;
}

// A reading of 200 on 8 cores becomes 25. A missing reading is passed on unscaled, and a core
// count of 0 or 1 divides by 1, which also rules out a division by zero.
std::string GroupRow::cpu(const ApplicationGroup &group, int cores) {
    std::optional<double> value = group.cpu();
    if (value)
        *value /= cores < 2 ? 1 : cores;
    return Display::cpu(value);
}

SourceRowContent::Fields GroupRow::fieldsOf(const ApplicationGroup &group, int cores, bool selected, bool compact,
                                            SortOrder metricOrder) {
    // The values follow the declaration order of Fields. The first four are all strings, so
    // swapping two would still compile.
    return Fields{group.name, subtitle(group), cpu(group, cores), Display::memory(group.memory()),
                  selected,   compact,         metricOrder};
}

GroupRow::GroupRow(const ApplicationGroup &group, int cores, bool selected, bool compact, SortOrder metricOrder,
                   QWidget *parent)
    : GroupRow(fieldsOf(group, cores, selected, compact, metricOrder), new GroupIcon(group, iconSide(compact)),
               parent) {}

// The base is built before m_groupIcon, so the icon is created by the caller and arrives as a
// parameter that both can take.
GroupRow::GroupRow(Fields fields, GroupIcon *icon, QWidget *parent)
    : SourceRowContent(std::move(fields), icon, parent), m_groupIcon(icon) {}

void GroupRow::setGroup(const ApplicationGroup &group, int cores, bool selected, bool compact, SortOrder metricOrder) {
    // The icon goes first: when compact changes, setFields places it by its size hint, which must
    // already be the new one.
    m_groupIcon->setGroup(group, iconSide(compact));
    setFields(fieldsOf(group, cores, selected, compact, metricOrder));
}

} // namespace caldrix
