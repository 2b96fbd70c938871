#pragma once

#include "app/components/Palette.h"

#include <QPainter>
#include <QWidget>

namespace caldrix {

// A hairline across a card or a sheet of the hall.
class HallDivider : public QWidget {
public:
    explicit HallDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Palette::withOpacity(Palette::primary.in(this), 0.12));
    }
};

} // namespace caldrix
