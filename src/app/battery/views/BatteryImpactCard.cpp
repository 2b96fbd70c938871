/*
 * Ranks apps by their estimated battery impact, either from the current snapshot or averaged over
 * one battery session. The functions in batteryImpact turn a snapshot or session into rows of
 * data, BatteryImpactRow draws one of them, and BatteryImpactCard decides which source, texts and
 * rows to show. The picker, back and toggle controls only write to the page's observed values,
 * whose observers call refresh(), so the card's state is worked out in that one place and passed
 * to setRows(). The collapsed list keeps row widgets by app id, while the expanded list reads
 * m_rows by index.
 */
#include "app/battery/views/BatteryImpactCard.h"

#include "app/battery/views/BatteryHistoryCards.h"
#include "app/battery/views/BatteryView.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/GroupIcons.h"
#include "app/components/LazyRowList.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SymbolMark.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/battery/BatteryDisplay.h"
#include "core/monitor/MonitorSnapshot.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <set>

namespace caldrix {

namespace {

constexpr double iconSide = 25;
constexpr double rowSpacing = 9;
constexpr double rowPadding = 3;
constexpr double barHeight = 4;
constexpr double figureSpacing = 5;
constexpr double waitingPadding = 18;
constexpr double minimumObserved = 10; // seconds before a session lists its apps
// These English texts are also the values stored in impactPeriod, so they are compared as they
// stand and looked up only for display.
const char *const now = "Now";
const char *const onBattery = "On battery";

QFont nameFont() {
    return Fonts::system(12, QFont::Medium);
}
QFont scoreFont() {
    return Fonts::rounded(12, QFont::DemiBold);
}

// Orders estimates high to low with every non-finite one last, so the order
// stays strict and weak.
bool higher(double a, double b) {
    // Comparing a NaN with > is false both ways, so it would tie with every number and break the
    // ordering a sort needs. Here 3 comes before 2, both come before NaN or infinity, and two
    // non-finite values tie.
    bool finiteA = std::isfinite(a), finiteB = std::isfinite(b);
    if (finiteA != finiteB)
        return finiteA;
    return finiteA && a > b;
}

// Returns a pointer into archive, valid only as long as that archive is; null for no id or for an
// id that is not stored.
const BatterySession *stored(const BatteryArchive &archive, const std::optional<Uuid> &id) {
    if (!id)
        return nullptr;
    for (const BatterySession &session : archive.sessions)
        if (session.id == *id)
            return &session;
    return nullptr;
}

} // namespace

namespace batteryImpact {

// The result points into snapshot.groups, so it must not outlive the snapshot. Groups without an
// estimate are left out, and a snapshot with an error gives an empty list.
std::vector<const ApplicationGroup *> currentGroups(const MonitorSnapshot &snapshot) {
    std::vector<const ApplicationGroup *> groups;
    if (snapshot.error)
        return groups;
    for (const ApplicationGroup &group : snapshot.groups)
        if (group.energyImpact())
            groups.push_back(&group);
    // Every group here has an estimate, so the dereferences hold. Asking higher() both ways finds
    // ties, which then go by id; that keeps equal apps from changing places between snapshots.
    std::stable_sort(groups.begin(), groups.end(), [](const ApplicationGroup *a, const ApplicationGroup *b) {
        double left = *a->energyImpact(), right = *b->energyImpact();
        if (higher(left, right))
            return true;
        if (higher(right, left))
            return false;
        return a->id < b->id;
    });
    return groups;
}

// Picks the selected session, else the open one, else the last one stored. A selected id that is
// not in the archive counts as no selection, so the view falls back instead of going empty. Only
// an archive without sessions leaves choice.session unset.
SessionChoice session(const BatteryDashboard &dashboard, const std::optional<Uuid> &selectedSession) {
    const BatteryArchive &archive = dashboard.archive();
    SessionChoice choice;
    const BatterySession *selected = stored(archive, selectedSession);
    const BatterySession *open = stored(archive, dashboard.currentSessionID);
    const BatterySession *shown = selected != nullptr ? selected : open;
    if (shown == nullptr && !archive.sessions.empty())
        shown = &archive.sessions.back();
    if (shown != nullptr)
        choice.session = *shown;
    // A selected session that is also the current one sets both open and selected. The null test
    // is needed because shown and open also compare equal when both are null.
    choice.open = shown != nullptr && shown == open;
    choice.selected = selected != nullptr;
    choice.openStored = open != nullptr;
    return choice;
}

std::vector<Row> nowRows(const MonitorSnapshot &snapshot) {
    std::vector<const ApplicationGroup *> groups = currentGroups(snapshot);
    std::vector<Row> rows;
    // currentGroups() sorts high to low, so the first estimate is the maximum that all bars are
    // scaled to. Scores of 8, 4 and 2 fill 100, 50 and 25 percent.
    double maximum = groups.empty() ? 1 : groups.front()->energyImpact().value_or(1);
    for (const ApplicationGroup *group : groups)
        rows.push_back({group->id, group->name, group->energyImpact(), maximum, group->energyIncomplete(), *group});
    return rows;
}

// Turns summed score-seconds into averages: 300 over 60 observed seconds is a score of 5. Without
// observed time there is nothing to divide by, so the rows keep their names but have no score.
std::vector<Row> sessionRows(const BatterySession &session, const MonitorSnapshot &snapshot) {
    std::vector<BatteryAppImpact> ranked = session.rankedApps();
    double observed = session.observedSeconds;
    bool measured = observed > 0;
    // Takes the first ranked app as the top of the scale, so it relies on rankedApps() returning
    // the highest score first.
    double maximum = !ranked.empty() && measured ? ranked.front().scoreSeconds / observed : 1;
    std::vector<Row> rows;
    for (const BatteryAppImpact &app : ranked) {
        Row row{app.id, app.name, std::nullopt, maximum, app.partial, std::nullopt};
        if (measured)
            row.score = app.scoreSeconds / observed;
        // Matches the app by id to a group in the current snapshot. One that has since closed
        // finds no match and keeps an empty group, which later gives it the placeholder icon and
        // no inspect button.
        auto running = std::find_if(snapshot.groups.begin(), snapshot.groups.end(),
                                    [&](const ApplicationGroup &group) { return group.id == app.id; });
        if (running != snapshot.groups.end())
            row.group = *running;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The share of the bar to fill, from 0 to 1. A missing or NaN score gives 0, so the painting code
// needs no checks of its own.
double fraction(const Row &row) {
    double score = row.score.value_or(0);
    if (std::isnan(score))
        return 0;
    // The scale does not drop below 1, so that weak scores don't look strong: a top score of 0.4
    // fills 40 percent of its bar, not all of it. A non-finite maximum becomes 1 as well.
    double maximum = std::isfinite(row.maximum) ? std::max(row.maximum, 1.0) : 1.0;
    double share = score / maximum;
    // The clamp turns an infinite score into a full bar and a negative one into an empty bar.
    return std::isnan(share) ? 0 : std::clamp(share, 0.0, 1.0);
}

// The asterisk of a partial reading is added before the lookup, so lookedUp() receives figure and
// mark as one text.
QString scoreText(const Row &row) {
    return lookedUp(BatteryDisplay::score(row.score) + (row.partial ? "*" : ""));
}

} // namespace batteryImpact

// The row starts without data or icon; set() has to run before it has an app to show.
BatteryImpactRow::BatteryImpactRow(std::function<void(const ApplicationGroup &)> inspect, QWidget *parent)
    : QWidget(parent), m_inspectGroup(std::move(inspect)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *button = new SymbolButton("chevron.right", 10, Palette::tertiaryGlyph, this);
    m_inspect = button;
    clickablePointer(m_inspect);
    // Reads m_row at the time of the click, so a row that has since been given another app
    // inspects the new one.
    connect(m_inspect, &QAbstractButton::clicked, this, [this] {
        if (m_row.group)
            m_inspectGroup(*m_row.group);
    });
}

// Gives the row its app, both for new rows and for ones that are reused, so it must bring icon,
// button, texts and positions into line whatever the row showed before.
void BatteryImpactRow::set(const batteryImpact::Row &row) {
    // Read before m_row is overwritten. A missing icon counts as well, so that the first set() for
    // an app without a group creates the placeholder.
    bool hadGroup = m_row.group.has_value() || m_icon == nullptr;
    m_row = row;
    if (m_row.group) {
        // An existing GroupIcon is updated in place. The cast gives null for the placeholder and
        // for no icon at all; then a new icon is made, and deleting a null pointer does nothing.
        if (auto *icon = dynamic_cast<GroupIcon *>(m_icon))
            icon->setGroup(*m_row.group, iconSide);
        else {
            delete m_icon;
            m_icon = new GroupIcon(*m_row.group, iconSide, this);
        }
    } else if (hadGroup || dynamic_cast<GroupIcon *>(m_icon) != nullptr) {
        delete m_icon;
        m_icon = new SymbolMark("app.dashed", iconSide, Palette::secondary, this);
    }
    // Qt leaves a child hidden when it is created under a parent already on screen, so a new icon
    // has to be shown explicitly.
    m_icon->show();
    m_inspect->setVisible(m_row.group.has_value());
    QString inspect = lookedUpWithNames("Inspect " + m_row.name);
    m_inspect->setToolTip(inspect);
    m_inspect->setAccessibleName(inspect);
    setToolTip(lookedUp(m_row.partial ? "Partial reading: some helper processes could not be measured."
                                      : "Relative impact score. Higher means more processor work or wakeups."));
    setAccessibleName(QString::fromStdString(outsideText(m_row.name)) + ", " + shownScore());
    // A new icon has no position yet and no resize event need follow, so the row is laid out here
    // as well as in resizeEvent().
    place();
    update();
}

QString BatteryImpactRow::shownScore() const {
    return batteryImpact::scoreText(m_row);
}

std::string BatteryImpactRow::iconSymbol() const {
    return m_row.group ? std::string() : "app.dashed";
}

// The taller of the icon and the name-and-bar block decides. A 15-high name gives 15 + 5 + 4 = 24,
// so the icon's 25 wins and the row is 25 + 6 = 31 high; an 18-high name gives 27 and a row of 33.
// Static, because the expanded list asks for the height without a row.
int BatteryImpactRow::rowHeight() {
    double figure = QFontMetricsF(nameFont()).height() + figureSpacing + barHeight;
    return static_cast<int>(std::ceil(std::max(iconSide, figure) + 2 * rowPadding));
}

QSize BatteryImpactRow::sizeHint() const {
    return {300, rowHeight()};
}

// Zero width lets the column shrink below the hinted 300; paintEvent() then elides the name.
QSize BatteryImpactRow::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void BatteryImpactRow::resizeEvent(QResizeEvent *) {
    place();
}

// The row has no layout, so the icon at the left and the button at the right are centred by hand.
// In a row 31 high the icon starts at 15.5 - 12.5 = 3.
void BatteryImpactRow::place() {
    double middle = height() / 2.0;
    if (m_icon != nullptr)
        m_icon->setGeometry(0, static_cast<int>(std::lround(middle - iconSide / 2)), static_cast<int>(iconSide),
                            static_cast<int>(iconSide));
    QSize button = m_inspect->sizeHint();
    m_inspect->setGeometry(width() - button.width(), static_cast<int>(std::lround(middle - button.height() / 2.0)),
                           button.width(), button.height());
}

void BatteryImpactRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ColorScheme scheme = Palette::scheme(this);
    double left = iconSide + rowSpacing;
    // The button is visible only for a row with a group, so without one the score and the bar run
    // to the row's edge. The width used here is the one place() gave the button.
    double right = width() - (m_row.group ? m_inspect->width() + rowSpacing : 0);
    double span = std::max(0.0, right - left);
    QFontMetricsF names(nameFont()), scores(scoreFont());
    // Centres the block of name, gap and bar: in a row 33 high with an 18-high name it starts at
    // 16.5 - 13.5 = 3.
    double top = height() / 2.0 - (names.height() + figureSpacing + barHeight) / 2;

    QString score = shownScore();
    double scoreWidth = Fonts::monospacedDigitsWidth(scoreFont(), score);
    painter.setPen(Palette::primary.resolve(scheme));
    Fonts::drawMonospacedDigits(painter, QPointF(right - scoreWidth, top + names.ascent()), scoreFont(), score);
    // The score is drawn whole and the name gets the rest less a gap of 6. It is cut in the
    // middle, so its start and its end both stay readable.
    double nameWidth = std::max(0.0, span - scoreWidth - 6);
    painter.setFont(nameFont());
    QString name = QString::fromStdString(outsideText(m_row.name));
    painter.drawText(QRectF(left, top, nameWidth, names.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     names.elidedText(name, Qt::ElideMiddle, nameWidth));

    QRectF track(left, top + names.height() + figureSpacing, span, barHeight);
    QColor orange = Palette::orange.resolve(scheme);
    painter.setPen(Qt::NoPen);
    painter.fillPath(continuousRoundedRect(track, barHeight / 2), Palette::withOpacity(orange, 0.10));
    // A row without a score, or with a score of 0, shows just the faint track.
    double filled = span * batteryImpact::fraction(m_row);
    if (filled > 0)
        painter.fillPath(continuousRoundedRect(QRectF(track.left(), track.top(), filled, barHeight), barHeight / 2),
                         orange);
}

// Creates all the parts once, including those that are hidden most of the time. refresh() then
// chooses among them, so its first call has to come after everything it touches exists.
BatteryImpactCard::BatteryImpactCard(BatteryView &page, QWidget *parent) : QWidget(parent), m_page(page) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(new Eyebrow("Using the most energy"), 0, Qt::AlignVCenter);
    headerRow->addWidget(page.helpButton(BatteryHelp::impact, "Explain estimated app impact"), 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    header->setFixedHeight(16);
    stack->addWidget(header);
    if (page.rendering()) {
        m_strip = new RenderedSegments({now, onBattery}, page.renderingSession() ? 1 : 0);
        stack->addWidget(m_strip);
    } else {
        m_picker = new SegmentedPicker({lookedUp(now), lookedUp(onBattery)}, [this](int index) {
            // Stores the English constant and not the translated title, so the choice survives a
            // language change. An index other than 1 means the current view.
            m_page.impactPeriod = std::string(index == 1 ? onBattery : now);
        });
        stack->addWidget(m_picker);
    }

    m_lead = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    stack->addWidget(m_lead);
    auto *back = new TextButton(Fonts::system(11), Palette::orange);
    clickablePointer(back);
    // Only clears the selection; the observer of selectedSession then calls refresh(), which hides
    // this button and picks another session.
    connect(back, &QAbstractButton::clicked, this, [this] { m_page.selectedSession = std::nullopt; });
    m_back = back;
    stack->addWidget(m_back, 0, Qt::AlignLeft);
    m_captionRow = new QWidget;
    auto *captionRow = new QHBoxLayout(m_captionRow);
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line);
    m_captionTime = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line);
    captionRow->addWidget(m_caption);
    captionRow->addStretch(1);
    captionRow->addWidget(m_captionTime);
    stack->addWidget(m_captionRow);
    m_waitingBox = new QWidget;
    auto *waiting = new QVBoxLayout(m_waitingBox);
    waiting->setContentsMargins(0, static_cast<int>(waitingPadding), 0, static_cast<int>(waitingPadding));
    m_waiting = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap);
    waiting->addWidget(m_waiting);
    stack->addWidget(m_waitingBox);

