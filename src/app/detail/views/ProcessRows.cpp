/*
 * Flattens a process tree into the rows that are open and draws each process as a widget.
 * openLines() walks the forest and pairs each visible node with its depth; a ProcessRow is then
 * filled through show(), which may be called again and again. The constructor builds the fixed
 * parts once, while the tick box and the technical lines are remade only when their inputs differ
 * from the last ones shown. Clicks on the chevron and on the details header go out through the
 * Links callbacks with the id from the latest show().
 */
#include "app/detail/views/ProcessRows.h"

#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Pixels.h"
#include "app/components/SymbolMark.h"
#include "app/detail/views/DetailSections.h"
#include "app/detail/views/ProcessCPUComparison.h"
#include "app/text/AppLocalization.h"
#include "core/text/DateFormatting.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

const char *const perCoreHelp = "100% = one fully used CPU core. Can exceed 100% across multiple cores. Both columns "
                                "use the same 30-second average; other system monitors may use a different sampling "
                                "interval.";

namespace {

constexpr int chevronColumn = 14;

// Adds the node before its children, so a parent comes directly above its subtree. With A holding
// B and C and only A expanded, the result is A at 0, B at 1, C at 1. An expanded id below a
// collapsed node stays in the set without effect until its parent opens.
void addOpen(std::vector<ProcessLine> &lines, const ProcessTreeNode &node, int depth,
             const std::set<std::string> &expanded) {
    lines.push_back({&node, depth});
    if (!node.children || !expanded.contains(node.id().id()))
        return;
    for (const ProcessTreeNode &child : *node.children)
        addOpen(lines, child, depth + 1, expanded);
}

// The separator is empty while the text is still empty, so {3000, 5173} gives "3000, 5173" and one
// port stands alone.
std::string joined(const std::vector<int> &ports) {
    std::string text;
    for (int port : ports)
        text += (text.empty() ? "" : ", ") + std::to_string(port);
    return text;
}

} // namespace

std::vector<ProcessLine> openLines(const std::vector<ProcessTreeNode> &forest, const std::set<std::string> &expanded) {
    std::vector<ProcessLine> lines;
    // A lower bound, since each root yields at least one line; open children may still grow the
    // vector.
    lines.reserve(forest.size());
    // The lines hold addresses of the nodes themselves, so they must not be used after the forest
    // is changed or destroyed.
    for (const ProcessTreeNode &root : forest)
        addOpen(lines, root, 0, expanded);
    return lines;
}

std::vector<QString> technicalLines(const ProcessSample &process) {
    auto outside = [](const std::string &text) { return QString::fromStdString(outsideText(text)); };
    // Availability is tested first: an empty list means "None" only when the ports could be read,
    // and "Unavailable" otherwise.
    std::string ports = !process.portsAvailable ? "Ports: Unavailable"
                        : process.ports.empty() ? "Ports: None"
                                                : "Ports: " + joined(process.ports);
    std::vector<QString> lines = {
        lookedUp("PID " + std::to_string(process.id.pid) + " \u00B7 Parent " + std::to_string(process.parentPID)),
        // The lead apart from the date: a template "Started {1}" would take in
        // every sentence that begins so.
        lookedUp("Started") + " " +
            QString::fromStdString(process.id.startedAt().localized(DateStyle::numeric, TimeStyle::shortened)),
        process.executable.empty() ? lookedUp("Executable unavailable") : outside(process.executable),
        process.cwd ? outside(*process.cwd) : lookedUp("Working directory unavailable"),
        lookedUp(ports),
    };
    if (process.attribution) {
        lines.push_back(shownWithNames(process.attribution->agent + " \u00B7 " +
                                       std::string(rawValue(process.attribution->confidence))));
        lines.push_back(shownWithNames(process.attribution->reason));
    }
    return lines;
}

