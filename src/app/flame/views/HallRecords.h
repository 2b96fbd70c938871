#pragma once

#include "app/components/Cards.h"
#include "core/flame/FlameArchive.h"

#include <optional>
#include <string>
#include <vector>

namespace caldrix {

class HallInfoButton;
class MetricFigure;
class PaletteLabel;

// One personal-record card: symbol, title and info button, the record's
// value, what it is about (two lines at most, the whole text as tooltip) and
// when it was set; a missing record shows "—" and its missing text.
class RecordCard : public Surface {
public:
    struct Kind {
        const char *id;
        const char *symbol;
        const char *title;
        const char *explanation;
        const char *missing;
    };
    // The four cards in the order the tab shows them.
    static const std::vector<Kind> &kinds();

    explicit RecordCard(const Kind &kind, QWidget *parent = nullptr);
    void showRecord(const std::optional<FlameRecord> &record);

    const Kind &kind() const { return m_kind; }
    HallInfoButton *infoButton() const { return m_info; }
    MetricFigure *valueLabel() const { return m_value; }
    PaletteLabel *detailLabel() const { return m_detail; }
    // Hidden while the record is missing.
    PaletteLabel *dateLabel() const { return m_date; }

private:
    RecordCard(const Kind &kind, QWidget *content, QWidget *parent);

    Kind m_kind;
    HallInfoButton *m_info;
    MetricFigure *m_value;
    PaletteLabel *m_detail;
    PaletteLabel *m_date;
    std::optional<FlameRecord> m_shown;
    bool m_filled = false;
};

// The Records tab: its header over the four record cards, two to a row.
class HallRecords : public QWidget {
public:
    explicit HallRecords(QWidget *parent = nullptr);
    // Shows the records of archive.
    void showRecords(const FlameArchive &archive);
    const std::vector<RecordCard *> &cards() const { return m_cards; }

private:
    std::vector<RecordCard *> m_cards; // Owned, as children.
};

} // namespace caldrix
