#pragma once

#include <functional>
#include <optional>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace caldrix {

// The container of a help panel: the rows stacked at the leading edge 12 pt
// apart, padded 20 on every edge, 440 pt wide. Live, it is a vertical scroll
// area exactly as tall as the padded rows up to a limit set by the screen its
// window is on, and follows every change of their height (a section opening
// or closing). For a render it is the padded rows alone at their full
// height, with no scroll area. Adds no background of its own.
class MetricHelpPanel : public QWidget {
public:
    // Takes ownership of content. initialHeight: the height shown before the
    // rows are first measured.
    MetricHelpPanel(bool rendering, QWidget *content, double initialHeight = 400, QWidget *parent = nullptr);

    static constexpr int panelWidth = 440;
    static constexpr int padding = 20;
    static constexpr int spacing = 12;

    // The tallest a live panel gets on a screen whose available height is
    // screenHeight (none: no screen).
    static double limit(std::optional<double> screenHeight);
    // The available height of the screen on's window is on (none: the
    // primary screen), or what a test set.
    static std::optional<double> screenHeight(const QWidget *on = nullptr);
    // Tests stand in for the screen: a source giving a height or none; an
    // empty function returns to the primary screen.
    static void setScreenHeightSource(std::function<std::optional<double>()> source);

    bool rendering() const { return m_rendering; }
    QWidget *content() const { return m_content; }
    // The padded rows' height at the panel's width, as last measured; none
    // before the first measurement.
    std::optional<int> contentHeight() const { return m_contentHeight; }
    // The padded rows' height at the panel's width now.
    int measuredHeight() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The stack of rows (the padded panel).
    QVBoxLayout *rows() const;

    QSize sizeHint() const override;

    // A live panel no taller than cap (its popup's room on the screen); none
    // lifts it.
    void setHeightCap(std::optional<int> cap);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();
    void applyHeight();

    bool m_rendering;
    double m_initialHeight;
    QWidget *m_panel;                // Owned: this widget when rendering, else inside the scroll area.
    QWidget *m_content;              // Owned, inside the panel.
    QScrollArea *m_scroll = nullptr; // Owned, as a child; none when rendering.
    std::optional<int> m_contentHeight;
    std::optional<int> m_heightCap;
};

// The stack of a panel's rows while it is built: content's own layout, the
// rows 12 pt apart.
QVBoxLayout *metricRows(QWidget *content);

// Puts a new panel of content into view, which then takes the panel's size.
MetricHelpPanel *hostMetricHelpPanel(QWidget *view, bool rendering, QWidget *content);

} // namespace caldrix
