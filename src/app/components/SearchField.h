#pragma once

#include "Palette.h"
#include "store/Observed.h"

#include <QWidget>
#include <string>

class QLineEdit;

namespace caldrix {

class CaldrixStore;
class SymbolButton;

// The one search box: a magnifying glass, a frameless line edit over text
// (owned by the caller) and, while there is text, a clear button, in a rounded
// frame. inset: inside a card (canvas fill, no border at rest). It takes the
// keyboard focus when shown and at each change of the store's
// searchFocusRequest, never while that is 0. It writes only text.
class SearchField : public QWidget {
public:
    // placeholder is English, looked up.
    SearchField(CaldrixStore &store, std::string placeholder, Observed<std::string> &text, bool inset,
                QWidget *parent = nullptr);

    // English, looked up.
    void setPlaceholder(std::string placeholder);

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
    void showText();
    void retranslate();
    void takeFocusOnRequest();

    CaldrixStore &m_store;         // Not owned.
    Observed<std::string> &m_text; // Not owned.
    std::string m_placeholder;
    bool m_inset;
    QLineEdit *m_edit;     // Owned, as a child.
    SymbolButton *m_clear; // Owned, as a child.
    Subscription m_textChanged;
    Subscription m_focusRequested;
};

} // namespace caldrix
