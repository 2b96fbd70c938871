/*
 * Draws the storage list's rows: a single project, or a family of projects that unfolds. A project
 * row fixes its texts and button states when it is built, so a change is shown by building a new
 * one. The family row does that in rebuild(), which replaces its whole content whenever it gets a
 * new family value and keeps only the open state and the divider. It asks the page for each
 * member's fields through a callback, and passes the page's inspect and review actions on to the
 * project rows.
 */
#include "app/storage/views/ProjectStorageRows.h"

#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/storage/views/ProjectStorageItems.h"
#include "app/storage/views/StorageBar.h"
#include "app/text/AppLocalization.h"
#include "core/base/PathText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int rowRoom = 12;     // above and below a row
constexpr int familyIndent = 6; // of a family header from the leading edge

QString projectStorageRowsOutside(const std::string &name) {
    return QString::fromStdString(outsideText(name));
}

// The text is cut with an ellipsis when space runs out, so long names can't widen a row. Without a
// parent, the label is owned by the widget whose layout takes it.
PaletteLabel *projectStorageRowsLabel(const QString &text, QFont font, AdaptiveColor color, QWidget *parent = nullptr) {
    auto *made = new PaletteLabel(std::move(font), color, PaletteLabel::Fit::elide, parent);
    made->setText(text);
    return made;
}

// A size that keeps its width as its digits change.
MetricFigure *sizeFigure(const QString &text, QFont font) {
    auto *figure = new MetricFigure(std::move(font), Palette::primary);
    figure->setObjectName("size-figure");
    figure->setAlignment(Qt::AlignRight);
    figure->setText(text);
    return figure;
}

// The project's symbol on a faint orange rounded square.
class ProjectIconTile : public QWidget {
public:
    ProjectIconTile(const std::string &symbol, QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(34, 34);
        auto *mark = new SymbolMark(symbol, 19, Palette::orange, this);
        // Integer division gives (34 - 19) / 2 = 7, so the mark sits 7 from the left and top and 8
        // from the right and bottom.
        mark->setGeometry((34 - 19) / 2, (34 - 19) / 2, 19, 19);
        // The tile lies inside the row's details button; letting mouse events through keeps a
        // click on the icon a click on the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint for this widget, not stored, so a repaint picks up
        // the palette then in force.
        QColor fill = Palette::orange.in(this);
        fill.setAlphaF(0.08F);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
};

} // namespace

// Either condition is enough: a folder measured as empty opens with an entry count of 0, and one
// still being measured opens as soon as its first entry is counted.
bool ProjectRow::opens(const StorageProject &project) {
    return project.measured || project.entryCount > 0;
}

ProjectRow::ProjectRow(ProjectRowFields fields, ProjectRowActions actions, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_actions(std::move(actions)) {
    // Refers to the member, since the constructor's own argument has already been moved from.
    const StorageProject &project = m_fields.project;
    const bool opensDetails = opens(project);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, rowRoom, 0, rowRoom);
    column->setSpacing(10);

    auto *body = new QWidget;
    auto *line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new ProjectIconTile(project.worktree ? "arrow.triangle.branch" : "folder"), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(projectStorageRowsLabel(title(), Fonts::system(14, QFont::DemiBold), Palette::primary));
    texts->addWidget(projectStorageRowsLabel(subtitle(), Fonts::system(11), Palette::secondary));
    line->addLayout(texts, 1);
    line->addWidget(sizeFigure(sizeText(), Fonts::rounded(17, QFont::DemiBold)), 0, Qt::AlignVCenter);
    line->addWidget(new SymbolMark("chevron.right", 9, Palette::tertiaryGlyph), 0, Qt::AlignVCenter);
    // The fixed vertical policy holds the body at its natural height, so spare room in the list
    // doesn't stretch the button.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_body = new DetailsButton(body, this);
    // The same test decides the bar below and the "Waiting…" text, so a row that can't be opened
    // shows no figures either.
    m_body->setEnabled(opensDetails);
    m_body->setAccessibleName(title());
    setPlainHelp(m_body, lookedUp("Open folder details"));
    // The action gets the row's own copy of the project, as it was when the row was built. An
    // unset action is skipped.
    connect(m_body, &QAbstractButton::clicked, this, [this] {
        if (m_actions.inspect)
            m_actions.inspect(m_fields.project);
    });

    m_review = new SheetButton(SheetButton::Look::bordered, this);
    m_review->setText(lookedUp("Review"));
    // Review needs something to review and no scan or cleanup under way. The help text below
    // explains just the first case; a busy row with candidates keeps its usual help.
    m_review->setEnabled(!project.candidates.empty() && !m_fields.busy);
    setPlainHelp(m_review, lookedUp(project.candidates.empty()
                                        ? "No fully measured, Git-ignored dependency or cache folders found"
                                        : "Review dependency and cache folders before moving them to Trash"));
    connect(m_review, &QAbstractButton::clicked, this, [this] {
        if (m_actions.review)
            m_actions.review(m_fields.project);
    });
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(m_body, 1, Qt::AlignVCenter);
    top->addWidget(m_review, 0, Qt::AlignVCenter);
    column->addLayout(top);

    if (opensDetails) {
        auto *bar = new StorageBar(project.buckets, this);
        // showsBar() finds the bar by this name, so the two strings must match.
        bar->setObjectName("project-bar");
        column->addWidget(bar);
    }

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(projectStorageRowsLabel(lookedUp(project.gitSummary), Fonts::system(10), Palette::secondary), 1);
    // The activity mark wins over the change time: a project in use with a change text shows "In
    // use" alone. activityText() repeats this order and has to be kept in step with it.
    if (m_fields.active) {
        status->addWidget(new MetricSymbolLabel("bolt.fill", "In use", Fonts::system(10), Palette::mint), 0,
                          Qt::AlignVCenter);
    } else if (m_fields.changedText) {
        status->addWidget(
            projectStorageRowsLabel(lookedUp(*m_fields.changedText), Fonts::system(10), Palette::secondary), 0,
            Qt::AlignVCenter);
    }
    column->addLayout(status);
}

