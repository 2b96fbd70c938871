#pragma once

#include "app/components/Cards.h"
#include "core/monitor/MachineRecords.h"
#include "core/roast/Roast.h"

#include <optional>
#include <string>

class QBoxLayout;

namespace caldrix {

class MascotFrame;
class PaletteLabel;

// Where a Pill shows: a Pill's text is fixed, so a new text puts a new one
// in its place; an empty text shows none.
class PillSlot : public QWidget {
public:
    PillSlot(std::optional<std::string> symbol, AdaptiveColor color, QWidget *parent = nullptr);
    void setText(const std::string &text);
    // English, as given; empty while no pill shows.
    const std::string &text() const { return m_text; }
    Pill *pill() const { return m_pill; }
    const AdaptiveColor &color() const { return m_color; }

private:
    std::optional<std::string> m_symbol;
    AdaptiveColor m_color;
    std::string m_text;
    Pill *m_pill = nullptr; // Owned, as a child.
};

// The status badge: "PREVIEW", "LIMITED", "STARTING" or "LIVE".
class StatusBadge : public PillSlot {
public:
    explicit StatusBadge(QWidget *parent = nullptr);
};

// The overview's hero card: the roast's headline and explanation, the
// thermal pill while the machine isn't nominal, and the flame mascot. The
// compact form puts the mascot first and carries the status badge; the full
// one is larger and leaves the badge to the page's headline row.
class OverviewHero : public CardBackground {
public:
    OverviewHero(bool compact, bool rendering, QWidget *parent = nullptr);

    void show(const Roast &roast, Thermal thermal, const std::string &badge);
    using QWidget::show;

    bool compact() const { return m_compact; }
    // "Thermal: serious" in English; empty while nominal.
    const std::string &thermalText() const { return m_thermal->text(); }
    PillSlot *thermalPill() const { return m_thermal; }
    // The compact hero's badge; none in the full one.
    StatusBadge *badge() const { return m_badge; }
    MascotFrame *mascot() const { return m_mascot; }
    QString headline() const;
    QString explanation() const;

private:
    QBoxLayout *makeTexts();
    void retranslate();

    bool m_compact;
    std::string m_headline;
    std::string m_explanation;
    PaletteLabel *m_headlineLabel; // Owned, as a child (as are all below).
    PaletteLabel *m_explanationLabel;
    PillSlot *m_thermal;
    StatusBadge *m_badge = nullptr;
    MascotFrame *m_mascot;
};

} // namespace caldrix
