#pragma once

// What the list tests share beyond the app's fixtures: their pictures.

#include "app/components/Palette.h"
#include "app/render/PreviewRenderer.h"
#include "AppFixtures.h"
#include "platform/Appearance.h"
#include "TestOutput.h"

#include <gtest/gtest.h>
#include <QString>
#include <QWidget>
#include <string>

namespace caldrix::lists {

using namespace fixtures;
using fixtures::PrintTo; // case tables print as their names

// Writes widget, at its current size, as NAME-light.png and NAME-dark.png
// under the lists pictures.
inline void writePictures(QWidget &widget, const std::string &name) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Palette::setScheme(&widget, scheme);
        std::string file = "lists/" + name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png");
        EXPECT_TRUE(PreviewRenderer::write(widget, QString::fromStdString(testOutputPath(file).string()), 2)) << file;
    }
}

} // namespace caldrix::lists
