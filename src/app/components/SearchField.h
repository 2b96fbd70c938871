#pragma once

#include "app/base/Observed.h"
#include "app/components/Palette.h"

#include <functional>
#include <QWidget>
#include <string>

class QLineEdit;

namespace caldrix {

class SymbolButton;

// The one search box: a magnifying glass, a frameless line edit over the
// text and, while there is text, a clear button, in a rounded frame. inset:
// inside a card (canvas fill, no border at rest). Edits and the clear button
// go to onChange; the view that owns the text shows it back with setText.
// While focus is wanted it takes the keyboard focus when shown.
class SearchField : public QWidget {
public:
    using Change = std::function<void(const std::string &text)>;

    // placeholder is English, looked up.
    SearchField(std::string placeholder, std::string text, Change onChange, bool inset, QWidget *parent = nullptr);

    // English, looked up.
    void setPlaceholder(std::string placeholder);
    // The text as its owner has it now.
    void setText(const std::string &text);
    // A request for the keyboard focus (the search command): taken now when
    // shown, else when next shown; false withdraws it.
    void requestFocus(bool wanted);
    // Follows the search command's counter: each change wants the focus, and
    // so does every showing once the counter is 1 or more (0 never does).
    // request must outlive the field.
    void followFocusRequests(const Observed<int> &request);

    QLineEdit *lineEdit() const { return m_edit; }
    SymbolButton *clearButton() const { return m_clear; }
    // The border as drawn now, in this widget's scheme; transparent for none.
    QColor borderColor() const;
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The frame's figures, which the pickers beside the field share.
    static constexpr double padding = 9;
    static constexpr double radius = 8;
    static int fieldHeight();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void takeFocusOnRequest();

    Change m_onChange;
    std::string m_placeholder;
    bool m_inset;
    bool m_focusWanted = false;
    Subscription m_focusRequests;
    QLineEdit *m_edit;     // Owned, as a child.
    SymbolButton *m_clear; // Owned, as a child.
};

} // namespace caldrix
