#pragma once

#include "core/flame/FlameWeek.h"

#include <QWidget>
#include <vector>

namespace caldrix {

class FlameArtwork;
class PaletteLabel;

// The shareable picture of one week: header, the week's roast line beside
// the flame, three figures, the coverage and the footer's web address, on
// the card's own cream in light colours whatever surrounds it. 507 points
// wide, as tall as its texts need. It shows only the week's sums and fixed
// texts, never a name or a path. Texts are looked up in the interface
// language when it is made.
class WeeklyRoastCard : public QWidget {
public:
    static constexpr int cardWidth = 507;

    // example: sample data; the header says "EXAMPLE" in place of the date.
    WeeklyRoastCard(const FlameWeek &week, bool example, QWidget *parent = nullptr);

    // Its texts from the top, row by row: the header's two, the headline,
    // each figure's value then label, the two notes and the footer.
    QStringList shownTexts() const;
    const FlameArtwork &artwork() const { return *m_artwork; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // wrapWidth: the width a wrapping text fills; 0 for one line.
    PaletteLabel *text(const QString &shown, const QFont &font, double opacity, int wrapWidth);
    QWidget *cardStat(const std::string &value, const std::string &label);

    std::vector<PaletteLabel *> m_texts; // Owned, as children, in reading order.
    FlameArtwork *m_artwork;             // Owned, as a child.
};

} // namespace caldrix
