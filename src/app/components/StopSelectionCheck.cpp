#include "StopSelectionControls.h"

#include "components/Cards.h"
#include "components/ClickablePointer.h"
#include "components/Fonts.h"
#include "components/OutsideText.h"
#include "components/PlainHelp.h"
#include "components/Symbols.h"
#include "text/AppLocalization.h"

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace caldrix {

namespace {

constexpr double boxSymbolSize = 15;
constexpr double lockSymbolSize = 12;
constexpr double symbolTextSpacing = 8;
constexpr double stopPaddingX = 12;
constexpr double stopPaddingY = 6;
constexpr double stopRadius = 7;

// A button drawn by hand: an optional symbol centred in a 28 x 30 box and
// its text, in one colour without a bezel (plain), or white on the accent's
// rounded rectangle (filled). The whole rectangle takes clicks.
class SelectionButton : public QAbstractButton {
public:
    enum class Style { plain, filled };

    SelectionButton(Style style, QWidget *parent) : QAbstractButton(parent), m_style(style) {
        // Marked before anything asks for its interface, which is then cached.
        setAccessibleValue(this, {});
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFont(Fonts::system(11, QFont::Medium));
        clickablePointer(this);
    }

    void setSymbol(std::string name, double size) {
        if (name == m_symbol && size == m_symbolSize)
            return;
        m_symbol = std::move(name);
        m_symbolSize = size;
        updateGeometry();
        update();
    }
    const std::string &symbol() const { return m_symbol; }
    double symbolSize() const { return m_symbolSize; }

    // The symbol and text in color's text tone.
    void setColor(const AdaptiveColor &color) {
        m_color = color.text();
        update();
    }
    QColor color() const { return (isEnabled() ? m_color : Palette::tertiary).in(this); }

    QSize sizeHint() const override {
        QFontMetricsF metrics(font());
        double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
        if (m_style == Style::filled)
            return QSize(static_cast<int>(std::ceil(textWidth + 2 * stopPaddingX)),
                         static_cast<int>(std::ceil(metrics.height() + 2 * stopPaddingY)));
        double width = textWidth;
        if (!m_symbol.empty())
            width += StopSelectionCheck::frameWidth + (text().isEmpty() ? 0 : symbolTextSpacing);
        return QSize(static_cast<int>(std::ceil(width)), StopSelectionCheck::frameHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF bounds(rect());
        if (isDown())
            painter.setOpacity(0.6);
        QColor ink = color();
        if (m_style == Style::filled) {
            AdaptiveColor fill = isEnabled() ? Palette::orange : Palette::tertiary;
            painter.fillPath(continuousRoundedRect(bounds, stopRadius), fill.in(this));
            ink = Palette::onAccent.in(this);
        }
        double left = m_style == Style::filled ? stopPaddingX : 0;
        if (!m_symbol.empty()) {
            QRectF box(0, (bounds.height() - StopSelectionCheck::frameHeight) / 2, StopSelectionCheck::frameWidth,
                       StopSelectionCheck::frameHeight);
            QRectF square(0, 0, m_symbolSize, m_symbolSize);
            square.moveCenter(box.center());
            Symbols::draw(painter, square, m_symbol, ink);
            left = box.right() + symbolTextSpacing;
        }
        if (!text().isEmpty()) {
            painter.setPen(ink);
            painter.setFont(font());
            painter.drawText(QRectF(left, 0, std::max(0.0, bounds.width() - left), bounds.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        }
        if (hasFocus()) {
            painter.setOpacity(1);
            painter.setPen(QPen(Palette::withOpacity(Palette::orange.in(this), 0.5), 1.5));
            painter.drawPath(continuousRoundedRect(bounds.adjusted(0.75, 0.75, -0.75, -0.75), stopRadius));
        }
    }

private:
    Style m_style;
    std::string m_symbol;
    double m_symbolSize = boxSymbolSize;
    AdaptiveColor m_color = Palette::accentText;
};

SelectionButton *selectionButton(QAbstractButton *button) { return static_cast<SelectionButton *>(button); }

} // namespace

// The check ----------------------------------------------------------------------

StopSelectionCheck::StopSelectionCheck(StopSelection &selection, std::string id,
                                       std::vector<BatchStopRequest> requests, std::string name,
                                       std::string unavailableReason, QWidget *parent)
    : QWidget(parent), m_selection(selection), m_id(std::move(id)), m_requests(std::move(requests)),
      m_name(std::move(name)), m_unavailableReason(std::move(unavailableReason)) {
    setFixedSize(frameWidth, frameHeight);
    if (!m_requests.empty()) {
        setAccessibleValue(this, {});
        auto *button = new SelectionButton(SelectionButton::Style::plain, this);
        button->setGeometry(rect());
        connect(button, &QAbstractButton::clicked, this, [this] { m_selection.toggle(m_id, m_requests); });
        m_button = button;
        m_selectionChanged = m_selection.items.observe([this] { refresh(); });
    }
    connect(&AppLocalization::shared(), &AppLocalization::languageChanged, this, [this] { refresh(); });
    refresh();
}

// What the button draws, so a missed refresh shows.
std::string StopSelectionCheck::symbol() const {
    return m_button == nullptr ? "lock" : selectionButton(m_button)->symbol();
}

double StopSelectionCheck::symbolSize() const {
    return m_button == nullptr ? lockSymbolSize : selectionButton(m_button)->symbolSize();
}

QColor StopSelectionCheck::symbolColor() const {
    return m_button == nullptr ? Palette::tertiaryGlyph.in(this) : selectionButton(m_button)->color();
}

void StopSelectionCheck::refresh() {
    std::string shown = outsideText(m_name);
    QString name = QString::fromStdString(shown);
    if (m_button == nullptr) {
        QString reason = lookedUp(m_unavailableReason);
        setAccessibleName(name + QStringLiteral(": ") + reason);
        setPlainHelp(this, reason);
        update();
        return;
    }
    QString label = lookedUp("Select " + shown);
    QString value = lookedUp(selected() ? "Selected" : "Not selected");
    QString help = lookedUp("Select " + shown + " to quit or stop it with other selected items");
    // The check answers for the row; the button is what a screen reader focuses.
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_button)}) {
        widget->setAccessibleName(label);
        setAccessibleValue(widget, value);
    }
    setPlainHelp(this, help);
    m_button->setAccessibleDescription(help);
    SelectionButton *button = selectionButton(m_button);
    button->setSymbol(selected() ? "checkmark.square.fill" : "square", boxSymbolSize);
    button->setColor(selected() ? Palette::orange : Palette::secondary);
}

void StopSelectionCheck::paintEvent(QPaintEvent *) {
    if (m_button != nullptr)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF square(0, 0, lockSymbolSize, lockSymbolSize);
    square.moveCenter(QRectF(rect()).center());
    Symbols::draw(painter, square, "lock", symbolColor());
}

// The controls -------------------------------------------------------------------

namespace {

std::vector<std::string> idsOf(const CaldrixStore::BatchCandidates &candidates) {
    std::vector<std::string> ids;
    for (const auto &[id, requests] : candidates)
        ids.push_back(id);
    return ids;
}

} // namespace

StopSelectionControls::StopSelectionControls(CaldrixStore &store, StopSelection &selection,
                                             CaldrixStore::BatchCandidates candidates, bool compact,
                                             bool selectAllOnly, QWidget *parent)
    : QWidget(parent), m_store(store), m_selection(selection), m_candidates(std::move(candidates)),
      m_compact(compact), m_selectAllOnly(selectAllOnly), m_candidateIds(idsOf(m_candidates)),
      m_hadResults(store.batchStopResults.get().has_value()) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    setFont(Fonts::system(11, QFont::Medium));
    // Without the spacer the row is only as wide as its content.
    bool spread = !m_compact && !m_selectAllOnly;
    setSizePolicy(spread ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!m_compact) {
        m_selectAll = new SelectionButton(SelectionButton::Style::plain, this);
        connect(m_selectAll, &QAbstractButton::clicked, this, [this] { selectAll(); });
        layout->addWidget(m_selectAll, 0, Qt::AlignVCenter);
        if (spread)
            layout->addStretch(1);
    }
    if (!m_selectAllOnly) {
        m_clear = new SelectionButton(SelectionButton::Style::plain, this);
        connect(m_clear, &QAbstractButton::clicked, this, [this] { m_selection.clear(); });
        layout->addWidget(m_clear, 0, Qt::AlignVCenter);
        m_stop = new SelectionButton(SelectionButton::Style::filled, this);
        connect(m_stop, &QAbstractButton::clicked, this, [this] { m_store.prepareBatchStop(m_selection.requests()); });
        layout->addWidget(m_stop, 0, Qt::AlignVCenter);
    }
    m_selectionChanged = m_selection.items.observe([this] { refresh(); });
    m_resultsChanged = m_store.batchStopResults.observe([this] { followResults(); });
    connect(&AppLocalization::shared(), &AppLocalization::languageChanged, this, [this] { refresh(); });
    refresh();
}

