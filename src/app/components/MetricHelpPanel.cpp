/*
 * Keeps a help panel as tall as its rows. Live, the rows sit in an inner panel inside a scroll
 * area: eventFilter() sees that panel's layout requests, measure() stores the height of the rows,
 * and applyHeight() fixes the widget at that height or at the limit if lower. In a render the
 * widget is itself the padded panel, so event() does the measuring and no limit applies.
 */
#include "app/components/MetricHelpPanel.h"

#include "app/components/LazyRowList.h"
#include "app/components/MetricPopover.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// One source shared by all panels. While it is empty, screenHeight() asks the real screen.
std::function<std::optional<double>()> &screenHeightSource() {
    static std::function<std::optional<double>()> source;
    return source;
}

QVBoxLayout *stackRows(QWidget *panel, QWidget *content) {
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(MetricHelpPanel::padding, MetricHelpPanel::padding, MetricHelpPanel::padding,
                               MetricHelpPanel::padding);
    layout->setSpacing(MetricHelpPanel::spacing);
    layout->addWidget(content);
    // The stretch takes any surplus height, so the content stays at the top.
    layout->addStretch(0);
    return layout;
}

} // namespace

MetricHelpPanel::MetricHelpPanel(bool rendering, QWidget *content, double initialHeight, QWidget *parent)
    : QWidget(parent), m_rendering(rendering), m_initialHeight(initialHeight), m_content(content) {
    setFixedWidth(panelWidth);
    if (rendering) {
        m_panel = this;
        stackRows(this, content);
        measure();
        return;
    }
    m_panel = new QWidget;
    stackRows(m_panel, content);
    m_panel->installEventFilter(this);
    m_scroll = new QScrollArea(this);
    // The panel opens in a popover: the indicator keeps clear of its corners.
    slimScrollArea(m_scroll, static_cast<int>(MetricPopover::radius));
    m_scroll->setWidget(m_panel);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() turns this property on, so it has to be switched off after that
    // call for the background to show through.
    m_panel->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    applyHeight();
}

double MetricHelpPanel::limit(std::optional<double> screenHeight) {
    // A screen height of 900 gives 700, and 600 gives 520. At 380 the 300 left over is raised to
    // 320, so the floor wins over the screen.
    double screenLimit = screenHeight ? std::min(*screenHeight - 80, 700.0) : 700.0;
    return std::max(320.0, screenLimit);
}

std::optional<double> MetricHelpPanel::screenHeight(const QWidget *on) {
    // A source that is set has the last word even when it returns none, which lets a test stand
    // for having no screen.
    if (screenHeightSource())
        return screenHeightSource()();
    QScreen *screen = on != nullptr ? on->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    return screen->availableGeometry().height();
}

void MetricHelpPanel::setScreenHeightSource(std::function<std::optional<double>()> source) {
    screenHeightSource() = std::move(source);
}

QVBoxLayout *MetricHelpPanel::rows() const {
    // The cast holds because stackRows() gives m_panel a QVBoxLayout in both modes.
    return static_cast<QVBoxLayout *>(m_panel->layout());
}

int MetricHelpPanel::measuredHeight() const {
    QLayout *layout = m_panel->layout();
    // Wrapped text has a height only for a given width, so the layout is asked at the panel's
    // width, margins included. The size hint serves layouts without such rows.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth) : -1;
    return height >= 0 ? height : layout->totalSizeHint().height();
}

QSize MetricHelpPanel::sizeHint() const {
    // setFixedHeight() also sets the maximum height, so this returns the height last applied, or 0
    // before there is one.
    return {panelWidth, maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : 0};
}

void MetricHelpPanel::measure() {
    m_contentHeight = measuredHeight();
    applyHeight();
}

// The limit is worked out afresh on every layout; only the rows' height is kept.
void MetricHelpPanel::applyHeight() {
    if (m_rendering) {
        setFixedHeight(m_contentHeight.value_or(0));
        return;
    }
    double wanted = m_contentHeight ? *m_contentHeight : m_initialHeight;
    double tallest = limit(screenHeight(this));
    if (m_heightCap)
        tallest = std::min(tallest, double(*m_heightCap));
    // Rows of 500 under a limit of 700 and a cap of 350 give 350, and the rest scrolls.
    setFixedHeight(static_cast<int>(std::lround(std::min(wanted, tallest))));
}

void MetricHelpPanel::setHeightCap(std::optional<int> cap) {
    if (m_rendering || cap == m_heightCap)
        return;
    m_heightCap = cap;
    applyHeight();
}

bool MetricHelpPanel::event(QEvent *event) {
    bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
        if (m_rendering)
            measure();
        break;
    case QEvent::Show:
    case QEvent::Polish:
        if (!m_rendering)
            applyHeight();
        break;
    default:
        break;
    }
    return handled;
}

bool MetricHelpPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_panel && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        measure();
    return QWidget::eventFilter(watched, event);
}

QVBoxLayout *metricRows(QWidget *content) {
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(MetricHelpPanel::spacing);
    return rows;
}

MetricHelpPanel *hostMetricHelpPanel(QWidget *view, bool rendering, QWidget *content) {
    auto *panel = new MetricHelpPanel(rendering, content);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(panel);
    return panel;
}

} // namespace caldrix
