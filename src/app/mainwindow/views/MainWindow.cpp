/*
 * Assembles the main window and keeps it in step with the store. Observers call showPage,
 * showDetail and showBanners, which compare the store's state with the widgets present and then
 * create, replace or hide them. Optional parts come from the scene registry and are left out where
 * it has no function for them. A language change runs buildContent, which replaces the whole split
 * view, while the toolbar, sheets and toast stay. Replaced widgets are hidden at once but deleted
 * later, and the list selection is kept alive until the view that refers to it is gone.
 */
#include "app/mainwindow/views/MainWindow.h"

#include "app/components/Buttons.h"
#include "app/components/ClickablePointer.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Symbols.h"
#include "app/lists/views/GroupListView.h"
#include "app/lists/views/ServersView.h"
#include "app/mainwindow/views/AppSidebar.h"
#include "app/mainwindow/views/WindowBanners.h"
#include "app/mainwindow/views/WindowSheets.h"
#include "app/scenes/SceneRegistry.h"
#include "app/stop/StopSelection.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int detailWidth = 320;

// These pages share one GroupListView, so a move among them keeps the widget and its selection.
bool isListPage(Page page) {
    return page == Page::sources || page == Page::apps || page == Page::projects;
}

// A widget on the canvas colour.
class Canvas : public QWidget {
public:
    explicit Canvas(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas.in(this));
    }
};

// The split view's handle: a hairline the pointer can drag.
class SplitHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override {
        // A translucent line needs a ground: the window has none of its own.
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas.in(this));
        painter.fillRect(rect(), Palette::withOpacity(Palette::primary.in(this), 0.1));
    }
};

class SplitView : public QSplitter {
public:
    explicit SplitView(QWidget *parent) : QSplitter(Qt::Horizontal, parent) { setHandleWidth(1); }

protected:
    // QSplitter calls this whenever it needs a handle, which is how the drawn hairline takes the
    // place of the style's own handle.
    QSplitterHandle *createHandle() override { return new SplitHandle(orientation(), this); }
};

// The window toolbar's material: the canvas with a hairline below.
class WindowToolbar : public QToolBar {
public:
    explicit WindowToolbar(QWidget *parent) : QToolBar(parent) {
        setMovable(false);
        setFloatable(false);
        setContextMenuPolicy(Qt::PreventContextMenu);
        setContentsMargins(0, 0, 0, 0);
        // The bar that makeToolbar puts in brings its own margins; the toolbar's would add to
        // them.
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::canvas.in(this));
        painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::withOpacity(Palette::primary.in(this), 0.1));
    }
};

// "Share report" with its symbol, in the accent colour, inset 10 either side.
class ShareButton : public QAbstractButton {
public:
    explicit ShareButton(QWidget *parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        clickablePointer(this);
        retranslate();
        onLanguageChange(this, [this] { retranslate(); });
    }

    QSize sizeHint() const override {
        // Inset 10, symbol 14, gap 6, text, inset 10. paintEvent starts the text 20 after the
        // symbol's left edge, the same 14 + 6, so the two have to change together.
        double width = 10 + 14 + 6 + QFontMetricsF(font()).horizontalAdvance(text()) + 10;
        return QSize(static_cast<int>(std::ceil(width)), 28);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Dimmed while there is no report to show.
        if (!isEnabled())
            painter.setOpacity(0.4);
        if (isEnabled() && (underMouse() || isDown())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::withOpacity(Palette::orange.in(this), isDown() ? 0.16 : 0.09));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }
        QColor ink = Palette::accentText.in(this);
        QRectF inner = QRectF(rect()).adjusted(10, 0, -10, 0);
        // Centring 14 pixels would start 7 above the middle; starting at 8 lifts the symbol by one
        // pixel.
        Symbols::draw(painter, QRectF(inner.left(), inner.center().y() - 8, 14, 14), "square.and.arrow.up", ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(inner.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintFocusRing(painter, this, 7);
    }

private:
    void retranslate() {
        setFont(Fonts::system(12, QFont::Medium));
        setText(lookedUp("Share report"));
        // A tooltip can be taken for rich text, hence the escaping; the accessible description
        // below is plain text and goes in as it is.
        setToolTip(lookedUp("Preview your computer\u2019s roast, then save or share it").toHtmlEscaped());
        setAccessibleDescription(lookedUp("Preview your computer\u2019s roast, then save or share it"));
        // Last, because sizeHint depends on both the font and the text set above.
        updateGeometry();
    }
};

} // namespace

