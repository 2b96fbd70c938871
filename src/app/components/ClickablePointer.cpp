#include "app/components/ClickablePointer.h"

#include <QEvent>

namespace caldrix {

namespace {

// isEnabled() is false when the widget or any ancestor is disabled, which is
// when the hand would promise a click that does nothing.
void applyPointer(QWidget *widget) {
    if (widget->isEnabled())
        widget->setCursor(Qt::PointingHandCursor);
    else
        widget->unsetCursor();
}

// Owned by its widget; Qt sends EnabledChange to the children as well when an
// ancestor changes, so watching the widget itself is enough.
class PointerFilter : public QObject {
    Q_OBJECT

public:
    explicit PointerFilter(QWidget *widget) : QObject(widget) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange && watched == parent())
            applyPointer(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void clickablePointer(QWidget *widget) {
    if (!widget)
        return;
    if (!widget->findChild<PointerFilter *>(QString(), Qt::FindDirectChildrenOnly))
        widget->installEventFilter(new PointerFilter(widget));
    applyPointer(widget);
}

} // namespace caldrix

#include "ClickablePointer.moc"
