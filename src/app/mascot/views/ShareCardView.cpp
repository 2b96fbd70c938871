/*
 * Builds the whole card once, in the constructor, as a column of child widgets read from a
 * snapshot the card keeps, and paints only the gradient behind them itself. The free helpers make
 * the labels, symbol rows and figure cells, which their parent widgets own. Sizing comes last:
 * when the children are in place the card takes the height its layout needs at the fixed width, so
 * it can be measured or drawn before it is on screen. The card has no way to take a new snapshot
 * or repeat its lookups, so either needs a new card.
 */
#include "app/mascot/views/ShareCardView.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/mascot/views/FlameMark.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cstddef>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

namespace caldrix {

namespace {

// The card's fixed inks, light in either scheme.
AdaptiveColor muted() {
    QColor faint = Palette::withOpacity(Palette::ink, 0.58);
    return {faint, faint};
}
AdaptiveColor ink() {
    return {Palette::ink, Palette::ink};
}

// Each text but the brand name and the project names passes through here once, just before it goes
// into a label.
QString shareCardViewText(const std::string &english) {
    return lookedUp(english);
}

// AbsoluteSpacing adds a fixed distance after each letter instead of a percentage of its width:
// 1.8 spreads the small brand line, -0.6 draws the large headline together.
QFont tracked(QFont font, double tracking) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Expects text that is already looked up and sets it as it is, which is how the project names get
// into a label unchanged.
PaletteLabel *shareCardViewLabel(const QString &shown, QFont font, AdaptiveColor color, PaletteLabel::Fit fit,
                                 QWidget *parent) {
    auto *made = new PaletteLabel(std::move(font), color, fit, parent);
    made->setText(shown);
    return made;
}

// A symbol before its title, as a labelled row.
// The row; its text label goes to *text when asked for.
QWidget *symbolLabel(const char *symbol, double side, const QString &title, QFont font, AdaptiveColor color,
                     PaletteLabel::Fit fit, QWidget *parent, PaletteLabel **shareCardViewText = nullptr) {
    // In this function the name shareCardViewText means the out parameter, which hides the lookup
    // function, so the caller must look the title up before passing it.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *mark = new SymbolMark(symbol, side, color, row);
    mark->setFixedSize(static_cast<int>(side), static_cast<int>(side));
    layout->addWidget(mark, 0, Qt::AlignVCenter);
    PaletteLabel *shown = shareCardViewLabel(title, std::move(font), color, fit, row);
    // The stretch gives the label all the width the mark leaves over.
    layout->addWidget(shown, 1, Qt::AlignVCenter);
    if (shareCardViewText != nullptr)
        *shareCardViewText = shown;
    return row;
}

// One of the three figures: its titled symbol, the value and what it means,
// on a faint fill of its tint.
class FigureCell : public QWidget {
public:
    // Takes English texts and looks up title, value and detail here, so callers pass them raw.
    FigureCell(const char *title, const char *symbol, AdaptiveColor tint, const std::string &value,
               const std::string &detail, QWidget *parent)
        : QWidget(parent), m_tint(tint) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(13, 13, 13, 13);
        layout->setSpacing(7);
        layout->addWidget(symbolLabel(symbol, 10, shareCardViewText(title), Fonts::system(10, QFont::Medium), tint,
                                      PaletteLabel::Fit::elide, this));
        auto *figure = new MetricFigure(Fonts::rounded(23, QFont::DemiBold), ink(), 0.65, this);
        figure->setText(shareCardViewText(value));
        layout->addWidget(figure);
        layout->addWidget(
            shareCardViewLabel(shareCardViewText(detail), Fonts::system(9), muted(), PaletteLabel::Fit::elide, this));
        // Expanding, together with the equal stretch factors in the card's row, lets the three
        // cells share the width whatever their texts.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Resolved for the light scheme by name rather than from the surroundings, so the cell
        // matches the card's fixed inks.
        QColor tint = m_tint.resolve(ColorScheme::light);
        // A one pixel pen is centred on its path. Half a pixel of inset puts the stroke on whole
        // pixels inside the widget; on the bare rectangle its outer half would be clipped.
        QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape = continuousRoundedRect(bounds, 13);
        painter.fillPath(shape, Palette::withOpacity(tint, 0.045));
        painter.setPen(QPen(Palette::withOpacity(tint, 0.12), 1));
        painter.drawPath(shape);
    }

private:
    AdaptiveColor m_tint;
};

} // namespace

