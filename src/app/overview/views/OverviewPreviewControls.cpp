/*
 * Builds the preview header that stands above the tiles and the popover of controls behind its
 * button. The controls keep no copy of the choices: a click writes to OverviewMetrics or to the
 * compact flag, and refresh() reads the state back from there into the widgets. The header's
 * refresh() also refreshes the controls while their popover is open, and a change of the compact
 * flag reaches them through their own subscription. Both classes hold references to the tiles and
 * the flag, so these must live longer.
 */
#include "app/overview/views/OverviewPreviewControls.h"

#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/MenuPicker.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/MetricPopover.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/Switch.h"
#include "app/overview/views/OverviewMetrics.h"
#include "app/text/AppLocalization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

AppLocalization &overviewPreviewControlsLocalization() {
    return AppLocalization::shared();
}
QString overviewPreviewControlsShown(const std::string &text) {
    return QString::fromStdString(text);
}

} // namespace

// The label is made without a parent and becomes the header's child when the row takes it. The
// closing refresh() finds no popover yet, so it sets just the label.
OverviewPreviewHeader::OverviewPreviewHeader(OverviewMetrics &tiles, ObservedValue<bool> &compact, QWidget *parent)
    : QWidget(parent), m_tiles(tiles), m_compact(compact),
      m_label(new MetricSymbolLabel("sparkles", {}, Fonts::system(10, QFont::Medium), Palette::secondary)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addSpacing(8);
    auto *button = new QWidget;
    auto *buttonLabel = new MetricSymbolLabel("slider.horizontal.3", "Preview controls",
                                              Fonts::system(10, QFont::Medium), Palette::secondary, false, button);
    // Mouse events pass through the label to the widget under it, so the text doesn't catch clicks
    // meant for the button.
    buttonLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *buttonLayout = new QHBoxLayout(button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(buttonLabel);
    m_button = new DetailsButton(button, this);
    connect(m_button, &QAbstractButton::clicked, this, [this] { openControls(); });
    row->addWidget(m_button);
    refresh();
}

void OverviewPreviewHeader::refresh() {
    if (m_tiles.sample())
        m_label->set("testtube.2", "Sample readings · tiles only", Palette::orange);
    else
        m_label->set("sparkles", "Overview preview", Palette::secondary);
    if (OverviewPreviewControls *open = controls())
        open->refresh();
}

// m_controls is a plain pointer that isn't reset when the popover goes. The QPointer m_popover is,
// so it must be tested before m_controls is handed out.
OverviewPreviewControls *OverviewPreviewHeader::controls() const {
    return m_popover != nullptr ? m_controls : nullptr;
}

// Does nothing while a popover is open, so there is one set of controls at a time. The callback
// holds the header through a QPointer: if it runs after the header is gone, it touches nothing.
void OverviewPreviewHeader::openControls() {
    if (m_popover != nullptr)
        return;
    QPointer<OverviewPreviewHeader> self(this);
    m_controls = new OverviewPreviewControls(m_tiles, m_compact);
    auto *popover = new MetricPopover(m_controls, [self] {
        if (self)
            self->m_popover = nullptr;
    });
    m_popover = popover;
    popover->showBy(m_button);
}

// The widgets are built first, then the flag is observed, because refresh() uses the switch, the
// segments, the fan row and its picker. The height is fitted last, since refresh() decides whether
// the fan row takes room.
OverviewPreviewControls::OverviewPreviewControls(OverviewMetrics &tiles, ObservedValue<bool> &compact, QWidget *parent)
    : QWidget(parent), m_tiles(tiles), m_compact(compact) {
    setFixedWidth(330);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(14);

    auto *title = new PaletteLabel(Fonts::system(15, QFont::DemiBold), Palette::primary);
    title->setText(overviewPreviewControlsShown(overviewPreviewControlsLocalization().text("Overview preview")));
    stack->addWidget(title);
    m_switch = new Switch(overviewPreviewControlsShown(overviewPreviewControlsLocalization().text("Compact layout")));
    // Setting the flag leads back to refresh() through the subscription below, which sets the
    // switch again with its signals blocked, so the round ends there.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { m_compact.set(on); });
    stack->addWidget(m_switch);
    stack->addWidget(new Hairline(Qt::Horizontal, nullptr, 0.12));
    auto *caption = new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::secondary);
    caption->setText(overviewPreviewControlsShown(overviewPreviewControlsLocalization().text("Tile readings")));
    stack->addWidget(caption);

    QStringList demos;
    for (MetricDemo demo : allMetricDemos)
        demos << overviewPreviewControlsShown(overviewPreviewControlsLocalization().text(std::string(rawValue(demo))));
    // The picker reports a position, which is used directly as an index into allMetricDemos. The
    // labels must therefore stay in that array's order, as must the segments that refresh() checks
    // by position.
    auto *track = new SegmentedPicker(
        demos, [this](int index) { m_tiles.setDemo(allMetricDemos[static_cast<std::size_t>(index)]); });
    track->setAccessibleName(
        overviewPreviewControlsShown(overviewPreviewControlsLocalization().text("Preview readings")));
    m_segments = track->segments();
    stack->addWidget(track);

    m_fanRow = new QWidget;
    auto *fans = new QHBoxLayout(m_fanRow);
    fans->setContentsMargins(0, 0, 0, 0);
    fans->setSpacing(10);
    m_fanLabel = new PaletteLabel(Fonts::system(11), Palette::primary);
    m_fanLabel->setText(overviewPreviewControlsShown(overviewPreviewControlsLocalization().text("Preview fans")));
    fans->addWidget(m_fanLabel, 1);
    // The picker deals in raw strings, matched here against each hardware's raw value. A string
    // that matches none changes nothing.
    m_fanPicker = new MenuPicker([this](const std::string &value) {
        for (MetricHardware choice : allMetricHardware)
            if (rawValue(choice) == value)
                m_tiles.setHardware(choice);
    });
    m_fanPicker->setFont(Fonts::system(11));
    m_fanPicker->setAccessibleName(m_fanLabel->text());
    std::vector<MenuPicker::Choice> hardware;
    for (MetricHardware choice : allMetricHardware) {
        // The raw value serves both as the choice's key and as the English text to look up, so
        // changing it affects both.
        std::string raw(rawValue(choice));
        hardware.push_back({raw, overviewPreviewControlsShown(overviewPreviewControlsLocalization().text(raw))});
    }
    m_fanPicker->setChoices(std::move(hardware));
    fans->addWidget(m_fanPicker);
    stack->addWidget(m_fanRow);

    auto *note = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap);
    note->setText(overviewPreviewControlsShown(overviewPreviewControlsLocalization().text(
        "Sample readings change these three tiles only. Live uses your computer’s measurements.")));
    stack->addWidget(note);
    m_texts = {title, caption, note};
    m_compactChanged = m_compact.observe([this] { refresh(); });
    refresh();
    fitHeight();
}

