/*
 * Builds a help panel about RAM, compressed memory and swap, then keeps its texts in step with the
 * readings. The constructor makes the widgets once and stores those that change in m_parts.
 * setReadings and language changes both lead to refresh, which writes texts and visibility through
 * m_parts from m_readings. Because refresh rebuilds nothing, the two disclosures keep their open
 * state. The sum is drawn as separate labels but offered to screen readers as one sentence,
 * through an accessibility factory installed by the first view.
 */
#include "app/overview/views/MemoryReadingsView.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "core/monitor/Display.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

AppLocalization &memoryReadingsViewLocalization() {
    return AppLocalization::shared();
}
QString memoryReadingsViewShown(const std::string &text) {
    return QString::fromStdString(text);
}

constexpr double memoryReadingsViewBytesPerGB = 1073741824.0; // 2^30

// Made without a parent; the label gets one when its layout belongs to a widget, so a label that
// is never added to a layout would leak.
PaletteLabel *memoryReadingsViewLabel(QFont font, AdaptiveColor color, bool wraps) {
    return new PaletteLabel(std::move(font), std::move(color),
                            wraps ? PaletteLabel::Fit::wrap : PaletteLabel::Fit::elide);
}

QVBoxLayout *stack(QWidget *widget, int spacing, int padding) {
    // Passing the widget installs the layout on it, so the widget owns it and callers just add
    // rows.
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    return layout;
}

// The compressed box: indigo at 0.065 in a rounded rectangle of radius 10.
class CompressedBox : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, so the box follows the scheme in force at that
        // moment.
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10),
                         Palette::withOpacity(Palette::indigo.in(this), 0.065));
    }
};

// The equation card: an opaque grey by the scheme it is drawn in, framed by
// the primary colour at 0.1.
class EquationCard : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        bool dark = Palette::scheme(this) == ColorScheme::dark;
        QRectF bounds(rect());
        painter.fillPath(continuousRoundedRect(bounds, 12), dark ? QColor(0x36, 0x36, 0x36) : QColor(0xEC, 0xEC, 0xEC));
        painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.1), 1));
        // The outline is moved in by half the pen's width, with the radius cut by the same 0.5, so
        // that it stays inside the card and runs parallel to its edge.
        painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }
};

// The sum: read as one sentence, its terms not visited one by one.
class Sum : public QWidget {};

// The three overrides have to agree: with no children there is no child to return and no index to
// find. The spoken text is the widget's accessible name, which refresh sets.
class SumAccessible : public QAccessibleWidget {
public:
    explicit SumAccessible(QWidget *sum) : QAccessibleWidget(sum, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

// Sum has no Q_OBJECT, so the class name Qt passes here is that of its base, QWidget; the
// dynamic_cast is what tells it from other widgets. Returning null for those lets Qt go on to its
// other factories.
QAccessibleInterface *sumAccessible(const QString &, QObject *object) {
    if (auto *sum = dynamic_cast<Sum *>(object))
        return new SumAccessible(sum);
    return nullptr;
}

// A card's header: the symbol and title in color, wrapping, and at the
// trailing edge the value with a one-line detail under it.
QWidget *categoryHeader(const std::string &title, const std::string &symbol, AdaptiveColor color, MetricFigure *&value,
                        PaletteLabel *&detail) {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The stretch of 1 gives the title all the width the figures leave, so a long title wraps
    // while the figures keep their own width.
    row->addWidget(new MetricSymbolLabel(symbol, title, Fonts::system(12, QFont::DemiBold), color, true), 1,
                   Qt::AlignVCenter);
    auto *figures = new QVBoxLayout;
    figures->setSpacing(4);
    // value and detail are references to the caller's pointers. They are handed back empty, for
    // refresh to fill with each reading.
    value = new MetricFigure(Fonts::rounded(23, QFont::DemiBold), Palette::primary);
    value->setAlignment(Qt::AlignRight);
    figures->addWidget(value, 0, Qt::AlignRight);
    detail = memoryReadingsViewLabel(Fonts::system(9), Palette::secondary, false);
    figures->addWidget(detail, 0, Qt::AlignRight);
    row->addLayout(figures);
    return header;
}

MemoryReadingsView::Term equationTerm(const std::string &name, AdaptiveColor color, QHBoxLayout *sum) {
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    MemoryReadingsView::Term term{};
    term.figure = new MetricFigure(Fonts::rounded(18, QFont::DemiBold), color, 0.65);
    term.figure->setAlignment(Qt::AlignHCenter);
    // With its width hint ignored, a long figure can't widen its column; together with the equal
    // stretch below, this keeps the three terms from shifting as their numbers change.
    term.figure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(term.figure);
    term.label = memoryReadingsViewLabel(Fonts::system(10, QFont::Medium), color, false);
    term.label->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text(name)));
    column->addWidget(term.label, 0, Qt::AlignHCenter);
    sum->addLayout(column, 1);
    return term;
}

