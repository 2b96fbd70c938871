#pragma once

#include "app/battery/BatteryHelp.h"
#include "app/components/Palette.h"
#include "core/battery/BatteryReading.h"

#include <QWidget>

class QVBoxLayout;

#include <string>
#include <vector>

namespace caldrix {

class MetricDisclosureStyle;
class MetricHelpPanel;
class PaletteLabel;

// One labelled figure of a help panel: the label in the row's colour at
// 12 pt semibold, the figure at 23 pt rounded at the trailing edge, padded 13
// on the colour at 5.5 % in a rounded rectangle of radius 14. The label is
// English; the value is looked up as it stands.
class BatteryHelpValue : public QWidget {
public:
    BatteryHelpValue(std::string label, std::string value, AdaptiveColor color, QWidget *parent = nullptr);
    const std::string &label() const { return m_label; }
    QString shownLabel() const;
    QString shownValue() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::string m_label;
    std::string m_value;
    AdaptiveColor m_color;
};

// The help panel of one battery topic: its title, what the figure means in
// plain words, the reading's values behind it, and one question that opens
// (closed whenever a panel is made). Texts are looked up when it is made.
class BatteryHelpView : public QWidget {
public:
    BatteryHelpView(BatteryHelp topic, const BatteryReading &reading, bool rendering, QWidget *parent = nullptr);

    BatteryHelp topic() const { return m_topic; }
    MetricHelpPanel *panel() const { return m_panel; }

    // A row of the panel under its title, in order, for inspection.
    struct Row {
        enum class Kind { paragraph, value, question } kind;
        QWidget *widget;
    };
    const std::vector<Row> &rows() const { return m_rows; }
    // The question row; none for history.
    MetricDisclosureStyle *question() const { return m_question; }
    bool expanded() const;

    // The English paragraphs of the question's answer for a reading.
    static std::vector<std::string> answer(BatteryHelp topic, const BatteryReading &reading);
    // "31.0 °C": one decimal in the current locale.
    static std::string temperature(double celsius);

private:
    void paragraph(const char *english);
    void value(std::string label, std::string shown, AdaptiveColor color);
    void question(const char *title, const std::vector<std::string> &paragraphs);

    BatteryHelp m_topic;
    std::vector<Row> m_rows;
    QWidget *m_content;                          // Owned, inside the panel.
    QVBoxLayout *m_layout;                       // Owned by the content: its rows.
    MetricDisclosureStyle *m_question = nullptr; // Owned, inside the content.
    MetricHelpPanel *m_panel = nullptr;          // Owned, as a child.
};

} // namespace caldrix
