#pragma once

#include "app/base/Observed.h"
#include "app/components/GuardedSheet.h"
#include "app/components/SheetButton.h"
#include "core/monitor/BatchStopPlanner.h"

#include <optional>
#include <QColor>
#include <QDialog>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace caldrix {

class LazyRowList;
class PaletteLabel;
class Spinner;
class StopActions;
class StoreBatchStop;
class StoreMonitoring;

// Reviews a batch stop plan, runs it through the store and shows every
// target's outcome. It keeps no state of its own: its phase, texts and
// enabled buttons follow the store's isBatchStopping, batchStopResults and
// isPreview on every change. Window-modal over its parent; while a stop runs
// Escape and the window's close do nothing. Clearing the store's plan closes
// it.
class BatchStopSheet : public GuardedSheet {
public:
    enum class Phase { review, closing, results };

    // monitoring: whether the store is a preview.
    BatchStopSheet(const StoreBatchStop &batchStop, const StoreMonitoring &monitoring, StopActions &stops,
                   BatchStopPlan plan, QWidget *parent = nullptr);
    ~BatchStopSheet() override;

    const BatchStopPlan &plan() const { return m_plan; }
    Phase phase() const;
    // Results are in and some target still runs.
    bool survivors() const;

    // What it shows now, as looked up.
    QString title() const;
    QString subtitle() const;
    // The note line: empty when there is none; progress() tells the closing
    // phase's spinner line.
    QString note() const;
    bool progress() const;
    QString previewLine() const; // empty outside previews
    int listHeight() const;
    // The target list: it builds rows only as they come into view.
    LazyRowList *list() const { return m_list; }
    SheetButton *dismissButton() const { return m_dismiss; }
    SheetButton *forceButton() const { return m_force; }
    SheetButton *quitButton() const { return m_quit; }
    Spinner *spinner() const { return m_spinner; }

    // One entry of the target list as its row shows it, built or not.
    struct Entry {
        QString symbol; // "app" (the name's letter tile) or "terminal"
        QString name;
        QString pid;
        QString project; // empty when the line is absent
        QString outcome; // empty without a result
        QColor outcomeColor;
        QString outcomeTip; // the result's detail, looked up; empty for none
    };
    std::vector<Entry> entries() const;

    static constexpr int width = 530;

protected:
    bool busy() const override;
    void dismiss() override;

private:
    class TargetRow;
    // A target with what its row needs of the plan.
    struct Target {
        StopTarget target;
        bool application = false;
        std::optional<std::string> project; // of the first process plan holding it
    };
    void refresh();

    const StoreBatchStop &m_batchStop;   // Not owned.
    const StoreMonitoring &m_monitoring; // Not owned.
    StopActions &m_stops;                // Not owned.
    BatchStopPlan m_plan;
    PaletteLabel *m_title;
    PaletteLabel *m_subtitle;
    std::vector<Target> m_targets; // in the plan's order
    LazyRowList *m_list;
    QWidget *m_progressLine;
    Spinner *m_spinner;
    PaletteLabel *m_progressText;
    PaletteLabel *m_note;
    PaletteLabel *m_preview;
    SheetButton *m_dismiss;
    SheetButton *m_force;
    SheetButton *m_quit;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
