/*
 * Composes one week's figures into a fixed-width picture and paints its rounded background. The
 * constructor does all the work from top to bottom, and the week is not kept, so another week
 * needs another card. Each text goes through text(), which gives it a colour independent of the
 * scheme and records it for shownTexts. The order of those calls is therefore the order shownTexts
 * reports.
 */
#include "app/flame/views/WeeklyRoastCard.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/PaletteLabel.h"
#include "app/flame/HallFigures.h"
#include "app/text/AppLocalization.h"
#include "BuildInfo.h"
#include "core/text/DateFormatting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

const QColor cardColor = QColor::fromRgbF(0.98f, 0.955f, 0.92f);
// Inside the 30-point padding.
constexpr int weeklyRoastCardColumn = WeeklyRoastCard::cardWidth - 60;
constexpr int statSpacing = 16;
// The column is 507 - 60 = 447 wide. Less two gaps of 16 that leaves 415, and a third of it rounds
// down to 138. Three cells and their gaps take 446, and the stretch at the row's end absorbs the
// last point.
constexpr int statWidth = (weeklyRoastCardColumn - 2 * statSpacing) / 3;

// The one scheme of a fixed colour.
AdaptiveColor fixed(const QColor &color) {
    // Both entries hold the same colour, so it makes no difference which one a scheme picks.
    return {color, color};
}

// A hairline across the card.
class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), Palette::withOpacity(Palette::ink, 0.12));
    }
};

// "Jan 1" in the interface language, in the system's zone as the tab's range.
std::string weeklyRoastCardMonthAndDay(Date date) {
    return formatDate(date, "MMMd", interfaceLocale());
}

} // namespace

WeeklyRoastCard::WeeklyRoastCard(const FlameWeek &week, bool example, QWidget *parent) : QWidget(parent) {
    // A picture to share: the same colours in a dark window.
    Palette::setScheme(this, ColorScheme::light);
    setFixedWidth(cardWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(30, 30, 30, 30);
    stack->setSpacing(23);
    // Makes the layout hold the card at its size hint, so the height follows the wrapped texts.
    // The width stays 507 because the rule and the notes are fixed at 447 and the margins add 30
    // on either side.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto *header = new QHBoxLayout;
    QFont brand = Fonts::system(10, QFont::Bold);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    header->addWidget(text(lookedUp("Caldrix / WEEKLY ROAST"), brand, 0.6, 0), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(
        text(example ? lookedUp("EXAMPLE") : QString::fromStdString(weeklyRoastCardMonthAndDay(week.start)),
             Fonts::system(10), 0.6, 0),
        0, Qt::AlignVCenter);
    stack->addLayout(header);

    auto *roast = new QHBoxLayout;
    roast->setSpacing(0);
    // The headline gets what the flame and the gap before it leave: 447 - 14 - 74 = 359. Changing
    // the artwork's width or the spacing means changing this sum too.
    roast->addWidget(
        text(lookedUp(week.headline()), Fonts::rounded(28, QFont::Bold), 1, weeklyRoastCardColumn - 14 - 74), 0,
        Qt::AlignVCenter);
    roast->addSpacing(14);
    // The same condition as on the Weekly Roast tab, so the picture wears the face the tab shows
    // for that week.
    bool cleared = week.ghosts() > 0 || week.folders() > 0;
    FlameArtwork::Face face{MascotMood::calm, cleared ? FlameExpression::delighted : FlameExpression::suspicious};
    m_artwork = new FlameArtwork(face, Palette::orange, fixed(FlameArtwork::standardInner()), this);
    m_artwork->setFixedSize(74, 96);
    roast->addWidget(m_artwork, 0, Qt::AlignVCenter);
    stack->addLayout(roast);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(statSpacing);
    stats->addWidget(cardStat(std::to_string(week.stops()), "servers stopped"), 0, Qt::AlignTop);
    stats->addWidget(cardStat(hallBytes(week.trashBytes()), "moved to Trash"), 0, Qt::AlignTop);
    stats->addWidget(cardStat(std::to_string(week.badges), "badges earned"), 0, Qt::AlignTop);
    stats->addStretch(1);
    stack->addLayout(stats);

    auto *rule = new Rule(this);
    rule->setFixedWidth(weeklyRoastCardColumn);
    stack->addWidget(rule);

    auto *notes = new QVBoxLayout;
    notes->setSpacing(5);
    notes->addWidget(text(lookedUp(week.coverage()), Fonts::system(10), 0.6, weeklyRoastCardColumn));
    notes->addWidget(text(lookedUp("Measured folder sizes. Not guaranteed space freed."), Fonts::system(10), 0.6,
                          weeklyRoastCardColumn));
    stack->addLayout(notes);

    // The length is passed along with the data, so the address needs no terminating zero.
    stack->addWidget(text(QString::fromUtf8(BuildInfo::webAddress.data(), qsizetype(BuildInfo::webAddress.size())),
                          Fonts::system(10, QFont::Medium), 1, weeklyRoastCardColumn));
}

// The text must already be looked up, since it is shown as given. Labels made any other way would
// be absent from shownTexts.
PaletteLabel *WeeklyRoastCard::text(const QString &shown, const QFont &font, double opacity, int wrapWidth) {
    auto *label = new PaletteLabel(font, fixed(Palette::withOpacity(Palette::ink, opacity)),
                                   wrapWidth > 0 ? PaletteLabel::Fit::wrap : PaletteLabel::Fit::line, this);
    label->setText(shown);
    // With its width fixed, a wrapping label has one definite height, which the card's own height
    // depends on.
    if (wrapWidth > 0)
        label->setFixedWidth(wrapWidth);
    m_texts.push_back(label);
    return label;
}

// Takes English texts and looks them up here. The fixed cell width makes a long label wrap within
// its third instead of pushing the next figure aside, and the value must be added before the label
// to keep the order of shownTexts.
QWidget *WeeklyRoastCard::cardStat(const std::string &value, const std::string &label) {
    auto *cell = new QWidget(this);
    cell->setFixedWidth(statWidth);
    auto *stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(5);
    stack->addWidget(text(lookedUp(value), Fonts::rounded(22, QFont::Bold), 1, statWidth));
    stack->addWidget(text(lookedUp(label), Fonts::system(10), 1, statWidth));
    stack->addStretch(1);
    return cell;
}

QStringList WeeklyRoastCard::shownTexts() const {
    QStringList texts;
    for (const PaletteLabel *label : m_texts)
        texts << label->text();
    return texts;
}

// Fills only the rounded shape and leaves the corners outside it unpainted. The child labels and
// the flame are drawn on top afterwards.
void WeeklyRoastCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect(), 18), cardColor);
}

} // namespace caldrix
