/*
 * Paints a button that shows one of a list of choices and lets the user change it from a pop-up
 * menu or with the arrow keys. Menu entries and arrow steps both end in choose(), which looks the
 * value up again, shows it and only then calls back; setCurrentValue() stops at showCurrent() and
 * calls nothing back. m_current is a position in m_choices, so setChoices() works it out afresh
 * when the list is replaced. m_menu holds the open menu, keeps a second one from opening and has
 * the button drawn as pressed.
 */
#include "app/components/MenuPicker.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/MetricPopover.h"
#include "app/components/Palette.h"
#include "app/components/Pixels.h"
#include "app/components/SearchField.h"
#include "app/components/Symbols.h"

#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace caldrix {

namespace {

constexpr double gap = 7;
constexpr double menuPickerChevronSide = 9;
constexpr double menuRadius = 10;
constexpr int checkSide = 16;

// "rgba(r, g, b, a)" for a style sheet.
QString css(const QColor &color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// A menu entry shows its text as it stands: '&' would mark a shortcut.
QString menuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The choices' menu: a rounded card with a hairline, the window shaped to it;
// the style sheet draws only the entries.
class PickerMenu : public QMenu {
public:
    explicit PickerMenu(QWidget *parent) : QMenu(parent) { MetricPopover::seeThrough(*this); }

    QPainterPath outline(double inset) const {
        // The radius shrinks with the inset so the curves stay parallel: outline(0) shapes the
        // window at radius 10, while outline(0.5) gives the card a radius of 9.5.
        return continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), menuRadius - inset);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QMenu::resizeEvent(event);
        MetricPopover::shape(*this, outline(0));
    }

    void paintEvent(QPaintEvent *event) override {
        {
            // The inner block ends this painter before QMenu::paintEvent opens its own, as two
            // painters cannot be active on one widget at once.
            QPainter painter(this);
            MetricPopover::paintCard(painter, *this, outline(0.5));
        }
        QMenu::paintEvent(event);
    }
};

