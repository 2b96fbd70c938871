#pragma once

#include <functional>
#include <optional>
#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace caldrix {

// The one pop-up choice among a few values: a painted button with the search
// field's height, radius and fill showing the current choice and a chevron.
// A click, Space or Enter opens a menu of the choices with a check at the
// current one; Up and Down step to the neighbouring choice without it. Each
// choice carries the value it stands for, and chosen gets that value, never a
// position: the caller may replace the choices while the menu is open, and an
// entry whose value has gone from them does nothing. The caller stores the
// value and shows it back with setCurrentValue. Texts are set already looked
// up. Tab focus with a ring, the pointing hand while enabled; screen readers
// get a menu button named by the caller (setAccessibleName) whose value is the
// current choice's text.
class MenuPicker : public QAbstractButton {
public:
    struct Choice {
        std::string value; // what chosen gets; unique among the choices
        QString text;      // as shown
        bool operator==(const Choice &) const = default;
    };

    // inset: inside a card (the canvas fill, no border at rest), as the
    // search field beside it.
    explicit MenuPicker(std::function<void(const std::string &value)> chosen, bool inset = true,
                        QWidget *parent = nullptr);

    // Keeps the current choice while its value is still among them, else none.
    void setChoices(std::vector<Choice> choices);
    const std::vector<Choice> &choices() const { return m_choices; }
    // The choices' texts, in order.
    QStringList texts() const;
    int count() const { return static_cast<int>(m_choices.size()); }
    // None when no choice is current.
    std::optional<std::string> currentValue() const;
    QString currentText() const;
    // Shows the choice of value as the current one, or none when no choice
    // has it; chosen is not called.
    void setCurrentValue(std::string_view value);

    // Opens the menu, the current choice active; the open menu, none while
    // closed (it goes when it closes).
    void openMenu();
    QMenu *menu() const { return m_menu; }

    QColor fillColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // -1 when no choice has value.
    int indexOf(std::string_view value) const;
    void showCurrent(int index);
    void choose(std::string value);
    void step(int by);
    QString styleSheetOfMenu() const;

    std::function<void(const std::string &)> m_chosen;
    bool m_inset;
    std::vector<Choice> m_choices;
    int m_current = -1;     // into m_choices, -1 for none
    QPointer<QMenu> m_menu; // Owned, as a child; deletes itself on close.
};

} // namespace caldrix
