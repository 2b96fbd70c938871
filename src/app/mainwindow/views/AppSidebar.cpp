/*
 * Draws the navigation column: a title, one row for each entry of the page table, and a footer
 * with the settings button. The rows hold little state of their own: they ask the store for the
 * current page and the count, and the sidebar for the hovered page, whenever they are drawn. A
 * click only tells the store; the repaint follows from the observed page, so a page change from
 * elsewhere takes the same path. The subscriptions kept by the sidebar drive repaints, recounts
 * and the footer's captions.
 */
#include "app/mainwindow/views/AppSidebar.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"
#include "app/scenes/SceneRegistry.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "core/base/DataFolder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The order here is the order on screen. The servers entry, for example, is indented by 12, has 6
// of extra space below it and shows a count.
constexpr std::array<SidebarPage, 8> pageTable = {{
    {Page::overview, "square.grid.2x2", 0, 0, true},
    {Page::sources, "square.stack.3d.up", 0, 0, true},
    {Page::apps, "app.dashed", 12, 0, true},
    {Page::projects, "folder", 12, 0, true},
    {Page::servers, "server.rack", 12, 6, true},
    {Page::storage, "externaldrive", 0, 0, false},
    {Page::battery, "battery.75percent", 0, 0, false},
    {Page::hall, "medal", 0, 0, true},
}};

constexpr double rowRadius = 10;
constexpr int rowInsetX = 12;
constexpr int rowInsetY = 11;
constexpr int symbolFrame = 18;
constexpr int appSidebarRowSpacing = 8;

QFont appSidebarTitleFont(bool selected) {
    return Fonts::system(12, selected ? QFont::DemiBold : QFont::Normal);
}
QFont countFont() {
    return Fonts::system(10, QFont::Medium);
}

// The hover and selection fills share one shape.
void paintRowBackground(QPainter &painter, const QRectF &rect, const QColor &fill) {
    // A row that is neither selected nor hovered passes a transparent colour, which needs no path
    // drawn.
    if (fill.alpha() == 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(continuousRoundedRect(rect, rowRadius));
}

// text in font on one line within width: shrunk a pixel at a time down to
// 90 % first (fonts here are sized in whole pixels), then cut.
std::pair<QFont, QString> fitted(QFont font, const QString &text, double width) {
    // pixelSize() gives -1 for a font sized in points, so callers must pass one sized in pixels.
    int full = font.pixelSize();
    // Rounded up so that the limit does not fall below 90 %: for 12 pixels, 10.8 becomes 11, and
    // only 12 and 11 are tried.
    int smallest = static_cast<int>(std::ceil(full * 0.9));
    for (int size = full; size >= smallest; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            return {font, text};
    }
    // The font is still at the last size tried, so the cut is measured with the same font that the
    // caller gets back to draw with.
    return {font, QFontMetricsF(font).elidedText(text, Qt::ElideRight, width)};
}

// The orange tile that holds the flame mark.
class FlameTile : public QWidget {
public:
    explicit FlameTile(QWidget *parent) : QWidget(parent) { setFixedSize(38, 42); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRowBackground(painter, rect(), Palette::withOpacity(Palette::orange.in(this), 0.09));
    }
};

// Text that passes through the lookup each time it is drawn.
class LookedUpLabel : public PaletteLabel {
public:
    LookedUpLabel(std::string english, QFont font, AdaptiveColor color, QWidget *parent)
        : PaletteLabel(std::move(font), std::move(color), Fit::line, parent), m_english(std::move(english)) {
        retranslate();
        // The text is looked up once above and again on each language change. m_english keeps the
        // English text because the lookup starts from it, not from an earlier translation.
        onLanguageChange(this, [this] { retranslate(); });
    }

private:
    void retranslate() { setText(lookedUp(m_english)); }
    std::string m_english;
};

// A page row for screen readers: a button that can be selected, and is
// while its page is current.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(SidebarRow *row) : QAccessibleWidget(row, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read at the time of the question, so there is no second copy of the selection to keep in
        // step. The page observer in AppSidebar sends the event that tells screen readers of a
        // change.
        state.selected = row()->isSelected();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return row()->titleText();
        if (kind == QAccessible::Value)
            return row()->countText();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        // click() emits the same clicked signal as the pointer does, so a screen reader's press
        // also ends in the store's showPage.
        if (name == pressAction() && row()->isEnabled())
            row()->click();
    }

