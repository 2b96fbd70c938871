#pragma once

#include "app/components/DetailsButton.h"
#include "app/storage/StorageMapModel.h"

#include <functional>
#include <QWidget>
#include <string>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DiskTreemap;
class EmptyState;
class StorageMapKey;
class StorageProjectActions;

// One item of the map's breadcrumb: its title as plain text on one line,
// semibold in the primary style for the level shown, else regular and
// secondary. Never disabled: the current item leads to its level too.
class StorageCrumb : public DetailsButton {
public:
    StorageCrumb(QString title, bool current, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    bool current() const { return m_current; }

private:
    QString m_title;
    bool m_current;
};

// The map layout of the project scope: a breadcrumb row with back, the
// host's controls, then the current level (families, a family's projects,
// a project's categories as a treemap with its legend; a category's detail;
// or the list of the small families), and a project's actions below it.
// It takes everything from its host and changes nothing but its own place,
// which lasts as long as the widget: a host that shows the map again builds
// a new one, which starts at the top. Main thread only.
class StorageMap : public QWidget {
public:
    struct Actions {
        std::function<void()> didNavigate; // after every step the user takes
        std::function<void(const StorageProject &)> inspect;
        std::function<void(const StorageProject &)> review;
    };
    struct Options {
        bool scanning = false;
        double mapHeight = 320;    // the treemap's height at the top and family levels
        double availableWidth = 0; // the legend stands beside the treemap from 630 on
        std::string emptyTitle;    // English, for a level with nothing to show
        std::string emptyMessage;  // English
    };

    // Takes ownership of controls, which may be null.
    StorageMap(std::vector<StorageFamily> families, Options options, Actions actions, QWidget *controls = nullptr,
               QWidget *parent = nullptr);

    // New families keep the place where they still hold it, else fall back
    // to the family or top level, without telling the host.
    void setFamilies(std::vector<StorageFamily> families);
    void setScanning(bool scanning);
    // English texts of a level with nothing to show.
    void setEmptyTexts(std::string title, std::string message);
    void setAvailableWidth(double width);

    // Steps taken here show at once.
    StorageMapModel &model() { return m_model; }
    const StorageMapModel &model() const { return m_model; }

    static constexpr double wideFrom = 630;
    static constexpr double keyWidth = 270;
    static constexpr double stackedChartHeight = 210;

    // The pieces as shown now, for the host and tests.
    QWidget *breadcrumb() const { return m_breadcrumb; }
    DiskTreemap *chart() const { return m_chart; }
    StorageMapKey *key() const { return m_key; }
    StorageMapKey *smallerItems() const { return m_smallList; }
    EmptyState *emptyState() const { return m_empty; }
    // Null below the category level.
    QWidget *categoryDetail() const { return m_detail; }

private:
    void refresh();
    QWidget *makeBreadcrumb();
    void placeChart(bool wide);

    StorageMapModel m_model;
    Options m_options;
    Actions m_hostActions;
    QVBoxLayout *m_column;
    QWidget *m_breadcrumb = nullptr; // Owned, as a child; new after every change.
    QWidget *m_content;              // Owned, as a child.
    QWidget *m_chartRow;             // Owned, by m_content.
    QBoxLayout *m_chartLayout;
    DiskTreemap *m_chart;                       // Owned, by m_chartRow.
    StorageMapKey *m_key;                       // Owned, by m_chartRow.
    StorageMapKey *m_smallList;                 // Owned, by m_content.
    EmptyState *m_empty;                        // Owned, by m_content.
    QWidget *m_detail = nullptr;                // Owned, by m_content; new after every change.
    QWidget *m_foot = nullptr;                  // Owned, as a child; the divider and actions below a project.
    StorageProjectActions *m_actions = nullptr; // Owned, by m_detail or m_foot.
};

} // namespace caldrix
