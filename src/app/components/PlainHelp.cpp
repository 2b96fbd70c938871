/*
 * Escapes the text and adds rich-text markers just when escaping changed it, as with an ampersand;
 * the description stays unescaped.
 */
#include "app/components/PlainHelp.h"

#include <QWidget>

namespace caldrix {

void setPlainHelp(QWidget *widget, const QString &plain) {
    QString escaped = plain.toHtmlEscaped();
    widget->setToolTip(escaped == plain ? plain : QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>"));
    widget->setAccessibleDescription(plain);
}

} // namespace caldrix
