/*
 * Draws who started a server with links to its ports, and a list of running servers that can be
 * opened or ticked for stopping. Both widgets work alike: show() reduces its input to plain
 * values, compares them with the last ones and calls rebuild() only on a difference. A rebuild
 * deletes the whole content widget and makes a new one, so pointers obtained from the accessors
 * last only until the next rebuild. The ticks live outside, in the StopSelection that the tick
 * boxes and the stop controls share, and so outlast the widgets.
 */
#include "app/detail/views/ServerSections.h"

#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/HandOffNote.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SymbolMark.h"
#include "app/detail/views/DetailSections.h"
#include "app/stop/views/StopSelectionControls.h"
#include "app/store/StoreActions.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"
#include "core/monitor/StopPlanner.h"
#include "platform/UrlOpener.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

// Server details --------------------------------------------------------------------

ServerDetails::ServerDetails(QWidget *parent) : QWidget(parent), m_column(stackedColumn(this, 0)) {}

std::string ServerDetails::address(int port) {
    if (port < 1 || port > 65535)
        return {};
    return "http://localhost:" + std::to_string(port);
}

// The time enters only through the agent-left text, so a later now causes a rebuild only when the
// worded duration changes. A credit with any confidence but observed is worded as likely.
void ServerDetails::show(const Service &service, Date now) {
    Shown shown;
    if (const std::optional<Attribution> &credit = service.root.attribution) {
        shown.credit = credit->confidence == Confidence::observed ? "Started by" : "Likely started by";
        shown.agent = credit->agent;
        shown.reason = credit->reason;
        if (credit->exitedAt)
            shown.agentLeft =
                "Agent left " + Display::duration(*credit->exitedAt, now) + " ago. This server is still running.";
    }
    shown.ports = service.ports();
    // A service with neither credit nor ports equals the default Shown. Without m_built its first
    // show() would stop here and leave the widget blank.
    if (m_built && shown == m_shown)
        return;
    m_shown = std::move(shown);
    rebuild();
}

// Reads only m_shown, so show() must store the new values first. Deleting the content destroys the
// labels and links inside it, which is why the members pointing at them are cleared before
// anything new is made.
void ServerDetails::rebuild() {
    delete m_content;
    m_content = new QWidget(this);
    m_credit = m_agentLeft = nullptr;
    m_links.clear();
    m_built = true;
    QVBoxLayout *layout = stackedColumn(m_content, 12);
    // An empty lead stands for a missing attribution, as show() sets it whenever there is one.
    if (m_shown.credit.empty()) {
        layout->addWidget(wrappingLabel(lookedUp("We couldn\u2019t identify which app started this server."),
                                        Fonts::system(11), Palette::secondary));
    } else {
        auto *credit = new QWidget;
        QVBoxLayout *lines = stackedColumn(credit, 4);
        // The lead and the name apart: a template "Started by {1}" would take
        // in every sentence that begins so.
        m_credit = wrappingLabel(lookedUp(m_shown.credit) + " " + QString::fromStdString(outsideText(m_shown.agent)),
                                 Fonts::system(12, QFont::Medium), Palette::primary);
        setPlainHelp(m_credit, shownWithNames(m_shown.reason));
        lines->addWidget(m_credit);
        if (!m_shown.agentLeft.empty()) {
            m_agentLeft = wrappingLabel(lookedUp(m_shown.agentLeft), Fonts::system(11), Palette::secondary);
            lines->addWidget(m_agentLeft);
        }
        layout->addWidget(credit);
    }
    if (!m_shown.ports.empty()) {
        auto *links = new QWidget;
        QVBoxLayout *lines = stackedColumn(links, 6);
        lines->addWidget(new Eyebrow("Open in browser", links));
        for (int port : m_shown.ports) {
            auto *text = new MetricSymbolLabel("arrow.up.right", "localhost:" + std::to_string(port), Fonts::system(11),
                                               Palette::accentText);
            // The fixed policy, with the left alignment below, keeps the link as wide as its text
            // instead of stretching over the column.
            text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            auto *link = new DetailsButton(text);
            link->setAccessibleName(text->shownText());
            std::string page = address(port);
            // A port no address can hold keeps its link, disabled: it opens nothing.
            link->setEnabled(!page.empty());
            // Both captures are copies, because page and link are locals of one loop pass. The
            // link is the sender of the signal, so it exists whenever this runs; it is also where
            // the note about a missing browser is attached.
            connect(link, &QAbstractButton::clicked, this, [page, link] {
                if (!page.empty())
                    openUrl(page, handOffNote(link, noWebBrowserNote));
            });
            lines->addWidget(link, 0, Qt::AlignLeft);
            m_links.push_back(link);
        }
        layout->addWidget(links);
    }
    // The deleted content left the column by itself, so the column again holds exactly one content
    // widget.
    m_column->addWidget(m_content);
    updateGeometry();
}

