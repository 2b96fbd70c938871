#include "app/mainwindow/views/WindowBanners.h"

#include "core/base/Date.h"
#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"

#include <QHBoxLayout>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double fontSize = 11;

// The banner's leading symbol in the text's colour.
class BannerSymbol : public QWidget {
public:
    BannerSymbol(std::string symbol, AdaptiveColor color, QWidget *parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(std::move(color)) {
        setFixedSize(13, 13);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::draw(painter, rect(), m_symbol, m_color.in(this));
    }

private:
    std::string m_symbol;
    AdaptiveColor m_color;
};

} // namespace

Hairline::Hairline(Qt::Orientation orientation, QWidget *parent) : QWidget(parent) {
    if (orientation == Qt::Vertical)
        setFixedWidth(1);
    else
        setFixedHeight(1);
}

void Hairline::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(Palette::primary.in(this), 0.1));
}

WindowBanner::WindowBanner(std::string symbol, AdaptiveColor tint, AdaptiveColor foreground, QWidget *parent)
    : QWidget(parent), m_tint(std::move(tint)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 12, 12, 12);
    m_row->setSpacing(8);
    m_row->addWidget(new BannerSymbol(std::move(symbol), foreground, this), 0, Qt::AlignVCenter);
    m_text = new PaletteLabel(Fonts::system(fontSize), std::move(foreground), PaletteLabel::Fit::wrap, this);
    m_row->addWidget(m_text, 1, Qt::AlignVCenter);
}

QString WindowBanner::text() const {
    return m_text->text();
}

void WindowBanner::setMessage(const QString &text) {
    m_text->setText(text);
}

void WindowBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::withOpacity(m_tint.in(this), 0.08));
}

MeasurementErrorBanner::MeasurementErrorBanner(QWidget *parent)
    : WindowBanner("exclamationmark.triangle", Palette::systemOrange, Palette::warningText, parent) {
    m_time = new PaletteLabel(Fonts::system(fontSize), Palette::warningText, PaletteLabel::Fit::line, this);
    row()->addWidget(m_time, 0, Qt::AlignVCenter);
}

void MeasurementErrorBanner::showError(const std::string &error, Date taken) {
    setMessage(lookedUp(error));
    m_time->setText(QString::fromStdString(taken.localized(DateStyle::omitted, TimeStyle::shortened)));
}

QString MeasurementErrorBanner::time() const {
    return m_time->text();
}

ActionMessageBanner::ActionMessageBanner(std::function<void()> close, QWidget *parent)
    : WindowBanner("info.circle", Palette::mint, Palette::primary, parent) {
    m_close = new SymbolButton("xmark", 10, Palette::secondary, this);
    m_close->setAccessibleName(lookedUp("Close"));
    QObject::connect(m_close, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    row()->addWidget(m_close, 0, Qt::AlignVCenter);
}

void ActionMessageBanner::showMessage(const std::string &message) {
    setMessage(lookedUp(message));
    m_close->setAccessibleName(lookedUp("Close"));
}

} // namespace caldrix
