/*
 * Explains the fan readings in a help panel: a card with one block per fan, a status text when
 * there is none to list, a foldable explanation and advice. The constructor builds the fixed
 * widgets once and keeps pointers to them in m_parts. New readings and language changes both end
 * in refresh(), which refills these widgets in place and shows or hides them. Only the fan blocks
 * come and go, keyed by fan id in m_blocks.
 */
#include "app/overview/views/FanReadingsView.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

AppLocalization &fanReadingsViewLocalization() {
    return AppLocalization::shared();
}
QString fanReadingsViewShown(const std::string &text) {
    // The bytes are read as UTF-8, which the curly apostrophes in the texts need.
    return QString::fromStdString(text);
}

bool underPressure(Thermal thermal) {
    return thermal == Thermal::serious || thermal == Thermal::critical;
}

// A paragraph padded 14 on the primary colour at 0.055, full width.
class StatusBox : public QWidget {
public:
    // The layout makes text a child of the box, so the box deletes it; the view keeps its own
    // pointer only to change the words.
    explicit StatusBox(PaletteLabel *text) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 14),
                         Palette::withOpacity(Palette::primary.in(this), 0.055));
    }
};

// A fan's caption: its share of its own top speed, or why none is shown.
std::string fanReadingsViewCaption(const Fan &fan) {
    std::optional<double> ratio = fan.ratio();
    if (ratio) {
        // Asked before the percentage, so a fan at rest reads as stopped and not as 0% of its top
        // speed.
        if (fan.rpm == 0)
            return fanReadingsViewLocalization().text("Stopped");
        // Rounded to the nearest whole percent: a ratio of 0.456 gives 45.6 and shows as 46. The
        // number is put in before the lookup, which gets the finished sentence.
        long percent = std::lround(*ratio * 100);
        return fanReadingsViewLocalization().text(std::to_string(percent) + "% of this fan’s top speed");
    }
    if (fan.rpm == 0)
        return fanReadingsViewLocalization().text("Stopped · top speed unavailable");
    return fanReadingsViewLocalization().text("Top speed unavailable");
}

} // namespace

FanReadingsView::FanReadingsView(FanSnapshot fans, Thermal thermal, bool sample, bool showsAnimation, bool rendering,
                                 QWidget *parent)
    : QWidget(parent), m_fans(std::move(fans)), m_thermal(thermal), m_sample(sample), m_showsAnimation(showsAnimation) {
    auto *content = new QWidget;
    QVBoxLayout *rows = metricRows(content);

    m_parts.title = new MetricHelpTitle("Fans, made simple", sample);
    rows->addWidget(m_parts.title);
    // Labels made with empty text here get their words from refresh(), since those depend on the
    // readings.
    m_parts.intro = metricExplanation({});
    rows->addWidget(m_parts.intro);

    m_parts.fanCard = new MetricInfoCard(Palette::mint, 14);
    rows->addWidget(m_parts.fanCard);
    m_parts.rpmNote = metricExplanation(fanReadingsViewShown(
        fanReadingsViewLocalization().text("RPM means turns per minute. Higher numbers mean faster fans.")));
    rows->addWidget(m_parts.rpmNote);
    m_parts.status = metricExplanation({});
    m_parts.statusBox = new StatusBox(m_parts.status);
    rows->addWidget(m_parts.statusBox);

    auto *heading = new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    auto *paragraphs = new QWidget;
    auto *paragraphStack = new QVBoxLayout(paragraphs);
    paragraphStack->setContentsMargins(0, 0, 0, 0);
    paragraphStack->setSpacing(8);
    // refresh() addresses these paragraphs by index 0 to 2, so the number here and the texts there
    // must change together.
    for (int index = 0; index < 3; ++index) {
        m_parts.explanationParagraphs.push_back(metricExplanation({}));
        paragraphStack->addWidget(m_parts.explanationParagraphs.back());
    }
    // The heading must stay a PaletteLabel: refresh() casts the disclosure's label back to that
    // type without a check.
    m_parts.explanation = new MetricDisclosureStyle(heading, paragraphs);
    rows->addWidget(metricSection(m_parts.explanation));

    m_parts.advice =
        new MetricAdviceBlock("Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup", {});
    rows->addWidget(m_parts.advice);

    m_parts.panel = hostMetricHelpPanel(this, rendering, content);
    onLanguageChange(this, [this] { refresh(); });
    // Needs every part above to exist, as it writes to all of them without null checks.
    refresh();
}

