/*
 * Builds the help panel for the CPU reading once, then updates only the parts that depend on it.
 * The constructor lays out the title, the card with figure, bar and scale, the explanations and
 * the advice, and keeps pointers to the parts in m_parts. setReading() and a change of language
 * both end in refresh(), which writes the stored reading into those parts. A missing reading is a
 * normal state with its own note.
 */
#include "app/overview/views/CPUReadingsView.h"

#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <cmath>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

AppLocalization &localization() {
    return AppLocalization::shared();
}
QString shown(const std::string &text) {
    return QString::fromStdString(text);
}

// Turns NaN and infinity into no reading, so the rest of the class needs to ask only whether there
// is a value.
std::optional<double> finite(std::optional<double> value) {
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

PaletteLabel *cpuReadingsViewLabel(QFont font, AdaptiveColor color, bool wraps = false) {
    return new PaletteLabel(std::move(font), std::move(color),
                            wraps ? PaletteLabel::Fit::wrap : PaletteLabel::Fit::elide);
}

} // namespace

CPUReadingsView::CPUReadingsView(std::optional<double> cpu, bool sample, bool rendering, QWidget *parent)
    : QWidget(parent), m_cpu(finite(cpu)), m_sample(sample) {
    // Made without a parent and filled first; hostMetricHelpPanel() takes it at the end of the
    // constructor.
    auto *content = new QWidget;
    QVBoxLayout *rows = metricRows(content);

    m_parts.title = new MetricHelpTitle("CPU, made simple", sample);
    rows->addWidget(m_parts.title);
    rows->addWidget(
        metricExplanation(shown(localization().text("The CPU does the work that keeps your apps running. This number "
                                                    "shows how busy it is across your whole machine."))));

    auto *card = new MetricInfoCard(Palette::orange, 10);
    auto *header = new QHBoxLayout;
    header->addWidget(new MetricSymbolLabel("cpu", "CPU in use", Fonts::system(12, QFont::DemiBold), Palette::orange));
    header->addStretch(1);
    m_parts.figure = new MetricFigure(Fonts::rounded(23, QFont::DemiBold), Palette::primary);
    header->addWidget(m_parts.figure);
    card->rows()->addLayout(header);
    // The 0 is only a starting value; refresh() sets the fraction once there is a reading.
    m_parts.bar = new MetricLevelBar(0, Palette::orange);
    card->rows()->addWidget(m_parts.bar);
    // A widget rather than a bare layout, so that refresh() can hide both labels in one call.
    m_parts.scale = new QWidget;
    auto *scale = new QHBoxLayout(m_parts.scale);
    scale->setContentsMargins(0, 0, 0, 0);
    auto *resting = cpuReadingsViewLabel(Fonts::system(10), Palette::secondary);
    resting->setText(shown(localization().text("0% · resting")));
    auto *busy = cpuReadingsViewLabel(Fonts::system(10), Palette::secondary);
    busy->setText(shown(localization().text("100% · fully busy")));
    scale->addWidget(resting);
    scale->addStretch(1);
    scale->addWidget(busy);
    card->rows()->addWidget(m_parts.scale);
    // Empty here because its text depends on whether there is a reading; refresh() writes it.
    m_parts.cardNote = metricExplanation({});
    card->rows()->addWidget(m_parts.cardNote);
    rows->addWidget(card);

    auto *why = new QVBoxLayout;
    why->setSpacing(6);
    auto *heading = cpuReadingsViewLabel(Fonts::system(12, QFont::DemiBold), Palette::primary, true);
    heading->setText(shown(localization().text("Why does it keep changing?")));
    why->addWidget(heading);
    why->addWidget(metricExplanation(shown(localization().text(
        "Opening an app, loading a webpage or exporting a video gives it more work. Brief jumps are normal."))));
    rows->addLayout(why);

    m_parts.advice = new MetricAdviceBlock(
        "Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup",
        "High usage is normal during a big job. If it stays high and your computer feels slow, check ‘Using the most "
        "CPU’ in Overview. Quit apps you no longer need, or let the job finish.");
    rows->addWidget(m_parts.advice);

    m_parts.panel = hostMetricHelpPanel(this, rendering, content);
    // Comes after the parts are built, since refresh() uses their pointers without checking them.
    onLanguageChange(this, [this] { refresh(); });
    refresh();
}

// Filters the value as the constructor does, so m_cpu never holds a non-finite number. The widgets
// stay in place, which leaves the advice open or closed as it was.
void CPUReadingsView::setReading(std::optional<double> cpu, bool sample) {
    m_cpu = finite(cpu);
    m_sample = sample;
    refresh();
}

bool CPUReadingsView::showAdvice() const {
    return m_parts.advice->disclosure()->isExpanded();
}

// Safe to repeat, as it sets each part from m_cpu and m_sample and adds nothing.
void CPUReadingsView::refresh() {
    m_parts.title->setSample(m_sample);
    m_parts.figure->setText(shown(localization().text(Display::cpu(m_cpu))));
    // The bar and its scale appear and vanish together: without a reading, an empty bar would look
    // like 0%.
    m_parts.bar->setVisible(m_cpu.has_value());
    m_parts.scale->setVisible(m_cpu.has_value());
    if (m_cpu) {
        // The reading is a percentage and the bar takes a fraction, so 37 becomes 0.37.
        m_parts.bar->setFraction(*m_cpu / 100);
        m_parts.cardNote->setText(shown(localization().text("50% means about half of its total capacity is busy.")));
    } else {
        m_parts.cardNote->setText(shown(localization().text("Waiting for a CPU reading.")));
    }
}

} // namespace caldrix