private:
    // The static cast holds because rowAccessible creates this interface only for an object that
    // passed its dynamic cast.
    SidebarRow *row() const { return static_cast<SidebarRow *>(widget()); }
};

// Qt calls the factory with the class name from the object's meta-object, then with those of its
// bases. SidebarRow declares no Q_OBJECT, so it appears under the name QAbstractButton, and the
// dynamic cast tells it from other buttons. A null result lets Qt go on to its other factories.
QAccessibleInterface *rowAccessible(const QString &className, QObject *object) {
    auto *row = className == QLatin1String("QAbstractButton") ? dynamic_cast<SidebarRow *>(object) : nullptr;
    return row != nullptr ? new RowAccessible(row) : nullptr;
}

} // namespace

// The page must have an entry in pageTable, as the search result is dereferenced directly. The
// reference points into static data and stays valid for the whole run.
const SidebarPage &sidebarPage(Page page) {
    return *std::find_if(pageTable.begin(), pageTable.end(), [&](const SidebarPage &row) { return row.page == page; });
}

SidebarWidths sidebarWidths(AppLanguage language) {
    // Czech gets 40 more at the minimum (215 against 175) and 35 more at the ideal width (225
    // against 190); the maximum is 260 either way.
    return language == AppLanguage::czech ? SidebarWidths{215, 225, 260} : SidebarWidths{175, 190, 260};
}

SidebarRow::SidebarRow(AppSidebar &sidebar, Page page, QWidget *parent)
    : QAbstractButton(parent), m_sidebar(sidebar), m_page(page) {
    // The static initialiser runs once, with the first row, so further rows do not install the
    // factory again. The comma expression supplies a value, since installFactory returns none.
    static const bool accessible = (QAccessible::installFactory(rowAccessible), true);
    (void)accessible;
    // Tab reaches the row, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clickablePointer(this);
    setAttribute(Qt::WA_Hover);
}

bool SidebarRow::isSelected() const {
    return m_sidebar.store().page.get() == m_page;
}

bool SidebarRow::isHovered() const {
    return m_sidebar.hoveredPage() == m_page;
}

QString SidebarRow::titleText() const {
    return lookedUp(std::string(rawValue(m_page)));
}

QString SidebarRow::countText() const {
    if (!sidebarPage(m_page).counted)
        return {};
    std::optional<int> count = m_sidebar.store().itemCount(m_page);
    return count ? QString::number(*count) : QStringLiteral("\u2014");
}

void SidebarRow::recount() {
    QString count = countText();
    // The text is compared as shown. m_shownCount starts empty, so the first call for a counted
    // page goes on to repaint, while a page without a count slot always returns here.
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    update();
    updateGeometry();
}

