/*
 * Paints the marketing pictures by hand, apart from the product window, which is put together from
 * the application's real sidebar and page widgets. TextBlock is the shared measure: its size
 * places a text and its draw then fills exactly that size, so painters work out positions before
 * anything is drawn. The menu bar strip and the social card add up coordinates inside paintEvent,
 * while the installer background first builds a list of centred layers and then paints them in
 * order. Each picture has a fixed size set in its constructor, and the coordinates are in points
 * of that size.
 */
#include "app/render/MarketingArtwork.h"

#include "app/battery/views/BatteryPageCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/Palette.h"
#include "app/components/Symbols.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/mainwindow/views/AppSidebar.h"
#include "app/mascot/views/FlameGlyph.h"
#include "app/mascot/views/FlameMark.h"
#include "app/overview/views/OverviewView.h"
#include "app/scenes/SceneRegistry.h"
#include "app/stop/StopSelection.h"
#include "app/storage/views/StorageView.h"
#include "app/store/CaldrixStore.h"

#include <algorithm>
#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix::MarketingAssets {

namespace {

// Fixed rather than taken from Palette, so the installer background and the social card keep the
// same ground in light and dark.
const QColor paper = QColor::fromRgbF(0.975f, 0.969f, 0.953f);

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 with
// opacity 0.8 ends at 0.4.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Takes no widget, unlike the Palette colours read with in(this), so the result does not follow a
// scheme.
QColor ink(double opacity = 1) {
    return withOpacity(Palette::ink, opacity);
}

// A font with tracking: points added after every letter.
QFont tracked(QFont font, double tracking) {
    // A negative value closes the letters up, as -3 does for the social card's headline. The
    // spacing travels with the font, so TextBlock measures with it as well as drawing with it.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QStringList lines(const QString &text) {
    // Empty parts are kept: "a\n\nb" gives three lines, and the blank one still takes its height
    // in a TextBlock. An empty text gives one empty line.
    return text.split('\n');
}

// The window's title bar: the three window dots, the title between flexible
// spaces and the share label at the trailing edge.
class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget *parent) : QWidget(parent) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Palette::canvas.in(this));
        constexpr double padding = 18, spacing = 8, dot = 10, symbolGap = 4;
        const double middle = height() / 2.0;

        TextBlock title{{"Caldrix"}, Fonts::system(12, QFont::DemiBold), Palette::primary.in(this)};
        QColor accent = Palette::orange.in(this);
        TextBlock share{{"Share report"}, Fonts::system(11), accent};
        // 11 is the side of the share symbol, which is drawn with the same number below; the two
        // have to change together.
        const double shareWidth = 11 + symbolGap + share.size().width();
        const double dotsWidth = 3 * dot + 2 * spacing;
        // The row is dots, space, title, space, share label, with a gap of 8 on both sides of each
        // flexible space, hence four gaps. The title is therefore centred between the dots and the
        // share label, not in the window. In a bar too narrow for the content the spaces stop at 0
        // and the row runs on past the trailing padding.
        const double flexible =
            std::max(0.0, (width() - 2 * padding - dotsWidth - title.size().width() - shareWidth - 4 * spacing) / 2);

        double x = padding;
        for (const AdaptiveColor &color : {Palette::red, Palette::systemOrange, Palette::green}) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(color.in(this), 0.8));
            painter.drawEllipse(QRectF(x, middle - dot / 2, dot, dot));
            // After the third dot this has already added the first of the four gaps, so only the
            // flexible space and one more gap follow before the title.
            x += dot + spacing;
        }
        x += flexible + spacing;
        title.draw(painter, {x, middle - title.size().height() / 2});
        x += title.size().width() + spacing + flexible + spacing;
        Symbols::draw(painter, QRectF(x, middle - 5.5, 11, 11), "square.and.arrow.up", accent);
        share.draw(painter, {x + 11 + symbolGap, middle - share.size().height() / 2});
    }
};

// A plain fill behind a child that may not paint its own.
class CanvasFrame : public QWidget {
public:
    explicit CanvasFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Palette::canvas.in(this)); }
};

