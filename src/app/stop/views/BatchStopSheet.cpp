/*
 * Builds a dialog from one batch stop plan: the constructor lays out the widgets and copies the
 * targets into m_targets, whose order and contents then stay fixed. Whatever depends on the store
 * or the language is set by refresh(), which recomputes it from scratch whenever an observed value
 * or the language changes. The buttons merely call StopActions; their effect comes back through
 * the store's observed values. Both the rows and entries() take their texts from targetLook(), so
 * a row that is not built yet is still described as it would appear.
 */
#include "app/stop/views/BatchStopSheet.h"

#include "app/components/Fonts.h"
#include "app/components/GroupIcons.h"
#include "app/components/LazyRowList.h"
#include "app/components/OutsideText.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/Spinner.h"
#include "app/components/Symbols.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreBatchStop.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <cmath>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr double batchStopSheetRowHeight = 68; // list height per target
constexpr double projectlessRowHeight = 54;    // a row without a project line, before it is measured
constexpr double listCeiling = 270;            // then it scrolls
constexpr double markSide = 22; // an application's letter tile; the terminal symbol is centred in as much

struct BatchOutcomeLook {
    const char *label;
    // Picks the outcome's colour in outcomeColor(): mint when true, the warning colour when false.
    bool gone;
};

BatchOutcomeLook batchOutcomeLook(StopOutcome outcome) {
    switch (outcome) {
    case StopOutcome::stopped:
        return {"Stopped", true};
    case StopOutcome::alreadyStopped:
        return {"Already stopped", true};
    case StopOutcome::stillRunning:
        return {"Still running", false};
    case StopOutcome::identityChanged:
        return {"Changed \u00B7 skipped", false};
    case StopOutcome::denied:
        return {"Access denied", false};
    // Leaves the switch for the shared return below, which also catches a value outside the enum.
    // Without a default label, a compiler can warn when a new outcome has no case here.
    case StopOutcome::failed:
        break;
    }
    return {"Failed", false};
}

// A symbol drawn at a fixed size in a colour of the palette, centred in a
// square frame (by default just the symbol's).
class SymbolView : public QWidget {
public:
    SymbolView(std::string name, double size, AdaptiveColor color, QWidget *parent = nullptr, double frame = 0)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_color(std::move(color)) {
        // Rounded up so the symbol is never clipped, and never smaller than the symbol itself. A
        // 16 symbol in a frame of 22 gives a 22 square with 3 free on each side; a 28 symbol
        // without a frame gives 28.
        int side = static_cast<int>(std::ceil(std::max(size, frame)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF square(0, 0, m_size, m_size);
        // The centre is taken in floating point because QRect::center() rounds down: for a side of
        // 22 it would give 10 instead of 11 and shift the symbol.
        square.moveCenter(QRectF(rect()).center());
        Symbols::draw(painter, square, m_name, m_color.in(this));
    }

private:
    std::string m_name;
    double m_size;
    AdaptiveColor m_color;
};

// What a target's row shows that follows the language and the results.
struct TargetLook {
    QString pid;
    QString projectTip;
    std::optional<BatchOutcomeLook> outcome; // with a result for the target
    QString outcomeTip;                      // the result's detail; empty for none
};

// Computes the changeable part of a row without needing a widget. outcome stays empty both before
// any results and when the results hold none for this target.
TargetLook targetLook(const StopTarget &target, const std::optional<std::string> &project,
                      const std::optional<std::vector<StopResult>> &results) {
    TargetLook look;
    look.pid = lookedUp("PID " + std::to_string(target.identity.pid));
    if (project)
        look.projectTip = lookedUp(outsideText(*project));
    if (!results)
        return look;
    const std::string id = target.id();
    // Matched by id, not by position, so the results may come in another order than the plan's.
    // The first match wins.
    for (const StopResult &result : *results)
        if (result.target.id() == id) {
            look.outcome = batchOutcomeLook(result.outcome);
            if (!result.detail.empty())
                look.outcomeTip = lookedUpWithNames(result.detail);
            break;
        }
    return look;
}

// The test for a missing outcome must come first, as it guards the access to gone. A missing
// outcome gives mint, which no one sees in a row because showResult() hides the label then.
AdaptiveColor outcomeColor(const std::optional<BatchOutcomeLook> &outcome) {
    return !outcome || outcome->gone ? Palette::mint : Palette::warningText;
}

} // namespace

// One target: its symbol, name, pid, project and outcome.
class BatchStopSheet::TargetRow : public QWidget {
public:
    // Creates the labels and sets the name and project, which do not change; pid, outcome and
    // tooltips stay unset until showResult() runs, so a new row needs that call before it is
    // shown.
    TargetRow(const Target &shown, QWidget *parent) : QWidget(parent), m_target(shown) {
        const StopTarget &target = shown.target;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 10, 12, 10); // clear of the scroll indicator
        row->setSpacing(10);
        // The cast gives both branches a common pointer type, without which the conditional would
        // not compile. Both marks are meant to take markSide, so the names line up below each
        // other.
        QWidget *mark = shown.application ? static_cast<QWidget *>(new LetterTileView(target.name, markSide, this))
                                          : new SymbolView("terminal", 16, Palette::orange, this, markSide);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_name = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::elide, this);
        m_name->setText(QString::fromStdString(outsideText(target.name)));
        texts->addWidget(m_name);
        m_pid = new PaletteLabel(Fonts::monospaced(10), Palette::secondary, PaletteLabel::Fit::line, this);
        texts->addWidget(m_pid);
        if (shown.project) {
            m_project = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::elide, this);
            m_project->setText(QString::fromStdString(outsideText(*shown.project)));
            texts->addWidget(m_project);
        }
        // The stretch of 1 hands the spare width to the texts, while the outcome keeps the width
        // it needs at the right edge.
        row->addLayout(texts, 1);
        m_outcome = new PaletteLabel(Fonts::system(11), Palette::mint, PaletteLabel::Fit::line, this);
        row->addWidget(m_outcome, 0, Qt::AlignVCenter);
        column->addLayout(row);
        // Reserves one pixel of height at the bottom of the row and paints nothing itself;
        // paintEvent() of the row fills its geometry. It has to stay unfilled, since a child is
        // painted over its parent and would cover the line.
        auto *divider = new QWidget(this);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(false);
        m_divider = divider;
        column->addWidget(divider);
    }

    // Sets everything again on each call, so it serves a new row, a language change and new
    // results alike. If the results are withdrawn, the outcome is hidden and its text cleared.
    void showResult(const std::optional<std::vector<StopResult>> &results) {
        TargetLook look = targetLook(m_target.target, m_target.project, results);
        m_pid->setText(look.pid);
        // Null when the target has no project line.
        if (m_project)
            setPlainHelp(m_project, look.projectTip);
        m_outcome->setVisible(look.outcome.has_value());
        m_outcome->setText(look.outcome ? lookedUp(look.outcome->label) : QString());
        m_outcome->setColor(outcomeColor(look.outcome));
        setPlainHelp(m_outcome, look.outcomeTip);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QColor line = Palette::withOpacity(Palette::primary.in(this), 0.12);
        painter.fillRect(m_divider->geometry(), line);
    }