ProcessRow::ProcessRow(Links links, QWidget *parent)
    : QWidget(parent), m_links(std::move(links)), m_chevron(new SymbolMark("chevron.right", 9, Palette::secondary)),
      m_name(new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::wrap)),
      m_comparison(new ProcessCPUComparisonView({std::nullopt, 0, perCoreHelp})) {
    m_line = new QHBoxLayout(this);
    m_line->setSpacing(2);
    m_line->setContentsMargins(0, 7, 0, 7);
    m_chevron->setFixedSize(chevronColumn, StopSelectionCheck::frameHeight);
    m_disclosure = new DetailsButton(m_chevron, this);
    m_disclosure->setFixedSize(chevronColumn, StopSelectionCheck::frameHeight);
    // The chevron's symbol is the only record of the open state here: pointing right means closed,
    // so a click asks to expand. The click doesn't turn the chevron; that happens when show()
    // brings the new state. m_id is read at click time, so a refilled row reports its current
    // process.
    connect(m_disclosure, &QAbstractButton::clicked, this, [this] {
        bool open = m_chevron->symbol() == "chevron.right";
        m_links.expand(m_id, open);
    });
    m_line->addWidget(m_disclosure, 0, Qt::AlignTop);

    auto *content = new QWidget(this);
    QVBoxLayout *stack = stackedColumn(content, 8);
    auto *top = new QWidget;
    m_top = stackedRow(top, 4);
    // At most two lines of the name.
    m_name->setMaximumHeight(ceiled(2 * QFontMetricsF(Fonts::system(12, QFont::Medium)).lineSpacing()));
    m_top->addWidget(m_name, 1, Qt::AlignVCenter);
    stack->addWidget(top);
    stack->addWidget(m_comparison);

    auto *label = new PaletteLabel(Fonts::system(10), Palette::secondary);
    label->setText(lookedUp("Technical details"));
    auto *lines = new QWidget;
    m_lines = new QVBoxLayout(lines);
    m_lines->setContentsMargins(0, 6, 0, 0);
    m_lines->setSpacing(6);
    m_details = new MetricDisclosureStyle(label, lines, false);
    m_details->setAccessibleLabel(lookedUp("Technical details"));
    // The help text follows each toggle, but only a toggle outside show() is reported. Without the
    // m_showing test, filling the row with an open state would call the details link as if the
    // user had clicked.
    m_details->onToggled([this](bool open) {
        setAccessibleHelp(m_details->header(), lookedUp(open ? "Hide technical details" : "Show technical details"));
        if (!m_showing)
            m_links.details(m_id, open);
    });
    setAccessibleHelp(m_details->header(), lookedUp("Show technical details"));
    stack->addWidget(m_details);
    m_line->addWidget(content, 1);
}

// Needs a non-null process. m_id is set before showCheck(), which hands it to a new tick box, and
// m_showing covers the whole fill because showDetails() can toggle the disclosure.
void ProcessRow::show(const State &state) {
    const ProcessSample &process = *state.process;
    m_showing = true;
    m_id = process.id.id();
    // m_depth starts at -1, so the first call sets the margins even for a root. Depth 2 gives a
    // left margin of 2 * 16 = 32.
    if (state.depth != m_depth) {
        m_depth = state.depth;
        m_line->setContentsMargins(state.depth * indent, 7, 0, 7);
    }
    // A leaf hides only the chevron. The button keeps its fixed width, so names at the same depth
    // line up with and without children, and it leaves the tab order.
    m_chevron->setVisible(state.hasChildren);
    m_disclosure->setEnabled(state.hasChildren);
    m_disclosure->setFocusPolicy(state.hasChildren ? Qt::TabFocus : Qt::NoFocus);
    m_chevron->setSymbol(state.expanded ? "chevron.down" : "chevron.right");
    QString name = QString::fromStdString(outsideText(process.name));
    m_disclosure->setAccessibleName(lookedUp(state.expanded ? "Hide child processes" : "Show child processes"));
    m_name->setText(name);
    showCheck(state);
    m_comparison->set({process.averageCPU, state.cores, perCoreHelp});
    showDetails(process, state.detailsOpen);
    m_showing = false;
}

void ProcessRow::showCheck(const State &state) {
    const std::string &name = state.process->name;
    if (m_check != nullptr && state.requests == m_checkRequests && name == m_checkName && state.reason == m_checkReason)
        return;
    // Deleting does nothing on the first call, when there is no tick box yet. Later it also takes
    // the old box out of m_top, so the new one goes in at index 0, before the name.
    delete m_check;
    m_check = new StopSelectionCheck(m_links.ticks, m_id, state.requests, name, withNames(state.reason));
    m_top->insertWidget(0, m_check, 0, Qt::AlignVCenter);
    m_checkRequests = state.requests;
    m_checkName = name;
    m_checkReason = state.reason;
}

// The lines are made only while they show: thousands of rows keep none.
void ProcessRow::showDetails(const ProcessSample &process, bool open) {
    m_details->setExpanded(open);
    std::vector<QString> lines = open ? technicalLines(process) : std::vector<QString>{};
    // Closed details give an empty list, so closing clears the labels once and further calls while
    // closed stop here. Open details with unchanged text keep their labels.
    if (lines == m_shownLines)
        return;
    m_shownLines = lines;
    // takeAt() hands the item to the caller and an item doesn't own its widget, so both have to be
    // deleted.
    while (QLayoutItem *item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : lines) {
        auto *text = new SelectableText(Fonts::monospaced(10), Palette::secondary);
        text->setText(line);
        m_lines->addWidget(text);
    }
}

// The button exists for a leaf too; its enabled state, set by show(), tells the two apart.
QAbstractButton *ProcessRow::disclosureButton() const {
    return m_disclosure->isEnabled() ? m_disclosure : nullptr;
}

QString ProcessRow::name() const {
    return m_name->text();
}

// Reads the labels in the layout rather than m_shownLines, so it reports what is really on the
// widget.
std::vector<QString> ProcessRow::detailLines() const {
    std::vector<QString> lines;
    for (int index = 0; index < m_lines->count(); ++index)
        if (auto *text = qobject_cast<QLabel *>(m_lines->itemAt(index)->widget()))
            lines.push_back(text->text());
    return lines;
}

} // namespace caldrix
