#pragma once

#include <optional>
#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QWidget>

// A left click at point of widget, delivered to the child under it as Qt would.
inline void clickAt(QWidget &widget, QPoint point) {
    QWidget *target = widget.childAt(point);
    if (target == nullptr)
        target = &widget;
    QPointF local = target->mapFrom(&widget, point);
    QPointF global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The pointer entering widget at point (its centre unless given), and
// leaving it, as Qt delivers them.
inline void pointerEnters(QWidget &widget, std::optional<QPointF> point = std::nullopt) {
    QPointF at = point.value_or(QRectF(widget.rect()).center());
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}
inline void pointerLeaves(QWidget &widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// Shows widget and lets every pending layout and resize happen.
// The note a control shows when the desktop had no program for its
// hand-off, while one is shown.
inline QWidget *shownHandOffNote() {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("handOffNote") && window->isVisible())
            return window;
    return nullptr;
}

// Closes a shown note; it deletes itself on the next turn, which a test
// that ends now would never take.
inline void closeHandOffNote(QWidget *note) {
    note->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void settle(QWidget &widget) {
    widget.show();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    if (widget.layout() != nullptr)
        widget.layout()->activate();
}