private:
    const Target &m_target; // The sheet's, which outlives its rows.
    PaletteLabel *m_name;
    PaletteLabel *m_pid;
    PaletteLabel *m_project = nullptr;
    PaletteLabel *m_outcome;
    QWidget *m_divider;
};

// batchStop, monitoring and stops are kept as references and must outlive the sheet. The plan is
// kept by value, so the listed targets do not change when the store's plan does.
BatchStopSheet::BatchStopSheet(const StoreBatchStop &batchStop, const StoreMonitoring &monitoring, StopActions &stops,
                               BatchStopPlan plan, QWidget *parent)
    : GuardedSheet(parent), m_batchStop(batchStop), m_monitoring(monitoring), m_stops(stops), m_plan(std::move(plan)) {
    QVBoxLayout *stack = stackWithHeader(new SymbolView("stop.circle", 28, Palette::orange, this),
                                         PaletteLabel::Fit::line, m_title, m_subtitle);

    auto *included = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap, this);
    // The English text stays on the label as a property, because a language change has to look it
    // up again from the source and not from the translation on display.
    included->setProperty("english", "Only the items listed below are included. Shared workers appear once.");
    stack->addWidget(included);

    std::vector<StopTarget> targets = m_plan.targets();
    std::vector<std::string> ids;
    for (const StopTarget &target : targets) {
        bool application =
            std::any_of(m_plan.applications.begin(), m_plan.applications.end(),
                        [&](const BatchApplicationStop &stop) { return stop.target.id() == target.id(); });
        std::optional<std::string> project;
        // The search ends at the first process plan that holds the target, so a worker shared by
        // two plans shows the project of the earlier one.
        for (const StopPlan &processes : m_plan.processes)
            if (std::any_of(processes.targets.begin(), processes.targets.end(),
                            [&](const StopTarget &member) { return member.id() == target.id(); })) {
                project = processes.project;
                break;
            }
        // Rows never change places: their place in the plan names them.
        ids.push_back(std::to_string(m_targets.size()));
        m_targets.push_back({target, application, std::move(project)});
    }
    // Rows are made as they come into view: a plan of hundreds of targets
    // builds a screenful.
    m_list = new LazyRowList({[this](std::size_t index) {
                                  // The row keeps a reference to its element of m_targets, so that
                                  // vector must not grow or shrink once rows can be built. The
                                  // loop above fills it before the list exists.
                                  auto *row = new TargetRow(m_targets.at(index), nullptr);
                                  row->showResult(m_batchStop.batchStopResults.get());
                                  return row;
                              },
                              [this](QWidget *row, std::size_t) {
                                  // The cast holds because the function above makes nothing but
                                  // TargetRow widgets for this list.
                                  static_cast<TargetRow *>(row)->showResult(m_batchStop.batchStopResults.get());
                              },
                              [this](std::size_t index, int) {
                                  return static_cast<int>(m_targets.at(index).project ? batchStopSheetRowHeight
                                                                                      : projectlessRowHeight);
                              }},
                             this);
    // Not a Tab stop of its own: Tab goes to the buttons.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setRows(std::move(ids));
    // Counts 68 for each target, with or without a project: one target gives 68 and three give
    // 204, while four would need 272 and are held at 270.
    m_list->setFixedHeight(
        static_cast<int>(std::min(static_cast<double>(targets.size()) * batchStopSheetRowHeight, listCeiling)));
    stack->addWidget(m_list);

    // Spinner and text share one parent widget, so refresh() shows or hides them together, and
    // progress() and note() can ask that one widget.
    m_progressLine = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressLine);
    progress->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(16, m_progressLine);
    progress->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_progressText = new PaletteLabel(Fonts::system(11), Palette::primary, PaletteLabel::Fit::wrap, m_progressLine);
    progress->addWidget(m_progressText, 1);
    stack->addWidget(m_progressLine);
    m_note = new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap, this);
    stack->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_preview = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line, this);
    buttons->addWidget(m_preview, 0, Qt::AlignVCenter);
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

    QObject::connect(m_dismiss, &QPushButton::clicked, this, [this] { dismiss(); });
    // The flag is the one difference between the two stop buttons: true for a forced stop, false
    // for one that lets applications ask first.
    QObject::connect(m_force, &QPushButton::clicked, this, [this] { m_stops.executeBatchStop(true); });
    QObject::connect(m_quit, &QPushButton::clicked, this, [this] { m_stops.executeBatchStop(false); });
    onLanguageChange(this, [this, included] {
        included->setText(lookedUp(included->property("english").toString().toStdString()));
        refresh();
    });
    included->setText(lookedUp(included->property("english").toString().toStdString()));

    auto follow = [this] { refresh(); };
    m_subscriptions.push_back(m_batchStop.isBatchStopping.observe(follow));
    m_subscriptions.push_back(m_batchStop.batchStopResults.observe(follow));
    m_subscriptions.push_back(m_monitoring.isPreview().observe(follow));
    // Closes the sheet when the store's plan is cleared and also when another plan takes its
    // place; a change that keeps the same id leaves it open.
    m_subscriptions.push_back(m_batchStop.batchStopPlan.observe([this] {
        const std::optional<BatchStopPlan> &shown = m_batchStop.batchStopPlan.get();
        if (!shown || shown->id != m_plan.id)
            done(QDialog::Rejected);
    }));
    // Must come after the whole construction, since it uses every label and button, the list and
    // m_targets. It also gives the sheet its first size.
    refresh();
}