// The parameter is moved into m_card here, so everything below must read m_card and not card.
ShareCardView::ShareCardView(ShareCardSnapshot card, QWidget *parent) : QWidget(parent), m_card(std::move(card)) {
    Palette::setScheme(this, ColorScheme::light);
    // The width is fixed because the wrapped labels get their height from it: with margins of 24
    // on both sides the content is 640 - 48 = 592 wide.
    setFixedWidth(cardWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);

    auto *brand = new QHBoxLayout;
    brand->setSpacing(8);
    auto *mark = new FlameMark(this);
    mark->setFixedSize(16, 20);
    brand->addWidget(mark);
    brand->addWidget(shareCardViewLabel("Caldrix", Fonts::rounded(17, QFont::Black), Palette::orange,
                                        PaletteLabel::Fit::line, this));
    brand->addWidget(shareCardViewLabel(shareCardViewText("/ COMPUTER REPORT"),
                                        tracked(Fonts::system(9, QFont::DemiBold), 1.8), muted(),
                                        PaletteLabel::Fit::line, this));
    // The stretch takes the spare width and so pushes the date to the right edge.
    brand->addStretch(1);
    // The row is what the layout needs, while m_date receives the label inside it, which
    // shownDate() reads later.
    QWidget *date =
        symbolLabel("clock", 9, shareCardViewText(m_card.date.localized(DateStyle::abbreviated, TimeStyle::shortened)),
                    Fonts::system(9, QFont::Medium), muted(), PaletteLabel::Fit::line, this, &m_date);
    brand->addWidget(date);
    stack->addLayout(brand);

    auto *verdict = new QHBoxLayout;
    verdict->setSpacing(20);
    verdict->setContentsMargins(0, 3, 0, 3);
    // The stretches before and after the two texts centre them in height beside the mascot when
    // they are shorter than it; when they are longer, the row grows with them.
    auto *words = new QVBoxLayout;
    words->setSpacing(8);
    words->addStretch(1);
    words->addWidget(shareCardViewLabel(shareCardViewText(m_card.roast.headline),
                                        tracked(Fonts::rounded(25, QFont::DemiBold), -0.6), ink(),
                                        PaletteLabel::Fit::wrap, this));
    words->addWidget(shareCardViewLabel(shareCardViewText(m_card.roast.explanation), Fonts::system(11), muted(),
                                        PaletteLabel::Fit::wrap, this));
    words->addStretch(1);
    verdict->addLayout(words, 1);
    MascotFrame *mascot = makeMascot(m_card.roast.mood, m_card.roast.characterTopic, false, {76, 88}, this);
    mascot->setAccessibleName(QString());
    // The mascot is only a picture here, so it is kept out of the keyboard's focus order.
    mascot->setFocusPolicy(Qt::NoFocus);
    verdict->addWidget(mascot, 0, Qt::AlignVCenter);
    stack->addLayout(verdict);

    // Three cells with stretch 1 and two gaps of 10 share the 592 points of content: (592 - 20) /
    // 3, about 190 each.
    auto *figures = new QHBoxLayout;
    figures->setSpacing(10);
    figures->addWidget(new FigureCell("Whole machine CPU", "cpu", Palette::orange, m_card.cpu,
                                      "Of your computer’s total capacity", this),
                       1);
    figures->addWidget(new FigureCell("Process memory", "memorychip", Palette::indigo, m_card.memory,
                                      "App memory before packing", this),
                       1);
    figures->addWidget(new FigureCell("Fans", "fan", Palette::mint, m_card.fans, m_card.fanDetail, this), 1);
    stack->addLayout(figures);

    // Without names no label is made at all, so the column has no empty row with its spacing of
    // 18, and m_projects stays null.
    if (!m_card.projectNames.empty()) {
        m_projects = shareCardViewLabel(projectLine(m_card.projectNames), Fonts::system(10), muted(),
                                        PaletteLabel::Fit::wrap, this);
        // Long names could wrap without end and make the card taller; two lines is the limit.
        m_projects->setMaximumLines(2);
        stack->addWidget(m_projects);
    }

    auto *footer = new QHBoxLayout;
    footer->addWidget(
        shareCardViewLabel("Caldrix", Fonts::system(10, QFont::DemiBold), muted(), PaletteLabel::Fit::line, this));
    footer->addStretch(1);
    // Made for every card, zero counts included, which is why shownCountsLine() needs no null
    // check.
    m_counts = shareCardViewLabel(countsLine(m_card.serverCount, m_card.toolCount), Fonts::system(9), muted(),
                                  PaletteLabel::Fit::line, this);
    footer->addWidget(m_counts);
    stack->addLayout(footer);

    // Must stay last: the height is only right when every row is in the layout.
    resize(cardWidth, naturalHeight());
}

// Wrapped text makes the height depend on the width, so the layout is asked for its height at
// cardWidth, not at the widget's present size. The size hint serves only when no row has such a
// dependence.
int ShareCardView::naturalHeight() const {
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(cardWidth)
                                         : layout()->totalSizeHint().height();
}

// Five names a to e give shown = 3 and a rest of 5 - 3 = 2, so the line reads "Projects: a · b · c
// · +2 more" before translation. The prefix and the ending are looked up separately, the names not
// at all.
QString ShareCardView::projectLine(const std::vector<std::string> &names) {
    if (names.empty())
        return {};
    QString line = shareCardViewText("Projects: ");
    std::size_t shown = std::min<std::size_t>(names.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            line += QString::fromUtf8(" \u00B7 ");
        line += QString::fromStdString(names[i]);
    }
    if (names.size() > 3)
        line += shareCardViewText(" \u00B7 +" + std::to_string(names.size() - 3) + " more");
    return line;
}

QString ShareCardView::countsLine(int servers, int tools) {
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into an enormous
    // unsigned number.
    auto count = [](int n) { return static_cast<std::size_t>(std::max(n, 0)); };
    return shareCardViewText(countedText(count(servers), "local server", "local servers") + " \u00B7 " +
                             countedText(count(tools), "recognized tool", "recognized tools"));
}

// Null means that the snapshot had no project names, and gives an empty string.
QString ShareCardView::shownProjectLine() const {
    return m_projects ? m_projects->text() : QString();
}

QString ShareCardView::shownCountsLine() const {
    return m_counts->text();
}

QString ShareCardView::shownDate() const {
    return m_date->text();
}

void ShareCardView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The gradient runs from corner to corner and its stops are opaque, so a picture of the card
    // has a full background of its own.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgbF(0.97f, 0.985f, 0.975f));
    gradient.setColorAt(0.5, Qt::white);
    gradient.setColorAt(1, QColor::fromRgbF(1.0f, 0.97f, 0.95f));
    painter.fillRect(rect(), gradient);
}

} // namespace caldrix
