/*
 * Builds and runs the sheet in which the user ticks cleanup candidates of one project,
 * acknowledges what will happen and sends them to the Trash. Each row's box edits m_chosen, the
 * set of ticked paths; a tick, the acknowledgement and the store's cleaning flag all lead to
 * refresh(), which works out the status line and the enabled buttons afresh. moveToTrash() hands
 * the selection to the store and leaves the sheet open. It closes when the store's review field no
 * longer names this project, or on Cancel, and both ways end in finish(), whose body runs once.
 */
#include "app/storage/views/StorageReviewSheet.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/CheckBox.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/HandOffNote.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SelectableText.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/storage/DiskStorageStore.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/store/StoreMonitoring.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace caldrix {

namespace {

// For paths, names and branches, which belong to the project and not to the app: they go through
// outsideText() and are not looked up as translations.
QString storageReviewSheetOutside(const std::string &name) {
    return QString::fromStdString(outsideText(name));
}

PaletteLabel *storageReviewSheetLabel(QFont font, AdaptiveColor color, QWidget *parent,
                                      PaletteLabel::Fit fit = PaletteLabel::Fit::wrap) {
    return new PaletteLabel(std::move(font), color, fit, parent);
}

// A click on a check box's own words ticks it, as a click on the box does.
class TicksBox : public QObject {
public:
    // The words become the filter's QObject parent, so callers can write a bare "new
    // TicksBox(...)" and keep no pointer: the filter goes when the words go.
    TicksBox(QAbstractButton *box, QWidget *words) : QObject(words), m_box(box) {
        words->installEventFilter(this);
        clickablePointer(words);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // click() takes the same way as a press on the box itself, so toggled is emitted and the
        // sheet's handlers run. Setting a field here instead would leave m_chosen behind.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_box->isEnabled())
            m_box->click();
        // Every release ends here, also one of the right button or one beside a disabled box; only
        // the tick depends on the test above.
        return true;
    }

private:
    QAbstractButton *m_box; // Not owned: a sibling.
};

// The ceiling for sizes in this sheet, 2^63 - 1. Sums stop at it instead of wrapping round, and a
// single size is cut to it before it is formatted.
constexpr std::uint64_t largestSize = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

} // namespace

// One candidate on a card: its box and words, its size and its folder.
class StorageReviewSheet::CandidateRow : public QWidget {
public:
    // The row keeps its own copy of the candidate, since refreshTexts() needs the bucket and the
    // size again after each change of language. The path is set here once, because it is not
    // translated.
    CandidateRow(const StorageCandidate &candidate, QWidget *parent) : QWidget(parent), m_candidate(candidate) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(10);
        box = new CheckBox(QString(), this);
        row->addWidget(box, 0, Qt::AlignVCenter);
        auto *words = new QWidget(this);
        auto *column = new QVBoxLayout(words);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        m_relativePath = storageReviewSheetLabel(Fonts::system(12, QFont::Medium), Palette::primary, words);
        m_relativePath->setMaximumLines(2);
        m_relativePath->setText(storageReviewSheetOutside(candidate.relativePath()));
        // The box is made with an empty text, so without this name a screen reader would have
        // nothing to tell the boxes apart by.
        box->setAccessibleName(m_relativePath->text());
        column->addWidget(m_relativePath);
        m_note = storageReviewSheetLabel(Fonts::system(10), Palette::secondary, words);
        column->addWidget(m_note);
        // Only the path and the note lie inside words. A click on the size does not tick the box,
        // and the folder button keeps its own click.
        new TicksBox(box, words);
        row->addWidget(words, 1, Qt::AlignVCenter);
        m_size = storageReviewSheetLabel(Fonts::system(12), Palette::primary, this, PaletteLabel::Fit::line);
        row->addWidget(m_size, 0, Qt::AlignVCenter);
        folder = new SymbolButton("folder", 13, Palette::secondary, this);
        clickablePointer(folder);
        row->addWidget(folder, 0, Qt::AlignVCenter);
        // Comes last, as it writes to m_note, m_size and folder, which must all exist by now.
        refreshTexts();
    }

    void refreshTexts() {
        m_note->setText(lookedUp(note(m_candidate.bucket)));
        m_size->setText(lookedUp(Display::fileSize(std::min(m_candidate.bytes, largestSize))));
        const QString help = lookedUp("Show this exact folder in the file manager");
        folder->setAccessibleName(help);
        setPlainHelp(folder, help);
    }

    // The texts are copies as shown at this moment, while box and folder point to the live
    // widgets, which still belong to the row.
    Row shown() const { return {box, folder, m_relativePath->text(), m_note->text(), m_size->text()}; }

    CheckBox *box;
    SymbolButton *folder;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 10), Palette::card.in(this));
    }

