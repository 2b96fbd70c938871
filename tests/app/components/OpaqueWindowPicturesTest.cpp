// Every sheet and dialog, pictured as the off-screen writer pictures it, is
// opaque wherever it is drawn: no pixel lets what lies behind show through.

#include "app/components/ImageExport.h"
#include "app/components/Palette.h"
#include "core/base/DataFolder.h"
#include "EventLoop.h"
#include "EverySheet.h"
#include "InterfaceDefaults.h"
#include "PixelChecks.h"

#include <gtest/gtest.h>
#include <string>

namespace caldrix {
namespace {

// Runs once for each case everySheet() supplies: the case opens its window and hands it to a
// callback, which renders it in light and then in dark and searches each picture for a translucent
// pixel. The fixture turns the private preview off beforehand and clears the override afterwards,
// so the setting does not carry over into other tests.
class OpaqueWindowPictures : public ::testing::TestWithParam<SheetCase> {
protected:
    InterfaceDefaults defaults;
    void SetUp() override { AppData::overridePrivatePreview(false); }
    void TearDown() override { AppData::overridePrivatePreview(std::nullopt); }
};

TEST_P(OpaqueWindowPictures, Sheets) {
    const SheetCase &row = GetParam();
    // The checks run only inside the callback, so a case that never called it would otherwise pass
    // having tested nothing.
    bool opened = false;
    row.open([&](OpenSheet &open) {
        ASSERT_NE(open.window, nullptr);
        opened = true;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Palette::setScheme(open.window, scheme);
            // Events queued by the scheme change run before the picture is taken.
            drain();
            QImage image = ImageExport::image(*open.window, 2);
            ASSERT_FALSE(image.isNull());
            std::optional<QPoint> seen = firstTranslucentPixel(image);
            EXPECT_FALSE(seen.has_value())
                << row.name << (scheme == ColorScheme::dark ? ", dark" : ", light") << ": alpha "
                << qAlpha(image.pixel(seen.value_or(QPoint()))) << " at " << seen.value_or(QPoint()).x() << ","
                << seen.value_or(QPoint()).y() << " of " << image.width() << "x" << image.height();
        }
    });
    EXPECT_TRUE(opened);
}

INSTANTIATE_TEST_SUITE_P(, OpaqueWindowPictures, ::testing::ValuesIn(everySheet()),
                         [](const ::testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace caldrix