    m_collapsed = new QWidget;
    m_collapsedRows = new QVBoxLayout(m_collapsed);
    m_collapsedRows->setContentsMargins(0, 0, 0, 0);
    m_collapsedRows->setSpacing(12);
    stack->addWidget(m_collapsed);
    auto inspect = [this](const ApplicationGroup &group) { m_page.pages().inspect(group); };
    // The three callbacks make a row, give an existing one another app, and tell its height. The
    // first two read m_rows at the index, so m_rows must hold the same rows in the same order as
    // the ids given to this list.
    m_expanded = new LazyRowList(
        {[this, inspect](std::size_t index) {
             auto *row = new BatteryImpactRow(inspect);
             row->set(m_rows[index]);
             return static_cast<QWidget *>(row);
         },
         [this](QWidget *row, std::size_t index) { static_cast<BatteryImpactRow *>(row)->set(m_rows[index]); },
         [](std::size_t, int) { return BatteryImpactRow::rowHeight(); }});
    m_expanded->setSpacing(12);
    m_expanded->setContentMargins(QMargins(0, 0, 5, 0));
    m_expanded->setFixedHeight(expandedHeight);
    stack->addWidget(m_expanded);
    auto *toggle = new TextButton(Fonts::system(11), Palette::orange);
    clickablePointer(toggle);
    connect(toggle, &QAbstractButton::clicked, this, [this] { m_page.allApps = !m_page.allApps.get(); });
    m_toggle = toggle;
    stack->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_note = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    stack->addWidget(m_note);
    stack->addStretch(1);

