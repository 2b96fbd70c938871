/*
 * Tells a callback when a widget's visible share of the nearest scroll viewport crosses a
 * threshold. It filters events of the widget and its ancestors up to that viewport; moves and
 * resizes lead to update(), which compares share() with the last state. Scrolling is noticed
 * through the moves it causes, without a timer.
 */
#include "app/components/ViewportWatcher.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

namespace caldrix {

// The watched widget is the parent and so deletes the watcher. The starting state is stored
// without a callback, and watchAncestors() must come first because share() needs the scroll area
// it finds.
ViewportWatcher::ViewportWatcher(QWidget &watched, double threshold, std::function<void(bool inside)> changed)
    : QObject(&watched), m_watched(watched), m_threshold(threshold), m_changed(std::move(changed)) {
    m_watched.installEventFilter(this);
    watchAncestors();
    m_inside = share() >= m_threshold;
}

ViewportWatcher::~ViewportWatcher() {
    // The pointers turn null when an ancestor is destroyed first.
    for (QPointer<QWidget> &ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
}

double ViewportWatcher::share() const {
    int width = m_watched.width();
    int height = m_watched.height();
    // Without a scroll area, or with an empty size, the widget counts as fully inside.
    if (m_scrollArea == nullptr || width <= 0 || height <= 0)
        return 1;
    QWidget *viewport = m_scrollArea->viewport();
    QRect mine(m_watched.mapTo(viewport, QPoint(0, 0)), m_watched.size());
    QRect seen = mine.intersected(viewport->rect());
    // A 200 x 100 widget with 40 rows in view gives 200 * 40 / 20000 = 0.4, which is outside at a
    // threshold of 0.5. Scrolled out completely, the intersection is empty and the share 0. The
    // products are taken as double so that large sizes can't overflow int.
    return double(seen.width()) * seen.height() / (double(width) * height);
}

// Every widget from the parent up to the nearest scroll viewport: a move of
// any of them moves the watched widget within the viewport.
void ViewportWatcher::watchAncestors() {
    // The old chain is let go first, since after a reparent its widgets may no longer lie above
    // the watched one.
    for (QPointer<QWidget> &ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    m_scrollArea = nullptr;
    for (QWidget *ancestor = m_watched.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.emplace_back(ancestor);
        auto *area = qobject_cast<QAbstractScrollArea *>(ancestor->parentWidget());
        // A scroll area has other children too, such as its scroll bars, so having one as the
        // parent is not enough.
        if (area != nullptr && area->viewport() == ancestor) {
            m_scrollArea = area;
            break;
        }
    }
}

void ViewportWatcher::update() {
    bool inside = share() >= m_threshold;
    if (inside == m_inside)
        return;
    // Stored before the callback, so an update() that the callback sets off compares with the new
    // state and does not report it twice.
    m_inside = inside;
    if (m_changed)
        m_changed(inside);
}

bool ViewportWatcher::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        // The chain starts at the watched widget's parent, so it is rebuilt before the share is
        // measured again.
        if (watched == &m_watched)
            watchAncestors();
        update();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace caldrix