// As tall as the stack at the fixed width: the note wraps, which a size hint
// alone would not show.
void OverviewPreviewControls::fitHeight() {
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

// Showing or hiding the fan row makes the layout ask for a new arrangement. The fixed height has
// to be taken again then, or the popover's content would keep its old height.
bool OverviewPreviewControls::event(QEvent *event) {
    bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return handled;
}

QStringList OverviewPreviewControls::shownTexts() const {
    QStringList texts;
    for (PaletteLabel *label : m_texts)
        texts << label->text();
    texts << m_switch->text();
    for (QAbstractButton *segment : m_segments)
        texts << segment->text();
    // isHidden() tells whether the row itself was hidden, so the answer is right even while the
    // controls aren't on screen, when isVisible() would be false.
    if (!m_fanRow->isHidden())
        texts << m_fanLabel->text();
    return texts;
}

void OverviewPreviewControls::refresh() {
    {
        // Without the blocker, setChecked() would emit toggled and write the flag again from
        // within its own notification. The braces end the blocking right after the switch is set.
        QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_compact.get());
    }
    for (std::size_t at = 0; at < m_segments.size(); ++at)
        m_segments[at]->setChecked(allMetricDemos[at] == m_tiles.demo());
    // The hardware choice belongs to sample readings, so its row is hidden while the tiles are
    // live.
    m_fanRow->setVisible(m_tiles.sample());
    m_fanPicker->setCurrentValue(rawValue(m_tiles.hardware()));
}

} // namespace caldrix
