/*
 * Shows one badge in a sheet whose content is thrown away and built again whenever its state
 * changes. BadgeState condenses the archive into the few values on display, so setArchive can
 * compare old and new and leave the widgets alone when nothing visible moved. The button calls
 * dismiss, which hands over to the caller's callback; the sheet does not close itself there.
 */
#include "app/flame/views/BadgeDetail.h"

#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/flame/HallFigures.h"
#include "app/flame/views/BadgeArtwork.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// A whole figure cut toward zero, in plain digits.
std::string whole(double value) {
    // The limit sits a little below 2^63, beyond which the cast to a signed 64-bit integer would
    // be undefined.
    if (value >= 9.2e18)
        return std::to_string(std::numeric_limits<std::int64_t>::max());
    return std::to_string(static_cast<std::int64_t>(value));
}

// A whole count of a unit cut toward zero, the unit in its form for that
// count: "1 minute", "10 minutes".
std::string counted(double value, const char *one, const char *other) {
    // Only a value that fits an unsigned count reaches countedText; the others take the plural
    // form directly.
    if (value < 0 || value >= 9.2e18)
        return whole(value) + " " + other;
    return countedText(static_cast<std::size_t>(value), one, other);
}

// The bar of the detail: the share reached, in orange on a faint track.
class ProgressBar : public QWidget {
public:
    // The share is held to 0…1, so the filled part can't run past the track.
    ProgressBar(double share, QWidget *parent) : QWidget(parent), m_share(std::clamp(share, 0.0, 1.0)) {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // One pixel is left free above and below, which makes the track 4 high in a widget of 6.
        QRectF track = QRectF(rect()).adjusted(0, 1, 0, -1);
        painter.fillPath(continuousRoundedRect(track, 2), Palette::withOpacity(Palette::primary.in(this), 0.08));
        if (m_share > 0) {
            // The fill is never narrower than it is high, so a tiny share still shows as a dot:
            // 0.001 of a 310 wide track would be 0.31, and 4 is drawn.
            QRectF filled(track.left(), track.top(), std::max(track.height(), track.width() * m_share), track.height());
            painter.fillPath(continuousRoundedRect(filled, 2), Palette::orange.in(this));
        }
    }

private:
    double m_share;
};

} // namespace

// Clamps the metric first and then picks the unit from the metric and the target, so both figures
// of a text share one unit. Cutting toward zero keeps a badge from reading as complete too early:
// 599 of 600 seconds shows "9 / 10 minutes".
std::string BadgeDetail::progressText(const FlameBadge &badge, const FlameArchive &archive) {
    double target = badge.target;
    double value = archive.metric(badge.metric);
    // NaN needs its own test because every comparison with it is false, so it would pass the check
    // for negative values.
    if (std::isnan(value) || value < 0)
        value = 0;
    value = std::min(value, target);
    if (badge.metric == "trashBytes")
        return hallBytes(value) + " / " + hallBytes(target) + " moved";
    bool timed = badge.metric == "seconds" || badge.metric == "quietBest";
    // A "seconds" target of 60 or less stays in seconds, while "quietBest" reads in minutes
    // whatever its target. With target 600, a value of 250 gives "4 / 10 minutes".
    if (timed && (target > 60 || badge.metric == "quietBest"))
        return whole(value / 60) + " / " + counted(target / 60, "minute", "minutes");
    if (badge.metric == "seconds")
        return whole(value) + " / " + counted(target, "second", "seconds");
    return whole(value) + " / " + whole(target);
}

// The state is computed from m_badge, not from the moved-from parameter, which relies on m_badge
// being declared before m_state.
BadgeDetail::BadgeDetail(FlameBadge badge, const FlameArchive &archive, std::function<void()> dismiss, QWidget *parent)
    : GuardedSheet(parent), m_badge(std::move(badge)), m_state(BadgeState::of(m_badge, archive)),
      m_dismiss(std::move(dismiss)) {
    setWindowModality(Qt::WindowModal);
    dressAsSheet(*this);
    setWindowTitle(lookedUp(m_badge.title));
    setFixedWidth(width);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Ties the sheet's size to its content, so it grows or shrinks when build adds or drops the
    // earned line.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    build();
}

