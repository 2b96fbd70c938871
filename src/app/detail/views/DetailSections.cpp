/*
 * Builds the fixed blocks of the detail column, from the close row down to the processes heading,
 * with the small layout and text helpers they share. Constructors make the lasting widgets; show()
 * then fills them from the current item and can be called again whenever the item changes. The
 * icon and the action buttons are different: show() makes them, and replaces them only when what
 * they present has changed. Fixed texts stay English until lookedUp or withNames turns them into
 * the interface language, while names from outside go through outsideText. Presses leave through
 * the callbacks given at construction.
 */
#include "app/detail/views/DetailSections.h"

#include "app/components/AccessibleValue.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/GroupIcons.h"
#include "app/components/Hairline.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SymbolMark.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// Converts from UTF-8 with no catalogue lookup, for names and paths that must not be translated.
// The callers pass the text through outsideText first.
QString plain(const std::string &text) {
    return QString::fromStdString(text);
}

// A disclosure tells a screen reader what a press does, in place of the help
// panels' wording about explanations; toggled follows.
void describe(MetricDisclosureStyle *disclosure, const char *show, const char *hide,
              std::function<void(bool)> toggled) {
    // The help names what the next press will do, so an open disclosure gets the hide text. The
    // strings are looked up again at each toggle from the kept pointers, so show and hide must
    // outlive the disclosure; the callers pass literals.
    setAccessibleHelp(disclosure->header(), lookedUp(disclosure->isExpanded() ? hide : show));
    disclosure->onToggled([disclosure, show, hide, toggled = std::move(toggled)](bool open) {
        setAccessibleHelp(disclosure->header(), lookedUp(open ? hide : show));
        // toggled may be empty; then a press only changes the help.
        if (toggled)
            toggled(open);
    });
}

} // namespace