QString ServerDetails::credit() const {
    return m_credit == nullptr ? QString() : m_credit->text();
}

// Taken from the label's accessible description rather than m_shown.reason, so it reflects what
// the widget carries.
QString ServerDetails::creditHelp() const {
    return m_credit == nullptr ? QString() : m_credit->accessibleDescription();
}

QString ServerDetails::agentLeft() const {
    return m_agentLeft == nullptr ? QString() : m_agentLeft->text();
}

std::vector<QAbstractButton *> ServerDetails::links() const {
    return m_links;
}

// Running servers -------------------------------------------------------------------

RunningServers::RunningServers(const StoreBatchStop &batchStop, StopActions &stops, StopSelection &selection,
                               std::function<void(const std::string &)> open, QWidget *parent)
    : QWidget(parent), m_batchStop(batchStop), m_stops(stops), m_selection(selection), m_open(std::move(open)),
      m_column(stackedColumn(this, 10)) {
    // The line and the heading belong to this widget, not to m_content, so they stay through each
    // rebuild.
    m_column->addWidget(new Hairline(Qt::Horizontal, this));
    m_column->addWidget(new Eyebrow("Running servers", this));
}

// Copies what a row needs, so the services need not outlive the call. A server the planner refuses
// still gets a row, with no requests. The first port is led by ":" and later ones by ", :", so no
// separator is left hanging.
std::vector<RunningServers::Row> RunningServers::rowsOf(const std::vector<const Service *> &services,
                                                        const StopActions &stops, std::uint32_t uid,
                                                        std::int32_t selfPID) {
    std::vector<Row> rows;
    for (const Service *service : services) {
        Row row{service->id(), service->name(), {}, {}, stops.stopUnavailableReason(service->root)};
        for (int port : service->ports())
            row.ports += (row.ports.empty() ? ":" : ", :") + std::to_string(port);
        if (StopPlanner::canStopProcess(service->root, uid, selfPID))
            row.requests = {BatchStopRequest::process(service->root.id)};
        rows.push_back(std::move(row));
    }
    return rows;
}

void RunningServers::show(std::vector<Row> rows) {
    // An empty list equals the initial m_rows, so m_built is what lets the first show() without
    // servers draw the lock text.
    if (m_built && rows == m_rows)
        return;
    m_rows = std::move(rows);
    rebuild();
}

