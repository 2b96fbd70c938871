/*
 * Builds a small tile with a symbol beside a figure and two lines of text under it. All texts are
 * looked up and set in the constructor and there is no setter, so a changed figure needs a new
 * tile. The shown... accessors return what the labels hold, after lookup.
 */
#include "app/flame/views/WeekStat.h"

#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/text/AppLocalization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

WeekStat::WeekStat(std::string value, std::string label, std::string detail, std::string symbol, QWidget *parent)
    : QWidget(parent), m_value(new MetricFigure(Fonts::rounded(22, QFont::DemiBold), Palette::primary, 0.65, this)),
      m_label(new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::primary, PaletteLabel::Fit::elide, this)),
      m_detail(new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap, this)) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new SymbolMark(std::move(symbol), 13, Palette::orange, this), 0, Qt::AlignVCenter);
    // The figure takes the rest of the row, so the symbol keeps its own size.
    row->addWidget(m_value, 1, Qt::AlignVCenter);
    stack->addLayout(row);
    stack->addWidget(m_label);
    stack->addWidget(m_detail);
    // The arguments are English keys, and a plain number goes through the same lookup as the
    // words.
    m_value->setText(lookedUp(value));
    m_label->setText(lookedUp(label));
    m_detail->setText(lookedUp(detail));
}

QString WeekStat::shownValue() const {
    return m_value->text();
}
QString WeekStat::shownLabel() const {
    return m_label->text();
}
QString WeekStat::shownDetail() const {
    return m_detail->text();
}

} // namespace caldrix