// Handing the widget to the layout's constructor installs the layout on it, so the widget must not
// have one yet. Widgets added later become children of this widget, which is why many parts here
// are made without a parent.
QVBoxLayout *stackedColumn(QWidget *widget, int spacing) {
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *stackedRow(QWidget *widget, int spacing) {
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The label has no parent yet: the caller owns it until it goes into a layout or gets a parent.
PaletteLabel *wrappingLabel(const QString &text, QFont font, AdaptiveColor color) {
    auto *made = new PaletteLabel(std::move(font), color, PaletteLabel::Fit::wrap);
    made->setText(text);
    return made;
}

std::string withNames(const std::string &english) {
    return composedWithNames(visibleControls(english), AppLocalization::shared().language());
}

QString shownWithNames(const std::string &english) {
    return QString::fromStdString(withNames(english));
}

MetricSymbolLabel *protectionLabel(const std::string &reason, QWidget *parent) {
    auto *label = new MetricSymbolLabel("lock", withNames(reason), Fonts::system(11), Palette::secondary, true, parent);
    // Taking the name from shownText rather than from reason lets a screen reader say the words on
    // screen, not the English source.
    label->setAccessibleName(label->shownText());
    return label;
}

// Close row -------------------------------------------------------------------------

DetailCloseRow::DetailCloseRow(std::function<void()> close, QWidget *parent) : QWidget(parent) {
    QHBoxLayout *layout = stackedRow(this, 8);
    layout->addWidget(new Eyebrow("Details", this), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    m_close = new SymbolButton("xmark", 12, Palette::secondary, this);
    m_close->setToolTip(lookedUp("Close detail (Escape)"));
    m_close->setAccessibleName(lookedUp("Close detail"));
    // Inside the lambda, close is the captured callback, not QWidget::close. It must hold a
    // function, since calling an empty std::function throws.
    connect(m_close, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
}

// Header ----------------------------------------------------------------------------

DetailHeader::DetailHeader(QWidget *parent)
    : QWidget(parent), m_row(stackedRow(this, 12)),
      m_title(new PaletteLabel(Fonts::rounded(19, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap)),
      m_subtitle(new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap)) {
    // The texts take the spare width through their stretch of 1. The icon is not here yet: show()
    // inserts it in front of them.
    auto *texts = new QWidget(this);
    QVBoxLayout *lines = stackedColumn(texts, 5);
    lines->addWidget(m_title);
    lines->addWidget(m_subtitle);
    m_row->addWidget(texts, 1, Qt::AlignVCenter);
}

// Needs an item with a service or a group, since without a service the title is read through
// item.group. When both are set, the title is the service's name while the icon is still the
// group's.
void DetailHeader::show(const DetailItem &item) {
    // The key stays empty for an item without a group, so moving from one server to another
    // compares equal and keeps the tile.
    decltype(m_iconKey) key;
    if (item.group != nullptr)
        key.emplace(item.group->kind, item.group->name, item.group->application);
    // The null test is needed for the first call: a server's empty key equals the initial
    // m_iconKey, and comparing keys alone would leave the header without an icon.
    if (m_icon == nullptr || key != m_iconKey) {
        // Deleting the widget also takes it out of m_row, so the new icon can go in at index 0,
        // before the texts.
        delete m_icon;
        if (item.group != nullptr) {
            // The icon needs the group's kind, name and application, not its processes.
            ApplicationGroup drawn{
                item.group->id,          item.group->name,   item.group->subtitle, item.group->kind, {},
                item.group->application, item.group->project};
            m_icon = new GroupIcon(std::move(drawn), 40, this);
        } else {
            m_icon = new ServerIcon(40, this);
        }
        m_row->insertWidget(0, m_icon, 0, Qt::AlignVCenter);
        m_iconKey = std::move(key);
    }
    const std::string &name = item.service != nullptr ? item.service->name() : item.group->name;
    // The name is shown as it is, without a lookup, while the summary line below is English text
    // for the catalogue.
    m_title->setText(plain(outsideText(name)));
    m_subtitle->setText(lookedUp(item.subtitle));
}

QString DetailHeader::title() const {
    return m_title->text();
}
QString DetailHeader::subtitle() const {
    return m_subtitle->text();
}

// Metric card -----------------------------------------------------------------------

DetailMetric::DetailMetric(std::string title, std::string help, QWidget *parent)
    : QWidget(parent), m_figure(new MetricFigure(Fonts::rounded(21, QFont::DemiBold), Palette::primary, 0.6)) {
    setAccessibleValue(this, {}); // marked before any accessible interface is made
    QString shownHelp = lookedUp(help);
    auto *heading = new QWidget(this);
    QHBoxLayout *line = stackedRow(heading, 4);
    auto *titleLabel = new PaletteLabel(Fonts::system(9), Palette::secondary, PaletteLabel::Fit::elide);
    titleLabel->setText(lookedUp(title));
    line->addWidget(titleLabel, 0, Qt::AlignVCenter);
    line->addWidget(new SymbolMark("info.circle", 9, Palette::secondary, heading), 0, Qt::AlignVCenter);
    line->addStretch(1);
    heading->setToolTip(shownHelp);
    QVBoxLayout *layout = stackedColumn(this, 8);
    layout->addWidget(heading);
    layout->addWidget(m_figure);
    setToolTip(shownHelp);
    setAccessibleName(lookedUp(title));
    setAccessibleHelp(this, shownHelp);
    // The title, symbol and figure are hidden from screen readers, which then meet a single
    // element with the name, value and help set on this widget.
    setAccessibleChildrenHidden(this);
    // A dash shows until the first real value. Going through setValue keeps the figure and the
    // accessible value in step from the start.
    setValue("\u2014");
}

void DetailMetric::setValue(const std::string &value) {
    m_value = value;
    QString shown = lookedUp(value);
    m_figure->setText(shown);
    setAccessibleValue(this, shown);
}

QString DetailMetric::shownValue() const {
    return m_figure->text();
}

DetailMetrics::DetailMetrics(QWidget *parent)
    : QWidget(parent),
      m_cpu(new DetailMetric("CPU \u00B7 Whole machine",
                             "How much of your computer\u2019s CPU this item uses, averaged over 30 seconds.")),
      m_memory(new DetailMetric("Memory", "Memory for this item, counted before packing. Quitting or stopping it "
                                          "may free a different amount.")) {
    auto *figures = new QWidget;
    QHBoxLayout *line = stackedRow(figures, 12);
    // Equal stretches share the width evenly between the two figures, as far as their minimum
    // sizes allow; the divider keeps its own width. Top alignment keeps both headings on one line.
    line->addWidget(m_cpu, 1, Qt::AlignTop);
    auto *divider = new Hairline(Qt::Vertical, figures);
    divider->setFixedHeight(42);
    line->addWidget(divider, 0, Qt::AlignTop);
    line->addWidget(m_memory, 1, Qt::AlignTop);
    QVBoxLayout *layout = stackedColumn(this, 0);
    layout->addWidget(new Surface(figures, 14, std::nullopt, this));
}

void DetailMetrics::show(const DetailItem &item, const MonitorSnapshot &snapshot) {
    // The item's CPU is normalized by the snapshot before formatting, because the title promises a
    // share of the whole machine.
    m_cpu->setValue(Display::cpu(snapshot.normalized(item.cpu())));
    m_memory->setValue(Display::memory(item.memory()));
}

// Actions ---------------------------------------------------------------------------

DetailActions::DetailActions(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_column(stackedColumn(this, 10)) {}

// Skipping an unchanged state keeps the existing buttons, and any keyboard focus on them, through
// repeated calls. m_built lets the first call through even when the state equals the default one
// in m_state.
void DetailActions::show(const State &state) {
    if (m_built && state == m_state)
        return;
    m_state = state;
    rebuild();
}

void DetailActions::rebuild() {
    // The old buttons and lock die with their content widget, so m_buttons and m_lock must be
    // reset here or buttons() and lockText() would read dangling pointers. On the first run
    // m_content is null and delete does nothing.
    delete m_content;
    m_content = new QWidget(this);
    m_buttons.clear();
    m_lock = nullptr;
    m_built = true;
    QVBoxLayout *layout = stackedColumn(m_content, 10);
    // Records each button as it is made, which gives buttons() its order. The click handler holds
    // its own copy of the action, which must be set for any button that can appear, since an empty
    // std::function throws when called.
    auto button = [this](const char *text, const std::function<void()> &action) {
        auto *made = new SmallPushButton;
        made->setText(lookedUp(text));
        connect(made, &QAbstractButton::clicked, this, [action] { action(); });
        m_buttons.push_back(made);
        return made;
    };
    // Remembers the label for lockText(). It has no parent until the caller adds it to the layout.
    auto lock = [this](const std::string &reason) {
        m_lock = protectionLabel(reason);
        return m_lock;
    };
    switch (m_state.kind) {
    case Kind::none:
        break;
    // Showing the app is possible whether or not it may be quit. With offered false the block
    // therefore holds one button and, below it, the lock with the reason.
    case Kind::application: {
        auto *buttons = new QWidget;
        QHBoxLayout *line = stackedRow(buttons, 8);
        line->addWidget(button("Show app", m_actions.showApp));
        if (m_state.offered)
            line->addWidget(button("Quit", m_actions.quit));
        line->addStretch(1);
        layout->addWidget(buttons);
        if (!m_state.offered)
            layout->addWidget(lock(m_state.reason));
        break;
    }
    // Servers and processes have a single action, so the block is either that one button or the
    // lock alone.
    case Kind::server:
    case Kind::process:
        if (m_state.offered) {
            auto *buttons = new QWidget;
            QHBoxLayout *line = stackedRow(buttons, 8);
            line->addWidget(m_state.kind == Kind::server ? button("Stop server", m_actions.stopServer)
                                                         : button("Stop process", m_actions.stopProcess));
            line->addStretch(1);
            layout->addWidget(buttons);
        } else {
            layout->addWidget(lock(m_state.reason));
        }
        break;
    }
    m_column->addWidget(m_content);
    // A wrapped reason can need more height than a row of buttons, so the surrounding layout is
    // told to ask for the size again.
    updateGeometry();
}

std::vector<QAbstractButton *> DetailActions::buttons() const {
    return m_buttons;
}

QString DetailActions::lockText() const {
    return m_lock == nullptr ? QString() : m_lock->shownText();
}

// Folder ----------------------------------------------------------------------------

DetailFolder::DetailFolder(bool expanded, std::function<void(bool)> toggled, QWidget *parent)
    : QWidget(parent), m_name(new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::secondary)),
      m_worktree(new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::secondary, PaletteLabel::Fit::wrap)),
      m_root(new SelectableText(Fonts::monospaced(10), Palette::secondary)) {
    auto *label = new QWidget;
    QHBoxLayout *line = stackedRow(label, 6);
    line->addWidget(new SymbolMark("folder", 12, Palette::secondary, label), 0, Qt::AlignVCenter);
    line->addWidget(m_name, 1, Qt::AlignVCenter);
    auto *content = new QWidget;
    QVBoxLayout *lines = stackedColumn(content, 6);
    // Replaces the zero margins from stackedColumn to leave 6 pixels between the header and the
    // opened content.
    lines->setContentsMargins(0, 6, 0, 0);
    lines->addWidget(m_worktree);
    lines->addWidget(m_root);
    m_disclosure = new MetricDisclosureStyle(label, content, expanded, this);
    m_disclosure->header()->setToolTip(lookedUp("Show project folder and worktree"));
    describe(m_disclosure, "Show project folder and worktree", "Hide project folder and worktree", std::move(toggled));
    stackedColumn(this, 0)->addWidget(m_disclosure);
}

void DetailFolder::show(const Project &project) {
    QString name = plain(outsideText(project.name));
    m_name->setText(name);
    m_disclosure->setAccessibleLabel(name);
    // The phrase is looked up with the name inside it, so a translation can place the name where
    // its grammar needs it. The root below is a bare path and gets no lookup.
    m_worktree->setText(shownWithNames("Worktree: " + project.worktree));
    m_root->setText(plain(outsideText(project.root)));
}

QString DetailFolder::worktree() const {
    return m_worktree->text();
}
QString DetailFolder::root() const {
    return m_root->text();
}

// Processes header ------------------------------------------------------------------

ProcessesHeader::ProcessesHeader(bool expanded, std::function<void(bool)> toggled, QWidget *parent)
    : QWidget(parent), m_title(new PaletteLabel(Fonts::system(12, QFont::DemiBold), Palette::secondary)) {
    auto *label = new QWidget;
    QVBoxLayout *lines = stackedColumn(label, 4);
    lines->addWidget(m_title);
    auto *explanation = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    explanation->setText(lookedUp("Individual workers and technical details"));
    lines->addWidget(explanation);
    // The content is an empty widget because the processes are rows of the inspector's own list.
    // The disclosure only holds the open state and reports it through toggled.
    m_disclosure = new MetricDisclosureStyle(label, new QWidget, expanded, this);
    describe(m_disclosure, "Show processes", "Hide processes", std::move(toggled));
    stackedColumn(this, 0)->addWidget(m_disclosure);
}

void ProcessesHeader::show(std::size_t count) {
    // The count is put in before the lookup, so the catalogue receives the finished text, such as
    // "Processes (12)". The same result serves as title and accessible label.
    QString title = lookedUp("Processes (" + std::to_string(count) + ")");
    m_title->setText(title);
    m_disclosure->setAccessibleLabel(title);
}

QString ProcessesHeader::title() const {
    return m_title->text();
}

} // namespace caldrix
