#pragma once

#include "app/base/SortOrder.h"
#include "core/monitor/ApplicationGroup.h"

#include <QWidget>
#include <string>

namespace caldrix {

class GroupIcon;

// The one row layout of every source of load: icon, name over subtitle, the
// CPU and memory figures right-aligned (the sorted one first and bold), and a
// chevron; highlighted when selected, faintly while the pointer is over it.
// The whole rectangle is the hit area.
class SourceRowContent : public QWidget {
public:
    struct Fields {
        std::string name;     // from outside: shown through outsideText
        std::string subtitle; // English, looked up
        std::string cpu;
        std::string memory;
        bool selected = false; // open in the detail column
        bool compact = false;
        SortOrder metricOrder = SortOrder::cpu;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    // Takes ownership of icon.
    SourceRowContent(Fields fields, QWidget *icon, QWidget *parent = nullptr);

    const Fields &fields() const { return m_fields; }
    // Shows other fields in place: the hover state stays. New figures
    // repaint only themselves while the name and subtitle keep their look.
    void setFields(Fields fields);
    bool hovered() const { return m_hovered; }
    // The figures as shown, first (bold) then second.
    QString firstFigure() const;
    QString secondFigure() const;
    // "CPU: 50%" and "Memory: 1.2 GB", looked up.
    QString cpuLabel() const;
    QString memoryLabel() const;
    QString shownSubtitle() const;
    // The name as drawn and as the accessible name carries it.
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height of a row with an icon of iconSide.
    static int heightFor(bool compact, double iconSide);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void describe();
    void placeIcon();
    // Where the figures end, how wide the wider of them is, and where they
    // stand: that column, as tall as the row.
    double figuresRight() const;
    double figuresWidth() const;
    QRect figuresRect() const;
    // Where the name and subtitle start, and their room beside figures
    // whose rectangle starts at figuresLeft.
    double textsLeft() const;
    double textRoom(int figuresLeft) const;
    // The wider of the name and subtitle unelided, measured once per text.
    double textsWidth();

    Fields m_fields;
    QWidget *m_icon; // owned, as a child
    bool m_hovered = false;
    QString m_measuredName, m_measuredSubtitle;
    double m_textsWidth = 0;
};

// A group as a source row: the subtitle with its port count (projects) and
// partial-readings note, the CPU scaled to the whole machine, the memory, and
// the group's icon (30 compact, 36 otherwise).
class GroupRow : public SourceRowContent {
public:
    GroupRow(const ApplicationGroup &group, int cores, bool selected, bool compact, SortOrder metricOrder,
             QWidget *parent = nullptr);

    // Shows a newer state of the group in place.
    void setGroup(const ApplicationGroup &group, int cores, bool selected, bool compact, SortOrder metricOrder);

    static std::string subtitle(const ApplicationGroup &group);
    // The group's CPU over cores (over 1 when cores < 2), formatted.
    static std::string cpu(const ApplicationGroup &group, int cores);
    static double iconSide(bool compact) { return compact ? 30 : 36; }
    static Fields fieldsOf(const ApplicationGroup &group, int cores, bool selected, bool compact,
                           SortOrder metricOrder);

private:
    GroupRow(Fields fields, GroupIcon *icon, QWidget *parent);

    GroupIcon *m_groupIcon; // Owned, as a child.
};

} // namespace caldrix
