/*
 * Builds the widgets of the stop dialog once and from then on only updates them. refresh makes a
 * StopSheetModel from the plan, the store's results and its running flag, pushes it into labels,
 * rows and buttons, and then fits the sheet's size. Button clicks go through stop or dismiss to
 * StopActions, and the store's changes come back through subscriptions that call refresh or close
 * the sheet. The only progress state kept here is m_forcing, which is set before a stop starts
 * because the waiting text depends on it.
 */
#include "app/stop/views/StopSheet.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/LazyRowList.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/Spinner.h"
#include "app/components/SymbolMark.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreStopping.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int listPadding = 14;
// Labels made ahead for the notes. The model gives at most two; refresh would drop any beyond this
// number, so raise it along with the model.
constexpr int noteLines = 2;

// The target list's ground: the primary colour at 2.5 % in a rounded
// rectangle behind the scroll area.
class ListGround : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // Without it the curved corners would show steps.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 12),
                         Palette::withOpacity(Palette::primary.in(this), 0.025));
    }
};

} // namespace

// One target: its name verbatim, its pid and, once a result names it, the
// outcome with the result's detail as hover help.
class StopSheet::TargetRow : public QWidget {
public:
    explicit TargetRow(QWidget *parent) : QWidget(parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_name = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::elide, this);
        m_pid = new PaletteLabel(Fonts::monospaced(10), Palette::secondary, PaletteLabel::Fit::line, this);
        m_outcome = new PaletteLabel(Fonts::system(10), Palette::mint, PaletteLabel::Fit::line, this);
        row->addWidget(m_name, 0, Qt::AlignVCenter);
        row->addWidget(m_pid, 0, Qt::AlignVCenter);
        // The stretch keeps the pid next to the name and pushes the outcome to the right edge.
        row->addStretch(1);
        row->addWidget(m_outcome, 0, Qt::AlignVCenter);
    }

    // Called again on each refresh for the same row, so it must also undo what an earlier call
    // set. The name is filtered by outsideText but not looked up, since it is not one of the app's
    // own texts.
    void showRow(const StopSheetModel::Row &shown) {
        QString name = QString::fromStdString(outsideText(shown.name));
        m_name->setText(name);
        // The label may elide the name; the help still gives it whole.
        setPlainHelp(m_name, name);
        m_pid->setText(lookedUp(shown.pid));
        m_outcome->setVisible(shown.outcome.has_value());
        // Clears text and help as well as hiding, so that no earlier outcome lingers in the label.
        if (!shown.outcome) {
            m_outcome->setText({});
            setPlainHelp(m_outcome, {});
            return;
        }
        OutcomeLook look = outcomeLook(*shown.outcome);
        m_outcome->setText(lookedUp(look.label));
        m_outcome->setColor(look.color);
        setPlainHelp(m_outcome, shown.detail.empty() ? QString() : lookedUpWithNames(shown.detail));
    }

    Entry entry() const {
        // isHidden tells the label's own flag, whatever its parents do, so the entry is right even
        // before the sheet is on screen.
        bool result = !m_outcome->isHidden();
        return {m_name->text(), m_pid->text(), result ? m_outcome->text() : QString(),
                result ? m_outcome->color() : QColor(), m_outcome->accessibleDescription()};
    }

private:
    PaletteLabel *m_name;
    PaletteLabel *m_pid;
    PaletteLabel *m_outcome;
};

