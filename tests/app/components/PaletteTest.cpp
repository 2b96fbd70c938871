/*
 * Checks the application's colours at three levels: the resolved constants, the pixels that
 * rendered widgets show, and the redraw of live widgets when the appearance changes. The rendering
 * tests build a small page or window, set a scheme on a widget or on the shared Appearance, then
 * compare sampled pixels with hex strings. Appearance is shared by the whole process, so those
 * tests first create an AppearanceScope, which is then destroyed after their widgets.
 */
#include "app/components/Palette.h"

#include "app/components/Cards.h"
#include "ComponentProbes.h"
#include "OffscreenApplication.h"
#include "Pictures.h"
#include "platform/Appearance.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <string>

namespace caldrix {
namespace {

using artwork::schemeName;

// Puts the shared appearance in a known state and back to light afterwards,
// so tests run in any order.
class AppearanceScope {
public:
    // The desktop scheme given here decides what is shown because the choice is set to system;
    // under a fixed light or dark choice it would have no effect.
    explicit AppearanceScope(ColorScheme desktop = ColorScheme::light) {
        application();
        Appearance &appearance = Appearance::shared();
        appearance.setChoice(Appearance::Choice::system);
        appearance.overrideDesktopScheme(desktop);
        appearance.overrideIncreasedContrast(false);
    }
    // The redraw test ends with a dark desktop, so without this reset whatever runs next would
    // start dark.
    ~AppearanceScope() {
        Appearance &appearance = Appearance::shared();
        appearance.setChoice(Appearance::Choice::system);
        appearance.overrideDesktopScheme(ColorScheme::light);
        appearance.overrideIncreasedContrast(false);
    }
    // A copy's destructor would reset the shared appearance while the first scope was still in
    // use.
    AppearanceScope(const AppearanceScope &) = delete;
    AppearanceScope &operator=(const AppearanceScope &) = delete;
};

// HexRgb leaves out alpha, so opacity needs its own check. QColor writes lower-case digits, and
// the upper-casing turns "#d34123" into the "#D34123" form used in the expectations.
QString hex(QColor color) {
    return color.name(QColor::HexRgb).toUpper();
}

QString pixel(const QImage &image, QPoint at) {
    return hex(image.pixelColor(at));
}

// A page: an opaque canvas holding one card, as the window shows them.
struct Page {
    // Must stay declared before the card, whose constructor takes the canvas as its parent. The
    // canvas also deletes the card, so nothing here frees it.
    QWidget canvas;
    CardBackground *card;

