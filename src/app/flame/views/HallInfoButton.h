#pragma once

#include "app/components/Buttons.h"

#include <QPointer>
#include <string>

namespace caldrix {

// A small "info.circle" button whose click opens, and a second click
// closes, a popover with a title over an explanation. Its tooltip is the
// explanation, its accessible name "About " and the title unless the look
// names another. Texts are English, looked up when shown.
class HallInfoButton : public SymbolButton {
public:
    struct Look {
        int width = 270;            // of the popover's column
        int inset = 16;             // around the column's text
        std::string accessibleName; // English; empty: "About " and the title
    };

    HallInfoButton(std::string title, std::string message, QWidget *parent = nullptr);
    HallInfoButton(std::string title, std::string message, Look look, QWidget *parent = nullptr);
    // Closes its popover.
    ~HallInfoButton() override;

    bool presented() const { return m_popover != nullptr; }
    // The open popover; none while closed.
    QWidget *popover() const { return m_popover; }
    void setPresented(bool presented);

    const std::string &title() const { return m_title; }
    const std::string &message() const { return m_message; }

private:
    std::string m_title;
    std::string m_message;
    Look m_look;
    QPointer<QWidget> m_popover; // Owned by itself: deletes itself once closed.
};

} // namespace caldrix
