/*
 * Builds the explanatory panel for one battery topic and draws the labelled figures inside it. The
 * BatteryHelpView constructor switches on the topic and calls paragraph(), value() and question(),
 * which each add a widget to one shared layout and record it in m_rows in the same order. The
 * answer text comes from the static answer(), in English, and question() looks it up for display.
 * Only when the rows are complete is the content handed to hostMetricHelpPanel(). Everything is
 * built once from the reading passed in, so a new reading needs a new view.
 */
#include "app/battery/views/BatteryHelpView.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "core/battery/BatteryDisplay.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int valuePadding = 13;
constexpr double valueRadius = 14;
constexpr double valueOpacity = 0.055;
constexpr int questionPadding = 12;
constexpr double questionRadius = 12;
constexpr double questionOpacity = 0.045;

// Used both to measure in sizeHint() and to draw in paintEvent(); the two must use the same face,
// or the hinted width no longer fits the label.
QFont valueLabelFont() {
    return Fonts::system(12, QFont::DemiBold);
}
// Shared by measuring and drawing in the same way. Its digits are drawn by the monospaced-digit
// helper, so their width has to come from monospacedDigitsWidth() and not from a plain
// horizontalAdvance().
QFont valueFont() {
    return Fonts::rounded(23, QFont::DemiBold);
}

// The question's block: padded, on mint at 4.5 % in a rounded rectangle.
class QuestionBlock : public QWidget {
public:
    // Putting the disclosure in this widget's layout makes it a child of the block, so the block
    // deletes it and the caller keeps only a plain pointer.
    explicit QuestionBlock(QWidget *disclosure) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(questionPadding, questionPadding, questionPadding, questionPadding);
        layout->addWidget(disclosure);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Mint is resolved for this widget on each paint instead of being stored, so a repaint
        // picks up the appearance then in force.
        painter.fillPath(continuousRoundedRect(QRectF(rect()), questionRadius),
                         Palette::withOpacity(Palette::mint.in(this), questionOpacity));
    }
};

} // namespace