    m_snapshotChanged = page.monitoring().snapshot.observe([this] { refresh(); });
    m_periodChanged = page.impactPeriod.observe([this] { refresh(); });
    m_allChanged = page.allApps.observe([this] { refresh(); });
    m_sessionChanged = page.selectedSession.observe([this] { refresh(); });
    // refresh() looks up again the texts it sets, so a language change needs no separate path for
    // them.
    onLanguageChange(this, [this] { refresh(); });
    refresh();
}

// A stored period other than the current one counts as the session view, and a render can ask for
// that view whatever the period is.
bool BatteryImpactCard::showsSession() const {
    return m_page.impactPeriod.get() != now || m_page.renderingSession();
}

// rows is what can be listed; count decides whether the toggle appears and what number it names.
// One list at a time gets the rows: the collapsed one as kept widgets, or the expanded one through
// m_rows, while the other is emptied.
void BatteryImpactCard::setRows(std::vector<batteryImpact::Row> rows, std::size_t count) {
    bool all = m_page.allApps.get();
    std::size_t limit = static_cast<std::size_t>(shownRows);
    // When collapsed with count above the limit, only the first rows up to the limit get a widget;
    // rows come ranked, so those are the highest.
    std::size_t built = all || count <= limit ? rows.size() : std::min(rows.size(), limit);
    m_collapsed->setVisible(!all && !rows.empty());
    m_expanded->setVisible(all && !rows.empty());
    // takeAt() hands over the layout item alone. Deleting it leaves the row widget alive in
    // m_kept, and the loop below adds the widgets again in their new order.
    while (m_collapsedRows->count() > 0)
        delete m_collapsedRows->takeAt(0);
    std::set<std::string> kept;
    if (!all)
        for (std::size_t at = 0; at < built; ++at) {
            // A reference into the map: a new id gets a null entry that is filled in just below,
            // while an app already listed keeps its widget from one refresh to the next.
            BatteryImpactRow *&row = m_kept[rows[at].id];
            if (row == nullptr)
                row = new BatteryImpactRow([this](const ApplicationGroup &group) { m_page.pages().inspect(group); },
                                           m_collapsed);
            row->set(rows[at]);
            m_collapsedRows->addWidget(row);
            row->show();
            kept.insert(rows[at].id);
        }
    // Deletes the rows of apps that are no longer listed; when expanded, kept is empty and all of
    // them go. erase() returns the next position, so the loop header has no increment.
    for (auto row = m_kept.begin(); row != m_kept.end();) {
        if (kept.contains(row->first)) {
            ++row;
            continue;
        }
        delete row->second;
        row = m_kept.erase(row);
    }
    // Set before the ids are passed on, since the expanded list's callbacks index into m_rows.
    m_rows = all ? std::move(rows) : std::vector<batteryImpact::Row>();
    std::vector<std::string> ids;
    for (const batteryImpact::Row &row : m_rows)
        ids.push_back(row.id);
    m_expanded->setRows(std::move(ids));
    // With 12 apps and a lower limit the toggle offers "Show all 12". At or below the limit there
    // is nothing more to show, so it is hidden.
    m_toggle->setVisible(count > limit);
    m_toggle->setText(all ? lookedUp("Show fewer") : lookedUp("Show all " + std::to_string(count)));
}

