/*
 * Builds the panel's scrolling body once and then updates it in place. Each showState call spreads
 * one snapshot over the sections: the roast, the figures, the busiest groups, the findings and a
 * warning. Rows are kept by id, so one that stays is updated rather than rebuilt, and the layout
 * is touched only when the order of ids changes. Source texts are stored untranslated, and
 * retranslate writes the visible words from them, both after new data and after a change of
 * language. Clicks leave through the actions given at construction.
 */
#include "app/menubar/views/PanelContent.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SourceRows.h"
#include "app/menubar/views/PanelFigures.h"
#include "app/text/AppLocalization.h"
#include "core/text/PluralForms.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int panelContentRowSpacing = 5;

QFont headlineFont() {
    QFont font = Fonts::rounded(21, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    return font;
}

// A column with no margins of its own, rowSpacing apart.
QVBoxLayout *panelContentColumn(QWidget *owner, int spacing = panelContentRowSpacing) {
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

PanelContent::PanelContent(bool rendering, Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    // The translated texts are not written here: each showState call reaches retranslate by way of
    // showGroups and showFindings.
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(horizontalPadding, 0, horizontalPadding, bottomPadding);
    stack->setSpacing(spacing);
    stack->addWidget(makeRoast(rendering));
    m_figures = new PanelFigures(this);
    stack->addWidget(m_figures);
    stack->addWidget(makeGroups());
    m_findingsDivider = new Hairline(Qt::Horizontal, this);
    stack->addWidget(m_findingsDivider);
    stack->addWidget(makeFindings());
    m_warning =
        new MetricSymbolLabel("exclamationmark.triangle", {}, Fonts::system(10), Palette::warningText, true, this);
    stack->addWidget(m_warning);
    // Takes up spare height, so the sections stay together at the top.
    stack->addStretch(1);
    onLanguageChange(this, [this] { retranslate(); });
}

QWidget *PanelContent::makeRoast(bool rendering) {
    auto *roast = new QWidget(this);
    auto *row = new QHBoxLayout(roast);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_headline = new PaletteLabel(headlineFont(), Palette::primary, PaletteLabel::Fit::wrap, roast);
    m_explanation = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap, roast);
    // A longer explanation is cut here; retranslate puts the full text in the help.
    m_explanation->setMaximumLines(3);
    // Centred by stretches, not by alignment: an aligned column would get
    // its one-line size hint, not the height its wrapped lines need.
    texts->addStretch(1);
    texts->addWidget(m_headline);
    texts->addWidget(m_explanation);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The mood is a placeholder until the first showRoast. Rendering turns off the mascot's
    // motion.
    m_mascot = makeMascot(MascotMood::unknown, {}, !rendering, QSize(90, 110), roast);
    row->addWidget(m_mascot, 0, Qt::AlignVCenter);
    return roast;
}

QWidget *PanelContent::makeGroups() {
    auto *groups = new QWidget(this);
    QVBoxLayout *layout = panelContentColumn(groups);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new Eyebrow("Using the most CPU", groups), 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_columns = new PaletteLabel(Fonts::system(8), Palette::tertiaryText, PaletteLabel::Fit::line, groups);
    header->addWidget(m_columns, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    // The placeholder sits in a widget of its own so that hiding it also removes the 12 pt margins
    // above and below.
    m_placeholderRoom = new QWidget(groups);
    QVBoxLayout *room = panelContentColumn(m_placeholderRoom);
    room->setContentsMargins(0, 12, 0, 12);
    m_placeholder = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, m_placeholderRoom);
    room->addWidget(m_placeholder);
    layout->addWidget(m_placeholderRoom);
    m_groupRows = new QVBoxLayout;
    m_groupRows->setSpacing(panelContentRowSpacing);
    layout->addLayout(m_groupRows);
    return groups;
}

QWidget *PanelContent::makeFindings() {
    // One widget holds the heading, rows and button, so showFindings can hide the whole section at
    // once.
    m_findings = new QWidget(this);
    QVBoxLayout *layout = panelContentColumn(m_findings);
    layout->addWidget(new Eyebrow("Needs attention", m_findings));
    m_findingList = new QVBoxLayout;
    m_findingList->setSpacing(panelContentRowSpacing);
    layout->addLayout(m_findingList);
    m_viewAll = new TextButton(Fonts::system(11), Palette::accentText, m_findings);
    layout->addWidget(m_viewAll, 0, Qt::AlignLeft);
    connect(m_viewAll, &QAbstractButton::clicked, this, [this] {
        // The action may be unset, and calling an empty std::function throws.
        if (m_actions.viewAll)
            m_actions.viewAll();
    });
    return m_findings;
}

void PanelContent::showState(const MonitorSnapshot &snapshot, const Roast &roast,
                             const std::vector<ApplicationGroup> &top) {
    showRoast(roast);
    m_figures->showSnapshot(snapshot);
    showGroups(top, snapshot.logicalCores);
    showFindings(snapshot.findings);
    // Without an error the label is hidden and its text emptied, so an old message does not
    // linger.
    m_warning->setVisible(snapshot.error.has_value());
    m_warning->setText(visibleControls(snapshot.error.value_or(std::string())));
}

void PanelContent::showRoast(const Roast &roast) {
    // The mood is set before the early return below, as it can change while both texts stay the
    // same.
    m_mascot->setMood(roast.mood, roast.characterTopic);
    if (roast.headline == m_headlineText && roast.explanation == m_explanationText)
        return;
    // Kept as they came, not translated, so that a later change of language can look them up
    // again.
    m_headlineText = roast.headline;
    m_explanationText = roast.explanation;
    retranslate();
}

void PanelContent::showGroups(const std::vector<ApplicationGroup> &top, int cores) {
    std::vector<std::string> order;
    std::map<std::string, ApplicationGroup> groups;
    for (const ApplicationGroup &group : top) {
        order.push_back(group.id);
        groups.emplace(group.id, group);
    }
    // Rows that left go later: one of them may be what was clicked.
    for (auto it = m_groupButtons.begin(); it != m_groupButtons.end();) {
        if (groups.count(it->first) != 0) {
            ++it;
            continue;
        }
        // Taken out of the layout and hidden at once, because deleteLater frees the button only
        // when control is back in the event loop. Until then a click handler still running on it
        // can finish.
        m_groupRows->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        it = m_groupButtons.erase(it);
    }
    for (const ApplicationGroup &group : top) {
        auto found = m_groupButtons.find(group.id);
        if (found != m_groupButtons.end()) {
            // The cast holds because each button in the map is made below with a GroupRow as its
            // label.
            static_cast<GroupRow *>(found->second->label())->setGroup(group, cores, false, true, SortOrder::cpu);
            continue;
        }
        auto *button = new DetailsButton(new GroupRow(group, cores, false, true, SortOrder::cpu), this);
        // The handler keeps the id and not the group, so a click finds the figures last shown, not
        // those from when the row was made.
        connect(button, &QAbstractButton::clicked, this, [this, id = group.id] {
            auto shown = m_groups.find(id);
            // A copy is passed because the action can close the panel, and the refresh on hiding
            // replaces m_groups, which would destroy the entry in mid-call.
            if (shown != m_groups.end() && m_actions.inspect)
                m_actions.inspect(ApplicationGroup(shown->second));
        });
        m_groupButtons.emplace(group.id, button);
    }
    // Replaced only after the buttons match the new ids: retranslate looks up each button's id
    // here with at(), which throws on a missing one.
    m_groups = std::move(groups);
    // A new row always changes the order, so it is sure to be placed here. Going from a, b, c to
    // b, a, d, c's button has already left; a and b are taken out, then b, a and d are added in
    // turn. With the same order the layout is left alone.
    if (order != m_groupOrder) {
        for (const std::string &id : m_groupOrder)
            if (auto kept = m_groupButtons.find(id); kept != m_groupButtons.end())
                m_groupRows->removeWidget(kept->second);
        for (const std::string &id : order)
            m_groupRows->addWidget(m_groupButtons.at(id));
        m_groupOrder = std::move(order);
    }
    m_placeholderRoom->setVisible(m_groupOrder.empty());
    // Needed even when the order is unchanged, since a group may have a new name under the same
    // id.
    retranslate();
}

void PanelContent::showFindings(const std::vector<Finding> &findings) {
    // The full count, not the number of rows, since the "View all" button names the total.
    m_findingCount = findings.size();
    std::vector<std::string> order;
    // The pointers lead into findings and are used only during this call.
    std::map<std::string, const Finding *> shown;
    for (std::size_t index = 0; index < std::min(findings.size(), shownFindings); ++index) {
        order.push_back(findings[index].id);
        shown.emplace(findings[index].id, &findings[index]);
    }
    for (auto it = m_findingRows.begin(); it != m_findingRows.end();) {
        if (shown.count(it->first) != 0) {
            // A finding with a known id may have new contents, so its row is refreshed in place.
            it->second->update(*shown.at(it->first));
            ++it;
            continue;
        }
        m_findingList->removeWidget(it->second);
        it->second->hide();
        it->second->deleteLater();
        it = m_findingRows.erase(it);
    }
    // Rows are made here but not placed. Their ids are not in the old order, so the comparison
    // below differs and adds them to the layout.
    for (const auto &[id, finding] : shown)
        if (m_findingRows.count(id) == 0)
            m_findingRows.emplace(id, new FindingRow(*finding, true, m_actions.findings, m_findings));
    if (order != m_findingOrder) {
        for (const std::string &id : m_findingOrder)
            if (auto kept = m_findingRows.find(id); kept != m_findingRows.end())
                m_findingList->removeWidget(kept->second);
        for (const std::string &id : order)
            m_findingList->addWidget(m_findingRows.at(id));
        m_findingOrder = std::move(order);
    }
    // Divider and section go together, so no stray line is left when nothing needs attention.
    m_findingsDivider->setVisible(!findings.empty());
    m_findings->setVisible(!findings.empty());
    m_viewAll->setVisible(findings.size() > shownFindings);
    retranslate();
}

// Can run at any time after construction, as it reads only stored state: the roast's source texts,
// m_groups and the finding count. It relies on each button's id having an entry in m_groups, which
// showGroups ensures before calling it.
void PanelContent::retranslate() {
    m_headline->setText(lookedUpWithNames(m_headlineText));
    m_explanation->setText(lookedUpWithNames(m_explanationText));
    // The whole explanation, however many lines show.
    setPlainHelp(m_explanation, m_explanation->text());
    m_columns->setText(lookedUp("CPU / RAM"));
    m_placeholder->setText(lookedUp("Finding your apps and processes\u2026"));
    for (const auto &[id, button] : m_groupButtons) {
        // The group's name goes through outsideText once, and the result serves both the
        // accessible name and the help.
        std::string name = outsideText(m_groups.at(id).name);
        button->setAccessibleName(QString::fromStdString(name));
        setPlainHelp(button, lookedUp("Inspect " + name + " and its processes"));
    }
    // The text is emptied when all findings fit, the same case in which showFindings hides the
    // button.
    m_viewAll->setText(m_findingCount > shownFindings
                           ? lookedUp("View all " + countedText(m_findingCount, "finding", "findings"))
                           : QString());
    // The count and the language both change the text's width, so the layout must measure the
    // button again.
    m_viewAll->updateGeometry();
}

QString PanelContent::headline() const {
    return m_headline->text();
}

std::vector<DetailsButton *> PanelContent::groupButtons() const {
    std::vector<DetailsButton *> buttons;
    // m_groupOrder holds the order on screen, which the map keyed by id does not. Its ids all have
    // buttons once showGroups has returned, so at() finds them.
    for (const std::string &id : m_groupOrder)
        buttons.push_back(m_groupButtons.at(id));
    return buttons;
}

std::vector<GroupRow *> PanelContent::groupRows() const {
    std::vector<GroupRow *> rows;
    for (DetailsButton *button : groupButtons())
        rows.push_back(static_cast<GroupRow *>(button->label()));
    return rows;
}

std::vector<FindingRow *> PanelContent::findingRows() const {
    std::vector<FindingRow *> rows;
    // Gives the rows from top to bottom; findings beyond shownFindings have no row and are not
    // included.
    for (const std::string &id : m_findingOrder)
        rows.push_back(m_findingRows.at(id));
    return rows;
}

} // namespace caldrix
