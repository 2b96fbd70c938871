/*
 * Lays a symbol of fixed size and a wrapping text in one row over a tinted strip. Both parts share
 * the foreground colour, while the tint is resolved again at each paint. Subclasses reach the row
 * to append widgets after the text, and change the text through setMessage.
 */
#include "app/components/WindowBanner.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>

namespace caldrix {

namespace {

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

WindowBanner::WindowBanner(std::string symbol, AdaptiveColor tint, AdaptiveColor foreground, QWidget *parent)
    : QWidget(parent), m_tint(std::move(tint)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 12, 12, 12);
    m_row->setSpacing(8);
    // The symbol takes a copy of foreground because the label below moves from it, so these two
    // must keep their order.
    m_row->addWidget(new BannerSymbol(std::move(symbol), foreground, this), 0, Qt::AlignVCenter);
    m_text = new PaletteLabel(Fonts::system(fontSize), std::move(foreground), PaletteLabel::Fit::wrap, this);
    // With stretch 1 against the symbol's 0 the text takes the spare width, which pushes widgets
    // appended later to the far edge.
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

} // namespace caldrix
