#pragma once

#include "core/base/Date.h"
#include "core/monitor/BatchStopPlanner.h"
#include "core/monitor/Service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class MetricSymbolLabel;
class PaletteLabel;
class StopActions;
class StopSelection;
class StopSelectionCheck;
class StopSelectionControls;
class StoreBatchStop;

// Who started a server (the agent credited with its root, and whether that
// agent has left) and one link per listening port that opens the server's
// page on the loopback address.
class ServerDetails : public QWidget {
public:
    explicit ServerDetails(QWidget *parent = nullptr);
    void show(const Service &service, Date now);

    // The credit's first line, its tooltip and the agent-left line as shown
    // (empty when absent); the links in order.
    QString credit() const;
    QString creditHelp() const;
    QString agentLeft() const;
    std::vector<QAbstractButton *> links() const;

    // "http://localhost:" and the port; empty for a port outside 1–65535,
    // whose link opens nothing.
    static std::string address(int port);

private:
    struct Shown {
        std::string credit; // "Started by" or "Likely started by"; empty without a credit
        std::string agent;
        std::string reason;
        std::string agentLeft;
        std::vector<int> ports;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    void rebuild();

    Shown m_shown;
    bool m_built = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr; // Owned, as a child; rebuilt when what it shows changes.
    // Owned by m_content; none where not shown.
    PaletteLabel *m_credit = nullptr;
    PaletteLabel *m_agentLeft = nullptr;
    std::vector<QAbstractButton *> m_links;
};

// A project's running servers: a tick box and a row per server that opens
// the server's details, and the controls that stop the ticked ones.
class RunningServers : public QWidget {
public:
    // One server as its row shows it.
    struct Row {
        std::string id;                         // the root's identity id
        std::string name;                       // outside text
        std::string ports;                      // ":3000, :5173", or empty
        std::vector<BatchStopRequest> requests; // none when the planner refuses the root
        std::string reason;                     // English, why not
        friend bool operator==(const Row &, const Row &) = default;
    };

    // open: shows the server with the given id.
    RunningServers(const StoreBatchStop &batchStop, StopActions &stops, StopSelection &selection,
                   std::function<void(const std::string &id)> open, QWidget *parent = nullptr);
    void show(std::vector<Row> rows);

    StopSelectionControls *controls() const { return m_controls; }
    // Each server's row button, in order; empty without servers.
    std::vector<QAbstractButton *> rowButtons() const;
    // The lock shown without servers; empty otherwise.
    QString lockText() const;
    QString hint() const;
    // Each server's ports line and tick box, in order.
    std::vector<QString> portLines() const;
    const std::vector<StopSelectionCheck *> &checks() const { return m_checks; }

    // The rows of servers, as the planner and the store judge their roots.
    static std::vector<Row> rowsOf(const std::vector<const Service *> &services, const StopActions &stops,
                                   std::uint32_t uid, std::int32_t selfPID);

private:
    void rebuild();

    const StoreBatchStop &m_batchStop; // Not owned.
    StopActions &m_stops;              // Not owned.
    StopSelection &m_selection;        // Not owned.
    std::function<void(const std::string &)> m_open;
    std::vector<Row> m_rows;
    bool m_built = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr; // Owned, as a child; rebuilt when the rows change.
    // Owned by m_content; none where not shown.
    StopSelectionControls *m_controls = nullptr;
    MetricSymbolLabel *m_lock = nullptr;
    PaletteLabel *m_hint = nullptr;
    std::vector<QAbstractButton *> m_rowButtons;
    std::vector<PaletteLabel *> m_portLines;
    std::vector<StopSelectionCheck *> m_checks;
};

} // namespace caldrix
