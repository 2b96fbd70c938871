#pragma once

#include "app/base/Observed.h"

#include <QWidget>
#include <string>

class QBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace caldrix {

class DiskStorageStore;
class PaletteLabel;
class ProjectStorageView;
class SegmentedPicker;
class StoreMonitoring;
class WholeDiskContent;

// The storage page: a heading and the scope picker over one of the two
// scopes, "Whole disk" or "AI & projects", in one scrolling column. Each
// scope gets the page's width less 24 points a side and a way to bring its
// content into view; switching the scope scrolls back to the top and starts
// the new scope afresh. Each scope's search field follows the search
// command's counter, searchFocusRequest. The stores and the counter must
// outlive it.
class StorageView : public QWidget {
public:
    // scope: "Whole disk"; any other value selects the projects scope.
    StorageView(const StoreMonitoring &monitoring, DiskStorageStore &disk, const Observed<int> &searchFocusRequest,
                std::string scope = "Whole disk", QWidget *parent = nullptr);

    static constexpr double pagePadding = 24;

    const std::string &scope() const { return m_scope; }
    void setScope(const std::string &scope);
    // The width each scope is given.
    double scopeWidth() const;

    // Scrolls so that the named place is at the top: "storage-page-top"
    // (the header) or "storage-content" (the scope).
    void scrollTo(const std::string &anchor);
    const std::string &lastAnchor() const { return m_lastAnchor; }

    // The parts, for checks and pictures.
    PaletteLabel *heading() const { return m_heading; }
    SegmentedPicker *scopePicker() const { return m_picker; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The whole-disk scope; none while the other one shows.
    WholeDiskContent *wholeDisk() const { return m_wholeDisk; }
    // The projects scope; none while the other one shows.
    ProjectStorageView *projects() const { return m_projects; }
    QWidget *scopeContent() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showScope();
    void arrangeHeader();

    const StoreMonitoring &m_monitoring; // Not owned.
    DiskStorageStore &m_disk;            // Not owned.
    const Observed<int> &m_searchFocusRequest;
    std::string m_scope;
    std::string m_lastAnchor;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_column;
    QWidget *m_header;
    QBoxLayout *m_headerBox;
    PaletteLabel *m_heading;
    SegmentedPicker *m_picker;
    bool m_headerInRow = true;
    QWidget *m_content = nullptr;             // Owned, as a child; replaced with the scope.
    WholeDiskContent *m_wholeDisk = nullptr;  // m_content while it is the whole-disk scope.
    ProjectStorageView *m_projects = nullptr; // m_content while it is the projects scope.
};

} // namespace caldrix
