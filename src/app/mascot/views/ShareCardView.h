#pragma once

#include "core/roast/ShareCardSnapshot.h"

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace caldrix {

class PaletteLabel;

// The shareable report card: the brand row with the date, the roast's
// headline and explanation beside the still mascot, three figure cells, the
// project line when there are project names, and the counts. 640 points
// wide at its natural height, always in the light scheme on its own
// gradient, whatever the sheet around it. Fixed texts, the date, the roast's
// texts and the figures are looked up; project names are shown as built.
class ShareCardView : public QWidget {
public:
    explicit ShareCardView(ShareCardSnapshot card, QWidget *parent = nullptr);

    static constexpr int cardWidth = 640;

    const ShareCardSnapshot &card() const { return m_card; }
    // The height the card takes at its width.
    int naturalHeight() const;

    // "Projects: " and the first three names joined with " · ", then
    // " · +N more" past three, as shown; empty when there are none.
    static QString projectLine(const std::vector<std::string> &names);
    // "1 local server · 2 recognized tools", looked up as one text.
    static QString countsLine(int servers, int tools);

    // What the card shows, as looked up (empty project line: hidden).
    QString shownProjectLine() const;
    QString shownCountsLine() const;
    QString shownDate() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ShareCardSnapshot m_card;
    PaletteLabel *m_projects = nullptr; // Owned, as a child (as are the others); absent without names.
    PaletteLabel *m_counts = nullptr;
    PaletteLabel *m_date = nullptr;
};

} // namespace caldrix
