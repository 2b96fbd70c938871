#pragma once

#include <QWidget>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace caldrix {

// The frame the text fields share: rounded and padded, a fill apart from the
// card's in either scheme, a hairline at rest and the focus ring while the
// editor inside has the keyboard focus. Clicks on the padding reach the
// editor. Texts are English and looked up again when the language changes.
class FieldFrame : public QWidget {
public:
    static constexpr double radius = 7;

    // The accessible name (and, with no placeholder, nothing shown).
    void setAccessibleLabel(std::string english);
    void setPlaceholder(std::string english);

    QColor fillColor() const;
    QColor borderColor() const;
    // Whether the ring shows: the editor holds the keyboard focus.
    bool focusShown() const;

protected:
    FieldFrame(QWidget *editor, double verticalPadding, QWidget *parent);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual void showPlaceholder(const QString &shown) = 0;

private:
    void retranslate();

    QWidget *m_editor; // Owned, as a child.
    std::string m_label;
    std::string m_placeholder;
};

// One line of text.
class TextField : public FieldFrame {
public:
    explicit TextField(std::string accessibleLabel, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void clear();

protected:
    void showPlaceholder(const QString &shown) override;

private:
    QLineEdit *m_edit;
};

// Several lines of plain text; Tab moves on rather than typing a tab.
class TextArea : public FieldFrame {
public:
    explicit TextArea(std::string accessibleLabel, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void clear();

protected:
    void showPlaceholder(const QString &shown) override;

private:
    QPlainTextEdit *m_edit;
};

} // namespace caldrix
