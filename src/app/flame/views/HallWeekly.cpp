/*
 * Lays out the weekly tab once and refills it whenever showWeek is called. The constructor builds
 * the header, then the summary and the rows, whose labels showWeek writes to. Most texts are
 * simply replaced, but the info button and the three statistic tiles take their texts at
 * construction, so they are deleted and made again when those texts change. Choices travel the
 * other way, through the two callbacks. The chosen offset is not stored here, so the titles follow
 * a new choice only once showWeek is called with it.
 */
#include "app/flame/views/HallWeekly.h"

#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/MenuPicker.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/flame/HallFigures.h"
#include "app/flame/views/HallInfoButton.h"
#include "app/flame/views/WeekStat.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"
#include "core/text/DateFormatting.h"
#include "core/text/PluralForms.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The week picker's values, shown looked up.
const char *const thisWeek = "This week";
const char *const lastWeek = "Last week";

// Rows of text beside the cards: inset by the room the cards' shadows take.
QHBoxLayout *hallWeeklyBesideCards() {
    QMargins shadow = CardPainter::shadowMargins();
    auto *row = new QHBoxLayout;
    row->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    return row;
}

std::string monthAndDay(Date date) {
    return formatDate(date, "MMMd", interfaceLocale());
}

// Decides whether Share is enabled. One non-zero sum is enough to make a week count as filled;
// badges are not considered.
bool isEmpty(const FlameWeek &week) {
    return week.seconds() == 0 && week.stops() == 0 && week.folders() == 0;
}

} // namespace

// The week's end is the first moment after it, so one second is taken off to name the last day. A
// week from Mar 3 to Mar 10 at midnight ends at 23:59:59 on Mar 9 and reads "Mar 3 – Mar 9".
std::string HallWeekly::rangeText(const FlameWeek &week) {
    return monthAndDay(week.start) + " \u2013 " + monthAndDay(Date{week.end.secondsSince2001 - 1});
}

// Both callbacks must be set: they are called without a check, and calling an empty std::function
// throws.
HallWeekly::HallWeekly(std::function<void(int offset)> chooseOffset, std::function<void()> share, QWidget *parent)
    : QWidget(parent), m_chooseOffset(std::move(chooseOffset)), m_onShare(std::move(share)) {
    QMargins shadow = CardPainter::shadowMargins();
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // The first card brings its own shadow room at the top, so that is subtracted to keep a
    // visible gap of 12.
    stack->setSpacing(12 - shadow.top());

    auto *header = hallWeeklyBesideCards();
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new PaletteLabel(Fonts::rounded(17, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::elide, this);
    m_range = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::elide, this);
    titles->addWidget(m_title);
    titles->addWidget(m_range);
    header->addLayout(titles, 1);
    m_picker = new MenuPicker(
        [this](const std::string &week) {
            // The picker reports a choice by its English value, not by the translated text. "This
            // week" becomes offset 0 and "Last week" -1; any other value is ignored.
            if (week == thisWeek || week == lastWeek)
                m_chooseOffset(week == thisWeek ? 0 : -1);
        },
        false, this);
    m_picker->setChoices({{thisWeek, lookedUp(thisWeek)}, {lastWeek, lookedUp(lastWeek)}});
    m_picker->setAccessibleName(lookedUp("Week"));
    // A fixed width keeps the header still when the choice changes. The language is read once,
    // here, as are the looked-up texts around it.
    m_picker->setFixedWidth(AppLocalization::shared().language() == AppLanguage::czech ? 150 : 110);
    header->addWidget(m_picker, 0, Qt::AlignVCenter);
    m_share = new SheetButton(SheetButton::Look::prominent, SheetButton::Size::regular, "square.and.arrow.up", this);
    m_share->setText(lookedUp("Share"));
    m_share->setToolTip(lookedUp("Preview and share your weekly roast"));
    m_share->setAccessibleName(lookedUp("Share weekly roast"));
    clickablePointer(m_share);
    connect(m_share, &QAbstractButton::clicked, this, [this] { m_onShare(); });
    header->addWidget(m_share, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    stack->addWidget(makeSummary());
    stack->addWidget(makeRows());
}

// Leaves two gaps for showWeek to fill: the coverage row has no info button yet, because its text
// needs the time zone, and the statistics row is empty until showStats adds the tiles.
QWidget *HallWeekly::makeSummary() {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *words = new QVBoxLayout;
    words->setSpacing(7);
    m_headline =
        new PaletteLabel(Fonts::rounded(21, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap, content);
    words->addWidget(m_headline);
    m_coverageRow = new QHBoxLayout;
    m_coverageRow->setSpacing(4);
    m_coverage = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line, content);
    m_coverageRow->addWidget(m_coverage, 0, Qt::AlignVCenter);
    m_coverageRow->addStretch(1);
    words->addLayout(m_coverageRow);
    top->addLayout(words, 1);
    m_artwork = new FlameArtwork({MascotMood::calm, FlameExpression::suspicious}, Palette::orange,
                                 {FlameArtwork::standardInner(), FlameArtwork::standardInner()}, content);
    m_artwork->setFixedSize(59, 76);
    top->addWidget(m_artwork, 0, Qt::AlignVCenter);
    stack->addLayout(top);
    stack->addWidget(new Hairline(Qt::Horizontal, content, 0.12));
    m_statRow = new QHBoxLayout;
    m_statRow->setSpacing(14);
    stack->addLayout(m_statRow);
    return new Surface(content, 18, std::nullopt, this);
}

QWidget *HallWeekly::makeRows() {
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    m_peak = weeklyRow(stack, "Peak whole machine CPU");
    stack->addWidget(new Hairline(Qt::Horizontal, content, 0.12));
    m_app = weeklyRow(stack, "Biggest app appetite");
    return new Surface(content, 16, std::nullopt, this);
}

// The label at the leading edge, the value (two lines at most) at the
// trailing one, on a first baseline.
PaletteLabel *HallWeekly::weeklyRow(QVBoxLayout *into, const char *label) {
    // parentWidget gives the widget a layout is installed on, so the layout passed in must already
    // belong to one. makeRows meets this by constructing its stack on the content widget.
    QWidget *content = into->parentWidget();
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *name = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::line, content);
    name->setText(lookedUp(label));
    row->addWidget(name, 0, Qt::AlignTop);
    auto *value =
        new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::wrap, content);
    value->setMaximumLines(2);
    value->setAlignment(Qt::AlignRight);
    // The value takes all the width the label leaves, which is what lets its text align right and
    // wrap late.
    row->addWidget(value, 1, Qt::AlignTop);
    into->addLayout(row);
    return value;
}