MainWindow::MainWindow(CaldrixStore &store, const SceneRegistry &scenes, QAction *openSettings, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_scenes(scenes), m_openSettings(openSettings) {
    setWindowTitle(QStringLiteral("Caldrix"));
    resize(1040, 720);
    setUnifiedTitleAndToolBarOnMac(true);
    m_toolbar = makeToolbar();
    addToolBar(Qt::TopToolBarArea, m_toolbar);

    // Needs the toolbar first, since showPage writes the page's name into m_title. The toast does
    // not exist yet at this point, which is why buildContent tests for it.
    buildContent();
    m_sheets = new WindowSheets(m_store, m_scenes, this);
    if (m_scenes.windowLifecycle) {
        m_lifecycle = m_scenes.windowLifecycle(m_store, this);
        // Stays a child of the window but hidden, so it takes up no room in it.
        m_lifecycle->hide();
    }
    if (m_scenes.toast) {
        m_toast = m_scenes.toast(m_store, this);
        // The toast floats over the content outside any layout, so nothing places it by itself.
        // This filter and resizeEvent both lead to placeToast.
        m_toast->installEventFilter(this);
        m_toast->raise();
        placeToast();
    }

    m_subscriptions.push_back(m_store.page.observe([this] { showPage(); }));
    auto detail = [this] { showDetail(); };
    m_subscriptions.push_back(m_store.selectedGroup.observe(detail));
    m_subscriptions.push_back(m_store.selectedService.observe(detail));
    auto banners = [this] { showBanners(); };
    m_subscriptions.push_back(m_store.snapshot.observe(banners));
    m_subscriptions.push_back(m_store.actionMessage.observe(banners));
    onLanguageChange(this, [this] { buildContent(); });
}

MainWindow::~MainWindow() {
    // The subscriptions go first, so that no change in the store during the rest of the teardown,
    // such as the one from setMainVisible, calls a show function on a window half taken down.
    m_subscriptions.clear();
    delete m_sheets;
    // A destroyed window gets no hide event of its own.
    if (isVisible())
        m_store.setMainVisible(false);
    // The page views go before the selection they refer to.
    delete m_split;
}

QToolBar *MainWindow::makeToolbar() {
    auto *toolbar = new WindowToolbar(this);
    auto *bar = new QWidget(toolbar);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(bar);
    grid->setContentsMargins(8, 7, 12, 7);
    // The title centred over the whole width, the button at the trailing end.
    m_title = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::secondary, PaletteLabel::Fit::line, bar);
    grid->addWidget(m_title, 0, 0, Qt::AlignCenter);
    m_share = new ShareButton(bar);
    m_share->setEnabled(bool(m_scenes.reportSheet));
    // Title and button share one grid cell. In a cell of its own the button would take width from
    // the title and push it off centre.
    grid->addWidget(m_share, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(m_share, &QAbstractButton::clicked, this, [this] { m_store.presentRoast(); });
    toolbar->addWidget(bar);
    return toolbar;
}

QString MainWindow::pageTitle() const {
    return m_title->text();
}

void MainWindow::buildContent() {
    QSplitter *old = m_split;
    // The lambda connected below does nothing when called. What counts is its captured pointer,
    // which holds a reference to the selection until the connection goes with the old widget.
    if (old != nullptr) {
        // Later: the change may come from inside the old content. Its list
        // view keeps its selection until it is gone.
        if (m_selection)
            QObject::connect(old, &QObject::destroyed, [keep = m_selection] {});
        old->hide();
        old->deleteLater();
    }
    // These all pointed into the old split view. With them cleared, showPage cannot return early
    // and builds a new page, with a new selection if it is a list page, and showDetail builds its
    // column again if something is still selected.
    m_page = nullptr;
    m_shownPage.reset();
    m_detail = nullptr;
    m_detailColumn = nullptr;

    m_split = new SplitView(this);
    m_split->setMinimumSize(840, 560);
    m_split->setChildrenCollapsible(false);
    m_sidebar = new AppSidebar(m_store, m_scenes, m_openSettings, m_split);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(makeContent(m_split));
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    QMainWindow::setCentralWidget(m_split);
    applySidebarWidths();
    // These three fill the new frame from the store's present state. They use the title, row, page
    // area and banners, so they must come after makeContent.
    showPage();
    showDetail();
    showBanners();
    // The window opens with the focus on the page, not on the first control
    // Tab would reach; keys nothing takes still reach the window.
    m_pageArea->setFocusPolicy(Qt::ClickFocus);
    m_pageArea->setFocus(Qt::OtherFocusReason);
    // The new split view was created after the toast and would otherwise lie on top of it.
    if (m_toast != nullptr)
        m_toast->raise();
}

QWidget *MainWindow::makeContent(QWidget *parent) {
    auto *column = new Canvas(parent);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Reset on each build, because the banner may be left out this time and the old pointer would
    // name a widget of the old content.
    m_cloudBanner = nullptr;
    if (m_scenes.cloudBanner && !m_store.isPreview().get()) {
        m_cloudBanner = m_scenes.cloudBanner(m_store, column);
        stack->addWidget(m_cloudBanner);
    }
    // Holds the page area and, beside it, the detail column that showDetail adds and removes. The
    // cloud banner lies above the row and so spans both.
    m_row = new QHBoxLayout;
    m_row->setSpacing(0);
    stack->addLayout(m_row, 1);

    m_pageArea = new Canvas(column);
    m_pageStack = new QVBoxLayout(m_pageArea);
    m_pageStack->setContentsMargins(0, 0, 0, 0);
    m_pageStack->setSpacing(0);
    m_updateBanner = nullptr;
    if (m_scenes.updateBanner) {
        auto *inset = new QHBoxLayout;
        inset->setContentsMargins(12, 0, 12, 0);
        m_updateBanner = m_scenes.updateBanner(m_store, m_pageArea);
        inset->addWidget(m_updateBanner);
        m_pageStack->addLayout(inset);
    }
    // The banners stay in the layout and are only shown or hidden. They come above the page
    // because showPage appends the page after them.
    m_errorBanner = new MeasurementErrorBanner(m_pageArea);
    m_pageStack->addWidget(m_errorBanner);
    // Dismissing clears the message in the store; the observer of actionMessage then hides the
    // banner through showBanners.
    m_messageBanner = new ActionMessageBanner([this] { m_store.setActionMessage(std::nullopt); }, m_pageArea);
    m_pageStack->addWidget(m_messageBanner);
    m_row->addWidget(m_pageArea, 1);
    return column;
}

void MainWindow::applySidebarWidths() {
    SidebarWidths widths = sidebarWidths(AppLocalization::shared().language());
    m_sidebar->setMinimumWidth(widths.minimum);
    m_sidebar->setMaximumWidth(widths.maximum);
    // The split view may not have its final width yet, so the window's is taken when it is larger.
    // At 1040 wide with an ideal of 190 and a handle of 1, the content gets 1040 - 190 - 1 = 849.
    int total = std::max(m_split->width(), width());
    m_split->setSizes({widths.ideal, std::max(0, total - widths.ideal - m_split->handleWidth())});
}

void MainWindow::showPage() {
    Page page = m_store.page.get();
    // Set before the early return below, since a move from one list page to another keeps the
    // widget but still needs the new title.
    m_title->setText(lookedUp(std::string(rawValue(page))));
    if (m_page != nullptr && m_shownPage) {
        // The list view follows moves among its own pages itself.
        if (*m_shownPage == page || (isListPage(*m_shownPage) && isListPage(page))) {
            m_shownPage = page;
            return;
        }
    }
    if (m_page != nullptr) {
        // Later: the move may come from inside the page (a link in it). The
        // selection stays with the old list view until it is gone.
        takeFocusFrom(m_page);
        // Taken out of the layout and hidden at once, so that the old page does not share the
        // space with the new one until it is deleted.
        m_pageStack->removeWidget(m_page);
        m_page->hide();
        if (m_selection)
            QObject::connect(m_page, &QObject::destroyed, [keep = m_selection] {});
        m_page->deleteLater();
        m_page = nullptr;
    }
    if (!isListPage(page) || !m_shownPage || !isListPage(*m_shownPage) || !m_selection)
        m_selection = isListPage(page) ? std::make_shared<StopSelection>() : nullptr;
    // makePage dereferences m_selection for a list page, so the selection has to be settled first.
    // Going from apps to projects returns earlier and keeps it; going from apps to servers and
    // back gives a new one.
    m_page = makePage(page, m_pageArea);
    m_shownPage = page;
    m_pageStack->addWidget(m_page, 1);
    m_page->show();
}

// The list and servers pages are built here, and the others come from the registry. A page with no
// entry there, or with an entry whose function is empty, gets a placeholder with its own name and
// symbol.
QWidget *MainWindow::makePage(Page page, QWidget *parent) {
    if (isListPage(page))
        return new GroupListView(m_store, *m_selection, parent);
    if (page == Page::servers)
        return new ServersView(m_store, parent);
    if (auto found = m_scenes.pages.find(page); found != m_scenes.pages.end() && found->second)
        return found->second(m_store, parent);
    return new EmptyState(std::string(rawValue(page)), "This page is not built yet.", sidebarPage(page).symbol, parent);
}

// Hiding a widget that holds the focus passes it to the next control Tab
// reaches, the toolbar's button, ringed as if tabbed to: the page area takes
// it instead, as when the window opens.
void MainWindow::takeFocusFrom(QWidget *leaving) {
    // For a window, focusWidget() gives the child that holds the focus or would get it on
    // activation, so this also works while the window is inactive. isAncestorOf does not count the
    // widget itself, hence the separate comparison.
    QWidget *focused = focusWidget();
    if (focused != nullptr && (focused == leaving || leaving->isAncestorOf(focused)))
        m_pageArea->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showDetail() {
    bool wanted = (m_store.selectedGroup.get() || m_store.selectedService.get()) && m_scenes.detail;
    // Only the column's presence is decided here. When the selection moves from one group to
    // another the column stays as it is, and nothing here tells the detail view, which has to
    // follow the store itself.
    if (wanted == (m_detailColumn != nullptr))
        return;
    if (!wanted) {
        takeFocusFrom(m_detailColumn);
        m_row->removeWidget(m_detailColumn);
        m_detailColumn->hide();
        m_detailColumn->deleteLater();
        m_detailColumn = nullptr;
        m_detail = nullptr;
        return;
    }
    // The parent is the canvas column that m_row lies in, the same one that holds the page area.
    m_detailColumn = new QWidget(m_pageArea->parentWidget());
    auto *line = new QHBoxLayout(m_detailColumn);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    line->addWidget(new Hairline(Qt::Vertical, m_detailColumn));
    m_detail = m_scenes.detail(m_store, m_detailColumn);
    m_detail->setFixedWidth(detailWidth);
    line->addWidget(m_detail);
    m_row->addWidget(m_detailColumn, 0);
    m_detailColumn->show();
}

void MainWindow::showBanners() {
    // Each banner gets its text before it is made visible, so that an earlier text does not show
    // first.
    const MonitorSnapshot &shown = m_store.snapshot.get();
    if (shown.error)
        m_errorBanner->showError(*shown.error, shown.date);
    m_errorBanner->setVisible(shown.error.has_value());
    const std::optional<std::string> &message = m_store.actionMessage.get();
    if (message)
        m_messageBanner->showMessage(*message);
    m_messageBanner->setVisible(message.has_value());
}

void MainWindow::placeToast() {
    if (m_toast == nullptr)
        return;
    // The larger of the two in each direction, as the size hint alone may be below the toast's
    // minimum.
    QSize size = m_toast->sizeHint().expandedTo(m_toast->minimumSize());
    // Puts the toast 20 from the right and bottom edges: in a window of 1040 by 720, one of 300 by
    // 60 goes to 720, 640.
    m_toast->setGeometry(width() - 20 - size.width(), height() - 20 - size.height(), size.width(), size.height());
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // The store is told that the window is visible before it is asked to publish. This runs at
    // each showing, not just the first, so start can be called many times.
    m_store.setMainVisible(true);
    m_store.publishLatest();
    m_store.start();
    m_sheets->update();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // Only a person's close: the program's own (a quit) always closes.
    if (event->spontaneous() && m_closeMinimises && m_closeMinimises()) {
        // An ignored close event leaves the window open. The return matters too, because the base
        // class would accept the event again.
        event->ignore();
        showMinimized();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::hideEvent(QHideEvent *event) {
    QMainWindow::hideEvent(event);
    m_store.setMainVisible(false);
}

void MainWindow::keyPressEvent(QKeyEvent *event) {
    // Escape that nothing inside took closes the detail column.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        (m_store.selectedGroup.get() || m_store.selectedService.get())) {
        // Both are cleared, since either one keeps the detail column open; showDetail, called by
        // their observers, removes it once neither is set.
        m_store.setSelectedGroup(std::nullopt);
        m_store.setSelectedService(std::nullopt);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    placeToast();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_toast && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        placeToast();
    // The event is only watched: the base class decides the result, so the toast still handles its
    // own layout and show events.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace caldrix
