/*
 * Lays out the hero card and implements the pill slot it uses for the thermal state and the badge.
 * New data enters through show(), which sets the mascot's mood, stores the headline and
 * explanation as lookup keys, and passes the other texts to the slots. Because the keys are kept,
 * a language change can look them up again without a new roast.
 */
#include "app/overview/views/OverviewHero.h"

#include "app/components/Fonts.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The font is a copy, so the caller's stays as it was. A negative tracking draws the letters
// closer together.
QFont overviewHeroTracked(QFont font, double tracking) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace

PillSlot::PillSlot(std::optional<std::string> symbol, AdaptiveColor color, QWidget *parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_color(std::move(color)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The slot starts without text, and setText with an empty text would return early, so it has
    // to be hidden here.
    hide();
}

void PillSlot::setText(const std::string &text) {
    if (text == m_text)
        return;
    m_text = text;
    // Deleting the old pill also takes it out of the layout, so the new one is the only item
    // there. The first time it is null, which delete ignores.
    delete m_pill;
    m_pill = nullptr;
    if (!text.empty()) {
        m_pill = new Pill(text, m_symbol, m_color, this);
        layout()->addWidget(m_pill);
    }
    // A hidden slot takes no room in its layout, so an empty text leaves no gap.
    setVisible(!text.empty());
}

StatusBadge::StatusBadge(QWidget *parent) : PillSlot("waveform.path", Palette::mint, parent) {}

OverviewHero::OverviewHero(bool compact, bool rendering, QWidget *parent)
    : CardBackground(CardStyle{compact ? 18.0 : 20.0, Palette::mint}, parent), m_compact(compact) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    int padding = compact ? 14 : 18;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(compact ? 14 : 18);
    m_mascot = makeMascot(MascotMood::unknown, {}, !rendering, compact ? QSize(56, 62) : QSize(108, 114), this);
    // The texts take the stretch in both forms. Only the compact form makes a badge, so m_badge
    // stays null in the full one and show() tests for it.
    if (compact) {
        row->addWidget(m_mascot, 0, Qt::AlignVCenter);
        row->addLayout(makeTexts(), 1);
        m_badge = new StatusBadge(this);
        row->addWidget(m_badge, 0, Qt::AlignVCenter);
    } else {
        row->addLayout(makeTexts(), 1);
        row->addWidget(m_mascot, 0, Qt::AlignVCenter);
    }
    // No texts are set here: both labels stay empty until show() brings the first lines.
    onLanguageChange(this, [this] { retranslate(); });
}

// Needs m_compact set. The layout is returned without a parent and belongs to the card's row once
// the constructor adds it, while the labels and the pill slot are children of the card from the
// start.
QBoxLayout *OverviewHero::makeTexts() {
    auto *texts = new QVBoxLayout;
    texts->setSpacing(m_compact ? 5 : 8);
    texts->setAlignment(Qt::AlignVCenter);
    QFont headline = m_compact ? overviewHeroTracked(Fonts::rounded(17, QFont::DemiBold), -0.3)
                               : overviewHeroTracked(Fonts::rounded(22, QFont::DemiBold), -0.7);
    m_headlineLabel = new PaletteLabel(headline, Palette::primary, PaletteLabel::Fit::wrap, this);
    m_explanationLabel =
        new PaletteLabel(Fonts::system(m_compact ? 11 : 12), Palette::secondary, PaletteLabel::Fit::wrap, this);
    m_thermal = new PillSlot(std::nullopt, Palette::systemOrange, this);
    texts->addWidget(m_headlineLabel);
    texts->addWidget(m_explanationLabel);
    texts->addWidget(m_thermal, 0, Qt::AlignLeft);
    return texts;
}

void OverviewHero::show(const Roast &roast, Thermal thermal, const std::string &badge) {
    m_mascot->setMood(roast.mood, roast.characterTopic);
    // Looking up and setting the labels is skipped while both lines are the same; a change in
    // either one sets both.
    if (roast.headline != m_headline || roast.explanation != m_explanation) {
        m_headline = roast.headline;
        m_explanation = roast.explanation;
        retranslate();
    }
    // Composed first and looked up whole by the pill.
    m_thermal->setText(thermal == Thermal::nominal ? std::string() : "Thermal: " + std::string(rawValue(thermal)));
    if (m_badge != nullptr)
        m_badge->setText(badge);
}

// Gives the text as shown in the interface language, while m_headline holds the key it was looked
// up by.
QString OverviewHero::headline() const {
    return m_headlineLabel->text();
}

QString OverviewHero::explanation() const {
    return m_explanationLabel->text();
}

// Roast lines put the names of busy applications in their templates.
void OverviewHero::retranslate() {
    m_headlineLabel->setText(lookedUpWithNames(m_headline));
    m_explanationLabel->setText(lookedUpWithNames(m_explanation));
}

} // namespace caldrix
