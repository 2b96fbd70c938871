#pragma once

#include <functional>
#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QStringList>

namespace caldrix {

// The one pop-up choice among a few values: a painted button with the search
// field's height, radius and fill showing the current choice and a chevron.
// A click, Space or Enter opens a menu of the choices with a check at the
// current one; Up and Down step to the neighbouring choice without it. chosen
// gets the index the person picked; the caller stores the value and shows it
// back with setCurrentIndex. Texts are set already looked up. Tab focus with
// a ring, the pointing hand while enabled; screen readers get a menu button
// named by the caller (setAccessibleName) whose value is the current choice.
class MenuPicker : public QAbstractButton {
public:
    // inset: inside a card (the canvas fill, no border at rest), as the
    // search field beside it.
    explicit MenuPicker(std::function<void(int index)> chosen, bool inset = true, QWidget *parent = nullptr);

    // Keeps the current index while it is still a choice, else none.
    void setChoices(const QStringList &choices);
    const QStringList &choices() const { return m_choices; }
    int count() const { return static_cast<int>(m_choices.size()); }
    // -1 for none.
    int currentIndex() const { return m_current; }
    QString currentText() const;
    // Shows index as the current choice; chosen is not called.
    void setCurrentIndex(int index);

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
    void choose(int index);
    void step(int by);
    QString styleSheetOfMenu() const;

    std::function<void(int)> m_chosen;
    bool m_inset;
    QStringList m_choices;
    int m_current = -1;
    QPointer<QMenu> m_menu; // Owned, as a child; deletes itself on close.
};

} // namespace caldrix
