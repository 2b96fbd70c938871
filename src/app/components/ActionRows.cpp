/*
 * Builds the list rows for process groups and servers: an optional tick check, a details button
 * holding the row's content, and a trailing cell with a Quit or Stop button, a lock or nothing.
 * The shared frame owns these parts. Each row type works out its state in refresh() and passes it
 * on through showCheck() and showActions(). Clicks come back through act() and openDetails(),
 * which only call the callbacks given to the row; no process is stopped here.
 */
#include "app/components/ActionRows.h"

#include "app/components/Buttons.h"
#include "app/components/DetailsButton.h"
#include "app/components/GroupIcons.h"
#include "app/components/OutsideText.h"
#include "app/components/PlainHelp.h"
#include "app/components/SourceRows.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"
#include "core/monitor/StopPlanner.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <unistd.h>

namespace caldrix {

namespace {

constexpr int cellSpacing = 3;
constexpr int trailingSpace = 8;
constexpr int lockFrame = 28;
constexpr double lockSide = 10;
constexpr double serverIconSide = 36;

bool czech() {
    return AppLocalization::shared().language() == AppLanguage::czech;
}

// Later, not now: the widget may be the button whose click led here.
void discard(QWidget *widget) {
    if (widget == nullptr)
        return;
    // Hidden and without a parent, the widget leaves its layout at once, while the deletion waits
    // for the event loop.
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// The lock of a row without stop requests and without a check to show it:
// the whole 28 x 28 frame answers the pointer with the reason.
class LockCell : public QWidget {
public:
    explicit LockCell(QWidget *parent) : QWidget(parent) { setFixedSize(lockFrame, lockFrame); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF square(0, 0, lockSide, lockSide);
        // Centred, the 10-wide glyph has (28 - 10) / 2 = 9 free on each side.
        square.moveCenter(QRectF(rect()).center());
        Symbols::draw(painter, square, "lock", Palette::tertiaryGlyph.in(this));
    }
};

} // namespace

// The row frame -------------------------------------------------------------------

ActionRow::ActionRow(TickLinks ticks, InspectedLink inspected, QWidget *content, QWidget *parent)
    : QWidget(parent), m_ticks(std::move(ticks)), m_inspected(std::move(inspected)), m_layout(new QHBoxLayout(this)),
      m_details(new DetailsButton(content, this)), m_cell(new QWidget(this)) {
    m_layout->setContentsMargins(0, 0, trailingSpace, 0);
    m_layout->setSpacing(cellSpacing);
    // The details button takes the spare width. showCheck() later inserts the check at index 0, in
    // front of it.
    m_layout->addWidget(m_details, 1, Qt::AlignVCenter);
    auto *cell = new QHBoxLayout(m_cell);
    cell->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the button or lock to the trailing edge of the cell.
    cell->addStretch(1);
    m_cell->setMinimumHeight(lockFrame);
    m_layout->addWidget(m_cell, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_details, &QAbstractButton::clicked, this, [this] { openDetails(); });
    onLanguageChange(this, [this] { retranslate(); });
}

// The check's height counts even in a row without one, so rows with and without a check come out
// equally high.
QSize ActionRow::sizeHint() const {
    return {m_layout->sizeHint().width(), std::max(m_details->sizeHint().height(), StopSelectionCheck::frameHeight)};
}

QSize ActionRow::minimumSizeHint() const {
    return {m_layout->minimumSize().width(), sizeHint().height()};
}

// Without an observe function the row simply gets no calls when the inspected item changes.
void ActionRow::followInspected(std::function<void()> changed) {
    if (m_inspected.observe)
        m_inspectedChanged = m_inspected.observe(std::move(changed));
}

QAbstractButton *ActionRow::actionButton() const {
    // The cast holds because showActions() changes m_action and m_cellContent together: quit and
    // stop come with a push button, lock with a LockCell.
    return m_action == Action::quit || m_action == Action::stop ? static_cast<QAbstractButton *>(m_cellContent)
                                                                : nullptr;
}

QWidget *ActionRow::lock() const {
    return m_action == Action::lock ? m_cellContent : nullptr;
}

void ActionRow::showCheck(const std::string &id, std::vector<BatchStopRequest> requests, const std::string &name,
                          const std::string &reason) {
    if (!m_ticks)
        return;
    // Refreshes are frequent and mostly change nothing here. Keeping the same check then spares it
    // from being replaced under the pointer or while it has the focus.
    if (m_check != nullptr && requests == m_checkRequests && name == m_checkName && reason == m_checkReason)
        return;
    discard(m_check);
    // Built before requests is moved into the remembered copy, since the check needs the full
    // list.
    m_check = new StopSelectionCheck(m_ticks, id, requests, name, reason, this);
    m_layout->insertWidget(0, m_check, 0, Qt::AlignVCenter);
    m_checkRequests = std::move(requests);
    m_checkName = name;
    m_checkReason = reason;
}

void ActionRow::showActions(Action action, std::string help, std::string detailsHelp) {
    m_actionHelp = std::move(help);
    m_detailsHelp = std::move(detailsHelp);
    // The widget is replaced only when the kind of action changes, so a plain refresh does not
    // take a button away in the middle of a click. The second test catches a cell that disagrees
    // with the action, such as an empty one when a lock is due.
    if (action != m_action || (m_cellContent == nullptr) != (action == Action::none)) {
        discard(m_cellContent);
        m_cellContent = nullptr;
        if (action == Action::lock) {
            m_cellContent = new LockCell(m_cell);
        } else if (action != Action::none) {
            auto *button = new SmallPushButton(m_cell);
            connect(button, &QAbstractButton::clicked, this, [this] { act(); });
            m_cellContent = button;
        }
        if (m_cellContent != nullptr)
            m_cell->layout()->addWidget(m_cellContent);
        m_action = action;
    }
    // Runs even when the widget was kept, because the help texts may be new.
    retranslate();
}

void ActionRow::retranslate() {
    // Set before the early return, so an empty cell gets its width as well.
    m_cell->setFixedWidth(cellWidth());
    setPlainHelp(m_details, lookedUp(m_detailsHelp));
    if (m_cellContent == nullptr)
        return;
    QString help = lookedUp(m_actionHelp);
    setPlainHelp(m_cellContent, help);
    if (m_action == Action::lock) {
        // The lock is only a drawing, so the reason also serves as its name for screen readers.
        m_cellContent->setAccessibleName(help);
        return;
    }
    auto *button = static_cast<QAbstractButton *>(m_cellContent);
    button->setText(lookedUp(m_action == Action::quit ? "Quit" : "Stop"));
    // Must follow setText(): the size hint depends on the word, which changes with the language.
    button->setFixedSize(button->sizeHint());
}

// Group rows ----------------------------------------------------------------------

ActionGroupRow::ActionGroupRow(ApplicationGroup group, State state, bool compact, SortOrder metricOrder,
                               Actions actions, QWidget *parent)
    : ActionRow(actions.ticks, actions.inspected, new GroupRow(group, state.cores, false, compact, metricOrder),
                parent),
      m_group(std::move(group)), m_state(std::move(state)), m_compact(compact), m_metricOrder(metricOrder),
      m_actions(std::move(actions)), m_content(static_cast<GroupRow *>(detailsButton()->label())) {
    // The base class is initialized before the members, so it has read group, state and actions by
    // the time they are moved from.
    followInspected([this] { refresh(); });
    refresh();
}

int ActionGroupRow::rowHeight(bool compact) {
    return std::max(SourceRowContent::heightFor(compact, GroupRow::iconSide(compact)), StopSelectionCheck::frameHeight);
}

// Czech gets 78 in both densities; other languages get 48 in compact rows and 58 otherwise.
int ActionGroupRow::actionWidth(bool compact) {
    return czech() ? 78 : compact ? 48 : 58;
}

// Replaces the row's data in place and keeps its widgets. The density stays as it was at
// construction.
void ActionGroupRow::update(ApplicationGroup group, State state, SortOrder metricOrder) {
    m_group = std::move(group);
    m_state = std::move(state);
    m_metricOrder = metricOrder;
    refresh();
}

// Open in the detail column; a ticked row shows only its ticked check, so
// the two can be told apart.
bool ActionGroupRow::selected() const {
    return inspected(m_group.id);
}

void ActionGroupRow::refresh() {
    const std::vector<BatchStopRequest> &requests = m_state.requests;
    const std::string &reason = m_state.unavailableReason;
    showCheck(m_group.id, requests, m_group.name, reason);
    m_content->setGroup(m_group, m_state.cores, selected(), m_compact, m_metricOrder);
    std::string name = outsideText(m_group.name);
    detailsButton()->setAccessibleName(QString::fromStdString(name));
    std::string details = "Open details for " + name;
    // Requests decide first: with an application the row offers Quit, without one Stop. With no
    // requests, a row that has ticks leaves the cell empty, as its check already carries the
    // reason, and a row without ticks shows the lock with that reason.
    if (!requests.empty() && m_group.application)
        showActions(Action::quit, "Review Quit or Force Quit for " + outsideText(m_group.application->name), details);
    else if (!requests.empty())
        showActions(Action::stop,
                    m_group.kind == GroupKind::project
                        ? "Review this project\u2019s running servers before stopping. Editors and AI agents stay open."
                        : "Review this process and its workers before stopping",
                    details);
    else if (m_ticks)
        showActions(Action::none, {}, details);
    else
        showActions(Action::lock, reason, details);
}

void ActionGroupRow::act() {
    // An empty callback makes the click do nothing.
    if (action() == Action::quit && m_group.application && m_actions.quit)
        m_actions.quit(m_group);
    else if (action() == Action::stop && m_actions.stop)
        m_actions.stop(m_group);
}

void ActionGroupRow::openDetails() {
    if (m_actions.openDetails)
        m_actions.openDetails(m_group);
}

// Server rows ---------------------------------------------------------------------

ActionServiceRow::ActionServiceRow(Service service, State state, SortOrder metricOrder, Actions actions,
                                   QWidget *parent)
    : ActionRow(actions.ticks, actions.inspected, new SourceRowContent({}, new ServerIcon(serverIconSide)), parent),
      m_service(std::move(service)), m_state(std::move(state)), m_metricOrder(metricOrder),
      m_actions(std::move(actions)), m_content(static_cast<SourceRowContent *>(detailsButton()->label())) {
    // The content was made with empty fields; this first refresh() fills them.
    followInspected([this] { refresh(); });
    refresh();
}

// Gives one request, for the server's root process, or none. The planner decides from that
// process, the current user and this program's own process id.
std::vector<BatchStopRequest> ActionServiceRow::requests(const Service &service) {
    if (!StopPlanner::canStopProcess(service.root, static_cast<std::uint32_t>(getuid()),
                                     static_cast<std::int32_t>(getpid())))
        return {};
    return {BatchStopRequest::process(service.root.id)};
}

// A project "shop" on ports 3000 and 8080 reads "shop · :3000 · :8080 · Running " and the time
// since the root process started. Without ports that part drops out.
std::string ActionServiceRow::subtitle(const Service &service, Date now) {
    std::string text = service.project() ? outsideText(service.project()->name) : "No project identified";
    for (int port : service.ports())
        text += " \u00B7 :" + std::to_string(port);
    return text + " \u00B7 Running " + Display::duration(service.root.id.startedAt(), now);
}

// Needs a whole snapshot to normalize against, which the row does not keep; refresh() shows the
// finished text from m_state.cpu.
std::string ActionServiceRow::cpu(const Service &service, const MonitorSnapshot &shown) {
    return Display::cpu(shown.normalized(service.cpu()));
}

int ActionServiceRow::rowHeight() {
    return std::max(SourceRowContent::heightFor(false, serverIconSide), StopSelectionCheck::frameHeight);
}

// The same widths as a group row that is not compact, so the cells of both kinds line up.
int ActionServiceRow::actionWidth() {
    return czech() ? 78 : 58;
}

void ActionServiceRow::update(Service service, State state, SortOrder metricOrder) {
    m_service = std::move(service);
    m_state = std::move(state);
    m_metricOrder = metricOrder;
    refresh();
}

bool ActionServiceRow::selected() const {
    return inspected(m_service.id());
}

void ActionServiceRow::refresh() {
    std::vector<BatchStopRequest> stoppable = requests(m_service);
    // Taken before the list is moved into showCheck(), after which it can no longer be asked.
    bool canStop = !stoppable.empty();
    std::string name = m_service.name();
    showCheck(m_service.id(), std::move(stoppable), name, m_state.unavailableReason);
    // The running time is measured at this moment, so it advances only when the row is refreshed.
    m_content->setFields({name, subtitle(m_service, Date::now()), m_state.cpu, Display::memory(m_service.memory()),
                          selected(), false, m_metricOrder});
    std::string shown = outsideText(name);
    detailsButton()->setAccessibleName(QString::fromStdString(shown));
    // Unlike a group row, a server that cannot be stopped gets an empty cell and no lock.
    showActions(canStop ? Action::stop : Action::none,
                canStop ? "Review this server and its workers before stopping" : "", "Open details for " + shown);
}

void ActionServiceRow::act() {
    // No test of the action is needed, since refresh() puts no button other than Stop in this row.
    if (m_actions.stop)
        m_actions.stop(m_service);
}

void ActionServiceRow::openDetails() {
    if (m_actions.openDetails)
        m_actions.openDetails(m_service);
}

} // namespace caldrix