BatchStopSheet::~BatchStopSheet() = default;

BatchStopSheet::Phase BatchStopSheet::phase() const {
    // Checked before the results, which may still be those of an earlier run: forcing the
    // survivors to quit then shows the closing phase, not the old results.
    if (m_batchStop.isBatchStopping.get())
        return Phase::closing;
    return m_batchStop.batchStopResults.get() ? Phase::results : Phase::review;
}

// Counts stillRunning alone. With one target stopped and one denied it is false, so refresh()
// hides both the note and the force button.
bool BatchStopSheet::survivors() const {
    const std::optional<std::vector<StopResult>> &results = m_batchStop.batchStopResults.get();
    return results && std::any_of(results->begin(), results->end(),
                                  [](const StopResult &result) { return result.outcome == StopOutcome::stillRunning; });
}

void BatchStopSheet::refresh() {
    Phase now = phase();
    bool stopping = now == Phase::closing;
    // Kept apart from the phase, because results can be present during closing too; the button
    // labels and visibility below depend on the results, not on the phase.
    bool hasResults = m_batchStop.batchStopResults.get().has_value();
    bool preview = m_monitoring.isPreview().get();
    bool remaining = survivors();

    m_title->setText(lookedUp(now == Phase::closing   ? "Closing the selected items\u2026"
                              : now == Phase::results ? "Here\u2019s what happened."
                                                      : "Ready to give your computer a break?"));
    // Adding up the target counts in m_plan.processes instead would count a worker twice when two
    // of those plans hold it. No merged plan counts as zero.
    std::optional<StopPlan> merged = m_plan.processPlan();
    std::size_t processes = merged ? merged->targets.size() : 0;
    m_subtitle->setText(lookedUp(countedText(m_plan.applications.size(), "app", "apps") + " \u00B7 " +
                                 countedText(processes, "background process", "background processes")));

    // Rows not built yet have no widget and are skipped; they read the current results when the
    // list builds them.
    for (std::size_t index = 0; index < m_targets.size(); ++index)
        if (QWidget *row = m_list->rowWidget(m_list->ids()[index]))
            static_cast<TargetRow *>(row)->showResult(m_batchStop.batchStopResults.get());

    m_progressLine->setVisible(stopping);
    m_progressText->setText(lookedUp("Apps may ask you to save. Waiting for confirmed exits\u2026"));
    // Shown in review and for results with survivors; hidden while closing, where the progress
    // line takes its place, and for results without survivors. In review remaining is false for
    // lack of results, which selects the text explaining the two ways to quit.
    bool noteShown = !stopping && !(now == Phase::results && !remaining);
    m_note->setVisible(noteShown);
    m_note->setText(noteShown ? lookedUp(remaining ? "Some items are still running. Check for save dialogs, or force "
                                                     "quit only those remaining."
                                                   : "Quit lets apps ask you to save. Force Quit closes immediately; "
                                                     "unsaved work may be lost.")
                              : QString());

    m_preview->setVisible(preview);
    m_preview->setText(preview ? lookedUp("Preview \u00B7 actions disabled") : QString());
    m_dismiss->setText(lookedUp(hasResults ? "Done" : "Cancel"));
    m_dismiss->setEnabled(!stopping);
    // The force button stays through a closing phase that follows a review
    // or a result with survivors: the results of the earlier run decide.
    m_force->setVisible(!hasResults || remaining);
    m_force->setText(lookedUp(remaining ? "Force Quit remaining" : "Force Quit"));
    m_force->setEnabled(!stopping && !preview);
    // Once results are in, this button is gone, so a further run from the sheet can only be
    // started with the force button.
    m_quit->setVisible(!hasResults);
    m_quit->setText(lookedUp("Quit selected"));
    m_quit->setEnabled(!stopping && !preview);
    // The height follows the content at the sheet's fixed width.
    layout()->invalidate();
    // Comes after all texts and visibilities are set, as hidden widgets take no room and wrapped
    // labels grow taller with longer text. The width here is the class constant 530, which hides
    // QWidget::width(); a plain size hint could assume another width and give the wrong height for
    // wrapped text.
    int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    setFixedSize(width, height);
}

