/*
 * Builds the grid of personal-record cards and fills it from an archive. The constructor makes one
 * card per row of a fixed table, and each card starts out showing its missing text. showRecords
 * then looks up each card's id in the archive and hands the card the record it finds, or nothing.
 * A card keeps a copy of what it last showed, so a refresh with equal data leaves its labels
 * alone. The figure is worded by HallOfFlameView::recordValue, which tells records apart by the
 * same id strings as the table here.
 */
#include "app/flame/views/HallRecords.h"

#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SymbolMark.h"
#include "app/flame/views/HallInfoButton.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

const std::vector<RecordCard::Kind> &RecordCard::kinds() {
    // The id is the key into archive.records, and showRecord compares it with "app", so renaming
    // one here alone leaves its card without a record. The texts are English and looked up later.
    // The table is built on the first call and lives on, so the returned reference stays valid.
    static const std::vector<Kind> table = {
        {"app", "cpu", "Biggest app appetite", "30-second CPU average \u00B7 whole machine", "No app readings yet"},
        {"leftover", "moon.zzz", "Longest overtime", "Age when a Possibly forgotten server was observed",
         "No forgotten server observed"},
        {"fan", "fan", "Flight recorder", "Measured RPM \u00B7 not a sound level", "No supported fan readings yet"},
        {"cleanup", "shippingbox", "Biggest spring clean", "Measured folder size moved to Trash \u00B7 not freed space",
         "No reviewed cleanup yet"},
    };
    return table;
}

// Both the Surface base and the labels need the same content widget, and the base is constructed
// first. Delegating creates the widget once and passes it to both.
RecordCard::RecordCard(const Kind &kind, QWidget *parent) : RecordCard(kind, new QWidget, parent) {}

RecordCard::RecordCard(const Kind &kind, QWidget *content, QWidget *parent)
    : Surface(content, 16, std::nullopt, parent), m_kind(kind),
      m_info(new HallInfoButton(kind.title, kind.explanation, content)),
      m_value(new MetricFigure(Fonts::rounded(26, QFont::DemiBold), Palette::primary, 0.65, content)),
      m_detail(new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, content)),
      m_date(new PaletteLabel(Fonts::system(9), Palette::tertiaryText, PaletteLabel::Fit::elide, content)) {
    content->setMinimumHeight(116);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolMark(kind.symbol, 15, Palette::orange, content), 0, Qt::AlignVCenter);
    auto *title =
        new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide, content);
    title->setText(lookedUp(kind.title));
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(m_info, 0, Qt::AlignVCenter);
    stack->addLayout(header);
    stack->addWidget(m_value);
    m_detail->setMaximumLines(2);
    stack->addWidget(m_detail);
    stack->addWidget(m_date);
    stack->addStretch(1);
    showRecord(std::nullopt);
}

void RecordCard::showRecord(const std::optional<FlameRecord> &record) {
    // A new card's m_shown is empty and so equals the constructor's nullopt. Without m_filled that
    // first call would return here and leave the labels blank.
    if (m_filled && record == m_shown)
        return;
    m_filled = true;
    m_shown = record;
    m_value->setText(lookedUp(record ? HallOfFlameView::recordValue(*record) : std::string("\u2014")));
    // An application's name is shown as written; the other labels are ours.
    QString detail = !record               ? lookedUp(m_kind.missing)
                     : record->id == "app" ? QString::fromStdString(outsideText(record->label))
                                           : lookedUp(record->label);
    m_detail->setText(detail);
    setPlainHelp(m_detail, detail);
    // A hidden date label keeps its old text, which is harmless because the next record overwrites
    // it below.
    m_date->setVisible(record.has_value());
    if (record)
        m_date->setText(lookedUp(record->date.localized(DateStyle::abbreviated, TimeStyle::shortened)));
}

HallRecords::HallRecords(QWidget *parent) : QWidget(parent) {
    QMargins shadow = CardPainter::shadowMargins();
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // A card's own bounds include the room for its shadow, so that part is taken off the gap. The
    // visible distance from the header to the first card's face stays 14.
    stack->setSpacing(14 - shadow.top());
    auto *header = new QVBoxLayout;
    header->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    header->setSpacing(5);
    auto *title =
        new PaletteLabel(Fonts::rounded(18, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap, this);
    title->setText(lookedUp("Personal bests. Questionable honours."));
    auto *subtitle = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, this);
    subtitle->setText(lookedUp("Real moments. No need to outdo yourself."));
    header->addWidget(title);
    header->addWidget(subtitle);
    stack->addLayout(header);

    // The cards' shadows fill the room between them.
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    int index = 0;
    for (const RecordCard::Kind &kind : RecordCard::kinds()) {
        auto *card = new RecordCard(kind, this);
        // Indexes 0 to 3 land at row and column (0,0), (0,1), (1,0) and (1,1), so the table's
        // order reads left to right, then down.
        grid->addWidget(card, index / 2, index % 2);
        m_cards.push_back(card);
        ++index;
    }
    // Equal stretch shares the width evenly, so a long title on one side does not widen its column
    // at the other's cost.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
}

void HallRecords::showRecords(const FlameArchive &archive) {
    for (RecordCard *card : m_cards) {
        auto found = archive.records.find(card->kind().id);
        // A card whose id is absent gets nullopt, so a record that has left the archive does not
        // linger on screen. A found record is copied, so the cards hold no reference into the
        // archive after this call.
        card->showRecord(found == archive.records.end() ? std::nullopt : std::optional<FlameRecord>(found->second));
    }
}

} // namespace caldrix