void StopSelectionControls::setCandidates(CaldrixStore::BatchCandidates candidates) {
    m_candidates = std::move(candidates);
    std::vector<std::string> ids = idsOf(m_candidates);
    if (ids != m_candidateIds) {
        m_candidateIds = ids;
        // Rows that stay keep the requests they were ticked with.
        m_selection.retain(ids);
    }
    refresh();
}

void StopSelectionControls::followResults() {
    bool present = m_store.batchStopResults.get().has_value();
    bool appeared = present && !m_hadResults;
    m_hadResults = present;
    if (appeared)
        m_selection.clear();
}

bool StopSelectionControls::allSelected() const {
    const StopSelection::Items &items = m_selection.items.get();
    return !m_candidates.empty() && items.size() == m_candidates.size() &&
           std::equal(items.begin(), items.end(), m_candidates.begin(),
                      [](const auto &item, const auto &candidate) { return item.first == candidate.first; });
}

void StopSelectionControls::selectAll() {
    if (allSelected())
        m_selection.clear();
    else
        m_selection.items = m_candidates;
}

std::string StopSelectionControls::selectAllSymbol() const {
    return m_selectAll == nullptr ? std::string() : selectionButton(m_selectAll)->symbol();
}

QColor StopSelectionControls::foreground() const {
    return (m_selectAllOnly && m_selection.empty() ? Palette::secondary : Palette::accentText).in(this);
}

