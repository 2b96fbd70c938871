#pragma once

#include "app/components/Palette.h"

#include <QLabel>

namespace caldrix {

// Plain text in one colour that the mouse and keyboard can select and copy:
// technical lines and paths. Never read as markup.
class SelectableText : public QLabel {
public:
    SelectableText(QFont font, AdaptiveColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_color;
};

} // namespace caldrix
