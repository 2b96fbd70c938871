#pragma once

#include "app/components/Palette.h"
#include "app/render/PreviewRenderer.h"
#include "platform/Appearance.h"
#include "TestOutput.h"

#include <gtest/gtest.h>
#include <QLayout>
#include <QString>
#include <QWidget>
#include <string>

// Pictures of widgets for a person to look at, in light and dark.
namespace caldrix::artwork {

inline const char *schemeName(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? "dark" : "light";
}

// widget at its width and as tall as its content asks plus margin, so a
// picture has no blank lower part; settle it again afterwards.
inline void fitToContent(QWidget &widget, int margin = 12) {
    if (QLayout *layout = widget.layout())
        layout->activate();
    int height = widget.hasHeightForWidth() ? widget.heightForWidth(widget.width()) : widget.sizeHint().height();
    if (height > 0)
        widget.resize(widget.width(), height + margin);
}

// widget on the scheme's canvas as folder/name-light.png and
// folder/name-dark.png under the test output, at two pixels per point.
inline void writePictures(QWidget &widget, const std::string &name, const std::string &folder = "tile-artwork") {
    widget.setAutoFillBackground(true);
    // A shown window focuses its first control; a render has no keyboard focus.
    if (QWidget *focused = widget.focusWidget())
        focused->clearFocus();
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&widget, scheme);
        std::string file = folder + "/" + name + "-" + schemeName(scheme) + ".png";
        EXPECT_TRUE(PreviewRenderer::write(widget, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
    }
}

} // namespace caldrix::artwork