// The sheet keeps its own plan, so it can go on drawing after the store's plan has changed. The
// rows are made once from that plan's targets, which therefore must not change later. The first
// refresh stands at the end because it touches every widget made above it.
StopSheet::StopSheet(const StoreStopping &stopping, StopActions &stops, StopPlan plan, QWidget *parent)
    : GuardedSheet(parent), m_stopping(stopping), m_stops(stops), m_plan(std::move(plan)) {
    m_symbol = new SymbolMark("stop.circle", 28, Palette::orange, this);
    QVBoxLayout *stack = stackWithHeader(m_symbol, PaletteLabel::Fit::elide, m_title, m_subtitle);

    m_origin = new PaletteLabel(Fonts::system(11), Palette::mint, PaletteLabel::Fit::elide, this);
    stack->addWidget(m_origin);
    m_scope = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap, this);
    stack->addWidget(m_scope);
    stack->addWidget(makeList());
    stack->addWidget(makeStatus());

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_dismiss = new SheetButton(SheetButton::Look::bordered, this);
    m_force = new SheetButton(SheetButton::Look::destructive, this);
    m_quit = new SheetButton(SheetButton::Look::prominent, this);
    for (SheetButton *button : {m_dismiss, m_force, m_quit})
        buttons->addWidget(button);
    // A stop starts on a click or Space, never on a stray Return.
    m_force->refuseReturn();
    m_quit->refuseReturn();
    stack->addLayout(buttons);

    connect(m_dismiss, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(m_force, &QPushButton::clicked, this, [this] { stop(true); });
    connect(m_quit, &QPushButton::clicked, this, [this] { stop(false); });
    onLanguageChange(this, [this] { refresh(); });

    auto follow = [this] { refresh(); };
    // The subscriptions are kept in a member, since a local one would end with the constructor.
    m_subscriptions.push_back(m_stopping.isStopping.observe(follow));
    m_subscriptions.push_back(m_stopping.stopResults.observe(follow));
    // Closes the sheet when the store's plan is gone or has another id. It calls done itself
    // instead of dismiss, which would refuse during a running stop and would call dismissStop on a
    // plan that is no longer this sheet's. A sheet that is not visible is left alone.
    m_subscriptions.push_back(m_stopping.stopPlan.observe([this] {
        const std::optional<StopPlan> &shown = m_stopping.stopPlan.get();
        if ((!shown || shown->id != m_plan.id) && isVisible())
            done(QDialog::Rejected);
    }));
    refresh();
}

StopSheet::~StopSheet() = default;

// Makes one row per target in plan order. refresh later pairs rows and model entries by index, so
// this order matters.
QWidget *StopSheet::makeList() {
    auto *ground = new ListGround(this);
    auto *layout = new QVBoxLayout(ground);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea(ground);
    slimScrollArea(m_list, 12);
    m_list->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    rows->setSpacing(10);
    for (std::size_t index = 0; index < m_plan.targets.size(); ++index) {
        auto *row = new TargetRow(column);
        m_rows.push_back(row);
        rows->addWidget(row);
    }
    // Takes up spare height, so the rows stay together at the top.
    rows->addStretch(1);
    // The column was made without a parent; the scroll area takes ownership of it here.
    m_list->setWidget(column);
    // setWidget turns the fill on; the ground behind shows through.
    column->setAutoFillBackground(false);
    layout->addWidget(m_list);
    return ground;
}

// Progress line and notes share one place. The model gives progress only while a stop runs and
// notes only otherwise, so the two do not show together and need no spacing between them.
QWidget *StopSheet::makeStatus() {
    auto *status = new QWidget(this);
    m_status = status;
    auto *column = new QVBoxLayout(status);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progressLine = new QWidget(status);
    auto *progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    m_spinner = new Spinner(16, m_progressLine);
    progress->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_progressText = new PaletteLabel(Fonts::system(11), Palette::primary, PaletteLabel::Fit::wrap, m_progressLine);
    progress->addWidget(m_progressText, 1);
    column->addWidget(m_progressLine);
    m_notes = new QWidget(status);
    auto *notes = new QVBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(5);
    for (int line = 0; line < noteLines; ++line) {
        m_noteLines.push_back(
            new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, m_notes));
        notes->addWidget(m_noteLines.back());
    }
    column->addWidget(m_notes);
    return status;
}

// Made afresh from the store's current values on each call, so it cannot lag behind them.
StopSheetModel StopSheet::model() const {
    return StopSheetModel::make(m_plan, m_stopping.stopResults.get(), m_stopping.isStopping.get(), m_forcing);
}

