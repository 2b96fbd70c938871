/*
 * Lists the stored battery sessions as clickable rows under a collapsible heading with a count.
 * The card observes the page's snapshot, selected session and expanded state; the first two
 * rebuild the list through refresh(), which gives each row its texts and selection. A click goes
 * the other way: choose() writes the selection into the page, and the observers carry it back to
 * the rows. Rows are kept by session id between refreshes, so a row widget lives as long as its
 * session stays in the archive.
 */
#include "app/battery/views/BatterySessionsCard.h"

#include "app/battery/views/BatteryView.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/battery/BatteryDisplay.h"
#include "core/text/DateFormatting.h"

#include <charconv>
#include <cmath>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <set>

namespace caldrix {

namespace {

constexpr double batterySessionsCardRowPadding = 10;
constexpr double lineSpacing = 4;
constexpr double symbolSide = 13;
constexpr double partSpacing = 8;
// Whole minutes that still fit a long long.
constexpr double minuteLimit = 9.0e18;

QFont startFont() {
    return Fonts::system(12, QFont::Medium);
}
QFont statusFont() {
    return Fonts::system(10);
}
QFont chargeFont() {
    return Fonts::system(12);
}

} // namespace

namespace sessionTexts {

// The session with the current id gets the recording text whatever its length; an empty current id
// equals no session. Others show whole minutes, rounded toward zero: 119 seconds gives 1, 59 gives
// 0.
QString status(const BatterySession &session, const std::optional<Uuid> &currentSessionID) {
    if (currentSessionID == session.id)
        return lookedUp("Recording now");
    double minutes = std::trunc(session.observedSeconds / 60);
    // Has to come before the cast below: converting a double that is NaN, infinite or too large
    // for a long long is undefined behaviour.
    if (!std::isfinite(minutes) || std::fabs(minutes) >= minuteLimit)
        return lookedUp("—\u00A0min monitored");
    // A long long needs at most 20 characters with its sign, so to_chars can't run out of room and
    // its error goes unread. It writes no terminating null, hence the string built from the two
    // pointers.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(minutes));
    return lookedUp(std::string(digits, end) + "\u00A0min monitored");
}

QString charge(const BatterySession &session) {
    return lookedUp(BatteryDisplay::percent(session.startCharge) + " → " + BatteryDisplay::percent(session.endCharge));
}

QString start(const BatterySession &session) {
    return QString::fromStdString(formatDate(session.start, "MMMdjm", interfaceLocale()));
}

} // namespace sessionTexts

BatterySessionRow::BatterySessionRow(QWidget *parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clickablePointer(this);
}

// The texts are stored already translated and formatted, so a language change reaches a row only
// when set() runs again, which the card's retranslate() does through refresh().
void BatterySessionRow::set(const BatterySession &session, const std::optional<Uuid> &currentSessionID, bool selected) {
    m_session = session.id;
    m_start = sessionTexts::start(session);
    m_status = sessionTexts::status(session, currentSessionID);
    m_charge = sessionTexts::charge(session);
    m_selected = selected;
    setToolTip(lookedUp("Show apps from this session above"));
    setAccessibleName(m_start + ", " + m_status + ", " + m_charge);
    updateGeometry();
    update();
}

// The height follows the two text lines painted in paintEvent(), with the same fonts, spacing and
// padding; change them together or the lines will no longer fit.
QSize BatterySessionRow::sizeHint() const {
    double height = QFontMetricsF(startFont()).height() + lineSpacing + QFontMetricsF(statusFont()).height();
    return {300, static_cast<int>(std::ceil(height + 2 * batterySessionsCardRowPadding))};
}

QSize BatterySessionRow::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void BatterySessionRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = Palette::scheme(this);
    QRectF box(rect());
    QColor mint = Palette::mint.resolve(scheme);
    painter.fillPath(continuousRoundedRect(box, 10), Palette::withOpacity(mint, fillOpacity()));
    QRectF inner = box.adjusted(batterySessionsCardRowPadding, batterySessionsCardRowPadding,
                                -batterySessionsCardRowPadding, -batterySessionsCardRowPadding);

    // Laid out from the right: the symbol, then the charge, then whatever is left for the two text
    // lines. In a row 300 wide the symbol starts at 277 and the charge ends at 269; a charge 80
    // wide starts at 189 and leaves 171 for the text.
    QRectF symbol(inner.right() - symbolSide, inner.center().y() - symbolSide / 2, symbolSide, symbolSide);
    Symbols::draw(painter, symbol, this->symbol(), Palette::mint.text().resolve(scheme));
    QFontMetricsF chargeMetrics(chargeFont());
    double chargeWidth = Fonts::monospacedDigitsWidth(chargeFont(), m_charge);
    double chargeLeft = symbol.left() - partSpacing - chargeWidth;
    painter.setPen(Palette::primary.resolve(scheme));
    Fonts::drawMonospacedDigits(
        painter, QPointF(chargeLeft, inner.center().y() - chargeMetrics.height() / 2 + chargeMetrics.ascent()),
        chargeFont(), m_charge);