void BatchStopSheet::dismiss() {
    // The button is disabled during a stop as well; this check covers calls that do not come from
    // the button.
    if (m_batchStop.isBatchStopping.get())
        return;
    // Does not close the sheet directly: that happens in the constructor's observer of
    // batchStopPlan, once the store's plan is cleared.
    m_stops.dismissBatchStop();
}

bool BatchStopSheet::busy() const {
    return m_batchStop.isBatchStopping.get();
}

QString BatchStopSheet::title() const {
    return m_title->text();
}
QString BatchStopSheet::subtitle() const {
    return m_subtitle->text();
}

QString BatchStopSheet::note() const {
    // isVisibleTo(this) answers for the widget's own state even before the sheet is on screen,
    // when isVisible() would be false throughout. The progress line and the note are never both
    // shown, so the order of the two checks loses nothing.
    if (m_progressLine->isVisibleTo(this))
        return m_progressText->text();
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

bool BatchStopSheet::progress() const {
    return m_progressLine->isVisibleTo(this);
}

QString BatchStopSheet::previewLine() const {
    return m_preview->isVisibleTo(this) ? m_preview->text() : QString();
}

int BatchStopSheet::listHeight() const {
    return m_list->height();
}

// Goes through m_targets and not through the list's widgets, since rows out of view may not exist.
// The colour is filled in even without a result and is mint then, so an empty outcome is what
// tells that there is none.
std::vector<BatchStopSheet::Entry> BatchStopSheet::entries() const {
    std::vector<Entry> shown;
    for (const Target &target : m_targets) {
        TargetLook look = targetLook(target.target, target.project, m_batchStop.batchStopResults.get());
        shown.push_back(Entry{target.application ? "app" : "terminal",
                              QString::fromStdString(outsideText(target.target.name)), look.pid,
                              target.project ? QString::fromStdString(outsideText(*target.project)) : QString(),
                              look.outcome ? lookedUp(look.outcome->label) : QString(),
                              outcomeColor(look.outcome).text().in(this), look.outcomeTip});
    }
    return shown;
}

} // namespace caldrix