void FanReadingsView::setReadings(FanSnapshot fans, Thermal thermal, bool sample) {
    m_fans = std::move(fans);
    m_thermal = thermal;
    m_sample = sample;
    refresh();
}

bool FanReadingsView::showExplanation() const {
    return m_parts.explanation->isExpanded();
}
bool FanReadingsView::showAdvice() const {
    return m_parts.advice->disclosure()->isExpanded();
}

// The pointers lead into m_blocks, which each refresh replaces, so they must not be kept across
// one.
std::vector<const FanReadingsView::FanBlock *> FanReadingsView::blocks() const {
    std::vector<const FanBlock *> shownBlocks;
    for (const Fan &fan : m_fans.fans) {
        auto found = m_blocks.find(fan.id);
        // isHidden() tells whether the card itself was hidden, so the blocks are also found before
        // the window is on screen, when isVisible() would still be false.
        if (found != m_blocks.end() && !m_parts.fanCard->isHidden())
            shownBlocks.push_back(&found->second);
    }
    return shownBlocks;
}

FanReadingsView::FanBlock &FanReadingsView::blockFor(int id) {
    auto found = m_blocks.find(id);
    if (found != m_blocks.end())
        return found->second;
    // The widget has no parent yet; it gets one when refreshReadings() adds it to the card.
    FanBlock block{};
    block.widget = new QWidget;
    auto *stack = new QVBoxLayout(block.widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(7);
    auto *header = new QHBoxLayout;
    block.name = new MetricSymbolLabel("fan", {}, Fonts::system(12, QFont::DemiBold), Palette::mint);
    header->addWidget(block.name);
    header->addStretch(1);
    block.speed = new MetricFigure(Fonts::rounded(23, QFont::DemiBold), Palette::primary);
    header->addWidget(block.speed);
    stack->addLayout(header);
    block.bar = new MetricLevelBar(0, Palette::mint);
    stack->addWidget(block.bar);
    block.caption = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    stack->addWidget(block.caption);
    // The block holds plain pointers, so the copy in the map names the same widgets. The reference
    // stays good while further fans are added, as map nodes do not move.
    return m_blocks.emplace(id, block).first->second;
}

// Blocks are kept by fan id and put back in the list's order; blocks of fans
// that left go.
void FanReadingsView::refreshReadings() {
    // Available with an empty list counts as not listed: the card hides and the status box says
    // that speeds are awaited.
    bool listed = m_fans.availability == FanAvailability::available && !m_fans.fans.empty();
    m_parts.fanCard->setVisible(listed);
    m_parts.rpmNote->setVisible(listed);
    bool fanless = m_fans.availability == FanAvailability::fanless;
    // A fanless computer gets no status box, as the intro already says why there is no speed.
    m_parts.statusBox->setVisible(!listed && !fanless);
    if (m_fans.availability == FanAvailability::stale)
        m_parts.status->setText(fanReadingsViewShown(fanReadingsViewLocalization().text(
            "We don’t have a fresh reading yet. The speed will appear when your computer reports it.")));
    else if (m_fans.availability == FanAvailability::unavailable)
        m_parts.status->setText(fanReadingsViewShown(fanReadingsViewLocalization().text(
            "This computer isn’t sharing fan readings with the app. That doesn’t mean its fans have stopped.")));
    else
        m_parts.status->setText(fanReadingsViewShown(
            fanReadingsViewLocalization().text("Waiting for your computer to report its fan speeds.")));

    QVBoxLayout *card = m_parts.fanCard->rows();
    // Deleting a layout item leaves its widget alive as a child of the card. The layout is emptied
    // so that the loop below can add the blocks again in the list's order.
    while (QLayoutItem *item = card->takeAt(0))
        delete item;
    std::map<int, FanBlock> kept;
    // With nothing listed the loop runs over an empty list, so kept stays empty and every block is
    // deleted below.
    for (const Fan &fan : listed ? m_fans.fans : std::vector<Fan>{}) {
        // Of several entries with the same id only the first is shown; a second pass would
        // overwrite its block and add the same widget twice.
        if (kept.count(fan.id) != 0)
            continue;
        FanBlock &block = blockFor(fan.id);
        // Ids count from 0 and names from 1, so id 0 is shown as Fan 1.
        block.name->setText("Fan " + std::to_string(fan.id + 1));
        block.speed->setText(fanReadingsViewShown(fanReadingsViewLocalization().text(Display::rpm(fan.rpm))));
        std::optional<double> ratio = fan.ratio();
        // Without a known top speed there is no share to draw, so the bar is hidden, not shown
        // empty; the caption then says why.
        block.bar->setVisible(ratio.has_value());
        block.bar->setFraction(ratio.value_or(0));
        block.caption->setText(fanReadingsViewShown(fanReadingsViewCaption(fan)));
        card->addWidget(block.widget);
        kept.emplace(fan.id, block);
    }
    // Must run before the assignment below, which drops the last pointers to these widgets.
    // Deleting a block's widget takes its labels and bar along.
    for (auto &[id, block] : m_blocks)
        if (kept.find(id) == kept.end())
            delete block.widget;
    // For a fan that stays, both maps name the same widgets, so this replaces the entries without
    // rebuilding anything on screen.
    m_blocks = std::move(kept);
}

void FanReadingsView::refresh() {
    bool fanless = m_fans.availability == FanAvailability::fanless;
    bool available = m_fans.availability == FanAvailability::available;
    m_parts.title->setSample(m_sample);
    m_parts.intro->setText(fanReadingsViewShown(
        fanless ? fanReadingsViewLocalization().text(
                      "This computer cools itself without fans. There’s no fan speed to show.")
                : fanReadingsViewLocalization().text("Fans push warm air out of your computer to keep it cool.")));
    refreshReadings();

    // The parent is hidden rather than the disclosure, so the section around it does not stay
    // behind as an empty frame.
    m_parts.explanation->parentWidget()->setVisible(!fanless);
    auto *heading = static_cast<PaletteLabel *>(m_parts.explanation->label());
    heading->setText(fanReadingsViewShown(fanReadingsViewLocalization().text("What do these readings mean?")));
    // Taken from the label just set, so the spoken name follows the language together with the
    // visible one.
    m_parts.explanation->setAccessibleLabel(heading->text());
    std::vector<PaletteLabel *> &paragraphs = m_parts.explanationParagraphs;
    paragraphs[0]->setText(fanReadingsViewShown(
        fanReadingsViewLocalization().text("More work creates more heat, so your computer speeds up the fans. A warm "
                                           "room can make them work harder, too.")));
    std::size_t count = m_fans.fans.size();
    // With a single fan the sentences about each fan and the fastest one make no sense, so only
    // the note on noise is left. With none the paragraph is hidden, whatever its text.
    paragraphs[1]->setVisible(available && count > 0);
    paragraphs[1]->setText(fanReadingsViewShown(
        count == 1
            ? fanReadingsViewLocalization().text("Noise isn’t measured here.")
            : fanReadingsViewLocalization().text(
                  "Each fan adjusts its own speed. Overview shows the fastest one. Noise isn’t measured here.")));
    // Speaks of the turning symbols, so it also needs m_showsAnimation, besides at least one
    // available fan.
    paragraphs[2]->setVisible(available && count > 0 && m_showsAnimation);
    paragraphs[2]->setText(fanReadingsViewShown(fanReadingsViewLocalization().text(
        "The little fans spin faster when the real ones do. Their movement is slowed down so you can see it.")));

    // Heat comes first: a computer under thermal pressure gets the cooling advice whether or not
    // it has fans. Each branch sets the whole block, so colour and symbol return to normal once
    // the pressure is over.
    if (underPressure(m_thermal))
        m_parts.advice->set("Do I need to do anything?", "Let it cool", Palette::orange, "thermometer.medium",
                            "Your computer is reporting that it needs to cool down. Pause demanding work and keep its "
                            "air vents clear. If it’s a laptop, use a hard, flat surface.");
    else if (fanless)
        m_parts.advice->set("Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup",
                            "Your computer manages cooling automatically. If it feels fast, carry on. If it gets hot "
                            "or slows down, pause demanding work and use a hard, flat surface.");
    else
        m_parts.advice->set("Do I need to do anything?", "Usually, no", Palette::mint, "hand.thumbsup",
                            "Your computer handles cooling automatically. If the fans stay loud while you’re doing "
                            "very little, check ‘Using the most CPU’ in Overview and keep the air vents clear.");
}

} // namespace caldrix
