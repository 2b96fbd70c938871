/*
 * Fills two banner rows built on WindowBanner: the base is given the symbol, the colours and the
 * message, and each class adds its own widget to row(). Texts are looked up at each show call, so
 * a banner used again takes the language then in force.
 */
#include "app/mainwindow/views/WindowBanners.h"

#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/base/Date.h"
#include "core/text/DateFormatting.h"

#include <QHBoxLayout>

namespace caldrix {

MeasurementErrorBanner::MeasurementErrorBanner(QWidget *parent)
    : WindowBanner("exclamationmark.triangle", Palette::systemOrange, Palette::warningText, parent) {
    m_time = new PaletteLabel(Fonts::system(fontSize), Palette::warningText, PaletteLabel::Fit::line, this);
    row()->addWidget(m_time, 0, Qt::AlignVCenter);
}

void MeasurementErrorBanner::showError(const std::string &error, Date taken) {
    setMessage(lookedUp(error));
    // Just the time of day is shown: the date part is omitted.
    m_time->setText(QString::fromStdString(taken.localized(DateStyle::omitted, TimeStyle::shortened)));
}

QString MeasurementErrorBanner::time() const {
    return m_time->text();
}

ActionMessageBanner::ActionMessageBanner(std::function<void()> close, QWidget *parent)
    : WindowBanner("info.circle", Palette::mint, Palette::primary, parent) {
    m_close = new SymbolButton("xmark", 10, Palette::secondary, this);
    m_close->setAccessibleName(lookedUp("Close"));
    // close must hold a callable, as it is called without a check. The lambda owns it and goes
    // with the banner, the connection's context.
    QObject::connect(m_close, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    row()->addWidget(m_close, 0, Qt::AlignVCenter);
}

void ActionMessageBanner::showMessage(const std::string &message) {
    setMessage(lookedUp(message));
    m_close->setAccessibleName(lookedUp("Close"));
}

} // namespace caldrix
