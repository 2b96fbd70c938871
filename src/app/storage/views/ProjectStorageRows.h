#pragma once

#include "core/storage/StorageFamily.h"
#include "core/storage/StorageRecords.h"

#include <functional>
#include <optional>
#include <QWidget>
#include <string>

class QHBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DetailsButton;
class MetricDisclosureStyle;
class PaletteLabel;
class SheetButton;

// What a project row shows besides the project: the page's flags and the
// texts it derives from the published processes and the clock.
struct ProjectRowFields {
    StorageProject project;
    bool grouped = false;
    bool active = false;                    // a process works in it: "In use"
    std::optional<std::string> changedText; // English, "Files changed …"
    bool busy = false;                      // a scan or a cleanup runs
};

struct ProjectRowActions {
    std::function<void(const StorageProject &)> inspect;
    std::function<void(const StorageProject &)> review;
};

// One project: the icon tile, its title and subtitle, its size and a chevron
// as one button that opens its details once something is measured; "Review"
// beside it; the category bar; the git summary and the activity mark.
class ProjectRow : public QWidget {
public:
    ProjectRow(ProjectRowFields fields, ProjectRowActions actions, QWidget *parent = nullptr);

    const ProjectRowFields &fields() const { return m_fields; }
    DetailsButton *body() const { return m_body; }
    SheetButton *reviewButton() const { return m_review; }
    // The texts as shown, for checks.
    QString title() const;
    QString subtitle() const;
    QString sizeText() const;
    QString activityText() const;
    bool showsBar() const;

    // Whether the body opens the details: measured, or entries counted.
    static bool opens(const StorageProject &project);

private:
    ProjectRowFields m_fields;
    ProjectRowActions m_actions;
    DetailsButton *m_body; // Owned, as a child.
    SheetButton *m_review; // Owned, as a child.
};

// One family: the lone member's project row, or a disclosure group whose
// header sums the family up and whose content lists the members largest
// first. A new value of the same family keeps the group open.
class ProjectFamilyRow : public QWidget {
public:
    using Fields = std::function<ProjectRowFields(const StorageProject &, bool grouped)>;

    ProjectFamilyRow(StorageFamily family, Fields fields, ProjectRowActions actions, QWidget *parent = nullptr);

    void setFamily(StorageFamily family);
    // A divider above the row: every family but the first has one.
    void setDivided(bool divided);
    const StorageFamily &family() const { return m_family; }
    // None for a family of one.
    MetricDisclosureStyle *disclosure() const { return m_disclosure; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The project rows shown now: the lone one, or the members while open.
    std::vector<ProjectRow *> projectRows() const;
    // The header's texts, for checks; empty for a family of one.
    QString sizeText() const;
    QString sourcesText() const;
    QString statusText() const;
    QString reviewText() const;

private:
    void rebuild();
    QWidget *header();
    QWidget *members();

    StorageFamily m_family;
    Fields m_fields;
    ProjectRowActions m_actions;
    bool m_expanded = false;
    QVBoxLayout *m_column;
    QWidget *m_divider;                            // Owned, as a child.
    QWidget *m_shown = nullptr;                    // Owned, as a child; rebuilt with each value.
    MetricDisclosureStyle *m_disclosure = nullptr; // m_shown while it is a group.
    PaletteLabel *m_statusLabel = nullptr;         // in m_shown while it is a group.
    QHBoxLayout *m_headerLine = nullptr;           // the header's first line, in m_shown while it is a group.
    QString m_size, m_sources, m_status, m_review;
};

} // namespace caldrix
