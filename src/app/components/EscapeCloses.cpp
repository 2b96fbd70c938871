#include "app/components/EscapeCloses.h"

#include <QKeyEvent>
#include <QWidget>

namespace caldrix {

namespace {

// A key the focus widget leaves reaches each parent in turn, and with it the
// parents' filters.
class EscapeFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        static_cast<QWidget *>(watched)->close();
        return true;
    }
};

} // namespace

void closeOnEscape(QWidget &window) {
    window.installEventFilter(new EscapeFilter(&window));
}

} // namespace caldrix
