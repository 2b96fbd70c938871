/*
 * Turns a monitor snapshot into three short texts and lays them out side by side. showSnapshot
 * formats the readings in English and hands each to its SmallMetric, which keeps the English text
 * and shows its translation. A language change looks the kept texts up again, so the figures
 * switch language without a new snapshot. cpu(), memory() and fans() read back what the labels
 * show at that moment.
 */
#include "app/menubar/views/PanelFigures.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <system_error>

namespace caldrix {

namespace {

constexpr int dividerHeight = 30;
constexpr int figureClearance = 8;

QFont panelFiguresLabelFont() {
    QFont font = Fonts::system(8, QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

// Capitals depend on the language (a Turkish i becomes a dotted İ), so the locale comes from the
// interface language and not from the system's.
QString inCapitals(const QString &text) {
    QLocale locale(QString::fromUtf8(std::string(caldrix::locale(AppLocalization::shared().language()))));
    return locale.toUpper(text);
}

} // namespace

// One figure: the value in monospaced digits over its label, centred in an
// equal share of the row. English value, label and help, looked up when
// shown.
class PanelFigures::SmallMetric : public QWidget {
public:
    SmallMetric(std::string label, std::string help, QWidget *parent)
        : QWidget(parent), m_label(std::move(label)), m_help(std::move(help)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *column = new QVBoxLayout(this);
        // Clear of the dividers: a long figure shrinks before it meets one.
        column->setContentsMargins(figureClearance, 0, figureClearance, 0);
        column->setSpacing(5);
        m_value = new MetricFigure(Fonts::rounded(17, QFont::DemiBold), Palette::primary, 0.6, this);
        m_value->setAlignment(Qt::AlignHCenter);
        m_caption = new PaletteLabel(panelFiguresLabelFont(), Palette::secondary, PaletteLabel::Fit::line, this);
        column->addWidget(m_value);
        column->addWidget(m_caption, 0, Qt::AlignHCenter);
        // Last of the set-up, since it writes to both labels and they must exist by then.
        retranslate();
        onLanguageChange(this, [this] { retranslate(); });
    }

    // The English text is kept because retranslate has to look it up again later; the shown text
    // could not be translated back.
    void setValue(std::string value) {
        m_english = std::move(value);
        m_value->setText(lookedUp(m_english));
    }

    // The help counts only while a tooltip is set: without one the figure reports an empty help,
    // whatever the accessible description holds.
    Figure figure() const {
        return {m_value->text(), m_caption->text(), toolTip().isEmpty() ? QString() : accessibleDescription()};
    }

private:
    void retranslate() {
        m_value->setText(lookedUp(m_english));
        m_caption->setText(inCapitals(lookedUp(m_label)));
        // A metric made without help, as CPU and fans are, never gets a tooltip, and figure()
        // relies on that.
        if (!m_help.empty())
            setPlainHelp(this, lookedUp(m_help));
    }

    std::string m_label;
    std::string m_help;
    std::string m_english;
    MetricFigure *m_value;   // Owned, as a child.
    PaletteLabel *m_caption; // Owned, as a child.
};

PanelFigures::PanelFigures(QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(0);
    m_cpu = new SmallMetric("CPU", {}, this);
    m_memory = new SmallMetric("PROCESS MEMORY",
                               "Memory for apps and background tasks, including data your computer has packed smaller "
                               "or temporarily put on disk. It is counted at its full size, so it can be larger than "
                               "your RAM.",
                               this);
    m_fans = new SmallMetric("FANS", {}, this);
    auto divider = [this] {
        auto *line = new Hairline(Qt::Vertical, this);
        line->setFixedHeight(dividerHeight);
        return line;
    };
    // The metrics stretch by 1 and the dividers by 0, so the width left beside the lines is split
    // evenly between the three.
    row->addWidget(m_cpu, 1);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    row->addWidget(m_memory, 1);
    row->addWidget(divider(), 0, Qt::AlignVCenter);
    row->addWidget(m_fans, 1);
}

void PanelFigures::showSnapshot(const MonitorSnapshot &snapshot) {
    m_cpu->setValue(Display::cpu(snapshot.systemCPU));
    m_memory->setValue(Display::memory(snapshot.processMemory()));
    m_fans->setValue(fansText(snapshot.fans));
}

// A usable reading goes before the availability: 1234.9 gives "1234 RPM" and 0 gives "0 RPM", even
// on a machine reported as fanless.
std::string PanelFigures::fansText(const FanSnapshot &fans) {
    constexpr double largestWhole = 9007199254740992.0; // 2^53: every whole number up to it is exact
    std::optional<double> fastest = fans.fastest();
    // These checks must come before the cast: turning a NaN, an infinity or a number beyond the
    // 64-bit range into an integer is undefined.
    if (fastest && std::isfinite(*fastest) && *fastest >= 0 && *fastest <= largestWhole) {
        // The largest value let through has 16 digits, so 24 characters are enough. to_chars
        // writes no closing zero, hence the string is built from the range up to end.
        char digits[24];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(*fastest));
        if (error == std::errc())
            return std::string(digits, end) + "\u00A0RPM";
    }
    return fans.availability == FanAvailability::fanless ? "Fanless" : "\u2014";
}

PanelFigures::Figure PanelFigures::cpu() const {
    return m_cpu->figure();
}
PanelFigures::Figure PanelFigures::memory() const {
    return m_memory->figure();
}
PanelFigures::Figure PanelFigures::fans() const {
    return m_fans->figure();
}

// The colour is asked for at each paint, so the ground follows the widget's current palette.
void PanelFigures::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 12), Palette::withOpacity(Palette::primary.in(this), 0.025));
}

} // namespace caldrix
