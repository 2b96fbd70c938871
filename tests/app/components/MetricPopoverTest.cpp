// The popover's shape: one outline of body and arrow, stroked evenly all
// round, and a window mask that holds exactly what is painted, at pixel ratio
// 1 and 2, pointing down and up.

#include "app/components/MetricPopover.h"

#include "app/components/MetricHelpPanel.h"
#include "app/components/Palette.h"
#include "InterfaceDefaults.h"
#include "platform/Compositing.h"
#include "TestOutput.h"
#include "WidgetEvents.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <string>
#include <vector>

namespace caldrix {
namespace {

const QColor backdrop(255, 0, 255); // a colour the popover never paints

// What the popover paints at ratio, inside its mask only, over the backdrop.
QImage drawn(QWidget &popover, double ratio) {
    QImage image(popover.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(backdrop);
    popover.render(&image, QPoint(), popover.mask(), QWidget::DrawChildren);
    return image;
}

// The runs of outline pixels (those that differ from the card) along a line
// of device pixels, as (first, length); the backdrop ends a run.
std::vector<std::pair<int, int>> outlineRuns(const std::vector<QColor> &line, const QColor &card) {
    std::vector<std::pair<int, int>> runs;
    for (int at = 0; at < static_cast<int>(line.size()); ++at) {
        const QColor &pixel = line[at];
        bool outline = pixel != backdrop &&
                       (std::abs(pixel.red() - card.red()) > 8 || std::abs(pixel.green() - card.green()) > 8 ||
                        std::abs(pixel.blue() - card.blue()) > 8);
        if (!outline)
            continue;
        if (!runs.empty() && runs.back().first + runs.back().second == at)
            ++runs.back().second;
        else
            runs.push_back({at, 1});
    }
    return runs;
}

std::vector<QColor> row(const QImage &image, int y) {
    std::vector<QColor> line;
    for (int x = 0; x < image.width(); ++x)
        line.push_back(image.pixelColor(x, y));
    return line;
}

std::vector<QColor> column(const QImage &image, int x) {
    std::vector<QColor> line;
    for (int y = 0; y < image.height(); ++y)
        line.push_back(image.pixelColor(x, y));
    return line;
}

// Rows of text taller than the panel may grow, so it scrolls.
class TallRows : public QWidget {
public:
    TallRows() { setFixedHeight(900); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(Palette::secondary.in(this));
        for (int row = 0; row * 30 < height(); ++row)
            painter.drawText(QRect(0, row * 30, width(), 30), Qt::AlignVCenter, QString("Row %1").arg(row + 1));
    }
};

class MetricPopoverShape : public ::testing::Test {
protected:
    // A popover of a 220 x 120 content shown by an anchor whose window sits
    // at the screen's top, or at its foot so the popover opens above it.
    MetricPopover &open(bool atFoot, QWidget *content = nullptr) {
        QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.resize(300, 40);
        window.move(screen.left() + 20, atFoot ? screen.bottom() - 60 : screen.top() + 10);
        anchor->setGeometry(30, 5, 60, 30);
        settle(window);
        if (content == nullptr) {
            content = new QWidget;
            content->setFixedSize(220, 120);
        }
        popover = new MetricPopover(content, {});
        popover->showBy(anchor);
        QCoreApplication::processEvents();
        return *popover;
    }

    ~MetricPopoverShape() override { delete popover.data(); }

    InterfaceDefaults defaults;
    QWidget window;
    QWidget *anchor = new QWidget(&window);
    QPointer<MetricPopover> popover;
};

TEST_F(MetricPopoverShape, MaskAndOutlineAgreeAtRatioOneAndTwo) {
    for (bool above : {false, true}) {
        MetricPopover &shown = open(above);
        ASSERT_EQ(shown.isAbove(), above);
        const QColor card = Palette::card.in(&shown);
        const int arrowX = shown.arrowTip().x();
        // The body's rows and columns away from the arrow and the corners.
        const int bodyTop = above ? 0 : MetricPopover::arrowHeight;
        const int bodyBottom = above ? shown.height() - MetricPopover::arrowHeight : shown.height();
        const int middleY = (bodyTop + bodyBottom) / 2;
        const int sideX = arrowX < shown.width() / 2 ? shown.width() - 40 : 40;
        const int arrowMiddle =
            above ? shown.height() - MetricPopover::arrowHeight / 2 - 1 : MetricPopover::arrowHeight / 2;
        for (int ratio : {1, 2}) {
            SCOPED_TRACE((above ? "above, ratio " : "below, ratio ") + std::to_string(ratio));
            QImage image = drawn(shown, ratio);
            // Every pixel of the mask is painted; none outside it.
            QRegion mask = shown.mask();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ASSERT_EQ(image.pixelColor(x, y) != backdrop, mask.contains(QPoint(x / ratio, y / ratio)))
                        << x << "," << y;

            // One logical pixel of outline on each side of the body...
            std::vector<std::pair<int, int>> across = outlineRuns(row(image, middleY * ratio), card);
            ASSERT_EQ(across.size(), 2u);
            EXPECT_EQ(across.front(), std::make_pair(0, ratio));
            EXPECT_EQ(across.back(), std::make_pair(image.width() - ratio, ratio));
            std::vector<std::pair<int, int>> down = outlineRuns(column(image, sideX * ratio), card);
            ASSERT_EQ(down.size(), 2u);
            EXPECT_EQ(down.front(), std::make_pair(bodyTop * ratio, ratio));
            EXPECT_EQ(down.back(), std::make_pair(bodyBottom * ratio - ratio, ratio));
            // ...and on both sides of the arrow, with the card between.
            std::vector<std::pair<int, int>> arrow = outlineRuns(row(image, arrowMiddle * ratio + ratio / 2), card);
            ASSERT_EQ(arrow.size(), 2u);
            EXPECT_LT(arrow.front().first + arrow.front().second, arrowX * ratio);
            EXPECT_GT(arrow.back().first, arrowX * ratio);
            EXPECT_NEAR(arrow.front().second, arrow.back().second, 1);

            // Rounded: the body's corner pixels are left out.
            EXPECT_FALSE(mask.contains(QPoint(0, bodyTop)));
            EXPECT_FALSE(mask.contains(QPoint(shown.width() - 1, bodyBottom - 1)));
            EXPECT_TRUE(mask.contains(QPoint(int(2 * MetricPopover::radius), bodyTop)));
        }
        popover->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Where the window system composites, no mask: the popover is see-through
// and its corners fade out in steps of partial cover, with the body opaque.
TEST_F(MetricPopoverShape, CompositedCornersAreAntialiasedWithoutAMask) {
    overrideWindowsComposite(true);
    MetricPopover &shown = open(false);
    overrideWindowsComposite(std::nullopt);
    EXPECT_TRUE(shown.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(shown.mask().isEmpty());
    for (int ratio : {1, 2}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        QImage image(shown.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        shown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int bodyTop = MetricPopover::arrowHeight * ratio;
        const int corner = static_cast<int>(MetricPopover::radius) * ratio;
        EXPECT_EQ(image.pixelColor(0, bodyTop).alpha(), 0) << "the corner is clear";
        EXPECT_EQ(image.pixelColor(image.width() / 2 + 3 * corner, image.height() / 2).alpha(), 255);
        int partial = 0;
        for (int y = bodyTop; y < bodyTop + corner; ++y)
            for (int x = 0; x < corner; ++x)
                if (int alpha = image.pixelColor(x, y).alpha(); alpha > 0 && alpha < 255)
                    ++partial;
        EXPECT_GE(partial, corner) << "the curve is drawn in partial cover";
    }
    // Without a compositor, the mask again.
    popover->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    overrideWindowsComposite(false);
    MetricPopover &masked = open(false);
    overrideWindowsComposite(std::nullopt);
    EXPECT_FALSE(masked.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(masked.mask().isEmpty());
}

TEST_F(MetricPopoverShape, Pictures) {
    // A help panel taller than the screen allows scrolls with the slim indicator.
    MetricHelpPanel::setScreenHeightSource([] { return std::optional<double>(500); });
    for (bool scrolling : {false, true})
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Palette::setScheme(&window, scheme);
            MetricPopover &shown = open(false, scrolling ? new MetricHelpPanel(false, new TallRows) : nullptr);
            QImage image = drawn(shown, 2);
            // On the canvas, as it stands over the window.
            QImage picture(image.size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Palette::canvas.resolve(scheme));
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) != backdrop)
                        picture.setPixelColor(x, y, image.pixelColor(x, y));
            std::string file = std::string("components/popover-") + (scrolling ? "scrolling-" : "shape-") +
                               (scheme == ColorScheme::light ? "light" : "dark") + ".png";
            EXPECT_TRUE(picture.save(QString::fromStdString(testOutputPath(file).string()))) << file;
            popover->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    MetricHelpPanel::setScreenHeightSource({});
}

} // namespace
} // namespace caldrix