// Works from m_rows, which show() has already replaced. The pointers and lists are reset first
// because only one branch fills each of them: m_lock without rows, the rest with rows.
void RunningServers::rebuild() {
    delete m_content;
    m_controls = nullptr;
    m_lock = nullptr;
    m_hint = nullptr;
    m_rowButtons.clear();
    m_portLines.clear();
    m_checks.clear();
    m_content = new QWidget(this);
    m_built = true;
    QVBoxLayout *layout = stackedColumn(m_content, 10);
    if (m_rows.empty()) {
        m_lock = protectionLabel("No running servers to stop. Editors and AI agents stay open.");
        layout->addWidget(m_lock);
    } else {
        m_hint = wrappingLabel(lookedUp("Stop a server here without closing your editor or AI agent."),
                               Fonts::system(11), Palette::secondary);
        layout->addWidget(m_hint);
        // Only servers with something to stop become candidates, so a refused server has a row but
        // isn't handed to the controls. If an id came twice, the later row's requests would win.
        StopActions::BatchCandidates candidates;
        for (const Row &row : m_rows)
            if (!row.requests.empty())
                candidates.insert_or_assign(row.id, row.requests);
        // Ticked servers that are no longer offered come off, as the lists do.
        std::vector<std::string> offered;
        for (const auto &[id, requests] : candidates)
            offered.push_back(id);
        // Runs before the controls and tick boxes are made, so they start from the trimmed
        // selection. The ids are copied into offered beforehand because candidates is moved away
        // on the next line.
        m_selection.retain(offered);
        m_controls = new StopSelectionControls(m_batchStop, m_stops, m_selection, std::move(candidates), true, false);
        layout->addWidget(m_controls, 0, Qt::AlignLeft);
        for (const Row &row : m_rows) {
            auto *line = new QWidget;
            QHBoxLayout *parts = stackedRow(line, 4);
            // Made for refused servers too, with empty requests and the reason, so m_checks has
            // one entry per row in row order.
            auto *check =
                new StopSelectionCheck(tickLinks(m_selection), row.id, row.requests, row.name, withNames(row.reason));
            parts->addWidget(check, 0, Qt::AlignVCenter);
            m_checks.push_back(check);
            auto *face = new QWidget;
            QHBoxLayout *faceRow = stackedRow(face, 6);
            auto *texts = new QWidget;
            QVBoxLayout *textLines = stackedColumn(texts, 4);
            textLines->addWidget(wrappingLabel(QString::fromStdString(outsideText(row.name)),
                                               Fonts::system(12, QFont::Medium), Palette::primary));
            // A server without ports still gets a label, with empty text. That keeps m_portLines
            // in step with m_rowButtons and m_checks, so one index means the same server in all
            // three.
            PaletteLabel *ports =
                wrappingLabel(QString::fromStdString(row.ports), Fonts::system(10), Palette::secondary);
            textLines->addWidget(ports);
            m_portLines.push_back(ports);
            faceRow->addWidget(texts, 1);
            faceRow->addWidget(new SymbolMark("chevron.right", 9, Palette::tertiaryGlyph, face), 0, Qt::AlignVCenter);
            // The name, ports and chevron together form the face of one button, so the whole area
            // beside the tick box opens the server. The accessible name is the server's name
            // alone.
            auto *open = new DetailsButton(face);
            open->setToolTip(lookedUp("Open server details"));
            open->setAccessibleName(QString::fromStdString(outsideText(row.name)));
            m_rowButtons.push_back(open);
            // The id is copied because row refers into m_rows, which a later show() replaces.
            connect(open, &QAbstractButton::clicked, this, [this, id = row.id] { m_open(id); });
            parts->addWidget(open, 1);
            layout->addWidget(line);
        }
    }
    m_column->addWidget(m_content);
    updateGeometry();
}

std::vector<QAbstractButton *> RunningServers::rowButtons() const {
    return m_rowButtons;
}

// Empty while there are rows, since rebuild() then leaves m_lock null.
QString RunningServers::lockText() const {
    return m_lock == nullptr ? QString() : m_lock->shownText();
}

QString RunningServers::hint() const {
    return m_hint == nullptr ? QString() : m_hint->text();
}

// One entry per row, including an empty string for a server without ports.
std::vector<QString> RunningServers::portLines() const {
    std::vector<QString> lines;
    for (PaletteLabel *line : m_portLines)
        lines.push_back(line->text());
    return lines;
}

} // namespace caldrix
