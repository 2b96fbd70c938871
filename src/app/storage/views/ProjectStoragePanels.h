#pragma once

#include "app/base/Observed.h"
#include "core/storage/StorageRecords.h"

#include <functional>
#include <QWidget>
#include <string>
#include <vector>

class QVBoxLayout;

namespace caldrix {

class DiskStorageStore;
class SheetButton;
class SymbolButton;

// The scan-locations panel: the three agent-workspace folders under home,
// always; the folders the user added, each with a remove button; "Add
// folder". Paths under home read "~/…"; the buttons wait while a scan or a
// cleanup runs. The store must outlive it.
class ProjectStorageLocations : public QWidget {
public:
    ProjectStorageLocations(DiskStorageStore &disk, std::string home, std::function<void()> addFolder,
                            QWidget *parent = nullptr);

    SheetButton *addButton() const { return m_add; }
    const std::vector<SymbolButton *> &removeButtons() const { return m_removeButtons; }
    // The shown paths of the defaults, then of the saved folders.
    std::vector<QString> defaultPaths() const { return m_defaultPaths; }
    std::vector<QString> savedPaths() const { return m_savedPaths; }

private:
    void refresh();

    DiskStorageStore &m_disk; // Not owned.
    std::string m_home;
    QVBoxLayout *m_saved;
    SheetButton *m_add;
    std::vector<QString> m_defaultPaths;
    std::vector<QString> m_savedPaths;
    std::vector<SymbolButton *> m_removeButtons; // Owned, as children; rebuilt with the saved folders.
    std::vector<Subscription> m_subscriptions;
};

// The "About these sizes" panel: what the figures mean and each category's
// total over every project of the scan.
QWidget *projectSizeInfo(const StorageScan &scan);

} // namespace caldrix
