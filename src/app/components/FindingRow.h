#pragma once

#include "core/monitor/Finding.h"

#include <functional>
#include <QWidget>
#include <string>

class QAbstractButton;

namespace caldrix {

class DetailsButton;

// One finding: its kind's symbol on an orange tile, the title over the
// explanation (at most 2 lines compact, else 4, the last one ending in "…"
// when cut), and a chevron, all one button that opens the finding's item;
// beside it "Ignore". Title and explanation are English, looked up, shown as
// plain text, the outside names they were composed from shown through
// outsideText. The row grows to the lines it shows.
class FindingRow : public QWidget {
public:
    // What the buttons do, each with the finding as the row shows it.
    struct Actions {
        std::function<void(const Finding &)> open;
        std::function<void(const Finding &)> ignore;
    };

    FindingRow(Finding finding, bool compact, Actions actions, QWidget *parent = nullptr);

    using QWidget::update;
    // The same finding in a newer snapshot.
    void update(Finding finding);

    const Finding &finding() const { return m_finding; }
    DetailsButton *detailsButton() const { return m_details; }
    QAbstractButton *ignoreButton() const { return m_ignore; }

    static std::string symbol(FindingKind kind);
    // The title's and the explanation's lines as drawn in a row of width.
    QStringList titleLines(int width) const;
    QStringList explanationLines(int width) const;
    // The row's height at width without a widget (lists measure rows out of view).
    static int heightFor(const Finding &finding, bool compact, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void retranslate();

    Finding m_finding;
    Actions m_actions;
    bool m_compact;
    DetailsButton *m_details;  // Owned, as a child.
    QAbstractButton *m_ignore; // Owned, as a child.
};

} // namespace caldrix