// A grouped project whose path equals its container's path is the container folder itself, so it
// is titled "Shared files" rather than by name. Outside a group the same project gets its normal
// title.
QString ProjectRow::title() const {
    const StorageProject &project = m_fields.project;
    if (m_fields.grouped && project.container && *project.container == project.path)
        return lookedUp("Shared files");
    return projectStorageRowsOutside(ProjectStorageItems::projectTitle(project, m_fields.grouped));
}

// Only the source label is looked up; the branch and folder are names.
QString ProjectRow::subtitle() const {
    // Inside a group the last part of the path tells the members apart, so a project at /a/b/tree
    // shows "tree". Alone, the row shows the source and the branch instead.
    const StorageProject &project = m_fields.project;
    if (m_fields.grouped)
        return projectStorageRowsOutside(std::string(lastPathComponent(project.path)));
    return lookedUp(project.source) + QStringLiteral(" \u00B7 ") + projectStorageRowsOutside(project.branch);
}

QString ProjectRow::sizeText() const {
    if (!opens(m_fields.project))
        return lookedUp("Waiting\u2026");
    return lookedUp(ProjectStorageItems::sizeText(m_fields.project.bytes(), m_fields.project.partial));
}

QString ProjectRow::activityText() const {
    if (m_fields.active)
        return lookedUp("In use");
    return m_fields.changedText ? lookedUp(*m_fields.changedText) : QString();
}

bool ProjectRow::showsBar() const {
    return findChild<QWidget *>("project-bar") != nullptr;
}

// --- Families ----------------------------------------------------------------------

ProjectFamilyRow::ProjectFamilyRow(StorageFamily family, Fields fields, ProjectRowActions actions, QWidget *parent)
    : QWidget(parent), m_family(std::move(family)), m_fields(std::move(fields)), m_actions(std::move(actions)) {
    // The divider is the column's first item and is never rebuilt; rebuild() appends the content
    // after it. It starts hidden, which is the state setDivided() compares against.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_divider = new Hairline(Qt::Horizontal, this);
    m_divider->hide();
    m_column->addWidget(m_divider);
    rebuild();
}

void ProjectFamilyRow::setDivided(bool divided) {
    // isHidden() reports what was asked for, even while the parent isn't on screen. isVisible()
    // would be false for a row not yet shown, and the comparison would go wrong.
    if (divided == !m_divider->isHidden())
        return;
    m_divider->setVisible(divided);
    updateGeometry();
}

// The open state is not part of the family value, so a group that was open is built open again.
void ProjectFamilyRow::setFamily(StorageFamily family) {
    m_family = std::move(family);
    rebuild();
}

// The state is stored even for a family of one, which has no disclosure. If the family later grows
// to two members, its group is built in this state.
void ProjectFamilyRow::setExpanded(bool expanded) {
    m_expanded = expanded;
    if (m_disclosure != nullptr)
        m_disclosure->setExpanded(expanded);
}

