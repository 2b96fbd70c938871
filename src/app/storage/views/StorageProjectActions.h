#pragma once

#include "core/storage/StorageRecords.h"

#include <functional>
#include <QWidget>

namespace caldrix {

class DetailsButton;
class PaletteLabel;
class SheetButton;

// The foot of a project in the storage map: the project itself as a button
// (its name and git summary) that opens its details, and "Review cleanup",
// which opens the review of its candidates. Each button hands the host the
// project as the row was built with it.
class StorageProjectActions : public QWidget {
public:
    using Open = std::function<void(const StorageProject &)>;

    StorageProjectActions(StorageProject project, bool scanning, Open inspect, Open review, QWidget *parent = nullptr);

    void setScanning(bool scanning);
    // Review needs a complete, measured project with at least one candidate
    // in any category, and no scan running.
    static bool canReview(const StorageProject &project, bool scanning);

    const StorageProject &project() const { return m_project; }
    DetailsButton *projectButton() const { return m_projectButton; }
    SheetButton *reviewButton() const { return m_review; }

private:
    void retranslate();

    StorageProject m_project;
    PaletteLabel *m_summary;        // Owned, through the project button.
    DetailsButton *m_projectButton; // Owned, as a child.
    SheetButton *m_review;          // Owned, as a child.
};

} // namespace caldrix