void addOperator(const char *sign, QHBoxLayout *sum) {
    auto *text = memoryReadingsViewLabel(Fonts::system(17, QFont::Medium), Palette::secondary, false);
    text->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text(sign)));
    auto *padded = new QVBoxLayout;
    padded->setContentsMargins(0, 1, 0, 0);
    padded->addWidget(text);
    // The stretch under the sign pushes it to the top, beside the figures; without it the sign
    // could sit at mid-height, between figures and labels.
    padded->addStretch(1);
    // Added without stretch, so a sign takes only its own width and the terms share the rest.
    sum->addLayout(padded);
}

} // namespace

std::string MemoryReadingsView::equationFigure(std::optional<std::uint64_t> bytes) {
    // Absent and zero differ: a missing reading gives a dash, a reading of 0 bytes a figure.
    // 1,610,612,736 bytes are 1.5 before formatting, and the no-break space holds number and unit
    // on one line.
    if (!bytes)
        return "—";
    return localeNumbers::decimal(static_cast<double>(*bytes) / memoryReadingsViewBytesPerGB, 1) + "\u00A0GB";
}

MemoryReadingsView::MemoryReadingsView(MemoryReadings readings, bool rendering, QWidget *parent)
    : QWidget(parent), m_readings(std::move(readings)) {
    // A function's static is initialized once, so further views don't install the factory again.
    // It runs before the Sum is made, so the factory is in place by the time a screen reader can
    // ask about it.
    static const bool accessible = (QAccessible::installFactory(sumAccessible), true);
    (void)accessible;
    auto *content = new QWidget;
    QVBoxLayout *rows = metricRows(content);

    m_parts.title = new MetricHelpTitle("Memory, made simple", m_readings.sample);
    rows->addWidget(m_parts.title);

    // RAM
    auto *ram = new MetricInfoCard(Palette::indigo, 10, 0.04);
    ram->rows()->addWidget(
        categoryHeader("RAM = fast working space", "memorychip", Palette::indigo, m_parts.ramValue, m_parts.ramDetail));
    ram->rows()->addWidget(metricExplanation(memoryReadingsViewShown(memoryReadingsViewLocalization().text(
        "Your computer keeps what apps are working on here, so they can get to it quickly."))));
    auto *compressed = new CompressedBox;
    QVBoxLayout *compressedRows = stack(compressed, 6, 12);
    auto *compressedLine = new QHBoxLayout;
    compressedLine->setSpacing(8);
    m_parts.compressedCaption =
        new MetricSymbolLabel("archivebox", {}, Fonts::system(11, QFont::DemiBold), Palette::indigo);
    // Caption and value have different font sizes; aligning both at the bottom lines them up along
    // their lower edges, and the stretch between them pushes the value to the right.
    compressedLine->addWidget(m_parts.compressedCaption, 0, Qt::AlignBottom);
    compressedLine->addStretch(1);
    m_parts.compressedValue = new MetricFigure(Fonts::rounded(19, QFont::DemiBold), Palette::primary, 0.75);
    m_parts.compressedValue->setAlignment(Qt::AlignRight);
    compressedLine->addWidget(m_parts.compressedValue, 0, Qt::AlignBottom);
    compressedRows->addLayout(compressedLine);
    compressedRows->addWidget(metricExplanation(memoryReadingsViewShown(memoryReadingsViewLocalization().text(
        "Packed smaller, like clothes in a suitcase. It stays inside RAM, making room for more. Your computer unpacks "
        "it when needed. Nothing is lost."))));
    // The text never depends on the reading, so it is set here and refresh only shows or hides the
    // label.
    m_parts.compressionUnavailable = memoryReadingsViewLabel(Fonts::system(10), Palette::secondary, true);
    m_parts.compressionUnavailable->setText(
        memoryReadingsViewShown(memoryReadingsViewLocalization().text("Compression reading unavailable.")));
    compressedRows->addWidget(m_parts.compressionUnavailable);
    ram->rows()->addWidget(compressed);
    rows->addWidget(ram);

    // Swap
    auto *swap = new MetricInfoCard(Palette::orange, 8, 0.04);
    swap->rows()->addWidget(categoryHeader("SSD swap = set aside on disk", "internaldrive", Palette::orange,
                                           m_parts.swapValue, m_parts.swapDetail));
    swap->rows()->addWidget(metricExplanation(memoryReadingsViewShown(memoryReadingsViewLocalization().text(
        "When RAM gets crowded, your computer sets less-used data aside on its storage drive. Apps can stay open, but "
        "bringing data back is slower than using RAM."))));
    rows->addWidget(swap);

    // The sum
    m_parts.equation = new EquationCard;
    QVBoxLayout *equationRows = stack(m_parts.equation, 9, 13);
    auto *equationTitle = memoryReadingsViewLabel(Fonts::rounded(12, QFont::DemiBold), Palette::primary, true);
    equationTitle->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text("Space used right now")));
    equationRows->addWidget(equationTitle);
    m_parts.sum = new Sum;
    auto *sum = new QHBoxLayout(m_parts.sum);
    sum->setContentsMargins(0, 0, 0, 0);
    sum->setSpacing(6);
    // The order of these calls is the order on screen: each one appends to the same row. The terms
    // are kept in m_parts for their figures, while the signs never change and aren't kept.
    m_parts.ramTerm = equationTerm("RAM used", Palette::indigo, sum);
    addOperator("+", sum);
    m_parts.swapTerm = equationTerm("SSD swap", Palette::orange, sum);
    addOperator("≈", sum);
    m_parts.totalTerm = equationTerm("RAM + SSD", Palette::primary, sum);
    equationRows->addWidget(m_parts.sum);
    m_parts.missingNote = memoryReadingsViewLabel(Fonts::system(10), Palette::secondary, true);
    m_parts.missingNote->setText(memoryReadingsViewShown(
        memoryReadingsViewLocalization().text("A reading is missing, so the total isn’t available yet.")));
    // Added to the card rather than to the Sum, whose children are hidden from screen readers;
    // inside it the note would not be reached.
    equationRows->addWidget(m_parts.missingNote);
    rows->addWidget(m_parts.equation);

    // Why the overview's figure differs
    m_parts.explanationHeader = memoryReadingsViewLabel(Fonts::rounded(12, QFont::DemiBold), Palette::primary, true);
    auto *paragraphs = new QWidget;
    QVBoxLayout *paragraphRows = stack(paragraphs, 8, 0);
    paragraphRows->addWidget(metricExplanation(memoryReadingsViewShown(memoryReadingsViewLocalization().text(
        "The overview counts memory for apps and background tasks at its full, unpacked size."))));
    paragraphRows->addWidget(metricExplanation(memoryReadingsViewShown(memoryReadingsViewLocalization().text(
        "For example, 8 GB packed into 3 GB still counts as 8 GB there. The sum above shows space used in RAM and on "
        "disk instead. That’s why it can be smaller."))));
    m_parts.layerLine = memoryReadingsViewLabel(Fonts::system(10), Palette::secondary, true);
    paragraphRows->addWidget(m_parts.layerLine);
    m_parts.explanation = new MetricDisclosureStyle(m_parts.explanationHeader, paragraphs);
    rows->addWidget(metricSection(m_parts.explanation));

    m_parts.advice = new MetricAdviceBlock("Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup",
                                           "Your computer handles this automatically. If it feels fast, carry on. If "
                                           "it stays slow or apps freeze, try quitting apps you aren’t using.");
    m_parts.advice->setNote("Orange means data on disk, not a warning.");
    rows->addWidget(m_parts.advice);

    m_parts.panel = hostMetricHelpPanel(this, rendering, content);
    onLanguageChange(this, [this] { refresh(); });
    // Has to come after all the parts are made: refresh writes through the pointers in m_parts
    // without checking them.
    refresh();
}

