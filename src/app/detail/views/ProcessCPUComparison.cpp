/*
 * Shows a process's average CPU use in two columns, as a share of the whole machine and measured
 * against one core. ProcessCPUComparison does the arithmetic and formatting, and the view hands
 * the resulting texts to two columns that paint themselves. Both titles stand at the bottom of a
 * shared band, so the values line up even when only one title wraps. The view has no layout:
 * heightForWidth() and place() add up the same parts and must be changed together.
 */
#include "app/detail/views/ProcessCPUComparison.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"
#include "app/components/Pixels.h"
#include "app/text/AppLocalization.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <QEvent>
#include <QPainter>

namespace caldrix {

namespace {

constexpr int spacing = 12;                    // between the columns
constexpr int processCPUComparisonPadding = 3; // above and below the row
constexpr int minimumBand = 24;                // the titles' band
constexpr int titleGap = 5;                    // between a title and its value

QFont titleFont() {
    return Fonts::system(10);
}
QFont processCPUComparisonValueFont() {
    return Fonts::system(15, QFont::Medium);
}

int titleHeight(const QString &title, int width) {
    QFontMetricsF metrics(titleFont());
    // The very tall rectangle leaves width as the only limit, so the result is the full wrapped
    // height, rounded up to whole pixels. A width of 0 is measured as 1.
    return ceiled(metrics.boundingRect(QRectF(0, 0, std::max(1, width), 1e6), Qt::TextWordWrap, title).height());
}

int valueHeight() {
    return ceiled(QFontMetricsF(processCPUComparisonValueFont()).height());
}

// One labelled column: the title at the bottom of the band, the value below.
class ComparisonColumn : public QWidget {
public:
    explicit ComparisonColumn(std::string title, QWidget *parent) : QWidget(parent), m_title(std::move(title)) {
        // Marked before any accessible interface is made for it.
        setAccessibleValue(this, {});
    }

