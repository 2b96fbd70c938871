#pragma once

#include <QWidget>

namespace caldrix {

// A hairline in the primary colour at 0.1: across its whole width 1 pt high,
// or, vertical, 1 pt wide and length high.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr);
    Divider(int length, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace caldrix
