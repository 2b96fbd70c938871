#pragma once

#include "app/base/Observed.h"
#include "app/components/GuardedSheet.h"
#include "core/storage/StorageRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace caldrix {

class DiskStorageStore;
class MetricSymbolLabel;
class MetricFigure;
class PaletteLabel;
class SheetButton;
class StorageBar;

// What one scan measured of one project or worktree: its sizes by category,
// on disk and as files, the entries read, its git state, how to get rid of
// a worktree safely, and the file manager, focused-scan and Conductor
// actions. It only reads the project and calls the store. Window-modal over
// its parent; Done and Escape close it through closed, and the store
// clearing its selected project closes it too. The store must outlive it.
class StorageDetailSheet : public GuardedSheet {
public:
    StorageDetailSheet(DiskStorageStore &disk, StorageProject item, std::function<void()> closed,
                       QWidget *parent = nullptr);
    ~StorageDetailSheet() override;

    static constexpr int width = 550;

    const StorageProject &item() const { return m_item; }

    // The parts, for checks and pictures.
    SheetButton *doneButton() const { return m_done; }
    SheetButton *revealButton() const { return m_reveal; }
    SheetButton *scanButton() const { return m_scan; }
    // None unless the project comes from Conductor.
    SheetButton *conductorButton() const { return m_conductor; }
    StorageBar *bar() const { return m_bar; }

    // Texts as shown now.
    QString title() const;
    QString subtitle() const;
    QString pathText() const;
    // Each category's name and size, in category order.
    std::vector<std::pair<QString, QString>> bucketRows() const;
    QString onDiskText() const;
    QString fileSizeText() const;
    QString itemsText() const;
    QString gitText() const;
    // The removal advice; empty when there is none.
    QString adviceText() const;
    QString measurementText() const;

    // The items line in English: the count grouped in the interface locale.
    static std::string itemsLine(std::uint64_t entries);
    // The removal advice in English, empty for none: Conductor's whatever
    // the worktree flag, else the generic one for a worktree.
    static std::string advice(const StorageProject &project);

    // Closes it as Done does, then scans only this folder with its source.
    void scanThisFolder();

protected:
    bool busy() const override { return false; }
    void dismiss() override;

private:
    void refreshTexts();
    void refreshActions();
    void fitHeight();
    void finish();

    DiskStorageStore &m_disk; // Not owned: the store's.
    StorageProject m_item;
    std::function<void()> m_closed;
    bool m_finished = false;
    PaletteLabel *m_title;
    PaletteLabel *m_subtitle;
    QWidget *m_path;
    StorageBar *m_bar;
    std::vector<std::pair<PaletteLabel *, MetricFigure *>> m_bucketRows;
    PaletteLabel *m_onDiskName;
    MetricFigure *m_onDisk;
    PaletteLabel *m_fileSizeName;
    MetricFigure *m_fileSize;
    PaletteLabel *m_items;
    MetricSymbolLabel *m_git;
    PaletteLabel *m_caution;
    PaletteLabel *m_advice = nullptr;
    PaletteLabel *m_measurement;
    SheetButton *m_done;
    SheetButton *m_conductor = nullptr;
    SheetButton *m_reveal;
    SheetButton *m_scan;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
