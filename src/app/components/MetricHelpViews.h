#pragma once

#include "app/components/Palette.h"

#include <functional>
#include <QAbstractButton>
#include <QFont>
#include <QWidget>
#include <string>

class QBoxLayout;
class QVBoxLayout;

namespace caldrix {

class DetailsButton;
class PaletteLabel;
class Pill;

// The pieces every help panel is built from. English texts handed in are
// looked up here when drawn; texts set on a PaletteLabel are already looked up.

// An explanatory paragraph: 11 pt, secondary, wrapping. text is looked up.
PaletteLabel *metricExplanation(const QString &text, QWidget *parent = nullptr);

// A section of a panel padded 4 pt above and below; takes ownership.
QWidget *metricSection(QWidget *section);

// A thin capsule showing fraction of a whole: a faint track over the full
// width and a fill from the leading edge. Out-of-range fractions are clamped,
// not-a-number shows the track alone. Hidden from accessibility tools.
class MetricLevelBar : public QWidget {
public:
    MetricLevelBar(double fraction, AdaptiveColor color, QWidget *parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    // The filled share of the width, 0 to 1.
    double filledShare() const;

    static constexpr int height = 6;
    static constexpr double trackOpacity = 0.13;

    QSize sizeHint() const override { return {100, height}; }
    QSize minimumSizeHint() const override { return {0, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction;
    AdaptiveColor m_color;
};

// A symbol before a text in one colour and font, wrapping when asked. The
// text is English, looked up when drawn.
class MetricSymbolLabel : public QWidget {
public:
    MetricSymbolLabel(std::string symbol, std::string text, QFont font, AdaptiveColor color, bool wraps = false,
                      QWidget *parent = nullptr);
    void setText(std::string text);
    void set(std::string symbol, std::string text, AdaptiveColor color);
    QString shownText() const;
    const std::string &symbol() const { return m_symbol; }
    QColor color() const { return m_color.in(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double symbolSide() const;
    double textLeft() const;

    std::string m_symbol;
    std::string m_text;
    QFont m_font;
    AdaptiveColor m_color;
    bool m_wraps;
};

// A figure on one line in monospaced digits, shrinking down to minimumScale
// of its font when short of room. The text is set already looked up.
class MetricFigure : public QWidget {
public:
    MetricFigure(QFont font, AdaptiveColor color, double minimumScale = 1, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // Leading by default; horizontal alignment only.
    void setAlignment(Qt::Alignment alignment);
    // The scale the figure is drawn at in its current width.
    double scale() const;
    // The width the figure's text takes as drawn, at most the figure's own
    // width unless the minimum scale is still too large.
    double drawnWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont drawnFont() const;

    QFont m_font;
    AdaptiveColor m_color;
    double m_minimumScale;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_text;
};

// A panel's title row: the title at 17 pt semibold rounded and, with sample,
// the indigo "SAMPLE" pill at the trailing edge. title is English.
class MetricHelpTitle : public QWidget {
public:
    MetricHelpTitle(std::string title, bool sample, QWidget *parent = nullptr);
    void setSample(bool sample);
    bool sample() const { return m_sample; }
    // The pill, none without sample.
    Pill *pill() const { return m_pill; }
    QString shownTitle() const;
    // Where the title's text may reach in the row.
    QRectF titleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QFont font() const;
    void placePill();

    std::string m_title;
    bool m_sample;
    Pill *m_pill = nullptr; // Owned, as a child; none without sample.
};

// The advice section's header: a symbol in color, the question at 12 pt
// semibold wrapping as needed, at least 4 pt, and the short answer at 10 pt,
// secondary, always whole on one line. Texts are English.
class MetricAdviceLabel : public QWidget {
public:
    MetricAdviceLabel(std::string question, std::string answer, AdaptiveColor color, std::string symbol,
                      QWidget *parent = nullptr);
    void set(std::string question, std::string answer, AdaptiveColor color, std::string symbol);
    const std::string &answer() const { return m_answer; }
    const std::string &symbol() const { return m_symbol; }
    QColor color() const { return m_color.in(this); }

    // Where each part lies at the current width.
    struct Parts {
        QRectF symbol;
        QRectF question;
        QRectF answer;
        int questionLines = 1;
    };
    Parts parts() const { return layout(width()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Parts layout(double width) const;

    std::string m_question;
    std::string m_answer;
    AdaptiveColor m_color;
    std::string m_symbol;
};

// A collapsible section: one button across the whole header row (the
// caller's label, flexible room, a chevron), and below it, only while
// expanded, the content. Adds no spacing or background of its own. The
// header tells screen readers whether it is expanded and what a press does.
class MetricDisclosureStyle : public QWidget {
public:
    // Takes ownership of label and content. The chevron stands at the end of
    // chevronLine, a row inside label, when one is given (a header of several
    // lines whose lower ones run the whole width); else beside the whole label.
    MetricDisclosureStyle(QWidget *label, QWidget *content, bool expanded = false, QWidget *parent = nullptr,
                          QBoxLayout *chevronLine = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // Called after every change of the flag.
    void onToggled(std::function<void(bool)> toggled) { m_toggled = std::move(toggled); }

    QAbstractButton *header() const;
    QWidget *label() const { return m_label; }
    QWidget *content() const { return m_content; }
    // The chevron as drawn: "chevron.down" or "chevron.right".
    std::string chevron() const;
    // The name screen readers give the header: the label's text.
    void setAccessibleLabel(const QString &name);

private:
    void refresh();

    QWidget *m_label;        // Owned, inside the header.
    QWidget *m_content;      // Owned, as a child.
    DetailsButton *m_header; // Owned, as a child.
    QWidget *m_chevron;      // Owned, inside the header.
    bool m_expanded;
    std::function<void(bool)> m_toggled;
};

// The info card: readings in a vertical stack padded 13, on the accent at
// 0.045 in a rounded rectangle of radius 14 framed by the accent at 0.15.
class MetricInfoCard : public QWidget {
public:
    MetricInfoCard(AdaptiveColor accent, int spacing, double fillOpacity = 0.045, QWidget *parent = nullptr);
    QVBoxLayout *rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_accent;
    double m_fillOpacity;
    QVBoxLayout *m_rows; // Owned by the widget.
};

// The advice block: a disclosure headed by a MetricAdviceLabel over one
// paragraph, padded 12, on the accent at 0.045 in a rounded rectangle of
// radius 12. The paragraph is English.
class MetricAdviceBlock : public QWidget {
public:
    MetricAdviceBlock(std::string question, std::string answer, AdaptiveColor accent, std::string symbol,
                      std::string paragraph, bool expanded = false, QWidget *parent = nullptr);
    // New texts and colour; the expansion stays.
    void set(std::string question, std::string answer, AdaptiveColor accent, std::string symbol, std::string paragraph);
    // A second, smaller line 5 pt under the paragraph (English); empty: none.
    void setNote(std::string note);
    MetricDisclosureStyle *disclosure() const { return m_disclosure; }
    MetricAdviceLabel *label() const { return m_label; }
    PaletteLabel *paragraph() const { return m_paragraph; }
    PaletteLabel *note() const { return m_note; }
    QColor accent() const { return m_accent.in(this); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AdaptiveColor m_accent;
    std::string m_question;
    std::string m_paragraphText;
    std::string m_noteText;
    MetricAdviceLabel *m_label;          // Owned, inside the disclosure.
    PaletteLabel *m_paragraph;           // Owned, inside the disclosure.
    PaletteLabel *m_note;                // Owned, inside the disclosure.
    MetricDisclosureStyle *m_disclosure; // Owned, as a child.
};

} // namespace caldrix
