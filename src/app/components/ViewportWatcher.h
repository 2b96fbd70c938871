#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <vector>

class QAbstractScrollArea;
class QWidget;

namespace caldrix {

// Watches how much of a widget lies inside the viewport of the nearest scroll
// area above it, and says when that share crosses a threshold. It follows the
// widget into another parent and every move or resize of the widgets in
// between (a scroll moves the viewport's child). Without a scroll area above,
// or before the widget has a size, the whole widget counts as seen.
class ViewportWatcher : public QObject {
public:
    // changed: called with the new verdict whenever it differs from the last.
    ViewportWatcher(QWidget &watched, double threshold, std::function<void(bool inside)> changed);
    ~ViewportWatcher() override;

    // The share of the widget inside the viewport, 0 to 1.
    double share() const;
    // Whether at least the threshold's share is inside, as last reported.
    bool inside() const { return m_inside; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchAncestors();
    void update();

    QWidget &m_watched; // Not owned: its owner owns the watcher too.
    double m_threshold;
    std::function<void(bool)> m_changed;
    bool m_inside = true;
    QPointer<QAbstractScrollArea> m_scrollArea; // Not owned.
    std::vector<QPointer<QWidget>> m_ancestors; // Not owned: up to the viewport.
};

} // namespace caldrix