    Page() : card(new CardBackground({}, &canvas)) {
        canvas.setAutoFillBackground(true);
        canvas.resize(280, 190);
        // The card covers x 20 to 235 and y 20 to 155, which leaves the point (5, 5) on bare
        // canvas.
        card->setGeometry(20, 20, 216, 136);
    }
    QPoint canvasPoint() const { return {5, 5}; }
    // cardRect is in the card's own coordinates; adding the card's top left gives canvas
    // coordinates, which holds only while the card is a direct child of the canvas.
    QPoint cardCentre() const { return card->geometry().topLeft() + card->cardRect().center().toPoint(); }
};

TEST(Palette, NamedColoursHaveTheirLightAndDarkValues) {
    struct Case {
        const char *name;
        const AdaptiveColor &color;
        const char *light;
        const char *dark;
    };
    const Case cases[] = {
        {"orange", Palette::orange, "#D34123", "#FF8D70"},
        {"mint", Palette::mint, "#267F5A", "#6ACBA3"},
        {"canvas", Palette::canvas, "#F2F2F6", "#1B1C20"},
        {"card", Palette::card, "#FFFFFF", "#28292E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.color.resolve(ColorScheme::light)), c.light);
        EXPECT_EQ(hex(c.color.resolve(ColorScheme::dark)), c.dark);
        // The hex comparison above can't see alpha, so a translucent colour would pass it.
        EXPECT_EQ(c.color.resolve(ColorScheme::light).alpha(), 255);
        EXPECT_EQ(c.color.resolve(ColorScheme::dark).alpha(), 255);
    }

    // Ink is one fixed colour, whatever the appearance.
    EXPECT_NEAR(Palette::ink.redF(), 0.13, 0.002);
    // The tolerance is just over half an 8-bit step (1/510, about 0.00196), so rounding to a byte
    // still passes: 0.18 becomes 46/255, about 0.1804.
    EXPECT_NEAR(Palette::ink.greenF(), 0.18, 0.002);
    EXPECT_NEAR(Palette::ink.blueF(), 0.19, 0.002);
    EXPECT_EQ(Palette::ink.alpha(), 255);

    AdaptiveColor built = Palette::adaptive("#102030", "#A0B0C0");
    EXPECT_EQ(hex(built.resolve(ColorScheme::light)), "#102030");
    EXPECT_EQ(hex(built.resolve(ColorScheme::dark)), "#A0B0C0");
}

// What a page draws, sampled from the pixels, not read from the constants.
TEST(Palette, RenderedPagesShowTheSchemesCardAndCanvas) {
    AppearanceScope appearance;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(schemeName(scheme));
        Page page;
        // The application stays light in both rounds, so in the dark round the colours can come
        // only from the scheme set on the canvas.
        Palette::setScheme(&page.canvas, scheme);
        QImage image = page.canvas.grab().toImage();
        EXPECT_EQ(pixel(image, page.canvasPoint()), scheme == ColorScheme::dark ? "#1B1C20" : "#F2F2F6");
        EXPECT_EQ(pixel(image, page.cardCentre()), scheme == ColorScheme::dark ? "#28292E" : "#FFFFFF");
    }
}

// A fixed scheme holds for the widget's whole subtree and nowhere else: a
// dark sheet over a light window, a light card inside a dark one.
TEST(Palette, ASchemeSetOnAWidgetHoldsForItsSubtreeOnly) {
    for (ColorScheme whole : {ColorScheme::light, ColorScheme::dark}) {
        // Taking the opposite of the application's scheme means an inherited colour and a fixed
        // one can't be mistaken for each other in either round.
        ColorScheme other = whole == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
        SCOPED_TRACE(std::string("application ") + schemeName(whole));
        AppearanceScope appearance(whole);

        QWidget window;
        window.resize(600, 200);
        auto *fixed = new QWidget(&window);
        fixed->setGeometry(0, 0, 300, 200);
        fixed->setAutoFillBackground(true);
        auto *nested = new QWidget(fixed); // no scheme of its own
        nested->setGeometry(0, 0, 300, 200);
        auto *inside = new CardBackground({}, nested);
        inside->setGeometry(20, 20, 216, 136);
        auto *sibling = new CardBackground({}, &window);
        sibling->setGeometry(320, 20, 216, 136);
        // Set after the children exist, so the scheme has to reach widgets that are already built.
        Palette::setScheme(fixed, other);

        EXPECT_EQ(Palette::scheme(fixed), other);
        EXPECT_EQ(Palette::scheme(nested), other);
        EXPECT_EQ(Palette::scheme(inside), other);
        EXPECT_EQ(Palette::scheme(sibling), whole);
        EXPECT_EQ(Palette::scheme(&window), whole);
        // The subtree's widget palette matches, so standard widgets in it agree.
        EXPECT_EQ(nested->palette().color(QPalette::Window), Palette::canvas.resolve(other));
        EXPECT_EQ(inside->palette().color(QPalette::Base), Palette::card.resolve(other));

        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren leaves out the window's own background. The nested widget doesn't fill
        // itself, so the colour at (5, 5) has to come from the fixed widget beneath it.
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The card sits three levels down, so mapTo adds up the offsets of nested and fixed, where
        // geometry alone would give a position within nested.
        QPoint insideCentre = inside->mapTo(&window, inside->cardRect().center().toPoint());
        QPoint siblingCentre = sibling->mapTo(&window, sibling->cardRect().center().toPoint());
        EXPECT_EQ(pixel(image, {5, 5}), hex(Palette::canvas.resolve(other)));
        EXPECT_EQ(pixel(image, insideCentre), hex(Palette::card.resolve(other)));
        EXPECT_EQ(pixel(image, siblingCentre), hex(Palette::card.resolve(whole)));
    }
}

// Paint events reach a shown widget through the event loop.
bool repaintedWithin(const int &paints, int before) {
    QElapsedTimer timer;
    timer.start();
    // The count is taken by reference, so the loop sees it rise while events are processed and
    // ends at the first repaint. With no repaint it gives up after about 5000 ms and the result is
    // false.
    while (paints == before && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return paints > before;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on to the widget; true would swallow the paint and the
        // card would not be drawn.
        return false;
    }
};

// The same widgets, never rebuilt, redraw in the new appearance whenever the
// choice or the desktop changes.
TEST(Palette, AppearanceChangesRedrawTheSameWidgets) {
    AppearanceScope appearance(ColorScheme::light);
    Palette::followAppearance();
    Page page;
    PaintCounter counter;
    page.card->installEventFilter(&counter);
    page.canvas.show();
    // Waits for the first paint after show, so that it can't be taken for the repaint of step 0.
    ASSERT_TRUE(repaintedWithin(counter.paints, 0));

    struct Step {
        Appearance::Choice choice;
        ColorScheme desktop;
        ColorScheme shown;
    };
    using Choice = Appearance::Choice;
    // The desktop matters only under the system choice: in step 3 it turns light while the choice
    // stays dark, and dark is still shown.
    const Step steps[] = {
        {Choice::system, ColorScheme::dark, ColorScheme::dark},
        {Choice::light, ColorScheme::dark, ColorScheme::light},
        {Choice::dark, ColorScheme::dark, ColorScheme::dark},
        {Choice::dark, ColorScheme::light, ColorScheme::dark},
        {Choice::system, ColorScheme::light, ColorScheme::light},
        {Choice::system, ColorScheme::dark, ColorScheme::dark},
    };
    ColorScheme previous = ColorScheme::light;
    int step = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE("step " + std::to_string(step++));
        // Read afresh in each step, because grab() at the end of the previous step also sends
        // paint events that the counter sees.
        int before = counter.paints;
        Appearance::shared().overrideDesktopScheme(s.desktop);
        Appearance::shared().setChoice(s.choice);
        EXPECT_EQ(Appearance::shared().scheme(), s.shown);
        // Step 3 goes from dark to dark, so no repaint is due and waiting for one could use up the
        // whole time limit.
        if (s.shown != previous) {
            EXPECT_TRUE(repaintedWithin(counter.paints, before));
        }
        previous = s.shown;

        EXPECT_EQ(QApplication::palette().color(QPalette::Window), Palette::canvas.resolve(s.shown));
        QImage image = page.canvas.grab().toImage();
        EXPECT_EQ(pixel(image, page.canvasPoint()), hex(Palette::canvas.resolve(s.shown)));
        EXPECT_EQ(pixel(image, page.cardCentre()), hex(Palette::card.resolve(s.shown)));
    }
}

} // namespace
} // namespace caldrix
