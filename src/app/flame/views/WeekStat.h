#pragma once

#include <QWidget>
#include <string>

namespace caldrix {

class MetricFigure;
class PaletteLabel;

// One statistic of a week: the symbol beside the figure, then what the
// figure is and a line that explains it, wrapping as far as it needs. No
// background of its own. Texts are English, looked up when shown.
class WeekStat : public QWidget {
public:
    WeekStat(std::string value, std::string label, std::string detail, std::string symbol, QWidget *parent = nullptr);

    QString shownValue() const;
    QString shownLabel() const;
    QString shownDetail() const;

private:
    MetricFigure *m_value;  // Owned, as a child.
    PaletteLabel *m_label;  // Owned, as a child.
    PaletteLabel *m_detail; // Owned, as a child.
};

} // namespace caldrix
