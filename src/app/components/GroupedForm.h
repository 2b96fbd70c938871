#pragma once

#include "app/components/Palette.h"

#include <initializer_list>
#include <QFont>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace caldrix {

class PaletteLabel;

// The rounded group of one form section: its rows stacked full width on the
// card fill, a hairline between neighbouring rows. A row may be attached to
// the one above it (a caption under its control): then it sits closer and
// has no line. Hidden rows take no room and draw no line, so rows can come
// and go with the data they show.
class FormGroup : public QWidget {
public:
    explicit FormGroup(QWidget *parent = nullptr);

    // Takes ownership of row.
    void addRow(QWidget *row, bool attached = false);
    // Takes ownership of row, which then stands at index (clamped).
    void insertRow(int index, QWidget *row, bool attached = false);
    // Deletes row.
    void removeRow(QWidget *row);
    // Where row stands; -1 for none of this group's.
    int indexOf(const QWidget *row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int radius = 8;
    static constexpr int inset = 12;     // left and right of every row
    static constexpr int padding = 8;    // above the first and below the last row
    static constexpr int separated = 15; // between rows, the line in its middle
    static constexpr int joined = 3;     // above an attached row

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        QWidget *widget; // Owned, as a child.
        bool attached;
    };
    int rowHeight(const QWidget *row, int width) const;
    void relayout();
    void place();

    std::vector<Row> m_rows;
    std::vector<int> m_lines; // y of each hairline, as last placed
};

// A section of a grouped form: an optional header over its group.
class FormSection : public QWidget {
public:
    // header: already looked up; empty for none.
    explicit FormSection(const QString &header, QWidget *parent = nullptr);

    void addRow(QWidget *row, bool attached = false) { m_group->addRow(row, attached); }
    // A wrapping caption in the secondary style at size points, attached to
    // the row above when there is one.
    PaletteLabel *addCaption(const QString &text, double size, bool attached = true);

    PaletteLabel *header() const { return m_header; } // none without a header
    FormGroup *group() const { return m_group; }

private:
    PaletteLabel *m_header = nullptr;
    FormGroup *m_group;
};

// A row of a form: a label at the leading edge and, when given, a value or a
// control at the trailing edge.
class FormRow : public QWidget {
public:
    // Takes ownership of trailing.
    FormRow(const QString &label, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    // A label with a value text in the secondary style.
    static FormRow *withValue(const QString &label, const QString &value, QWidget *parent = nullptr);

    PaletteLabel *label() const { return m_label; }
    QWidget *trailing() const { return m_trailing; }
    // The value text of a row made withValue.
    PaletteLabel *value() const;

private:
    PaletteLabel *m_label;
    QWidget *m_trailing;
};

// A row of controls at the leading edge, vertically centred, the rest of the
// width left empty.
QWidget *leadingRow(std::initializer_list<QWidget *> controls);

// A grouped form: a scroll area of sections on the canvas, each a header
// over a rounded group of rows, top to bottom.
class GroupedForm : public QScrollArea {
public:
    explicit GroupedForm(QWidget *parent = nullptr);

    // A new section at the end; header already looked up, empty for none.
    FormSection *addSection(const QString &header = {});
    const std::vector<FormSection *> &sections() const { return m_sections; }
    // What scrolls: every section, at the form's width.
    QWidget *content() const { return widget(); }

    // The text size of rows, switches and buttons in a form.
    static QFont rowFont();

private:
    QVBoxLayout *m_stack;
    std::vector<FormSection *> m_sections;
};

} // namespace caldrix