// Both texts are stored as given; shownLabel() and shownValue() look them up on each call. The
// accessible name and description are set in the body, after the initialisers have filled the
// members they read.
BatteryHelpValue::BatteryHelpValue(std::string label, std::string value, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_value(std::move(value)), m_color(std::move(color)) {
    // The row takes whatever width the column gives, but its height stays at sizeHint(), which
    // uses the same padding as the painting.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(shownLabel());
    setAccessibleDescription(shownValue());
}

QString BatteryHelpValue::shownLabel() const {
    return lookedUp(m_label);
}
QString BatteryHelpValue::shownValue() const {
    return lookedUp(m_value);
}

// Width is label, a gap of 12, figure and padding on both sides: a 70-wide label and a 40-wide
// figure need 70 + 12 + 40 + 26 = 148. Both sizes are rounded up so that the whole number is not
// smaller than the text needs. paintEvent() keeps a gap of only 8, so at this width the label has
// 4 to spare.
QSize BatteryHelpValue::sizeHint() const {
    QFontMetricsF label(valueLabelFont());
    QFontMetricsF value(valueFont());
    double width = label.horizontalAdvance(shownLabel()) + 12 +
                   Fonts::monospacedDigitsWidth(valueFont(), shownValue()) + 2 * valuePadding;
    double height = std::max(label.height(), value.height()) + 2 * valuePadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// Draws the background, then the figure from the right, then the label in what is left. The figure
// is measured first because it is not shortened; the label gives way.
void BatteryHelpValue::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    painter.fillPath(continuousRoundedRect(box, valueRadius), Palette::withOpacity(m_color.in(this), valueOpacity));
    QRectF inner = box.adjusted(valuePadding, valuePadding, -valuePadding, -valuePadding);

    QFont valueFace = valueFont();
    QFontMetricsF value(valueFace);
    QString figure = shownValue();
    double figureWidth = Fonts::monospacedDigitsWidth(valueFace, figure);
    // Centres the figure's ascent-to-descent box in the row: with ascent 22 and descent 6 the
    // baseline lies 8 below the middle, so the text reaches 14 above and 14 below it.
    double baseline = inner.center().y() + (value.ascent() - value.descent()) / 2;
    painter.setPen(Palette::primary.in(this));
    Fonts::drawMonospacedDigits(painter, QPointF(inner.right() - figureWidth, baseline), valueFace, figure);

    painter.setFont(valueLabelFont());
    painter.setPen(m_color.text().in(this));
    // An inner width of 100 and a figure of 40 leave 52 for the label. In a row too narrow for the
    // figure the difference would be negative, so it is clamped to 0.
    QRectF labelRoom(inner.left(), inner.top(), std::max(0.0, inner.width() - figureWidth - 8), inner.height());
    QString label = QFontMetricsF(valueLabelFont()).elidedText(shownLabel(), Qt::ElideRight, labelRoom.width());
    painter.drawText(labelRoom, Qt::AlignLeft | Qt::AlignVCenter, label);
}

// The helpers called in the switch write to m_layout, so the layout has to exist first. The title
// goes straight into the layout without being recorded, which is why rows() starts with the first
// row below it.
BatteryHelpView::BatteryHelpView(BatteryHelp topic, const BatteryReading &reading, bool rendering, QWidget *parent)
    : QWidget(parent), m_topic(topic), m_content(new QWidget) {
    m_layout = metricRows(m_content);
    m_layout->addWidget(new MetricHelpTitle(std::string(title(topic)), false));
    switch (topic) {
    case BatteryHelp::charge:
        paragraph("Charge is how full your battery is right now. Think of it as the fuel left in a tank: 100% is "
                  "full, 0% is empty.");
        paragraph("The time left is your computer’s estimate. Heavy work such as a video call or a big export uses "
                  "the charge faster, so the estimate changes as you work.");
        question("Plugged in, but not charging?", answer(topic, reading));
        break;
    case BatteryHelp::health:
        value("Estimated capacity", BatteryDisplay::percent(reading.health), Palette::indigo);
        paragraph("Health is how much energy your battery can hold compared with when it was new. At 80%, a full "
                  "charge holds about four-fifths of what it held when new.");
        paragraph("This is different from today’s charge. An older battery can still charge to 100%; only its tank "
                  "is smaller.");
        question("Do I need to do anything?", answer(topic, reading));
        break;
    case BatteryHelp::cycles:
        // A missing cycle count still gets its row, with a dash for the figure.
        value("Charge cycles",
              reading.cycles ? localeNumbers::decimal(static_cast<double>(*reading.cycles), 0) : std::string("—"),
              Palette::indigo);
        paragraph("One cycle means using a full battery’s worth of energy altogether. Using half today and half "
                  "tomorrow adds up to one cycle.");
        paragraph("Plugging in your charger does not add a cycle by itself. The count grows as the battery is used.");
        question("Is a high count bad?", answer(topic, reading));
        break;
    case BatteryHelp::power:
        paragraph("Watts tell you how quickly energy is moving. On battery, a bigger number usually means the charge "
                  "will run out sooner.");
        paragraph("While charging, this shows energy going into the battery. It is neither the power the whole "
                  "computer uses nor the number printed on the charger.");
        // Unlike the cycle count, the charger rating and the temperature are left out when the
        // reading lacks them, so this topic has zero to two figure rows.
        if (reading.adapterWatts)
            value("Reported charger rating", BatteryDisplay::watts(reading.adapterWatts), Palette::orange);
        if (reading.temperature)
            value("Battery temperature", temperature(*reading.temperature), Palette::orange);
        question("How can I make a charge last longer?", answer(topic, reading));
        break;
    case BatteryHelp::impact:
        paragraph("This list helps you spot apps doing work that can shorten battery life. A bigger score means "
                  "more processor work, or waking the processor from rest more often.");
        paragraph("The score is a guide, not watts or a percentage of your battery. It leaves things out, such as "
                  "graphics work and screen brightness.");
        question("What goes into the list?", answer(topic, reading));
        paragraph("High impact is normal during demanding work. Start with apps you aren’t using rather than "
                  "closing something you need.");
        break;
    // There is no question() call here, so m_question stays null; expanded() and callers of
    // question() have to allow for that.
    case BatteryHelp::history:
        paragraph("Charge readings stay for 7 days. Daily capacity estimates stay for a year, and up to 30 battery "
                  "sessions from the last 30 days are kept.");
        paragraph("History is saved only on this computer. It starts when the app is running, so earlier use and "
                  "time asleep can’t be filled in.");
        paragraph("A battery session is a monitored stretch away from the charger. Its app scores describe activity "
                  "during that stretch, not each app’s share of the lost charge.");
        break;
    }
    // Comes after the switch so that the panel receives the content with all its rows in place;
    // m_panel is null until then.
    m_panel = hostMetricHelpPanel(this, rendering, m_content);
}

// Returns English paragraphs and touches no widget, so it can be called without building a view.
// Each string is one paragraph, and question() looks each up as a whole.
std::vector<std::string> BatteryHelpView::answer(BatteryHelp topic, const BatteryReading &reading) {
    switch (topic) {
    case BatteryHelp::charge:
        return {"Your computer may pause charging to help the battery last longer. Charging can also wait while the "
                "battery is warm or the charger can’t provide enough power. A pause alone doesn’t mean something is "
                "broken."};
    case BatteryHelp::health: {
        // Only the service condition brings the advice about a battery service; every other
        // condition gets the general text. The second paragraph follows in both cases.
        std::string first =
            reading.condition == BatteryCondition::service
                ? "The system recommends a battery service. The computer’s maker or a repair service can tell you "
                  "whether the battery should be replaced."
                : "If the battery lasts long enough for you, you can keep using it. Once it no longer does, the "
                  "computer’s maker or a repair service can advise you.";
        return {first, "Our capacity estimate comes from the battery’s reported full capacity. It can move a little "
                       "from day to day and may differ from the health figure other tools show."};
    }
    case BatteryHelp::cycles:
        return {"Batteries gradually wear with use and age. The cycle count alone can’t tell when a battery needs "
                "replacing: its capacity, and whether it still lasts long enough for you, matter more."};
    case BatteryHelp::power:
        return {"Dim the screen, finish or pause heavy work, and quit apps you no longer need. A power-saver profile "
                "in your desktop’s power settings can help too."};
    case BatteryHelp::impact:
        return {"An app’s helper processes are grouped with it. Projects are listed separately, and an asterisk (*) "
                "marks rows with missing readings.",
                "Now averages the last 30 seconds. “On battery” averages the monitored time of the selected session, "
                "including apps that have since closed."};
    // The constructor asks no question for history, so the answer is empty to match.
    case BatteryHelp::history:
        return {};
    }
    // Reached only for a value outside the cases above; without it control would run off the end
    // of a function that returns a value.
    return {};
}

// The no-break space keeps number and unit on the same line when the text wraps.
std::string BatteryHelpView::temperature(double celsius) {
    return localeNumbers::decimal(celsius, 1) + "\u00A0°C";
}

// False both when the question is closed and when the topic has none.
bool BatteryHelpView::expanded() const {
    return m_question != nullptr && m_question->isExpanded();
}

// The text is looked up once, here. The row is recorded right after it joins the layout, which
// keeps m_rows in display order.
void BatteryHelpView::paragraph(const char *english) {
    PaletteLabel *label = metricExplanation(lookedUp(english));
    m_layout->addWidget(label);
    m_rows.push_back({Row::Kind::paragraph, label});
}

// The texts are passed on without a lookup, unlike in paragraph(), because the row does that
// itself.
void BatteryHelpView::value(std::string label, std::string shown, AdaptiveColor color) {
    auto *row = new BatteryHelpValue(std::move(label), std::move(shown), std::move(color));
    m_layout->addWidget(row);
    m_rows.push_back({Row::Kind::value, row});
}

// Wraps the title and the answer paragraphs in a disclosure and puts that in a QuestionBlock.
// m_question holds a single disclosure, so call this at most once per view: a second call would
// replace the pointer, and expanded() would then ignore the first question.
void BatteryHelpView::question(const char *title, const std::vector<std::string> &paragraphs) {
    auto *label = new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap);
    label->setText(lookedUp(title));
    auto *answers = new QWidget;
    auto *stack = new QVBoxLayout(answers);
    stack->setContentsMargins(0, 6, 0, 0);
    stack->setSpacing(8);
    for (const std::string &text : paragraphs)
        stack->addWidget(metricExplanation(lookedUp(text)));
    m_question = new MetricDisclosureStyle(label, answers, false);
    // Reads the text back from the label, so it must follow setText(); the spoken name is then the
    // looked-up title.
    m_question->setAccessibleLabel(label->text());
    auto *block = new QuestionBlock(m_question);
    m_layout->addWidget(block);
    // The recorded widget is the block around the disclosure; question() gives the disclosure
    // itself.
    m_rows.push_back({Row::Kind::question, block});
}

} // namespace caldrix