void StopSheet::refresh() {
    StopSheetModel shown = model();
    m_symbol->setSymbol(shown.symbol);
    m_title->setText(lookedUp(shown.title));
    m_subtitle->setText(lookedUp(shown.subtitle));
    m_origin->setVisible(shown.origin.has_value());
    m_origin->setText(shown.origin ? lookedUp(*shown.origin) : QString());
    // Names may be cut short on these lines.
    for (PaletteLabel *line : {m_title, m_subtitle, m_origin})
        setPlainHelp(line, line->text());
    m_scope->setText(lookedUp("Stops only the processes below. Related work may be interrupted. Your IDE, terminal "
                              "and other projects stay open."));
    // Both bounds are checked, though the two lists come from the same plan and have equal length.
    for (std::size_t index = 0; index < m_rows.size() && index < shown.rows.size(); ++index)
        m_rows[index]->showRow(shown.rows[index]);
    // As tall as the rows now shown, up to the ceiling.
    QLayout *rows = m_list->widget()->layout();
    // Drops the cached size, as the rows may just have gained or lost an outcome.
    rows->invalidate();
    // Rows needing 180 get 180; rows needing 400 get 220 and scroll.
    m_list->setFixedHeight(std::min(rows->totalSizeHint().height(), listCeiling));

    // Without a line to show the area takes no room, not even its spacing.
    m_status->setVisible(shown.progress.has_value() || !shown.notes.empty());
    m_progressLine->setVisible(shown.progress.has_value());
    m_progressText->setText(shown.progress ? lookedUp(*shown.progress) : QString());
    m_notes->setVisible(!shown.notes.empty());
    // After a Quit with survivors there is one note, so the second label is hidden and emptied.
    for (std::size_t line = 0; line < m_noteLines.size(); ++line) {
        bool present = line < shown.notes.size();
        m_noteLines[line]->setVisible(present);
        m_noteLines[line]->setText(present ? lookedUp(shown.notes[line]) : QString());
    }

    m_dismiss->setText(lookedUp(shown.dismissLabel));
    m_force->setText(lookedUp("Force Quit"));
    m_quit->setText(lookedUp("Quit"));
    // Shown and enabled are set apart: during a stop the buttons stay in place but take no clicks.
    for (auto [button, state] :
         {std::pair{m_dismiss, shown.dismiss}, std::pair{m_force, shown.force}, std::pair{m_quit, shown.quit}}) {
        button->setVisible(state.shown);
        button->setEnabled(state.enabled);
    }
    // The height follows the content at the sheet's fixed width. The inner
    // layouts learn of shown and hidden lines only from posted events: their
    // cached heights would still be the last phase's.
    for (QLayout *inner : findChildren<QLayout *>())
        inner->invalidate();
    layout()->invalidate();
    // Wrapped labels grow taller as the width shrinks, so the height has to be asked for at the
    // sheet's own width. The plain hint serves only when no item depends on width.
    int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(sheetWidth) : layout()->totalSizeHint().height();
    setFixedSize(sheetWidth, height);
}

// The flag must be set before executeStop: the change of isStopping triggers a refresh, which
// picks its waiting text by it. If a Quit left survivors and Force Quit follows, the old value
// would announce an ordinary wait.
void StopSheet::stop(bool force) {
    m_forcing = force;
    refresh();
    m_stops.executeStop(force);
}

// Does nothing while a stop runs, so its outcome cannot be dismissed before it is known.
void StopSheet::dismiss() {
    if (m_stopping.isStopping.get())
        return;
    m_stops.dismissStop();
    // Clearing the store's plan may already have closed the sheet through the stopPlan observer;
    // the check avoids a second done.
    if (isVisible())
        done(QDialog::Rejected);
}

// The same flag that dismiss tests, read from the store at each call.
bool StopSheet::busy() const {
    return m_stopping.isStopping.get();
}

QString StopSheet::symbol() const {
    return QString::fromStdString(m_symbol->symbol());
}
QString StopSheet::title() const {
    return m_title->text();
}
QString StopSheet::subtitle() const {
    return m_subtitle->text();
}
QString StopSheet::origin() const {
    // isVisibleTo asks whether the label would show once the sheet does, so this also works before
    // the sheet is opened.
    return m_origin->isVisibleTo(this) ? m_origin->text() : QString();
}
QString StopSheet::progress() const {
    // The text label itself is never hidden, so the line around it is what gets tested.
    return m_progressLine->isVisibleTo(this) ? m_progressText->text() : QString();
}

QStringList StopSheet::notes() const {
    QStringList shown;
    if (!m_notes->isVisibleTo(this))
        return shown;
    for (const PaletteLabel *line : m_noteLines)
        if (line->isVisibleTo(this))
            shown << line->text();
    return shown;
}

int StopSheet::listHeight() const {
    return m_list->height();
}

// In plan order, including rows that are scrolled out of view.
std::vector<StopSheet::Entry> StopSheet::entries() const {
    std::vector<Entry> shown;
    for (const TargetRow *row : m_rows)
        shown.push_back(row->entry());
    return shown;
}

} // namespace caldrix