// The earned date comes from the unlocked entries alone. Progress is worked out separately, so
// neither value is derived from the other.
BadgeState BadgeState::of(const FlameBadge &badge, const FlameArchive &archive) {
    BadgeState state;
    if (auto found = archive.unlocked.find(badge.id); found != archive.unlocked.end())
        state.earned = found->second;
    state.progress = archive.progress(badge);
    state.progressText = BadgeDetail::progressText(badge, archive);
    return state;
}

void BadgeDetail::setArchive(const FlameArchive &archive) {
    BadgeState state = BadgeState::of(m_badge, archive);
    // Equality covers date, share and wording. Returning here spares a rebuild on archive changes
    // that don't touch this badge.
    if (state == m_state)
        return;
    m_state = std::move(state);
    build();
}

void BadgeDetail::build() {
    // Must be read before the old content is hidden, because hiding a focused widget takes its
    // focus away.
    bool hadFocus = m_gotIt != nullptr && m_gotIt->hasFocus();
    if (m_content != nullptr) {
        // Hidden at once so the layout stops counting it, but deleted only when control is back in
        // the event loop, in case one of its children is still handling an event.
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers belong to labels inside the old content and would dangle once it is deleted.
    m_texts.clear();
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    bool earned = m_state.earned.has_value();

    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(17);
    stack->addWidget(new BadgeArtwork(m_badge, earned, 1.3, 110, m_content), 0, Qt::AlignHCenter);
    stack->addWidget(new Pill(m_badge.tier + " \u00B7 " + (earned ? "Earned" : "Locked"), std::nullopt,
                              earned ? Palette::orange : Palette::gray, m_content),
                     0, Qt::AlignHCenter);

    // The sheet's width less the two side margins of 30 set above, so 310.
    int column = width - 60;
    // Adds one centred, wrapping line and records it in m_texts, so the order of the calls below
    // is the order shownTexts reports. The fixed width is what long texts wrap at.
    auto text = [&](const std::string &english, QFont font, AdaptiveColor color) {
        auto *label = new PaletteLabel(font, color, PaletteLabel::Fit::wrap, m_content);
        label->setAlignment(Qt::AlignHCenter);
        label->setText(lookedUp(english));
        label->setFixedWidth(column);
        m_texts.push_back(label);
        stack->addWidget(label, 0, Qt::AlignHCenter);
        return label;
    };
    text(m_badge.title, Fonts::rounded(26, QFont::DemiBold), Palette::primary);
    text(m_badge.quip, Fonts::system(13), Palette::secondary);
    auto *divider = new Hairline(Qt::Horizontal, m_content, 0.12);
    divider->setFixedWidth(column);
    stack->addWidget(divider);
    text(m_badge.rule, Fonts::system(13), Palette::primary);
    auto *bar = new ProgressBar(m_state.progress, m_content);
    bar->setFixedWidth(column);
    bar->setAccessibleName(lookedUp("Progress toward " + m_badge.title));
    stack->addWidget(bar);
    text(m_state.progressText, Fonts::system(11), Palette::secondary);
    if (earned)
        text("Earned " + m_state.earned->localized(DateStyle::long_, TimeStyle::shortened), Fonts::system(11),
             Palette::accentText);
    if (m_badge.metric == "trashBytes")
        text("Counts measured folders moved to Trash, including shared file-system blocks. It does not measure "
             "freed disk space.",
             Fonts::system(10), Palette::secondary);

    m_gotIt = new SheetButton(SheetButton::Look::prominent, m_content);
    m_gotIt->setText(lookedUp("Got it"));
    clickablePointer(m_gotIt);
    connect(m_gotIt, &QAbstractButton::clicked, this, [this] { this->dismiss(); });
    stack->addWidget(m_gotIt, 0, Qt::AlignHCenter);
    // The new button takes over the focus its predecessor held, so a keyboard user keeps their
    // place across a rebuild.
    if (hadFocus)
        m_gotIt->setFocus(Qt::OtherFocusReason);
}

QStringList BadgeDetail::shownTexts() const {
    QStringList texts;
    for (PaletteLabel *label : m_texts)
        texts << label->text();
    return texts;
}

void BadgeDetail::dismiss() {
    if (m_dismiss)
        m_dismiss();
}

} // namespace caldrix
