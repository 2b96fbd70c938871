#pragma once

#include "app/components/Palette.h"

#include <optional>
#include <QMargins>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace caldrix {

// A view of a render on a plain fill, inset by margins, drawn in one scheme
// (the colour of the fill resolves in it); no scheme keeps the application's.
class RenderBackdrop : public QWidget {
public:
    RenderBackdrop(QWidget *content, std::optional<AdaptiveColor> fill, std::optional<ColorScheme> scheme,
                   QMargins margins = {})
        : m_fill(std::move(fill)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(margins);
        layout->setSpacing(0);
        layout->addWidget(content);
        if (scheme)
            Palette::setScheme(this, *scheme);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (m_fill)
            QPainter(this).fillRect(rect(), m_fill->in(this));
    }

private:
    std::optional<AdaptiveColor> m_fill;
};

} // namespace caldrix
