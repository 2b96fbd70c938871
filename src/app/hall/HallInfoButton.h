#pragma once

#include "components/Buttons.h"

#include <QPointer>

#include <string>

namespace caldrix {

// A small "info.circle" button whose click opens, and a second click
// closes, a popover with a title over an explanation. Its tooltip is the
// explanation, its accessible name "About " and the title. Texts are English,
// looked up when shown.
class HallInfoButton : public SymbolButton {
public:
    HallInfoButton(std::string title, std::string message, QWidget *parent = nullptr);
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
    QPointer<QWidget> m_popover; // Owned by itself: deletes itself once closed.
};

} // namespace caldrix