void HallWeekly::showWeek(const FlameWeek &week, int offset, const std::string &timezone) {
    // Any offset other than 0 is worded as last week, here and in the picker below, so the two
    // agree.
    m_title->setText(lookedUp(offset == 0 ? "This week, on your computer." : "Last week, on your computer."));
    m_range->setText(lookedUp(rangeText(week)));
    setPlainHelp(m_range, lookedUp(timezone));
    m_picker->setCurrentValue(offset == 0 ? thisWeek : lastWeek);
    m_share->setEnabled(!isEmpty(week));

    m_headline->setText(lookedUp(week.headline()));
    m_coverage->setText(lookedUp(week.coverage()));
    // The button's explanation contains the time zone and is fixed when it is made, so a new zone
    // needs a new button. An unchanged zone keeps the existing one across refreshes.
    if (m_info == nullptr || timezone != m_timezone) {
        // On the first call this deletes a null pointer, which does nothing. Later, deleting the
        // widget also takes it out of the row, so the insertion below finds the same positions as
        // before.
        delete m_info;
        m_timezone = timezone;
        m_info = new HallInfoButton("Weekly measurements",
                                    "Only time this app was monitoring is included. Weeks follow " + timezone +
                                        ". CPU measures activity, not temperature. Trash totals count measured "
                                        "folder sizes, not disk space freed.",
                                    m_coverage->parentWidget());
        // Position 1 lies between the coverage label at 0 and the stretch after it, which keeps
        // the button right beside the text.
        m_coverageRow->insertWidget(1, m_info, 0, Qt::AlignVCenter);
    }
    // Stopped servers alone do not please the flame: 4 stops with no ghosts and no folders still
    // give the suspicious face, while a single folder gives the delighted one.
    bool cleared = week.ghosts() > 0 || week.folders() > 0;
    m_artwork->setFace({MascotMood::calm, cleared ? FlameExpression::delighted : FlameExpression::suspicious});
    showStats(week);

    m_peak->setText(lookedUp(Display::cpu(week.peakCPU())));
    std::optional<FlameRecord> top = week.topApp();
    // The app's name as written; the figure is ours.
    m_app->setText(top ? QString::fromStdString(outsideText(top->label)) + " \u00B7 " +
                             lookedUp(Display::cpu(top->value))
                       : lookedUp("No app readings yet"));
}

// Tiles are made with their texts: only a change makes them anew.
void HallWeekly::showStats(const FlameWeek &week) {
    // These strings are both the tiles' contents and the key that tells whether anything changed.
    // A negative folder count is raised to 0 before the cast, since -1 as a size_t would become a
    // huge number.
    std::vector<std::string> texts = {
        std::to_string(week.stops()),
        std::to_string(week.ghosts()) + " possibly forgotten",
        hallBytes(week.trashBytes()),
        countedText(static_cast<std::size_t>(std::max<std::int64_t>(week.folders(), 0)), "reviewed folder",
                    "reviewed folders"),
        std::to_string(week.badges),
    };
    // Before the first call m_statTexts has no elements and cannot equal a list of five, so the
    // tiles are made even for a week of zeros.
    if (texts == m_statTexts)
        return;
    m_statTexts = texts;
    // Deleting a tile removes it from m_statRow, so the new ones fill the row from the left. Until
    // m_stats is assigned below it holds dangling pointers, so nothing may read it in between.
    for (WeekStat *stat : m_stats)
        delete stat;
    // The artwork sits directly on the summary card's content widget, which is also the parent the
    // tiles need.
    QWidget *content = m_artwork->parentWidget();
    m_stats = {new WeekStat(texts[0], "Servers stopped", texts[1], "power", content),
               new WeekStat(texts[2], "Moved to Trash", texts[3], "trash", content),
               new WeekStat(texts[4], "Badges earned", "A little proof. A lot of pride.", "medal", content)};
    for (WeekStat *stat : m_stats)
        m_statRow->addWidget(stat, 1, Qt::AlignTop);
}

} // namespace caldrix