QColor StopSelectionControls::selectAllColor() const {
    return m_selectAll == nullptr ? QColor() : selectionButton(m_selectAll)->color();
}

void StopSelectionControls::refresh() {
    bool empty = m_selection.empty();
    AdaptiveColor color = m_selectAllOnly && empty ? Palette::secondary : Palette::orange;
    QString count = lookedUp(std::to_string(m_selection.count()) + " selected");
    if (m_selectAll != nullptr) {
        bool all = allSelected();
        SelectionButton *box = selectionButton(m_selectAll);
        box->setSymbol(all ? "checkmark.square.fill" : empty ? "square" : "minus.square.fill", boxSymbolSize);
        box->setColor(color);
        box->setText(m_selectAllOnly ? QString() : empty ? lookedUp("Select all") : count);
        box->setAccessibleName(lookedUp(all ? "Deselect all" : "Select all stoppable items"));
        setAccessibleValue(box, empty ? lookedUp("None selected") : count);
        setPlainHelp(box, lookedUp(all ? "Clear the selection"
                                  : "Select all stoppable items in this filtered list. Projects include their running "
                                    "servers."));
        box->setEnabled(!m_candidates.empty());
    }
    if (m_clear != nullptr) {
        m_clear->setHidden(empty);
        m_clear->setText(lookedUp("Clear"));
        setPlainHelp(m_clear, lookedUp("Clear the selection"));
        selectionButton(m_clear)->setColor(color);
    }
    if (m_stop != nullptr) {
        m_stop->setHidden(empty);
        m_stop->setText(lookedUp("Stop " + std::to_string(m_selection.count()) + " selected"));
    }
    bool collapsed = m_compact && empty;
    setFixedHeight(collapsed ? 0 : std::max(minimumHeight, layout()->sizeHint().height()));
}

} // namespace caldrix