// Readings are replaced as a whole, so a value absent from the new set becomes absent on screen
// too, and no older figure lingers.
void MemoryReadingsView::setReadings(MemoryReadings readings) {
    m_readings = std::move(readings);
    refresh();
}

bool MemoryReadingsView::showOverviewExplanation() const {
    // Asked of the disclosure itself; with no copy kept here, the answer can't fall out of step
    // with what the user opened or closed.
    return m_parts.explanation->isExpanded();
}
bool MemoryReadingsView::showAdvice() const {
    return m_parts.advice->disclosure()->isExpanded();
}

void MemoryReadingsView::refresh() {
    const SystemMemorySnapshot &memory = m_readings.memory;
    std::optional<std::uint64_t> total = memory.ramAndSwap();
    // The dash in the total and the note under the sum both come from this one optional, so they
    // appear and go together.
    bool missing = !total.has_value();
    m_parts.title->setSample(m_readings.sample);

    // One memory format in the panel: a reading under 1 KB takes the unit of
    // the largest figure beside it ("0 GB" swap, never "0 bytes").
    std::optional<std::uint64_t> largest = std::max(memory.usedRAM.value_or(0), m_readings.physicalMemory);
    // Both take the same reference figure: the larger of used RAM and physical memory, with
    // missing used RAM counted as 0. With 12 GB used of 16 GB it is 16 GB.
    std::string compressed = Display::memory(memory.compressed, largest);
    std::string swap = Display::memory(memory.swapUsed, largest);
    // Composed in English with their figures, then looked up whole.
    std::string builtIn = "used of " + Display::memory(m_readings.physicalMemory) + " built in";
    std::string sentence = "Space used: " + Display::memory(memory.usedRAM) + " in RAM plus " + swap +
                           " in SSD swap. Combined: " + Display::memory(total, largest) +
                           ". Compressed memory is already included in RAM.";
    // This and the layer line are composed even when their reading is absent, and used below only
    // when it is there; the 0 that value_or supplies is therefore never shown.
    std::string question = "Why does the overview show " + Display::memory(m_readings.processTotal) + "?";
    std::string layers = "Layers: purple = built-in RAM capacity; orange = SSD swap in use. One full layer = " +
                         std::to_string(m_readings.layerScaleGB.value_or(0)) + "\u00A0GB.";

    m_parts.ramValue->setText(
        memoryReadingsViewShown(memoryReadingsViewLocalization().text(Display::memory(memory.usedRAM))));
    // A physical memory of 0 stands for an unknown capacity, so the line says so rather than "used
    // of" nothing.
    m_parts.ramDetail->setText(memoryReadingsViewShown(
        m_readings.physicalMemory > 0 ? memoryReadingsViewLocalization().text(builtIn)
                                      : memoryReadingsViewLocalization().text("used · capacity unavailable")));
    // "Of that" points to the RAM figure above; without one the caption has to make sense by
    // itself.
    m_parts.compressedCaption->setText(memory.usedRAM ? "Of that, compressed" : "Compressed, inside RAM");
    m_parts.compressedValue->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text(compressed)));
    m_parts.compressionUnavailable->setVisible(!memory.compressed.has_value());

    m_parts.swapValue->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text(swap)));
    m_parts.swapDetail->setText(
        memoryReadingsViewShown(memory.swapUsed ? memoryReadingsViewLocalization().text("on your storage drive")
                                                : memoryReadingsViewLocalization().text("Reading unavailable")));

    m_parts.ramTerm.figure->setText(
        memoryReadingsViewShown(memoryReadingsViewLocalization().text(equationFigure(memory.usedRAM))));
    m_parts.swapTerm.figure->setText(
        memoryReadingsViewShown(memoryReadingsViewLocalization().text(equationFigure(memory.swapUsed))));
    m_parts.totalTerm.figure->setText(
        memoryReadingsViewShown(memoryReadingsViewLocalization().text(equationFigure(total))));
    // Set along with the figures, as a screen reader gets this name in place of the terms; if it
    // were skipped, the spoken numbers would stay at the previous reading.
    m_parts.sum->setAccessibleName(memoryReadingsViewShown(memoryReadingsViewLocalization().text(sentence)));
    m_parts.missingNote->setVisible(missing);

    // The question quotes the overview's figure, so it needs one; without it a general heading is
    // used.
    m_parts.explanationHeader->setText(memoryReadingsViewShown(
        m_readings.processTotal ? memoryReadingsViewLocalization().text(question)
                                : memoryReadingsViewLocalization().text("What does Process memory mean?")));
    // Copied from the header, so it has to follow the setText above or it would name the previous
    // figure.
    m_parts.explanation->setAccessibleLabel(m_parts.explanationHeader->text());
    // Without a scale the line is hidden and its old text left as it is; with a scale of 8 it ends
    // in "One full layer = 8 GB."
    m_parts.layerLine->setVisible(m_readings.layerScaleGB.has_value());
    if (m_readings.layerScaleGB)
        m_parts.layerLine->setText(memoryReadingsViewShown(memoryReadingsViewLocalization().text(layers)));
}

} // namespace caldrix