private:
    StorageCandidate m_candidate;
    PaletteLabel *m_relativePath;
    PaletteLabel *m_note;
    PaletteLabel *m_size;
};

// Each bucket other than dependencies gets the rebuild text, so a bucket added later falls there
// too unless it is given its own case.
std::string StorageReviewSheet::note(StorageBucket bucket) {
    return bucket == StorageBucket::dependencies ? "Reinstall before running this project again"
                                                 : "Rebuilt when the project runs";
}

// The sum saturates: a total too large to hold reads as largestSize, never as a small wrapped
// number. An empty list gives a count of 0 and the size of 0 bytes.
std::string StorageReviewSheet::selectionLine(const std::vector<StorageCandidate> &candidates) {
    std::uint64_t total = 0;
    // Compares with the room left, so the addition itself can't overflow; total never passes
    // largestSize, so the subtraction can't either. With total at largestSize - 10, a candidate of
    // 4 bytes gives largestSize - 6, and one of 25 bytes gives largestSize.
    for (const StorageCandidate &candidate : candidates)
        total = candidate.bytes > largestSize - total ? largestSize : total + candidate.bytes;
    return std::to_string(candidates.size()) + " selected \u00B7 " + Display::fileSize(total);
}

StorageReviewSheet::StorageReviewSheet(const StoreMonitoring &monitoring, DiskStorageStore &disk, StorageProject item,
                                       std::function<void()> closed, QWidget *parent)
    : GuardedSheet(parent), m_monitoring(monitoring), m_disk(disk), m_item(std::move(item)),
      m_closed(std::move(closed)) {
    dressAsSheet(*this);
    setWindowModality(Qt::WindowModal);
    // QDialog::done() honours this flag, so finish() also ends the sheet's life. Whoever opened it
    // must not use a plain pointer to it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *headings = new QVBoxLayout;
    headings->setSpacing(5);
    m_title =
        storageReviewSheetLabel(Fonts::rounded(24, QFont::DemiBold), Palette::primary, this, PaletteLabel::Fit::elide);
    m_subtitle = storageReviewSheetLabel(Fonts::system(12), Palette::secondary, this, PaletteLabel::Fit::elide);
    headings->addWidget(m_title);
    headings->addWidget(m_subtitle);
    header->addLayout(headings, 1);
    m_cancel = new SheetButton(SheetButton::Look::bordered, this);
    clickablePointer(m_cancel);
    header->addWidget(m_cancel, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    auto *path = new SelectableText(Fonts::monospaced(10), Palette::secondary, this);
    path->setText(storageReviewSheetOutside(m_item.path));
    // Held as a plain QWidget, the type the header declares; pathText() casts it back, so nothing
    // but a SelectableText may be stored here.
    m_path = path;
    stack->addWidget(path);
    m_scope = storageReviewSheetLabel(Fonts::system(12), Palette::secondary, this);
    stack->addWidget(m_scope);

    auto *scroll = new QScrollArea(this);
    slimScrollArea(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it
    // together with the rows.
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    for (const StorageCandidate &candidate : m_item.candidates) {
        auto *row = new CandidateRow(candidate, column);
        m_rows.push_back(row);
        rows->addWidget(row);
        // Candidates are told apart by path alone, so the paths within one project must differ.
        // The path is captured by value and does not hang on the loop's reference.
        connect(row->box, &QAbstractButton::toggled, this, [this, path = candidate.path](bool ticked) {
            if (ticked)
                m_chosen.insert(path);
            else
                m_chosen.erase(path);
            refresh();
        });
        connect(row->folder, &QAbstractButton::clicked, this, [this, path = candidate.path, folder = row->folder] {
            m_disk.reveal(path, handOffNote(folder, noFileManagerNote));
        });
    }
    rows->addStretch(1);
    scroll->setWidget(column);
    // As high as the rows at the sheet's inner width (never below their
    // minimum, which the scroll area keeps), up to the ceiling.
    const int inner = width - 2 * 26;
    // The rows were only just added, so the layout is brought up to date before its heights are
    // read.
    rows->activate();
    const int wanted =
        std::max(rows->hasHeightForWidth() ? rows->totalHeightForWidth(inner) : rows->totalSizeHint().height(),
                 rows->totalMinimumSize().height());
    // The list shrinks to short content and scrolls long content: rows that want 150 get 150, rows
    // that want 400 get the ceiling of 220. The inner width measured for is 630 - 52 = 578.
    scroll->setFixedHeight(std::min(wanted, listCeiling));
    // Rows that fit need no bar: one decided before the first layout would stay.
    if (wanted <= listCeiling)
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no candidates the list is hidden, so that it takes no room or spacing in the sheet.
    scroll->setVisible(!m_rows.empty());
    m_list = scroll;
    stack->addWidget(scroll);

    m_trashNote = new MetricSymbolLabel("trash",
                                        "Moves to Trash, not permanent deletion. Space is freed only after you empty "
                                        "Trash.",
                                        Fonts::system(12), Palette::primary, true, this);
    stack->addWidget(m_trashNote);

    auto *acknowledge = new QHBoxLayout;
    acknowledge->setSpacing(8);
    m_acknowledgement = new CheckBox(QString(), this);
    acknowledge->addWidget(m_acknowledgement, 0, Qt::AlignTop);
    m_acknowledgementText = storageReviewSheetLabel(Fonts::system(12), Palette::primary, this);
    new TicksBox(m_acknowledgement, m_acknowledgementText);
    acknowledge->addWidget(m_acknowledgementText, 1);
    stack->addLayout(acknowledge);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // Spinner and text share one parent widget, so refresh() can show or hide both in one step.
    m_progress = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(7);
    m_spinner = new Spinner(12, m_progress);
    progress->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_progressText = storageReviewSheetLabel(Fonts::system(11), Palette::primary, m_progress, PaletteLabel::Fit::line);
    progress->addWidget(m_progressText, 0, Qt::AlignVCenter);
    bottom->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_status = storageReviewSheetLabel(Fonts::system(12), Palette::secondary, this, PaletteLabel::Fit::line);
    bottom->addWidget(m_status, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_move = new SheetButton(SheetButton::Look::prominent, this);
    m_move->refuseReturn();
    clickablePointer(m_move);
    bottom->addWidget(m_move, 0, Qt::AlignVCenter);
    stack->addLayout(bottom);

    // Goes through dismiss(), not straight to finish(), so that a running cleanup is respected and
    // the owner is told.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(m_move, &QAbstractButton::clicked, this, [this] { moveToTrash(); });
    connect(m_acknowledgement, &QAbstractButton::toggled, this, [this] { refresh(); });
    onLanguageChange(this, [this] { refreshTexts(); });

    m_subscriptions.push_back(m_disk.cleaning.observe([this] { refresh(); }));
    // The store ends the sheet by clearing review or by putting another project there. Projects
    // are compared by path, so a fresh record of the same project leaves the sheet open, still
    // showing the item it was built with.
    m_subscriptions.push_back(m_disk.review.observe([this] {
        const std::optional<StorageProject> &shown = m_disk.review.get();
        if (!shown || shown->path != m_item.path)
            finish();
    }));
    // Must follow the creation of all widgets: it fills the labels and ends in refresh(), which
    // also sets the first button states and the first height.
    refreshTexts();
}

StorageReviewSheet::~StorageReviewSheet() = default;

// Walks the candidates and not m_chosen, because the set is sorted by path while the result keeps
// the project's order.
std::vector<StorageCandidate> StorageReviewSheet::selected() const {
    std::vector<StorageCandidate> chosen;
    for (const StorageCandidate &candidate : m_item.candidates)
        if (m_chosen.contains(candidate.path))
            chosen.push_back(candidate);
    return chosen;
}

bool StorageReviewSheet::acknowledged() const {
    return m_acknowledgement->isChecked();
}

// The button's enabled state is the single gate. refresh() grants it only with a selection, the
// acknowledgement and no cleanup running, so a direct call is held to the same rules as a click.
void StorageReviewSheet::moveToTrash() {
    if (!m_move->isEnabled())
        return;
    // The processes are read from the snapshot at the moment of the move, not from the time the
    // sheet was opened.
    m_disk.clean(selected(), ProjectStorageItems::liveProjects(m_monitoring.snapshot.get().processes));
}

void StorageReviewSheet::refreshTexts() {
    m_title->setText(lookedUp("Review the baggage."));
    m_subtitle->setText(storageReviewSheetOutside(m_item.name) + QStringLiteral(" \u00B7 ") +
                        storageReviewSheetOutside(m_item.branch));
    m_scope->setText(lookedUp("Only Git-ignored dependencies and build caches. Your source checkout, branches and Git "
                              "metadata stay put."));
    m_acknowledgementText->setText(lookedUp("I\u2019ve closed tasks using this project. Any local edits inside the "
                                            "selected folders will move too."));
    m_acknowledgement->setAccessibleName(m_acknowledgementText->text());
    m_progressText->setText(lookedUp("Checking files and running processes\u2026"));
    m_cancel->setText(lookedUp("Cancel"));
    m_move->setText(lookedUp("Move to Trash"));
    for (CandidateRow *row : m_rows)
        row->refreshTexts();
    // The status line is translated as well, and texts of another length may wrap to another
    // height; refresh() takes care of both.
    refresh();
}

void StorageReviewSheet::refresh() {
    const bool cleaning = m_disk.cleaning.get();
    std::vector<StorageCandidate> chosen = selected();
    // Progress and status take turns in the same corner: exactly one of them is set to show,
    // depending on the cleaning flag.
    m_progress->setVisible(cleaning);
    m_status->setVisible(!cleaning);
    m_status->setText(lookedUp(selectionLine(chosen)));
    // Matches dismiss(), which refuses during a cleanup; the greyed button makes that visible.
    m_cancel->setEnabled(!cleaning);
    m_move->setEnabled(!chosen.empty() && acknowledged() && !cleaning);
    // Last, since the texts and visibilities set above can change the height the content needs.
    fitHeight();
}

// The height follows the content at the sheet's fixed width.
void StorageReviewSheet::fitHeight() {
    // Drops the cached size hints, which may date from before the latest texts and visibilities.
    layout()->invalidate();
    // width is the sheet's own constant, 630, which hides QWidget::width() in this class. The
    // height is thus measured for the final width, whatever the widget's present size.
    int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    setFixedSize(width, height);
}

bool StorageReviewSheet::busy() const {
    return m_disk.cleaning.get();
}

void StorageReviewSheet::dismiss() {
    if (busy())
        return;
    // Either call may clear the store's review field, whose observer then runs finish() from
    // inside this one. The finish() below does nothing in that case, and closes the sheet when the
    // callback left the store alone.
    if (m_closed)
        m_closed();
    else
        m_disk.closeReview();
    finish();
}

void StorageReviewSheet::finish() {
    if (m_finished)
        return;
    // Set before done(), so that a call coming back here while the dialog closes returns at once.
    m_finished = true;
    // Dropped before closing, so that no store change reaches a sheet that is only waiting to be
    // deleted.
    m_subscriptions.clear();
    // Rejected in every case, also after a completed cleanup: the dialog's result does not tell
    // whether anything was moved.
    done(QDialog::Rejected);
}

// --- For checks --------------------------------------------------------------------

std::vector<StorageReviewSheet::Row> StorageReviewSheet::rows() const {
    std::vector<Row> shown;
    for (const CandidateRow *row : m_rows)
        shown.push_back(row->shown());
    return shown;
}

QString StorageReviewSheet::title() const {
    return m_title->text();
}
QString StorageReviewSheet::subtitle() const {
    return m_subtitle->text();
}
QString StorageReviewSheet::pathText() const {
    // The cast holds because the constructor stores a SelectableText in m_path and nothing else
    // assigns it.
    return static_cast<SelectableText *>(m_path)->text();
}
QString StorageReviewSheet::statusText() const {
    // Chooses by the same flag as refresh(), so it gives the text of the half that is showing.
    return m_disk.cleaning.get() ? m_progressText->text() : m_status->text();
}

} // namespace caldrix
