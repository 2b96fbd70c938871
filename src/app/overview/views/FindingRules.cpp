/*
 * Builds a static text panel in its constructor: a heading, one block for each entry of a constant
 * table, and a closing line. Each entry goes through rule, which makes its two labels with
 * findingRulesLabel, where the text is looked up. The size is fixed last, because the height can
 * only be worked out once every row is in the layout.
 */
#include "app/overview/views/FindingRules.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"

#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int findingRulesPadding = 20;
constexpr int findingRulesSpacing = 14;
constexpr int ruleSpacing = 4;

// The table is constexpr and holds English literals, so looking them up waits until a label is
// made.
struct FindingRulesRule {
    const char *name;
    const char *description;
};

// The thresholds are the monitoring core's: 80 % of one core for 60 s; a
// server up 7,200 s whose observed agent exited 1,800 s before.
constexpr FindingRulesRule rules[] = {
    {"Sustained CPU", "At least 80% of one core for a full minute. Brief spikes don’t count."},
    {"Possibly forgotten server", "Running for 2+ hours, its observed agent exited 30+ minutes ago, and no other "
                                  "recognized agent is active in that worktree."},
    {"Similar servers", "Matching worktree, directory and command, running on different ports."},
    {"A server restarted", "A new matching instance appeared after you stopped the previous one."},
};

PaletteLabel *findingRulesLabel(const std::string &english, QFont font, AdaptiveColor color, QWidget *parent) {
    auto *made = new PaletteLabel(std::move(font), std::move(color), PaletteLabel::Fit::wrap, parent);
    // The English text itself is what is looked up, so rewording a string also changes its lookup.
    made->setText(lookedUp(english));
    return made;
}

} // namespace

QWidget *FindingRules::rule(const std::string &name, const std::string &description, QWidget *parent) {
    auto *made = new QWidget(parent);
    auto *stack = new QVBoxLayout(made);
    // A layout set on a widget takes the style's margins unless told otherwise; they would indent
    // the rule's texts against the heading and the closing line.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(ruleSpacing);
    stack->addWidget(findingRulesLabel(name, Fonts::system(12, QFont::DemiBold), Palette::primary, made));
    stack->addWidget(findingRulesLabel(description, Fonts::system(11), Palette::secondary, made));
    return made;
}

FindingRules::FindingRules(QWidget *parent) : QWidget(parent) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(findingRulesPadding, findingRulesPadding, findingRulesPadding, findingRulesPadding);
    stack->setSpacing(findingRulesSpacing);
    stack->addWidget(
        findingRulesLabel("What gets flagged?", Fonts::system(15, QFont::DemiBold), Palette::primary, this));
    for (const FindingRulesRule &each : rules)
        stack->addWidget(rule(each.name, each.description, this));
    stack->addWidget(findingRulesLabel("These are clues to review. The app never stops anything automatically.",
                                       Fonts::system(11), Palette::secondary, this));
    // The texts wrap: the height is the layout's for the fixed width.
    setFixedSize(panelWidth, stack->totalHeightForWidth(panelWidth));
}

} // namespace caldrix
