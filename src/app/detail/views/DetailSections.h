#pragma once

#include "app/components/Palette.h"
#include "app/components/SelectableText.h"
#include "app/detail/DetailItem.h"

#include <functional>
#include <optional>
#include <QLabel>
#include <QWidget>
#include <string>
#include <tuple>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace caldrix {

class MetricDisclosureStyle;
class MetricFigure;
class MetricSymbolLabel;
class PaletteLabel;

// Layouts without margins, as the sections stack their parts.
QVBoxLayout *stackedColumn(QWidget *widget, int spacing);
QHBoxLayout *stackedRow(QWidget *widget, int spacing);
// A wrapping label of a text already looked up.
PaletteLabel *wrappingLabel(const QString &text, QFont font, AdaptiveColor color);

// An English text composed with outside names, in the interface language:
// controls in it show as markers before the lookup (a line break in a name
// would otherwise split the text into pieces), and the names the catalogue's
// template takes in show through outsideText.
std::string withNames(const std::string &english);
QString shownWithNames(const std::string &english);

// The protection label: a lock and why nothing can be stopped, 11 pt,
// secondary, wrapping. reason is English; names in it show as outside text.
MetricSymbolLabel *protectionLabel(const std::string &reason, QWidget *parent = nullptr);

// The top row: the "Details" caption and the close button.
class DetailCloseRow : public QWidget {
public:
    DetailCloseRow(std::function<void()> close, QWidget *parent = nullptr);
    QAbstractButton *closeButton() const { return m_close; }

private:
    QAbstractButton *m_close; // Owned, as a child.
};

// The icon (the group's, else the server tile, 40 pt), the title (19 pt
// semibold rounded, wrapping) and the summary line (11 pt, secondary).
class DetailHeader : public QWidget {
public:
    explicit DetailHeader(QWidget *parent = nullptr);
    void show(const DetailItem &item);
    QString title() const;
    QString subtitle() const;
    QWidget *icon() const { return m_icon; }

private:
    QHBoxLayout *m_row;
    QWidget *m_icon = nullptr; // Owned, as a child; replaced when the kind of icon changes.
    // What the icon draws: a group's kind, name and application; none for a server.
    std::optional<std::tuple<GroupKind, std::string, std::optional<ApplicationDescriptor>>> m_iconKey;
    PaletteLabel *m_title;
    PaletteLabel *m_subtitle;
};

// One figure of the card: its title and "info.circle" (9 pt, secondary)
// over the value (21 pt semibold rounded, monospaced digits); one element
// for screen readers, with the help as its tooltip. Texts are English.
class DetailMetric : public QWidget {
public:
    DetailMetric(std::string title, std::string help, QWidget *parent = nullptr);
    void setValue(const std::string &value);
    QString shownValue() const;

private:
    std::string m_value;
    MetricFigure *m_figure; // Owned, as a child.
};

// The card of CPU as a share of the whole machine and memory.
class DetailMetrics : public QWidget {
public:
    explicit DetailMetrics(QWidget *parent = nullptr);
    void show(const DetailItem &item, const MonitorSnapshot &snapshot);
    DetailMetric *cpu() const { return m_cpu; }
    DetailMetric *memory() const { return m_memory; }

private:
    DetailMetric *m_cpu;
    DetailMetric *m_memory;
};

// The buttons that fit the item, or why it can't be stopped.
class DetailActions : public QWidget {
public:
    enum class Kind { none, application, server, process };
    // What the row shows: the kind, whether the stop or quit button is
    // offered, and otherwise the English reason of the lock.
    struct State {
        Kind kind = Kind::none;
        bool offered = false;
        std::string reason;
        friend bool operator==(const State &, const State &) = default;
    };
    struct Actions {
        std::function<void()> showApp;
        std::function<void()> quit;
        std::function<void()> stopServer;
        std::function<void()> stopProcess;
    };

    DetailActions(Actions actions, QWidget *parent = nullptr);
    void show(const State &state);
    const State &state() const { return m_state; }
    // The buttons shown, in order.
    std::vector<QAbstractButton *> buttons() const;
    // The lock's text as shown; empty without one.
    QString lockText() const;

private:
    void rebuild();

    Actions m_actions;
    State m_state;
    bool m_built = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;             // Owned, as a child; rebuilt when the state changes.
    std::vector<QAbstractButton *> m_buttons; // Owned by m_content.
    MetricSymbolLabel *m_lock = nullptr;      // Owned by m_content; none without a lock.
};

// The project folder: a disclosure headed by the project's name with the
// worktree and the root below, the root selectable.
class DetailFolder : public QWidget {
public:
    DetailFolder(bool expanded, std::function<void(bool)> toggled, QWidget *parent = nullptr);
    void show(const Project &project);
    MetricDisclosureStyle *disclosure() const { return m_disclosure; }
    QString worktree() const;
    QString root() const;

private:
    MetricDisclosureStyle *m_disclosure;
    PaletteLabel *m_name;
    PaletteLabel *m_worktree;
    SelectableText *m_root;
};

// The processes disclosure's header: "Processes (N)" over its explanation.
class ProcessesHeader : public QWidget {
public:
    ProcessesHeader(bool expanded, std::function<void(bool)> toggled, QWidget *parent = nullptr);
    void show(std::size_t count);
    MetricDisclosureStyle *disclosure() const { return m_disclosure; }
    QString title() const;

private:
    MetricDisclosureStyle *m_disclosure;
    PaletteLabel *m_title;
};

} // namespace caldrix