// Works out the whole card from the snapshot and the page's values, whichever of them changed.
// Each path calls setRows() once, also with no rows, so that rows from an earlier view do not stay
// behind.
void BatteryImpactCard::refresh() {
    const MonitorSnapshot &snapshot = m_page.monitoring().snapshot.get();
    if (m_picker != nullptr) {
        m_picker->setTitles({lookedUp(now), lookedUp(onBattery)});
        m_picker->setAccessibleName(lookedUp("Impact period"));
        m_picker->setCurrentIndex(m_page.impactPeriod.get() == now ? 0 : 1);
    }
    bool session = showsSession();
    m_lead->setVisible(!session);
    // The optional parts are hidden first, so each branch has only to show what it needs, even if
    // it returns early.
    m_back->setVisible(false);
    m_captionRow->setVisible(false);
    m_waitingBox->setVisible(false);
    m_note->setVisible(false);
    if (!session) {
        m_lead->setText(lookedUp("Estimated impact · 30-second average"));
        std::vector<batteryImpact::Row> rows = batteryImpact::nowRows(snapshot);
        std::size_t count = rows.size();
        if (rows.empty()) {
            m_waiting->setText(lookedUp("Collecting app readings…"));
            m_waitingBox->setVisible(true);
        }
        setRows(std::move(rows), count);
        // Looks at every group in the snapshot and not just the listed rows, so an incomplete
        // group without an estimate also brings up the note.
        bool incomplete = std::any_of(snapshot.groups.begin(), snapshot.groups.end(),
                                      [](const ApplicationGroup &group) { return group.energyIncomplete(); });
        m_note->setText(lookedUp("Some app or system readings aren’t available."));
        m_note->setVisible(incomplete);
        return;
    }
    batteryImpact::SessionChoice choice = batteryImpact::session(snapshot.battery, m_page.selectedSession.get());
    // Reached only when the archive holds no session at all. No rows and a count of 0 clear both
    // lists and hide the toggle.
    if (!choice.session) {
        m_waiting->setText(lookedUp("Unplug your computer to start a battery session."));
        m_waitingBox->setVisible(true);
        setRows({}, 0);
        return;
    }
    const BatterySession &shown = *choice.session;
    // Clearing the selection leads to the open session if it is stored, else to the last one, as
    // session() picks them; the button's text names the same target.
    if (choice.selected) {
        m_back->setText(lookedUp(choice.openStored ? "Back to current session" : "Back to latest session"));
        m_back->setVisible(true);
    }
    m_caption->setText(lookedUp(choice.open ? "This monitored session" : "Last selected session"));
    m_captionTime->setText(
        QString::fromStdString(formatDate(shown.start, DateStyle::omitted, TimeStyle::shortened, interfaceLocale())));
    m_captionRow->setVisible(true);
    // Written as a negated >= so that a NaN duration also counts as waiting. At 9.5 observed
    // seconds the list is held back; from 10 on it appears, provided the session has apps.
    bool waiting = !(shown.observedSeconds >= minimumObserved) || shown.apps.empty();
    if (waiting) {
        m_waiting->setText(lookedUp("Use your computer on battery for a little while. The app list will build here."));
        m_waitingBox->setVisible(true);
        setRows({}, 0);
    } else {
        setRows(batteryImpact::sessionRows(shown, snapshot), shown.apps.size());
    }
    m_note->setText(lookedUp("Average impact while monitored on battery. Closed apps stay in the list."));
    m_note->setVisible(true);
}

// isVisibleTo() asks whether a part would show if the card did, so the texts come out right even
// when the card itself is not on screen.
std::vector<QString> BatteryImpactCard::shownTexts() const {
    std::vector<QString> texts;
    if (m_lead->isVisibleTo(this))
        texts.push_back(m_lead->text());
    if (m_back->isVisibleTo(this))
        texts.push_back(m_back->text());
    if (m_captionRow->isVisibleTo(this))
        texts.push_back(m_caption->text());
    if (m_waitingBox->isVisibleTo(this))
        texts.push_back(m_waiting->text());
    if (m_toggle->isVisibleTo(this))
        texts.push_back(m_toggle->text());
    if (m_note->isVisibleTo(this))
        texts.push_back(m_note->text());
    return texts;
}

// Reads the collapsed layout, so the rows come in display order, and there are none while the
// expanded list is in use.
std::vector<BatteryImpactRow *> BatteryImpactCard::rows() const {
    std::vector<BatteryImpactRow *> shown;
    for (int at = 0; at < m_collapsedRows->count(); ++at)
        if (auto *row = dynamic_cast<BatteryImpactRow *>(m_collapsedRows->itemAt(at)->widget()))
            shown.push_back(row);
    return shown;
}

} // namespace caldrix