    void set(const std::string &value, const std::string &help) {
        m_value = value;
        m_help = help;
        refresh();
    }
    // The members keep the English texts and each refresh looks them up again, so a language
    // change needs no new values.
    void refresh() {
        QString help = lookedUp(m_help);
        setAccessibleName(lookedUp(m_title));
        setAccessibleValue(this, lookedUp(m_value));
        setAccessibleHelp(this, help);
        setAccessibleChildrenHidden(this);
        // Qt tooltips may treat text as rich text; escaping keeps a tag-like piece of the help
        // from being read as markup.
        setToolTip(help.toHtmlEscaped());
        update();
    }
    QString shownTitle() const { return lookedUp(m_title); }
    void setBand(int band) {
        m_band = band;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QString title = shownTitle();
        int high = titleHeight(title, width());
        painter.setFont(titleFont());
        painter.setPen(Palette::secondary.in(this));
        // The title's box ends at the band's lower edge. With a band of 24 and a title 13 high it
        // starts at 11; the band is at least as high as either title, so the start does not go
        // negative.
        painter.drawText(QRectF(0, m_band - high, width(), high), Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap,
                         title);
        QFont font = processCPUComparisonValueFont();
        QFontMetricsF metrics(font);
        painter.setPen(Palette::primary.in(this));
        painter.setClipRect(rect());
        // The point given is the baseline, hence the added ascent: the top of the value's line
        // lies titleGap below the band. The value does not wrap, and the clip cuts what is wider
        // than the column.
        Fonts::drawMonospacedDigits(painter, QPointF(0, m_band + titleGap + metrics.ascent()), font, lookedUp(m_value));
    }

private:
    std::string m_title;
    std::string m_value;
    std::string m_help;
    int m_band = minimumBand;
};

// The unchecked cast holds because the view's constructor fills m_columns with ComparisonColumn
// objects. Anything else put there would make it undefined behaviour.
ComparisonColumn *column(QWidget *widget) {
    return static_cast<ComparisonColumn *>(widget);
}

} // namespace

int ProcessCPUComparison::divisor() const {
    // A core count of zero or less counts as one, which keeps the division in wholeMachine()
    // defined.
    return std::max(cores, 1);
}

std::optional<double> ProcessCPUComparison::wholeMachine() const {
    if (!averageCPU || !std::isfinite(*averageCPU))
        return std::nullopt;
    // averageCPU is in percent of one core: 240 on 8 cores gives 30. Results above 100 are cut to
    // 100, so 900 on 8 cores, which is 112.5, shows as 100.
    double share = *averageCPU / divisor();
    if (share <= 0)
        return 0.0; // -0.0 included
    return std::min(share, 100.0);
}

std::optional<double> ProcessCPUComparison::perCore() const {
    if (!averageCPU || !std::isfinite(*averageCPU))
        return std::nullopt;
    // Not capped, as a process busy on several cores goes past 100 here.
    return averageCPU;
}

std::string ProcessCPUComparison::wholeMachineHelp() const {
    // Names divisor() rather than cores, so the help gives the same count that the share was
    // divided by.
    return "Share of CPU time across all " + countedText(static_cast<std::size_t>(divisor()), "core", "cores") +
           ", averaged over the last 30 seconds. 100% means all cores are fully used.";
}

std::string ProcessCPUComparison::valueText(std::optional<double> percent) {
    if (!percent || !std::isfinite(*percent))
        return "\u2014";
    // One decimal, the point and a sign bring 309 digits to 312 characters, so 320 is enough.
    // to_chars ignores the locale and writes no terminating null, so the string is built from the
    // end pointer.
    char digits[320]; // the largest double has 309 digits
    auto written = std::to_chars(digits, digits + sizeof digits, *percent, std::chars_format::fixed, 1);
    if (written.ec != std::errc())
        return "\u2014";
    return std::string(digits, written.ptr) + "%";
}

ProcessCPUComparisonView::ProcessCPUComparisonView(ProcessCPUComparison comparison, QWidget *parent)
    : QWidget(parent),
      m_comparison(std::move(comparison)), m_columns{new ComparisonColumn("CPU \u00B7 Whole machine", this),
                                                     new ComparisonColumn("CPU \u00B7 Per core", this)} {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the titles wrap, so layouts must ask heightForWidth() for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    onLanguageChange(this, [this] {
        // Translated titles can wrap differently, so new texts alone are not enough and the height
        // has to be asked for again.
        refresh();
        updateGeometry();
    });
    refresh();
}

void ProcessCPUComparisonView::set(ProcessCPUComparison comparison) {
    if (comparison == m_comparison)
        return;
    m_comparison = std::move(comparison);
    refresh();
}

void ProcessCPUComparisonView::refresh() {
    column(m_columns[0])
        ->set(ProcessCPUComparison::valueText(m_comparison.wholeMachine()), m_comparison.wholeMachineHelp());
    column(m_columns[1])->set(ProcessCPUComparison::valueText(m_comparison.perCore()), m_comparison.monitorHelp);
}

int ProcessCPUComparisonView::band(int width) const {
    // Both titles are measured at the narrower column's width: 240 gives (240 - 12) / 2 = 114.
    // Titles 13 and 26 high then make a band of 26, while two of 13 leave it at the minimum of 24.
    int columnWidth = std::max(1, (width - spacing) / 2);
    return std::max({minimumBand, titleHeight(column(m_columns[0])->shownTitle(), columnWidth),
                     titleHeight(column(m_columns[1])->shownTitle(), columnWidth)});
}

int ProcessCPUComparisonView::heightForWidth(int width) const {
    return processCPUComparisonPadding + band(width) + titleGap + valueHeight() + processCPUComparisonPadding;
}

QSize ProcessCPUComparisonView::sizeHint() const {
    return {240, heightForWidth(240)};
}

QSize ProcessCPUComparisonView::minimumSizeHint() const {
    return {120, heightForWidth(120)};
}

void ProcessCPUComparisonView::place() {
    int columnWidth = std::max(0, (width() - spacing) / 2);
    int shared = band(width());
    int high = shared + titleGap + valueHeight();
    m_columns[0]->setGeometry(0, processCPUComparisonPadding, columnWidth, high);
    // The second column takes the pixel lost in halving: at width 241 the first gets 114, and the
    // second starts at 126 and gets 115. Below the spacing's width both shrink to 0 instead of
    // going negative.
    m_columns[1]->setGeometry(columnWidth + spacing, processCPUComparisonPadding,
                              std::max(0, width() - columnWidth - spacing), high);
    column(m_columns[0])->setBand(shared);
    column(m_columns[1])->setBand(shared);
}

void ProcessCPUComparisonView::resizeEvent(QResizeEvent *) {
    place();
}

void ProcessCPUComparisonView::changeEvent(QEvent *event) {
    // A new font or style can change the measured text heights, so the band and the columns are
    // worked out again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        place();
    QWidget::changeEvent(event);
}

} // namespace caldrix