QSize SidebarRow::sizeHint() const {
    // Measured in the selected, heavier font whatever the state, so that selecting a row does not
    // change the width it asks for.
    QFontMetricsF title(appSidebarTitleFont(true));
    double width = rowInsetX * 2 + symbolFrame + appSidebarRowSpacing + title.horizontalAdvance(titleText()) +
                   appSidebarRowSpacing + Fonts::monospacedDigitsWidth(countFont(), countText());
    // The 16 keeps the row at least 38 high, 11 + 16 + 11, even when the title's font is lower
    // than that.
    double height = rowInsetY * 2 + std::max(title.height(), 16.0);
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize SidebarRow::minimumSizeHint() const {
    // The row may be squeezed down to its insets and symbol, 12 + 18 + 12 = 42 wide. Before that
    // the title shrinks and is cut.
    return QSize(rowInsetX * 2 + symbolFrame, sizeHint().height());
}

// Where the title goes between the symbol and the count.
QRectF SidebarRow::titleRect() const {
    QRectF inner = QRectF(rect()).adjusted(rowInsetX, rowInsetY, -rowInsetX, -rowInsetY);
    double right = inner.right();
    // The count's width and one gap come off only when there is a count text, so a row without a
    // slot gives its title the whole width.
    if (QString count = countText(); !count.isEmpty())
        right -= Fonts::monospacedDigitsWidth(countFont(), count) + appSidebarRowSpacing;
    double left = inner.left() + symbolFrame + appSidebarRowSpacing;
    // On a very narrow row the right edge can fall to the left of the left one; the width then
    // stops at zero instead of turning negative.
    return QRectF(left, inner.top(), std::max(0.0, right - left), inner.height());
}

std::pair<int, QString> SidebarRow::drawnTitle() const {
    // Uses the same font, text and width as paintEvent. A change to how the title is fitted has to
    // be made in both places, or this no longer reports what is drawn.
    auto [font, title] = fitted(appSidebarTitleFont(isSelected()), titleText(), titleRect().width());
    return {font.pixelSize(), title};
}

void SidebarRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    bool selected = isSelected();
    // Selection comes before hover, so the current page's row keeps its orange fill under the
    // pointer.
    QColor fill = selected      ? Palette::withOpacity(Palette::orange.in(this), 0.09)
                  : isHovered() ? Palette::withOpacity(Palette::primary.in(this), 0.055)
                                : QColor(Qt::transparent);
    paintRowBackground(painter, rect(), fill);

    QColor foreground = selected ? Palette::accentText.in(this) : Palette::primary.in(this);
    QRectF inner = QRectF(rect()).adjusted(rowInsetX, rowInsetY, -rowInsetX, -rowInsetY);
    double middle = inner.center().y();
    // The 14-pixel symbol sits in the middle of its 18-pixel frame: 2 in from the left, and 7
    // above the row's middle.
    Symbols::draw(painter, QRectF(inner.left() + 2, middle - 7, 14, 14), sidebarPage(m_page).symbol, foreground);

    if (QString count = countText(); !count.isEmpty()) {
        QFont font = countFont();
        QFontMetricsF metrics(font);
        painter.setPen(Palette::secondary.in(this));
        // The point's height is a baseline chosen to centre the digits: with an ascent of 10 and a
        // descent of 2 it lies 4 below the middle, so the text reaches 6 above and 6 below it.
        Fonts::drawMonospacedDigits(painter,
                                    QPointF(inner.right() - Fonts::monospacedDigitsWidth(font, count),
                                            middle + (metrics.ascent() - metrics.descent()) / 2),
                                    font, count);
    }
    QRectF room = titleRect();
    // Fitted in the weight in use, so a title may shrink or be cut when its row is selected though
    // it had room before.
    auto [font, title] = fitted(appSidebarTitleFont(selected), titleText(), room.width());
    painter.setFont(font);
    painter.setPen(foreground);
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    paintFocusRing(painter, this, rowRadius);
}

void SidebarRow::enterEvent(QEnterEvent *event) {
    // The sidebar keeps one hovered page for all rows, so two rows cannot be highlighted at once.
    m_sidebar.pointerEntered(m_page);
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent *event) {
    m_sidebar.pointerLeft(m_page);
    QAbstractButton::leaveEvent(event);
}

SidebarSettingsButton::SidebarSettingsButton(QWidget *parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    clickablePointer(this);
    followLanguage(this);
}

QString SidebarSettingsButton::hintText() const {
    return lookedUp("Ctrl+,");
}

QSize SidebarSettingsButton::sizeHint() const {
    QFontMetricsF text(Fonts::system(11));
    // From left to right: inset 10, symbol 14, gap 6, label, gap 12, shortcut hint, inset 10.
    // paintEvent keeps only 8 free before the hint, so at this width the label has 4 to spare and
    // is not cut by rounding.
    double width = 10 + 14 + 6 + text.horizontalAdvance(lookedUp("Settings")) + 12 +
                   QFontMetricsF(Fonts::system(10)).horizontalAdvance(hintText()) + 10;
    // The 20 is the inset of 10 above and below; with the symbol's 14 the button is at least 34
    // high.
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(20 + std::max(text.height(), 14.0))));
}

void SidebarSettingsButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_hovered ? Palette::withOpacity(Palette::primary.in(this), 0.055) : QColor(Qt::transparent);
    paintRowBackground(painter, rect(), fill);
    QColor color = Palette::secondary.in(this);
    if (!isEnabled())
        color = Palette::tertiary.in(this);
    QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    double middle = inner.center().y();
    Symbols::draw(painter, QRectF(inner.left(), middle - 7, 14, 14), "slider.horizontal.3", color);
    QFont hintFont = Fonts::system(10);
    QString hint = hintText();
    double hintWidth = QFontMetricsF(hintFont).horizontalAdvance(hint);
    painter.setPen(color);
    painter.setFont(hintFont);
    painter.drawText(QRectF(inner.right() - hintWidth, inner.top(), hintWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, hint);
    double left = inner.left() + 14 + 6;
    // The hint keeps its full width and the label gets what is left, at least zero, so in a narrow
    // column it is the label that is cut.
    double room = std::max(0.0, inner.right() - hintWidth - 8 - left);
    QFont textFont = Fonts::system(11);
    painter.setFont(textFont);
    painter.drawText(QRectF(left, inner.top(), room, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(textFont).elidedText(lookedUp("Settings"), Qt::ElideRight, room));
    paintFocusRing(painter, this, rowRadius);
}

void SidebarSettingsButton::enterEvent(QEnterEvent *event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarSettingsButton::leaveEvent(QEvent *event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

AppSidebar::AppSidebar(CaldrixStore &store, const SceneRegistry &scenes, QAction *openSettings, QWidget *parent)
    : QWidget(parent), m_store(store) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 0);
    stack->setSpacing(24);
    stack->addWidget(makeTitle(scenes));

    auto *pages = new QVBoxLayout;
    pages->setSpacing(7);
    auto *caption = new Eyebrow("Mission control", this);
    auto *captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(10, 0, 10, 6);
    captionRow->addWidget(caption);
    pages->addLayout(captionRow);
    for (const SidebarPage &entry : pageTable) {
        auto *row = new SidebarRow(*this, entry.page, this);
        // The map is for finding a row by its page, as row() and the pointer tracking do. The rows
        // are owned by the sidebar as its children.
        m_rows[entry.page] = row;
        QObject::connect(row, &QAbstractButton::clicked, this, [this, page = entry.page] { m_store.showPage(page); });
        auto *line = new QHBoxLayout;
        line->setContentsMargins(entry.indent, 0, 0, 0);
        line->addWidget(row);
        pages->addLayout(line);
        if (entry.spaceBelow > 0)
            pages->addSpacing(entry.spaceBelow);
    }
    stack->addLayout(pages);
    stack->addStretch(1);
    stack->addWidget(makeFooter(openSettings));

    auto repaintRows = [this] {
        for (auto &[page, row] : m_rows) {
            row->update();
            row->updateGeometry();
        }
    };
    m_subscriptions.push_back(m_store.page.observe([this, repaintRows] {
        repaintRows();
        for (auto &[page, row] : m_rows) {
            QAccessible::State changed;
            // In a state change event a set flag says that this state changed, not that it is now
            // on. The same event therefore serves the row just left and the row just chosen; the
            // new value comes from RowAccessible::state.
            changed.selected = true;
            QAccessibleStateChangeEvent event(row, changed);
            QAccessible::updateAccessibility(&event);
        }
    }));
    // A snapshot changes most counts rarely: only a changed one is redrawn.
    auto recount = [this] {
        for (auto &[page, row] : m_rows)
            row->recount();
    };
    m_subscriptions.push_back(m_store.snapshot.observe(recount));
    // The hall counts the badges earned.
    m_subscriptions.push_back(m_store.collection().collection.observe(recount));
    m_subscriptions.push_back(m_store.isPreview().observe([this] { showFooter(); }));
    followLanguage(this);
    // makeFooter only creates the captions; this call decides for the first time which of them are
    // visible.
    showFooter();
}

AppSidebar::~AppSidebar() = default;

QWidget *AppSidebar::makeTitle(const SceneRegistry &scenes) {
    auto *title = new QWidget(this);
    auto *row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_tile = new FlameTile(title);
    // Without a flame mark in the registry the tile stays empty but keeps its fixed size, so the
    // name beside it does not move.
    if (scenes.flameMark) {
        auto *tileLayout = new QHBoxLayout(m_tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        QWidget *mark = scenes.flameMark(m_store, m_tile);
        mark->setFixedSize(25, 28);
        tileLayout->addWidget(mark, 0, Qt::AlignCenter);
    }
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    // The whole name on one line: split over two, its end read as a caption.
    m_name = new LookedUpLabel("CALDRIX", Fonts::rounded(24, QFont::ExtraBold), Palette::primary, title);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return title;
}

QWidget *AppSidebar::makeFooter(QAction *openSettings) {
    auto *footer = new QWidget(this);
    auto *stack = new QVBoxLayout(footer);
    stack->setContentsMargins(10, 0, 10, 16);
    stack->setSpacing(12);
    m_designPreview = new LookedUpLabel("Design preview", Fonts::system(10), Palette::secondary, footer);
    m_divider = new Hairline(Qt::Horizontal, footer);
    m_settings = new SidebarSettingsButton(footer);
    m_privatePreview = new LookedUpLabel("Private preview", Fonts::system(9), Palette::tertiaryText, footer);
    stack->addWidget(m_designPreview);
    stack->addWidget(m_divider);
    stack->addWidget(m_settings);
    stack->addWidget(m_privatePreview);
    m_settings->setEnabled(openSettings != nullptr && openSettings->isEnabled());
    // Each connection has the action as its receiver or sender, so Qt drops it when the action is
    // destroyed. The changed signal also comes for other properties of the action, such as its
    // text, so the handler simply copies the enabled state again.
    if (openSettings != nullptr) {
        QObject::connect(m_settings, &QAbstractButton::clicked, openSettings, &QAction::trigger);
        QObject::connect(openSettings, &QAction::changed, m_settings,
                         [this, openSettings] { m_settings->setEnabled(openSettings->isEnabled()); });
    }
    return footer;
}

void AppSidebar::showFooter() {
    m_designPreview->setVisible(m_store.isPreview().get());
    m_privatePreview->setVisible(AppData::privatePreview());
}

std::vector<QString> AppSidebar::footer() const {
    std::vector<QString> shown;
    // isHidden tells what showFooter decided. isVisible would also be false whenever the window
    // itself is not on screen, and the list would then lack captions.
    if (!m_designPreview->isHidden())
        shown.push_back(m_designPreview->text());
    shown.push_back(QStringLiteral("divider"));
    shown.push_back(lookedUp("Settings"));
    if (!m_privatePreview->isHidden())
        shown.push_back(m_privatePreview->text());
    return shown;
}

void AppSidebar::pointerEntered(Page page) {
    if (m_hoveredPage == page)
        return;
    // The pointer can enter the next row before the old one has reported that it left. Both are
    // then repainted here, the old one to lose the highlight and the new one to gain it.
    std::optional<Page> before = m_hoveredPage;
    m_hoveredPage = page;
    if (before)
        m_rows.at(*before)->update();
    m_rows.at(page)->update();
}

void AppSidebar::pointerLeft(Page page) {
    if (m_hoveredPage != page)
        return;
    m_hoveredPage.reset();
    m_rows.at(page)->update();
}

void AppSidebar::paintEvent(QPaintEvent *) {
    // The sidebar's material: the canvas, a shade deeper.
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas.in(this));
    painter.fillRect(rect(), Palette::withOpacity(Palette::primary.in(this), 0.035));
}

} // namespace caldrix