// Replaces the content for the current family. Pointers returned earlier by projectRows() or
// disclosure() refer to the old content, so callers must fetch them again afterwards.
void ProjectFamilyRow::rebuild() {
    if (m_shown != nullptr) {
        m_column->removeWidget(m_shown);
        // Hidden now and deleted later: the rebuild may be set off by a click inside the old
        // content, whose widgets must outlive their own signal.
        m_shown->hide();
        m_shown->deleteLater();
    }
    // Both point into the old content and would dangle; the lone-project branch leaves them null.
    m_disclosure = nullptr;
    m_statusLabel = nullptr;
    if (m_family.members.size() == 1) {
        // The header texts belong to groups; clearing them stops the getters from reporting those
        // of an earlier, larger value.
        m_size = m_sources = m_status = m_review = QString();
        m_shown = new ProjectRow(m_fields(m_family.members.front(), false), m_actions, this);
    } else {
        auto *group = new QWidget(this);
        auto *room = new QVBoxLayout(group);
        room->setContentsMargins(0, rowRoom, 0, rowRoom);
        // header() has to run before the disclosure is made, because it sets m_headerLine, the
        // line the disclosure puts its chevron on.
        QWidget *head = header();
        m_disclosure = new MetricDisclosureStyle(head, members(), m_expanded, group, m_headerLine);
        m_disclosure->setAccessibleLabel(projectStorageRowsOutside(m_family.name()));
        // Opening or closing changes the status text alone, so that label is updated in place
        // instead of rebuilding the group.
        m_disclosure->onToggled([this](bool open) {
            m_expanded = open;
            m_status = lookedUp(ProjectStorageItems::familyStatus(m_family, open));
            m_statusLabel->setText(m_status);
        });
        room->addWidget(m_disclosure);
        m_shown = group;
    }
    m_column->addWidget(m_shown);
    updateGeometry();
}

// Fills the four header texts first and builds the labels from them, so the getters and the screen
// agree. It also sets m_headerLine and m_statusLabel for rebuild().
QWidget *ProjectFamilyRow::header() {
    m_size = lookedUp(ProjectStorageItems::sizeText(m_family.bytes(), m_family.partial()));
    m_sources = lookedUp(ProjectStorageItems::sourcesLine(m_family));
    m_status = lookedUp(ProjectStorageItems::familyStatus(m_family, m_expanded));
    // With 0 bytes to review the text stays empty, and the check further down then leaves the
    // label out altogether.
    m_review = m_family.reviewBytes() > 0
                   ? lookedUp(ProjectStorageItems::sizeText(m_family.reviewBytes(), false) + " to review")
                   : QString();

    auto *head = new QWidget;
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(familyIndent, 0, 0, 0);
    column->setSpacing(12);
    // The disclosure's chevron ends this line, so the bar below runs as far as the members' bars.
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    m_headerLine = line;
    line->addWidget(new SymbolMark("folder.fill", 22, Palette::orange), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(projectStorageRowsLabel(projectStorageRowsOutside(m_family.name()),
                                             Fonts::system(15, QFont::DemiBold), Palette::primary));
    texts->addWidget(projectStorageRowsLabel(m_sources, Fonts::system(11), Palette::secondary));
    line->addLayout(texts, 1);
    line->addWidget(sizeFigure(m_size, Fonts::rounded(20, QFont::DemiBold)), 0, Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(new StorageBar(m_family.buckets()));
    auto *status = new QHBoxLayout;
    m_statusLabel = projectStorageRowsLabel(m_status, Fonts::system(10), Palette::secondary);
    status->addWidget(m_statusLabel, 1);
    if (!m_review.isEmpty())
        status->addWidget(projectStorageRowsLabel(m_review, Fonts::system(10), Palette::accentText), 0);
    column->addLayout(status);
    head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return head;
}

QWidget *ProjectFamilyRow::members() {
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    // Member rows are made even while the group is closed; projectRows() is what leaves them out
    // then. They get their fields with grouped set to true, which switches their titles and
    // subtitles.
    for (const StorageProject &member : ProjectStorageItems::orderedMembers(m_family))
        column->addWidget(new ProjectRow(m_fields(member, true), m_actions));
    return list;
}

// A lone project counts as shown at all times, while the members of a closed group give an empty
// list.
std::vector<ProjectRow *> ProjectFamilyRow::projectRows() const {
    std::vector<ProjectRow *> rows;
    if (m_shown == nullptr)
        return rows;
    if (auto *lone = dynamic_cast<ProjectRow *>(m_shown)) {
        rows.push_back(lone);
        return rows;
    }
    if (m_disclosure == nullptr || !m_disclosure->isExpanded())
        return rows;
    // Looks at direct children alone, since the widgets nested inside each project row are of no
    // interest, and picks the rows out by type.
    for (QWidget *child : m_disclosure->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *row = dynamic_cast<ProjectRow *>(child))
            rows.push_back(row);
    return rows;
}

QString ProjectFamilyRow::sizeText() const {
    return m_size;
}
QString ProjectFamilyRow::sourcesText() const {
    return m_sources;
}
QString ProjectFamilyRow::statusText() const {
    return m_status;
}
QString ProjectFamilyRow::reviewText() const {
    return m_review;
}

} // namespace caldrix
