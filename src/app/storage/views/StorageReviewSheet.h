#pragma once

#include "app/base/Observed.h"
#include "app/components/GuardedSheet.h"
#include "core/storage/StorageRecords.h"

#include <functional>
#include <QAbstractButton>
#include <set>
#include <string>
#include <vector>

namespace caldrix {

class CheckBox;
class DiskStorageStore;
class PaletteLabel;
class SheetButton;
class Spinner;
class StoreMonitoring;
class SymbolButton;

// Where the user picks which of one project's cleanup candidates move to
// the Trash: every candidate with its size and what removing it means, an
// acknowledgement, and "Move to Trash", which hands the ticked candidates
// and the projects running in the shown snapshot to the store. Nothing is ticked when it opens.
// Window-modal over its parent; Cancel and Escape close it through closed,
// except while a cleanup runs, when nothing closes it but the store, which
// clears its review field when the cleanup ends. Both stores must outlive it.
class StorageReviewSheet : public GuardedSheet {
public:
    StorageReviewSheet(const StoreMonitoring &monitoring, DiskStorageStore &disk, StorageProject item,
                       std::function<void()> closed, QWidget *parent = nullptr);
    ~StorageReviewSheet() override;

    static constexpr int width = 630;
    static constexpr int listCeiling = 220;

    const StorageProject &item() const { return m_item; }
    // The ticked candidates in the project's candidate order.
    std::vector<StorageCandidate> selected() const;
    bool acknowledged() const;

    // Hands the ticked candidates and each running project once to the store.
    void moveToTrash();

    // One row per candidate, in candidate order.
    struct Row {
        CheckBox *box;
        SymbolButton *folder;
        QString relativePath;
        QString note;
        QString size;
    };
    std::vector<Row> rows() const;
    CheckBox *acknowledgement() const { return m_acknowledgement; }
    SheetButton *cancelButton() const { return m_cancel; }
    SheetButton *moveButton() const { return m_move; }
    Spinner *spinner() const { return m_spinner; }
    QWidget *candidateList() const { return m_list; }

    // Texts as shown now.
    QString title() const;
    QString subtitle() const;
    QString pathText() const;
    QString statusText() const;

    // The status in English: "2 selected · 2.7 GB".
    static std::string selectionLine(const std::vector<StorageCandidate> &candidates);
    // What removing a candidate means, in English.
    static std::string note(StorageBucket bucket);

protected:
    bool busy() const override;
    void dismiss() override;

private:
    class CandidateRow;
    void refresh();
    void refreshTexts();
    void fitHeight();
    void finish();

    const StoreMonitoring &m_monitoring; // Not owned.
    DiskStorageStore &m_disk;            // Not owned.
    StorageProject m_item;
    std::function<void()> m_closed;
    std::set<std::string> m_chosen;
    bool m_finished = false;
    PaletteLabel *m_title;
    PaletteLabel *m_subtitle;
    QWidget *m_path;
    PaletteLabel *m_scope;
    QWidget *m_list;
    std::vector<CandidateRow *> m_rows;
    QWidget *m_trashNote;
    CheckBox *m_acknowledgement;
    PaletteLabel *m_acknowledgementText;
    QWidget *m_progress;
    Spinner *m_spinner;
    PaletteLabel *m_progressText;
    PaletteLabel *m_status;
    SheetButton *m_cancel;
    SheetButton *m_move;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
