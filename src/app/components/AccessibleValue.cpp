/*
 * Gives widgets extra accessibility facts without subclassing them. The setters store each fact as
 * a dynamic property on the widget, and two factories installed with Qt on first use turn marked
 * widgets into interfaces that read those properties. Value, hint and the leaf mark are read at
 * each query, so later changes show through, while the role is read once, when the interface is
 * made. Role, hint and leaf mark count only on a widget that also has a value set.
 */
#include "app/components/AccessibleValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace caldrix {

namespace {

constexpr const char *valueProperty = "caldrixAccessibleValue";
constexpr const char *helpProperty = "caldrixAccessibleHelp";
constexpr const char *leafProperty = "caldrixAccessibleLeaf";
constexpr const char *roleProperty = "caldrixAccessibleRole";
constexpr const char *silentProperty = "caldrixAccessibleSilent";

// A widget's own interface with its value and hint; buttons keep their press
// action.
class ValuedAccessible : public QAccessibleWidget {
public:
    ValuedAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Value and hint come from the properties; the name and the other kinds of text stay with the
    // base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return accessibleValue(widget());
        if (kind == QAccessible::Help)
            return accessibleHelp(widget());
        return QAccessibleWidget::text(kind);
    }
    // This and the next two overrides must agree: a leaf reports no children, hands none out and
    // finds none.
    int childCount() const override { return leaf() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override { return leaf() ? nullptr : QAccessibleWidget::child(index); }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return leaf() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button() != nullptr)
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && button() != nullptr) {
            // A press is used up here even when the button is disabled, so it does not go on to
            // the base class.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    bool leaf() const { return widget()->property(leafProperty).toBool(); }
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
};

// Claims only widgets marked by setAccessibleValue; the key is the class at
// each level of the widget's hierarchy, so it is not looked at.
QAccessibleInterface *valuedInterface(const QString &, QObject *object) {
    // Null leaves the object to Qt's other factories. The test is for a property that exists, so a
    // value cleared to an empty string still marks the widget.
    if (object == nullptr || !object->isWidgetType() || !object->property(valueProperty).isValid())
        return nullptr;
    bool button = qobject_cast<QAbstractButton *>(object) != nullptr;
    QVariant role = object->property(roleProperty);
    // An explicit role wins; otherwise a button reports Button and other widgets Client.
    return new ValuedAccessible(static_cast<QWidget *>(object), role.isValid()
                                                                    ? static_cast<QAccessible::Role>(role.toInt())
                                                                : button ? QAccessible::Button
                                                                         : QAccessible::Client);
}

// Nothing for a screen reader to stop at.
class SilentAccessible : public QAccessibleWidget {
public:
    explicit SilentAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State silent = QAccessibleWidget::state();
        silent.invisible = true;
        return silent;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface *silentInterface(const QString &, QObject *object) {
    // A property that was never set converts to false, so unmarked widgets are passed over.
    if (object == nullptr || !object->isWidgetType() || !object->property(silentProperty).toBool())
        return nullptr;
    return new SilentAccessible(static_cast<QWidget *>(object));
}

} // namespace

void setAccessibleValue(QWidget *widget, const QString &value) {
    // A static local runs its initializer once, so the factory is installed with the first marked
    // widget and not again.
    static const bool installed = [] {
        QAccessible::installFactory(valuedInterface);
        return true;
    }();
    (void)installed;
    // Read before it is overwritten, to compare. Going from "Off" to "On" sends an event; setting
    // "On" again does not, and neither does the first value, which is no change. Without an active
    // accessibility client the event is skipped.
    QVariant previous = widget->property(valueProperty);
    widget->setProperty(valueProperty, value);
    if (previous.isValid() && previous.toString() != value && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

QString accessibleValue(const QWidget *widget) {
    return widget->property(valueProperty).toString();
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role) {
    widget->setProperty(roleProperty, static_cast<int>(role));
}

void setAccessibleHelp(QWidget *widget, const QString &help) {
    widget->setProperty(helpProperty, help);
}

QString accessibleHelp(const QWidget *widget) {
    return widget->property(helpProperty).toString();
}

void setAccessibleChildrenHidden(QWidget *widget) {
    widget->setProperty(leafProperty, true);
}

void setHiddenFromAccessibility(QWidget *widget) {
    static const bool installed = [] {
        QAccessible::installFactory(silentInterface);
        return true;
    }();
    (void)installed;
    widget->setProperty(silentProperty, true);
}

} // namespace caldrix
