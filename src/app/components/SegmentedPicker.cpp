/*
 * Shows a row of exclusive buttons on a faint rounded track. A button group keeps one segment
 * checked, a click reports its index to the callback, and currentIndex reads the choice back from
 * the buttons, so no index is stored apart. The number of segments is fixed by the titles given at
 * construction.
 */
#include "app/components/SegmentedPicker.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Palette.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

namespace caldrix {

namespace {

// One segment: checked, it is drawn on the card colour with a hairline;
// otherwise plain text.
class Segment : public QAbstractButton {
public:
    explicit Segment(const QString &title, QWidget *parent = nullptr) : QAbstractButton(parent) {
        setText(title);
        setCheckable(true);
        setFont(Fonts::system(11));
        setFocusPolicy(Qt::TabFocus);
        clickablePointer(this);
    }
    // 18 leaves room beyond the 8 that paintEvent takes off before eliding: a title 40.6 wide asks
    // for 58 and has 50 to draw in.
    QSize sizeHint() const override { return {int(QFontMetricsF(font()).horizontalAdvance(text())) + 18, 22}; }
    QSize minimumSizeHint() const override { return {18, 22}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            bool dark = Palette::scheme(this) == ColorScheme::dark;
            painter.fillPath(continuousRoundedRect(bounds, 5),
                             dark ? Palette::withOpacity(Palette::primary.in(this), 0.16) : Palette::card.in(this));
            painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.18), 1));
            painter.drawPath(continuousRoundedRect(bounds, 5));
        }
        painter.setFont(font());
        // Checked is tested first, so the chosen segment keeps the primary ink even when disabled.
        const AdaptiveColor &ink = isChecked()   ? Palette::primary
                                   : isEnabled() ? Palette::secondary
                                                 : Palette::tertiaryText;
        painter.setPen(ink.in(this));
        QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter, shown);
        paintFocusRing(painter, this, 5);
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList &titles, std::function<void(int)> chosen, QWidget *parent)
    : QWidget(parent), m_chosen(std::move(chosen)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int index = 0; index < titles.size(); ++index) {
        auto *segment = new Segment(titles[index], this);
        group->addButton(segment);
        row->addWidget(segment, 1);
        // clicked is not sent by setChecked, so setCurrentIndex doesn't call back. A click on the
        // segment already chosen does report its index again.
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            if (m_chosen)
                m_chosen(index);
        });
        m_segments.push_back(segment);
    }
}

int SegmentedPicker::currentIndex() const {
    for (std::size_t at = 0; at < m_segments.size(); ++at)
        if (m_segments[at]->isChecked())
            return static_cast<int>(at);
    return -1;
}

void SegmentedPicker::setCurrentIndex(int index) {
    // An exclusive group refuses to uncheck its checked button; checking another is what releases
    // it. From 0 to 2, the false for segment 0 is ignored and the true for segment 2 clears it. An
    // index out of range therefore leaves the choice as it was.
    for (std::size_t at = 0; at < m_segments.size(); ++at)
        m_segments[at]->setChecked(static_cast<int>(at) == index);
}

void SegmentedPicker::setTitles(const QStringList &titles) {
    // Stops at the shorter of the two: segments without a new title keep the old one, and extra
    // titles are ignored.
    for (std::size_t at = 0; at < m_segments.size() && at < std::size_t(titles.size()); ++at)
        m_segments[at]->setText(titles[static_cast<qsizetype>(at)]);
    updateGeometry();
}

void SegmentedPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), 6), Palette::withOpacity(Palette::primary.in(this), 0.07));
}

} // namespace caldrix