    // A narrow row can leave less than nothing beside the charge; the clamp keeps the width from
    // going negative, and both lines are elided to it.
    double textWidth = std::max(0.0, chargeLeft - partSpacing - inner.left());
    QFontMetricsF startMetrics(startFont()), statusMetrics(statusFont());
    double top = inner.center().y() - (startMetrics.height() + lineSpacing + statusMetrics.height()) / 2;
    painter.setFont(startFont());
    painter.drawText(QRectF(inner.left(), top, textWidth, startMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     startMetrics.elidedText(m_start, Qt::ElideRight, textWidth));
    painter.setFont(statusFont());
    painter.setPen(Palette::secondary.resolve(scheme));
    painter.drawText(QRectF(inner.left(), top + startMetrics.height() + lineSpacing, textWidth, statusMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, statusMetrics.elidedText(m_status, Qt::ElideRight, textWidth));
    // The 2-wide pen is centred on its path, so the inset of 1 keeps the ring inside the widget,
    // and radius 9 follows the fill's 10 at that inset.
    if (hasFocus()) {
        painter.setPen(QPen(Palette::orange.resolve(scheme), 2));
        painter.drawPath(continuousRoundedRect(box.adjusted(1, 1, -1, -1), 9));
    }
}

BatterySessionsCard::BatterySessionsCard(BatteryView &page, QWidget *parent) : QWidget(parent), m_page(page) {
    auto *label = new QWidget;
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->addWidget(new Eyebrow("Recent battery sessions"), 0, Qt::AlignVCenter);
    labelRow->addStretch(1);
    m_count = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line);
    labelRow->addWidget(m_count, 0, Qt::AlignVCenter);

    auto *content = new QWidget;
    auto *contentStack = new QVBoxLayout(content);
    contentStack->setContentsMargins(0, 12, 0, 0);
    contentStack->setSpacing(8);
    m_first = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap);
    contentStack->addWidget(m_first);
    m_rowStack = new QVBoxLayout;
    m_rowStack->setContentsMargins(0, 0, 0, 0);
    m_rowStack->setSpacing(6);
    contentStack->addLayout(m_rowStack);
    m_footnote = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    contentStack->addWidget(m_footnote);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_disclosure = new MetricDisclosureStyle(label, content, page.showSessions.get());
    frame->addWidget(m_disclosure);
    // The expanded state lives in the page: a toggle here writes it, and the showSessions observer
    // below applies changes made elsewhere to the disclosure.
    m_disclosure->onToggled([this](bool expanded) { m_page.showSessions = expanded; });

    m_snapshotChanged = page.monitoring().snapshot.observe([this] { refresh(); });
    m_selectionChanged = page.selectedSession.observe([this] { refresh(); });
    m_shownChanged = page.showSessions.observe([this] { m_disclosure->setExpanded(m_page.showSessions.get()); });
    onLanguageChange(this, [this] { retranslate(); });
    // Fills the texts and the rows for the first time, as retranslate() ends in refresh(); it
    // needs every widget above to exist.
    retranslate();
}

// Selecting alone would not be enough to bring the session into view: the period also moves to the
// battery one, and the app list goes back to collapsed. The period is stored as the untranslated
// key.
void BatterySessionsCard::choose(BatteryView &page, const Uuid &session) {
    page.selectedSession = session;
    page.impactPeriod = std::string("On battery");
    page.allApps = false;
}

// Reads the layout rather than m_rows, because the map is ordered by id while the layout holds the
// order on screen.
std::vector<BatterySessionRow *> BatterySessionsCard::rows() const {
    std::vector<BatterySessionRow *> shown;
    for (int at = 0; at < m_rowStack->count(); ++at)
        if (auto *row = dynamic_cast<BatterySessionRow *>(m_rowStack->itemAt(at)->widget()))
            shown.push_back(row);
    return shown;
}

void BatterySessionsCard::retranslate() {
    m_first->setText(lookedUp("Your first session will appear when you use your computer on battery."));
    m_footnote->setText(lookedUp("Each session covers time we actually monitored on battery. Sleep or closing the "
                                 "app starts a new session."));
    m_disclosure->setAccessibleLabel(lookedUp("Recent battery sessions"));
    refresh();
}

void BatterySessionsCard::refresh() {
    const BatteryDashboard &dashboard = m_page.monitoring().snapshot.get().battery;
    const std::vector<BatterySession> &sessions = dashboard.archive().sessions;
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, sessions.size());
    m_count->setText(lookedUp(std::string(digits, end)));
    m_first->setVisible(sessions.empty());

    // Deletes only the layout items. The row widgets are children of the card and stay alive in
    // m_rows, ready to be added again in the new order.
    while (m_rowStack->count() > 0)
        delete m_rowStack->takeAt(0);
    std::set<Uuid> kept;
    // Walks the archive backwards, so the session stored last comes first.
    for (auto session = sessions.rbegin(); session != sessions.rend(); ++session) {
        // A new id gets a null entry from operator[], and the reference lets the new row be stored
        // straight into it.
        BatterySessionRow *&row = m_rows[session->id];
        if (row == nullptr) {
            row = new BatterySessionRow(this);
            // The click handler needs its own copy of the id, since it outlives the iterator and
            // the archive may have changed by the time of a click.
            Uuid id = session->id;
            connect(row, &QAbstractButton::clicked, this, [this, id] { choose(m_page, id); });
        }
        row->set(*session, dashboard.currentSessionID, m_page.selectedSession.get() == session->id);
        m_rowStack->addWidget(row);
        // A child created after its parent became visible stays hidden until it is shown.
        row->show();
        kept.insert(session->id);
    }
    // Drops the rows whose session has left the archive. They are already out of the layout, and
    // erase() returns the next entry, so the loop advances by itself only for kept rows.
    for (auto row = m_rows.begin(); row != m_rows.end();) {
        if (kept.contains(row->first)) {
            ++row;
            continue;
        }
        delete row->second;
        row = m_rows.erase(row);
    }
}

} // namespace caldrix
