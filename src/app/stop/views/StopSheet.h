#pragma once

#include "app/base/Observed.h"
#include "app/components/GuardedSheet.h"
#include "app/components/SheetButton.h"
#include "app/stop/views/StopSheetModel.h"

#include <QColor>
#include <QDialog>
#include <QStringList>
#include <vector>

class QScrollArea;

namespace caldrix {

class PaletteLabel;
class Spinner;
class StopActions;
class StoreStopping;
class SymbolMark;

// Confirms, follows and reviews the stop of one plan: the store runs the stop
// (executeStop), the sheet redraws from the store's isStopping and
// stopResults on every change (StopSheetModel). Window-modal over its parent,
// 490 pt wide. While a stop runs, Escape, the window's close and reject do
// nothing; otherwise each acts as Cancel or Done: the store's plan, then its
// results, are cleared and the sheet closes. Clearing or replacing the
// store's plan closes it too. No button is a default one, so Return starts
// nothing.
class StopSheet : public GuardedSheet {
public:
    StopSheet(const StoreStopping &stopping, StopActions &stops, StopPlan plan, QWidget *parent = nullptr);
    ~StopSheet() override;

    const StopPlan &plan() const { return m_plan; }
    // Whether the sheet's last stop was a Force Quit.
    bool forcing() const { return m_forcing; }
    StopSheetModel model() const;

    // What it shows now, as looked up.
    QString symbol() const;
    QString title() const;
    QString subtitle() const;
    QString origin() const;   // empty while hidden
    QString progress() const; // the waiting line; empty while hidden
    QStringList notes() const;
    SheetButton *dismissButton() const { return m_dismiss; }
    SheetButton *forceButton() const { return m_force; }
    SheetButton *quitButton() const { return m_quit; }
    Spinner *spinner() const { return m_spinner; }
    int listHeight() const;

    // One target as its row shows it.
    struct Entry {
        QString name;
        QString pid;
        QString outcome; // empty without a result
        QColor outcomeColor;
        QString outcomeHelp; // the result's detail, looked up; empty for none
    };
    std::vector<Entry> entries() const;

    static constexpr int sheetWidth = 490;
    static constexpr int listCeiling = 220;

protected:
    bool busy() const override;
    void dismiss() override;

private:
    class TargetRow;
    QWidget *makeList();
    QWidget *makeStatus();
    void refresh();
    void stop(bool force);

    const StoreStopping &m_stopping; // Not owned.
    StopActions &m_stops;            // Not owned.
    StopPlan m_plan;
    bool m_forcing = false;
    // Owned, as children (directly or further down).
    SymbolMark *m_symbol;
    PaletteLabel *m_title;
    PaletteLabel *m_subtitle;
    PaletteLabel *m_origin;
    PaletteLabel *m_scope;
    QScrollArea *m_list;
    std::vector<TargetRow *> m_rows;
    QWidget *m_status;
    QWidget *m_progressLine;
    Spinner *m_spinner;
    PaletteLabel *m_progressText;
    QWidget *m_notes;
    std::vector<PaletteLabel *> m_noteLines;
    SheetButton *m_dismiss;
    SheetButton *m_force;
    SheetButton *m_quit;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