// Makes the widget for the page the store shows at the moment of the call; a later page change
// does not swap it. The parent owns the result. There is no default case, so a compiler that
// checks switches over enumerations can point out a page without one.
QWidget *pageView(CaldrixStore &store, StopSelection &selection, QWidget *parent) {
    switch (store.page.get()) {
    case Page::overview:
        return new OverviewView(store, true, parent);
    case Page::sources:
    case Page::apps:
    case Page::projects:
        return new GroupListView(store, selection, parent);
    case Page::servers:
        return new ServersView(store, parent);
    case Page::storage:
        return new StorageView(store, store.diskStorage(), store.searchFocusRequest, "Whole disk", parent);
    case Page::battery: {
        auto *battery = new BatteryView(store, store, BatteryView::Options{true, 850, false, batteryCards}, parent);
        // The assignments from here on replace whatever state the view starts with, so the picture
        // shows no help, the "Now" period, a 24-hour charge range and no selected session. The
        // width repeats the 850 given in the options.
        battery->help = std::nullopt;
        battery->width = 850;
        battery->impactPeriod = std::string("Now");
        battery->chargeHours = 24;
        battery->allApps = false;
        battery->selectedSession = std::nullopt;
        battery->showSessions = false;
        return battery;
    }
    case Page::hall:
        return new HallOfFlameView(store.collection(), HallTab::collection, std::nullopt, parent);
    }
    // Reached only by a value that matches no case; the caller adds the result to a layout and so
    // needs a widget, not null.
    return new QWidget(parent);
}

// The page column's empty selection, deleted after the page that uses it.
class SelectionHolder : public QObject {
public:
    using QObject::QObject;
    StopSelection selection;
};

} // namespace

FlameArtwork *marketingFlame(FlameExpression expression, QWidget *parent) {
    const QColor inner = FlameArtwork::standardInner();
    // The inner colour is given twice, once for each scheme, so it stays the same in both, while
    // the orange body is adaptive. Without a parent the caller owns the flame.
    return new FlameArtwork(FlameArtwork::Face{MascotMood::calm, expression, false}, Palette::orange, {inner, inner},
                            parent);
}

QSizeF TextBlock::size() const {
    QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const auto count = static_cast<double>(lines.size());
    // Extra space goes between lines only: two lines of height 15 with extra 4 are 2 * 15 + 4 = 34
    // high. The max keeps an empty block at 0 instead of minus extra.
    return {widest, count * metrics.height() + std::max(0.0, count - 1) * extra};
}

void TextBlock::draw(QPainter &painter, QPointF topLeft) const {
    QFontMetricsF metrics(font);
    const double widest = size().width();
    // Font and pen are put back at the end, so a block leaves the painter as it found it for
    // whatever is drawn next.
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    double y = topLeft.y();
    for (const QString &line : lines) {
        // What the line lacks to the widest one. With a widest line of 200 and a line of 150,
        // centring moves it by 25 and right alignment by 50; the widest line itself never moves.
        const double free = widest - metrics.horizontalAdvance(line);
        double x = topLeft.x();
        if (alignment & Qt::AlignHCenter)
            x += free / 2;
        else if (alignment & Qt::AlignRight)
            x += free;
        // drawText takes the baseline, while y is the top of the line, so the ascent is added.
        // Stepping by height plus extra matches the sum in size().
        painter.drawText(QPointF(x, y + metrics.ascent()), line);
        y += metrics.height() + extra;
    }
    painter.restore();
}

ProductWindowPreview::ProductWindowPreview(CaldrixStore &store, QWidget *parent) : QWidget(parent) {
    setFixedSize(windowSize);
    // Made before the page, which is given its selection by reference, and moved to the end of the
    // child list once everything else exists.
    auto *holder = new SelectionHolder(this);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new TitleBar(this));
    stack->addWidget(new Hairline(Qt::Horizontal, this));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The settings command as the window finds it; nobody clicks a picture.
    auto *openSettings = new QAction(this);
    SceneRegistry scenes;
    // The mark gets the tile's widget as parent and so belongs to it; the store argument is not
    // needed for a plain mark.
    scenes.flameMark = [](CaldrixStore &, QWidget *tileParent) -> QWidget * { return new FlameMark(tileParent); };
    auto *sidebarFrame = new CanvasFrame(this);
    sidebarFrame->setFixedWidth(190);
    auto *sidebarLayout = new QVBoxLayout(sidebarFrame);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    sidebarLayout->addWidget(new AppSidebar(store, scenes, openSettings, sidebarFrame));
    body->addWidget(sidebarFrame);
    body->addWidget(new Hairline(Qt::Vertical, this));

    m_pageFrame = new CanvasFrame(this);
    // The parts have to add up to windowSize: 190 for the sidebar, 1 for the divider and 890 here
    // make 1081, and 40 for the title bar, 1 and 1000 make 1041. A change to one of them needs the
    // totals changed too.
    m_pageFrame->setFixedSize(pageSize);
    auto *pageLayout = new QVBoxLayout(m_pageFrame);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    // The page fills the frame as far as it grows; a shorter one stays at the top.
    pageLayout->addWidget(pageView(store, holder->selection, m_pageFrame), 1);
    pageLayout->addStretch(0);
    body->addWidget(m_pageFrame, 0, Qt::AlignTop);
    stack->addLayout(body);
    // Children go in creation order: the holder outlives nothing that reads
    // it unless it goes last.
    holder->setParent(nullptr);
    holder->setParent(this);
}