// The check beside the current choice, and the same room empty beside the
// others so every text starts at one edge; sharp at ratio 1 and 2.
QIcon checkIcon(const QColor &color, bool shown) {
    QIcon icon;
    for (double ratio : {1.0, 2.0}) {
        QImage image = shown ? Symbols::image("checkmark", checkSide, color, ratio)
                             : QImage(QSize(checkSide, checkSide) * ratio, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so the empty icon has to be cleared. The pixel
        // ratio then makes the 32-pixel image count as 16 at ratio 2, the same room as the check
        // takes.
        if (!shown) {
            image.fill(Qt::transparent);
            image.setDevicePixelRatio(ratio);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

MenuPicker::MenuPicker(std::function<void(const std::string &value)> chosen, bool inset, QWidget *parent)
    : QAbstractButton(parent), m_chosen(std::move(chosen)), m_inset(inset) {
    setFont(Fonts::system(12));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clickablePointer(this);
    setAccessibleRole(this, QAccessible::ButtonMenu);
    setAccessibleValue(this, QString());
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

void MenuPicker::setChoices(std::vector<Choice> choices) {
    if (choices == m_choices)
        return;
    // Read before m_choices is replaced, since m_current points into the old list. With b current
    // among a, b, c, a new list b, c moves m_current from 1 to 0; a list without b leaves -1. The
    // callback is not called either way.
    std::optional<std::string> current = currentValue();
    m_choices = std::move(choices);
    m_current = current ? indexOf(*current) : -1;
    setAccessibleValue(this, currentText());
    updateGeometry();
    update();
}

QStringList MenuPicker::texts() const {
    QStringList texts;
    for (const Choice &choice : m_choices)
        texts << choice.text;
    return texts;
}

std::optional<std::string> MenuPicker::currentValue() const {
    if (m_current < 0)
        return std::nullopt;
    return m_choices[static_cast<std::size_t>(m_current)].value;
}

QString MenuPicker::currentText() const {
    return m_current >= 0 ? m_choices[static_cast<std::size_t>(m_current)].text : QString();
}

int MenuPicker::indexOf(std::string_view value) const {
    auto at =
        std::find_if(m_choices.begin(), m_choices.end(), [&](const Choice &choice) { return choice.value == value; });
    return at == m_choices.end() ? -1 : static_cast<int>(at - m_choices.begin());
}

void MenuPicker::setCurrentValue(std::string_view value) {
    showCurrent(indexOf(value));
}

void MenuPicker::showCurrent(int index) {
    if (index == m_current)
        return;
    m_current = index;
    setAccessibleValue(this, currentText());
    update();
}

// Takes the value by copy, so it outlives the choice it came from when the callback replaces the
// list. Picking the choice that is already current still calls back: only showCurrent() returns
// early for it.
void MenuPicker::choose(std::string value) {
    // An entry of a menu opened before the choices changed may name a value
    // that has gone since.
    int index = indexOf(value);
    if (index < 0)
        return;
    showCurrent(index);
    // Last, and from a copy: the caller may replace the choices or delete the
    // picker.
    if (std::function<void(const std::string &)> chosen = m_chosen)
        chosen(value);
}

void MenuPicker::step(int by) {
    if (m_choices.empty())
        return;
    // With nothing current, Down starts at the first choice and Up at the last. Otherwise the
    // position is clamped without wrapping round: with three choices, a step down from 2 stays at
    // 2, and choose() is not called.
    int next = m_current < 0 ? (by > 0 ? 0 : count() - 1) : std::clamp(m_current + by, 0, count() - 1);
    if (next != m_current)
        choose(m_choices[static_cast<std::size_t>(next)].value);
}

void MenuPicker::openMenu() {
    if (m_menu != nullptr || m_choices.empty() || !isEnabled())
        return;
    auto *menu = new PickerMenu(this);
    Palette::setScheme(menu, Palette::scheme(this));
    menu->setFont(font());
    menu->setStyleSheet(styleSheetOfMenu());
    QColor ink = Palette::primary.in(this);
    for (std::size_t index = 0; index < m_choices.size(); ++index) {
        const Choice &choice = m_choices[index];
        QAction *action = menu->addAction(checkIcon(ink, static_cast<int>(index) == m_current), menuText(choice.text));
        // The entry names its value: the choices may change while the menu is open.
        connect(action, &QAction::triggered, this, [this, value = choice.value] { choose(value); });
    }
    // One action was added for each choice, in order, so m_current is also the position of its
    // action.
    if (m_current >= 0)
        menu->setActiveAction(menu->actions().at(m_current));
    menu->setMinimumWidth(width());
    // However it closes (a pick, Escape, a click elsewhere), it goes.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        // aboutToHide arrives while the menu is still running its own code, so the deletion waits
        // for the event loop. The QPointer in m_menu becomes null when the menu is really gone.
        menu->deleteLater();
        update();
    });
    m_menu = menu;
    update();
    // popup() returns at once, so a pick comes later through the triggered signal. The menu is
    // asked for 4 below the button's lower left corner.
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

QString MenuPicker::styleSheetOfMenu() const {
    // The entries only: PickerMenu paints the card behind them.
    QColor highlight = Palette::withOpacity(Palette::orange.in(this), 0.14);
    return QStringLiteral("QMenu { background: transparent; border: none; padding: 5px; }"
                          "QMenu::item { color: %1; background: transparent; padding: 5px 14px 5px 6px;"
                          " border-radius: 5px; }"
                          "QMenu::item:selected { background: %2; }"
                          "QMenu::icon { padding-left: 6px; }")
        .arg(css(Palette::primary.in(this)), css(highlight));
}

QColor MenuPicker::fillColor() const {
    return (m_inset ? Palette::canvas : Palette::card).in(this);
}

QColor MenuPicker::borderColor() const {
    return m_inset ? QColor(Qt::transparent) : Palette::withOpacity(Palette::primary.in(this), 0.1);
}

QSize MenuPicker::sizeHint() const {
    QFontMetricsF metrics(font());
    double widest = 0;
    for (const Choice &choice : m_choices)
        widest = std::max(widest, metrics.horizontalAdvance(choice.text));
    // Measured on the widest choice, not the current one, so the button keeps its width as the
    // choice changes. Gap and chevron add 16 to the text and the padding on both sides.
    return {ceiled(2 * SearchField::padding + widest + gap + menuPickerChevronSide), SearchField::fieldHeight()};
}

QSize MenuPicker::minimumSizeHint() const {
    double ellipsis = QFontMetricsF(font()).horizontalAdvance(QString(QChar(0x2026)));
    // Leaves text room for three ellipsis characters; paintEvent elides a text that does not fit.
    return {ceiled(2 * SearchField::padding + 3 * ellipsis + gap + menuPickerChevronSide), SearchField::fieldHeight()};
}

void MenuPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QRectF bounds(rect());
    QPainterPath shape = continuousRoundedRect(bounds, SearchField::radius);
    painter.fillPath(shape, fillColor());
    // The open menu keeps the pressed tint on, since the button itself is no longer down by then.
    if (isDown() || m_menu != nullptr)
        painter.fillPath(shape, Palette::withOpacity(Palette::primary.in(this), 0.06));
    if (QColor border = borderColor(); border.alpha() > 0) {
        // Drawn half a unit in, so that the 1-wide line lies wholly inside the widget instead of
        // losing its outer half.
        painter.setPen(QPen(border, 1));
        painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), SearchField::radius - 0.5));
    }
    const double padding = SearchField::padding;
    QRectF chevron(bounds.right() - padding - menuPickerChevronSide, bounds.center().y() - menuPickerChevronSide / 2,
                   menuPickerChevronSide, menuPickerChevronSide);
    Symbols::draw(painter, chevron, "chevron.down", Palette::secondary.in(this));
    // The text gets what the chevron and the gap leave over. In a very narrow button that
    // difference is negative, hence the floor of 0.
    QRectF text(padding, 0, std::max(0.0, chevron.left() - gap - padding), bounds.height());
    painter.setFont(font());
    painter.setPen(Palette::primary.in(this));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font()).elidedText(currentText(), Qt::ElideRight, text.width()));
    paintFocusRing(painter, this, SearchField::radius);
}

void MenuPicker::keyPressEvent(QKeyEvent *event) {
    // Keys handled here return without reaching QAbstractButton, which would press the button on
    // Space and move the focus on Up and Down.
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        openMenu();
        return;
    case Qt::Key_Up:
        step(-1);
        return;
    case Qt::Key_Down:
        // Alt+Down opens, as in other pop-up choices.
        if (event->modifiers().testFlag(Qt::AltModifier))
            openMenu();
        else
            step(1);
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace caldrix
