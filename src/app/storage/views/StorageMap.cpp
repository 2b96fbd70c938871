/*
 * Shows one level of the storage map at a time and renews what depends on it after a step. A click
 * on a tile, a legend row, a crumb or the back button just calls StorageMapModel; the model's
 * callback then runs refresh and tells the host through didNavigate. refresh reads the level back
 * from the model, replaces the breadcrumb, the detail and the project's actions, and gives the
 * lasting treemap and legends new nodes. A language change goes straight to refresh, so the host
 * hears nothing of it. Replaced pieces are hidden at once but deleted later, because the click
 * that led here may still be running inside one.
 */
#include "app/storage/views/StorageMap.h"

#include "app/components/Buttons.h"
#include "app/components/EmptyState.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SymbolMark.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageCategoryDetail.h"
#include "app/storage/views/StorageMapKey.h"
#include "app/storage/views/StorageProjectActions.h"
#include "app/text/AppLocalization.h"

#include <QBoxLayout>

namespace caldrix {

namespace {

constexpr int columnSpacing = 12;
constexpr int crumbSpacing = 9;
constexpr int backSide = 24;
constexpr double backSymbol = 12;
constexpr double crumbChevron = 8;
constexpr int wideSpacing = 22;
constexpr int stackedSpacing = 16;
constexpr double crumbSize = 12;
const char *const emptySymbol = "folder.badge.questionmark";

// Out of its layout and out of sight now, deleted once the event that led
// here is done: it may hold the button that was clicked.
void retire(QWidget *widget) {
    // Null is allowed, so refresh can pass its pieces without asking whether they were made: there
    // is no breadcrumb the first time, and no detail outside a category.
    if (widget == nullptr)
        return;
    if (QWidget *parent = widget->parentWidget(); parent != nullptr && parent->layout() != nullptr)
        parent->layout()->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

PaletteLabel *crumbText(const QString &text) {
    auto *label = new PaletteLabel(Fonts::system(crumbSize, QFont::Medium), Palette::primary);
    label->setText(text);
    return label;
}

} // namespace

// The label is made inside the base's initialiser and has no name here, so the body fetches it
// back through label(); the cast holds because this constructor put a PaletteLabel there. By then
// title has been moved from, so m_title is read instead.
StorageCrumb::StorageCrumb(QString title, bool current, QWidget *parent)
    : DetailsButton(new PaletteLabel(Fonts::system(crumbSize, current ? QFont::DemiBold : QFont::Normal),
                                     current ? Palette::primary : Palette::secondary),
                    parent),
      m_title(std::move(title)), m_current(current) {
    static_cast<PaletteLabel *>(label())->setText(m_title);
    setAccessibleName(m_title);
    setPlainHelp(this, m_title);
}

// mapHeight is read from options before options is moved into m_options. That holds as long as
// m_model is declared first in the class, since members are initialised in the order of their
// declaration.
StorageMap::StorageMap(std::vector<StorageFamily> families, Options options, Actions actions, QWidget *controls,
                       QWidget *parent)
    : QWidget(parent), m_model(std::move(families), options.mapHeight,
                               [this] {
                                   // refresh comes first, so a didNavigate that reads breadcrumb()
                                   // or chart() finds the pieces of the new level.
                                   refresh();
                                   if (m_hostActions.didNavigate)
                                       m_hostActions.didNavigate();
                               }),
      m_options(std::move(options)), m_hostActions(std::move(actions)), m_column(new QVBoxLayout(this)),
      m_content(new QWidget(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(columnSpacing);
    if (controls != nullptr)
        m_column->addWidget(controls);
    m_column->addWidget(m_content);
    // The stretch takes the spare height, so the pieces stay together at the top.
    m_column->addStretch(1);

    // One step serves the tiles, the legend and the list of small items; each of the three widgets
    // gets its own copy of the function.
    auto select = [this](const std::string &id) { m_model.select(id); };
    m_chartRow = new QWidget(m_content);
    m_chartLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_chartRow);
    m_chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = new DiskTreemap(m_model.hover(), select, m_chartRow);
    m_key = new StorageMapKey(m_model.hover(), select, true, m_chartRow);
    m_chartLayout->addWidget(m_chart, 1, Qt::AlignTop);
    m_chartLayout->addWidget(m_key);
    m_smallList = new StorageMapKey(m_model.hover(), select, false, m_content);
    m_empty = new EmptyState(m_options.emptyTitle, m_options.emptyMessage, emptySymbol, m_content);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(m_chartRow);
    content->addWidget(m_smallList);
    content->addWidget(m_empty);

    onLanguageChange(this, [this] { refresh(); });
    refresh();
}

void StorageMap::setFamilies(std::vector<StorageFamily> families) {
    m_model.setFamilies(std::move(families));
    refresh();
}

// The flag is kept as well as passed on: without a project there is no m_actions, and a later
// refresh builds one from m_options.scanning.
void StorageMap::setScanning(bool scanning) {
    m_options.scanning = scanning;
    if (m_actions != nullptr)
        m_actions->setScanning(scanning);
}

void StorageMap::setEmptyTexts(std::string title, std::string message) {
    m_options.emptyTitle = std::move(title);
    m_options.emptyMessage = std::move(message);
    m_empty->set(m_options.emptyTitle, m_options.emptyMessage, emptySymbol);
}

// What counts is the side of wideFrom: 629 puts the legend below the treemap, 630 beside it. The
// width is kept because refresh places the chart again from it.
void StorageMap::setAvailableWidth(double width) {
    if (width == m_options.availableWidth)
        return;
    m_options.availableWidth = width;
    placeChart(width >= wideFrom);
}

// Every piece follows the model: the breadcrumb and a project's detail and
// actions are made again, the treemap and the legends keep what they can.
void StorageMap::refresh() {
    // The new row takes over the slot of the old one and so stays above the host's controls. The
    // first time there is no slot, and it goes in at index 0.
    QWidget *breadcrumb = makeBreadcrumb();
    if (m_breadcrumb != nullptr)
        delete m_column->replaceWidget(m_breadcrumb, breadcrumb); // the old item is ours to delete
    else
        m_column->insertWidget(0, breadcrumb);
    retire(m_breadcrumb);
    m_breadcrumb = breadcrumb;

    retire(m_detail);
    retire(m_foot);
    m_detail = m_foot = nullptr;
    // The actions are a child of the detail or the foot and go with it. Left set, this pointer
    // would let setScanning reach a deleted widget.
    m_actions = nullptr;

    const StorageProject *project = m_model.project();
    std::optional<StorageBucket> bucket = m_model.bucket();
    // One of four views results: the category's detail, the list of small items, the treemap with
    // its legend, or the empty message. A bucket counts only together with a project, and a
    // category wins over smallOnly.
    bool category = project != nullptr && bucket.has_value();
    bool smaller = !category && m_model.smallOnly();
    std::vector<DiskMapNode> shown = category || smaller ? std::vector<DiskMapNode>{} : m_model.displayed();
    m_chart->setNodes(shown);
    m_key->setNodes(shown);
    m_chartRow->setVisible(!shown.empty());
    m_smallList->setNodes(smaller ? m_model.small() : std::vector<DiskMapNode>{});
    m_smallList->setVisible(smaller);
    m_empty->setVisible(!category && !smaller && shown.empty());
    // Needed even when the width is unchanged, since the treemap's height comes from the model and
    // may differ with the level.
    placeChart(m_options.availableWidth >= wideFrom);

    if (project == nullptr)
        return;
    // Made without a parent: the detail takes it at the category level, else the foot's layout
    // does. It holds its own copy of the project.
    m_actions = new StorageProjectActions(*project, m_options.scanning, m_hostActions.inspect, m_hostActions.review);
    if (category) {
        m_detail = new StorageCategoryDetail(*project, *bucket, m_actions, m_content);
        m_content->layout()->addWidget(m_detail);
        return;
    }
    m_foot = new QWidget(this);
    auto *foot = new QVBoxLayout(m_foot);
    foot->setContentsMargins(0, 0, 0, 0);
    foot->setSpacing(columnSpacing);
    foot->addWidget(new Hairline(Qt::Horizontal, m_foot));
    foot->addWidget(m_actions);
    // With host controls the column holds the breadcrumb at 0, controls at 1, content at 2 and the
    // stretch at 3, so the foot goes in at 3, between content and stretch. Without controls it
    // goes in at 2.
    m_column->insertWidget(m_column->indexOf(m_content) + 1, m_foot);
}

QWidget *StorageMap::makeBreadcrumb() {
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(crumbSpacing);
    auto chevron = [&] { line->addWidget(new SymbolMark("chevron.right", crumbChevron, Palette::tertiaryGlyph)); };
    auto crumb = [&](const QString &title, bool current, void (StorageMapModel::*step)()) {
        auto *item = new StorageCrumb(title, current);
        // step is captured by copy, because the click comes after the crumb function and its
        // arguments are gone.
        connect(item, &QAbstractButton::clicked, this, [this, step] { (m_model.*step)(); });
        line->addWidget(item);
    };

    const StorageFamily *family = m_model.family();
    const StorageProject *project = m_model.project();
    std::optional<StorageBucket> bucket = m_model.bucket();
    bool smallOnly = m_model.smallOnly();
    if (m_model.canGoBack()) {
        auto *back = new SymbolButton("chevron.left", backSymbol, Palette::primary);
        back->setFixedSize(backSide, backSide);
        QString help = lookedUp("Back one level");
        back->setToolTip(help);
        back->setAccessibleName(help);
        connect(back, &QAbstractButton::clicked, this, [this] { m_model.back(); });
        line->addWidget(back);
    }
    crumb(lookedUp("All projects"), !m_model.canGoBack(), &StorageMapModel::showAllProjects);
    if (family != nullptr) {
        chevron();
        // The family is the current crumb only while neither a project nor the small list lies
        // below it. The project's crumb tests for a bucket in the same way, and the bucket itself
        // ends the row as a plain label.
        crumb(QString::fromStdString(outsideText(family->name())), project == nullptr && !smallOnly,
              &StorageMapModel::showFamily);
    }
    if (project != nullptr) {
        chevron();
        crumb(QString::fromStdString(outsideText(project->branch)), !bucket && !smallOnly,
              &StorageMapModel::showProject);
    }
    if (bucket) {
        chevron();
        line->addWidget(crumbText(lookedUp(std::string(rawValue(*bucket)))));
    }
    if (smallOnly) {
        chevron();
        line->addWidget(crumbText(lookedUp("More items")));
    }
    line->addStretch(1);
    return row;
}

void StorageMap::placeChart(bool wide) {
    m_chartLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_chartLayout->setSpacing(wide ? wideSpacing : stackedSpacing);
    m_chart->setFixedHeight(static_cast<int>(wide ? m_model.chartHeight() : stackedChartHeight));
    if (wide) {
        m_key->setFixedWidth(static_cast<int>(keyWidth));
        m_chartLayout->setAlignment(m_key, Qt::AlignTop);
    } else {
        // setFixedWidth set both the minimum and the maximum to 270, so both are undone, or the
        // legend would stay that narrow when stacked. Clearing the alignment lets it fill the row.
        m_key->setMinimumWidth(0);
        m_key->setMaximumWidth(QWIDGETSIZE_MAX);
        m_chartLayout->setAlignment(m_key, Qt::Alignment());
    }
}

} // namespace caldrix