// The dividers are drawn translucent over it.
void ProductWindowPreview::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), Palette::canvas.in(this));
}

MacMenuBarPreview::MacMenuBarPreview(QWidget *parent) : QWidget(parent) {
    // Inside a constructor the virtual call reaches this class's own sizeHint, so an override in a
    // subclass would not change the size set here.
    setFixedSize(sizeHint());
}

void MacMenuBarPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(0.94f, 0.94f, 0.925f));
    gradient.setColorAt(1, QColor::fromRgbF(0.91f, 0.915f, 0.90f));
    painter.fillRect(rect(), gradient);

    // One translucent black for clock, symbols and flame, independent of the scheme set on the
    // widget.
    const QColor content = QColor::fromRgbF(0, 0, 0, 0.88f);
    const double middle = height() / 2.0;
    constexpr double padding = 13, spacing = 14;
    TextBlock clock{{"Wed 9:41"}, Fonts::system(11, QFont::Medium), content};
    struct Symbol {
        const char *name;
        double size;
    };
    // Listed as they read from left to right; the loop below walks them backwards because it
    // places them from the clock outwards.
    const Symbol symbols[] = {{"battery.100", 15}, {"wifi", 13}, {"magnifyingglass", 12}, {"switch.2", 13}};

    // From the trailing edge backwards.
    double x = width() - padding - clock.size().width();
    clock.draw(painter, {x, middle - clock.size().height() / 2});
    for (auto symbol = std::rbegin(symbols); symbol != std::rend(symbols); ++symbol) {
        // Moves to the left edge of the next symbol. With a clock 50 wide, x starts at 420 - 13 -
        // 50 = 357, then goes to 330, 304, 277 and 248, and the flame's tile lands at 248 - 14 -
        // 31 = 203.
        x -= spacing + symbol->size;
        Symbols::draw(painter, QRectF(x, middle - symbol->size / 2, symbol->size, symbol->size), symbol->name, content);
    }
    x -= spacing + 31;
    // The tile is 24 high in a strip of 28, which leaves 2 points above and below. The glyph, 13 x
    // 17, is centred in it by half its sides.
    QRectF tile(x, middle - 12, 31, 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.drawPath(continuousRoundedRect(tile, 5));
    FlameGlyph::paint(painter, QRectF(tile.center().x() - 6.5, tile.center().y() - 8.5, 13, 17), content);
}

InstallerBackground::InstallerBackground(Words words, QWidget *parent) : QWidget(parent), m_words(std::move(words)) {
    setFixedSize(sizeHint());
}

// Builds the list anew on every call, from the current words and colours. Text layers take their
// size from the text, so other words stay centred on the same points, but nothing wraps or shrinks
// a text that is too long.
std::vector<Layer> InstallerBackground::layers() const {
    const QColor orange = Palette::orange.in(this);
    const TextBlock eyebrow{{m_words.eyebrow}, tracked(Fonts::system(10, QFont::Bold), 2), orange};
    const TextBlock title{{m_words.title}, tracked(Fonts::rounded(28, QFont::Bold), -0.8), ink()};
    const TextBlock subtitle{{m_words.subtitle}, Fonts::system(14), ink(0.66)};
    const TextBlock hint{lines(m_words.hint), Fonts::system(12), ink(0.64), 4, Qt::AlignHCenter};
    const TextBlock brand{{m_words.brand}, tracked(Fonts::system(8, QFont::Bold), 1.6), ink(0.38)};
    constexpr double columnSpacing = 8;

    // As wide as the widest of the three texts and as high as all of them with two gaps. The layer
    // is centred as a whole, and the texts share its left edge.
    const QSizeF column(std::max({eyebrow.size().width(), title.size().width(), subtitle.size().width()}),
                        eyebrow.size().height() + title.size().height() + subtitle.size().height() + 2 * columnSpacing);
    auto text = [](TextBlock block) {
        // The block is captured by value because the function is kept in a Layer and runs after
        // layers() has returned and its locals are gone. The card's fill and the headline's blocks
        // are copied for the same reason.
        return [block](QPainter &painter, const QRectF &rect) { block.draw(painter, rect.topLeft()); };
    };
    auto card = [](QColor fill) {
        return [fill](QPainter &painter, const QRectF &rect) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(continuousRoundedRect(rect, 24));
        };
    };
    // Centred at 158 and 482, the cards lie 162 either side of the window's middle at 320: they
    // span 75 to 241 and 399 to 565, with equal margins of 75. The arrow sits at 320, in the gap
    // between them.
    const QSizeF cardSize(166, 150);
    const FlameArtwork::Face wink{MascotMood::calm, FlameExpression::wink, false};
    return {
        {{243, 80},
         column,
         [=](QPainter &painter, const QRectF &rect) {
             QPointF at = rect.topLeft();
             for (const TextBlock *block : {&eyebrow, &title, &subtitle}) {
                 block->draw(painter, at);
                 // Uses the same gap as the column's height above, so the third text ends at the
                 // bottom of the layer.
                 at.ry() += block->size().height() + columnSpacing;
             }
         }},
        {{541, 81},
         {82, 105},
         [wink, body = Palette::orange.in(this)](QPainter &painter, const QRectF &rect) {
             FlameArtwork::paint(painter, rect, wink, body, FlameArtwork::standardInner());
         }},
        {{158, 251}, cardSize, card(QColor::fromRgbF(1, 1, 1, 0.85f))},
        {{482, 251}, cardSize, card(withOpacity(orange, 0.05))},
        {{320, 238},
         {31, 31},
         [orange](QPainter &painter, const QRectF &rect) { Symbols::draw(painter, rect, "arrow.right", orange); }},
        {{320, 365}, hint.size(), text(hint)},
        {{320, 414}, brand.size(), text(brand)},
    };
}

void InstallerBackground::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), paper);
    // The painter is not saved between layers: the pen and brush a card sets are still there for
    // the next layer, so a new layer should set its own.
    for (const Layer &layer : layers())
        layer.draw(painter, layer.rect());
}

SocialArtwork::SocialArtwork(QWidget *parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void SocialArtwork::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), paper);

    const QColor orange = Palette::orange.in(this);
    const TextBlock blocks[] = {
        {{"CALDRIX"}, tracked(Fonts::system(14, QFont::Bold), 2), orange},
        {{"AI finished.", "Machine still hot?"}, tracked(Fonts::rounded(64, QFont::Bold), -3), ink()},
        {{QString::fromUtf8("Find what’s still running."), QString::fromUtf8("Stop what you don’t need.")},
         Fonts::system(25),
         ink(0.65)},
        {{"Know what keeps your computer busy."}, Fonts::system(15, QFont::Medium), orange},
    };
    // The column keeps its 600 points whatever the text measures. A wider line is not wrapped and
    // would run into the gap before the flame.
    constexpr double columnWidth = 600, columnSpacing = 22, rowSpacing = 60;
    const QSizeF flame(270, 346);
    // Starts with the gaps, three of 22 for four blocks, and then adds the heights, so that the
    // column can be centred before its first line is drawn.
    double columnHeight = columnSpacing * (std::size(blocks) - 1);
    for (const TextBlock &block : blocks)
        columnHeight += block.size().height();

    const double rowWidth = columnWidth + rowSpacing + flame.width();
    // The row is 600 + 60 + 270 = 930 wide, so it starts at (1200 - 930) / 2 = 135 and the flame
    // at 795, ending at 1065 with the same margin on the right.
    const double left = (width() - rowWidth) / 2;
    const double middle = height() / 2.0;
    QPointF at(left, middle - columnHeight / 2);
    for (const TextBlock &block : blocks) {
        block.draw(painter, at);
        at.ry() += block.size().height() + columnSpacing;
    }
    QRectF flameRect(QPointF(left + columnWidth + rowSpacing, middle - flame.height() / 2), flame);
    FlameArtwork::paint(painter, flameRect, FlameArtwork::Face{MascotMood::calm, FlameExpression::frazzled, false},
                        orange, FlameArtwork::standardInner());
}

} // namespace caldrix::MarketingAssets
