/*
 * Shows a finding as a painted label inside a DetailsButton, with an Ignore button beside it.
 * labelLayout does the line breaking for painting, for the label's height and for the row's static
 * measuring, so a row measured without a widget breaks its lines as a shown one does. New findings
 * and language changes both end in retranslate, which refreshes the buttons' texts and has the
 * label measured and painted again. Clicks hand the row's current finding to the callbacks.
 */
#include "app/components/FindingRow.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PlainHelp.h"
#include "app/components/Symbols.h"
#include "app/text/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>

namespace caldrix {

namespace {

constexpr int rowSpacing = 8;
constexpr int verticalSpace = 8;
constexpr double tileSide = 28;
constexpr double tileSymbol = 15;
constexpr double tileRadius = 8;
constexpr double findingRowLabelSpacing = 11;
constexpr double lineGap = 5;
constexpr double chevronSide = 9;

QFont findingRowTitleFont() {
    return Fonts::system(12, QFont::DemiBold);
}
QFont explanationFont() {
    return Fonts::system(11);
}
QFont ignoreFont() {
    return Fonts::system(11, QFont::Medium);
}

// Where the label's parts go at one width.
struct LabelLayout {
    QStringList title;
    QStringList explanation;
    double textLeft = 0;
    double textWidth = 0;
    double height = 0;
};

// Takes texts already looked up and needs no widget, which is what lets heightFor measure rows
// that do not exist.
LabelLayout labelLayout(const QString &title, const QString &explanation, bool compact, double width) {
    LabelLayout made;
    made.textLeft = tileSide + findingRowLabelSpacing;
    // What tile, chevron and the gaps beside the text leave: at a width of 320 the text starts at
    // 28 + 11 = 39 and gets 320 - 39 - 11 - 9 = 261. A width too small for them gives 0, not a
    // negative number.
    made.textWidth = std::max(0.0, width - made.textLeft - findingRowLabelSpacing - chevronSide);
    // The cap of 1000 lines in effect lets a title wrap in full; only the explanation is held to a
    // few lines.
    made.title = wrappedLines(title, findingRowTitleFont(), made.textWidth, 1000);
    made.explanation = wrappedLines(explanation, explanationFont(), made.textWidth, compact ? 2 : 4);
    double texts = made.title.size() * QFontMetricsF(findingRowTitleFont()).lineSpacing();
    if (!made.explanation.isEmpty())
        texts += lineGap + made.explanation.size() * QFontMetricsF(explanationFont()).lineSpacing();
    // A short text still leaves room for the whole tile.
    made.height = std::max(tileSide, texts);
    return made;
}

// The details button's label: tile, texts and chevron, painted; it leaves
// mouse presses to the button around it.
class FindingLabel : public QWidget {
public:
    FindingLabel(const Finding &finding, bool compact) { showFinding(finding, compact); }

    // New texts can change the height as well as the look. updateGeometry reaches the surrounding
    // DetailsButton as a layout request, and the button passes it on as a change of its own hints.
    void showFinding(const Finding &finding, bool compact) {
        m_kind = finding.kind;
        m_title = finding.title;
        m_explanation = finding.explanation;
        m_compact = compact;
        updateGeometry();
        update();
    }
    // Looks the texts up each time and stores nothing, so after a language change a new measure
    // and repaint are enough.
    LabelLayout layoutAt(double width) const {
        return labelLayout(lookedUpWithNames(m_title), lookedUpWithNames(m_explanation), m_compact, width);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(std::ceil(layoutAt(width).height)); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {120, static_cast<int>(tileSide)}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor orange = Palette::orange.in(this);
        QRectF tile(0, 0, tileSide, tileSide);
        painter.fillPath(continuousRoundedRect(tile, tileRadius), Palette::withOpacity(orange, 0.08));
        QRectF glyph(0, 0, tileSymbol, tileSymbol);
        glyph.moveCenter(tile.center());
        Symbols::draw(painter, glyph, FindingRow::symbol(m_kind), orange);

        LabelLayout made = layoutAt(width());
        QFontMetricsF titleMetrics(findingRowTitleFont()), explanationMetrics(explanationFont());
        double y = 0;
        painter.setFont(findingRowTitleFont());
        painter.setPen(Palette::primary.in(this));
        for (const QString &line : made.title) {
            // drawText at a point takes the baseline, so the ascent is added to the line's top.
            painter.drawText(QPointF(made.textLeft, y + titleMetrics.ascent()), line);
            y += titleMetrics.lineSpacing();
        }
        y += lineGap;
        painter.setFont(explanationFont());
        painter.setPen(Palette::secondary.in(this));
        for (const QString &line : made.explanation) {
            painter.drawText(QPointF(made.textLeft, y + explanationMetrics.ascent()), line);
            y += explanationMetrics.lineSpacing();
        }
        // Level with the title's first line.
        QRectF chevron(width() - chevronSide, (titleMetrics.height() - chevronSide) / 2, chevronSide, chevronSide);
        Symbols::draw(painter, chevron, "chevron.right", Palette::tertiaryGlyph.in(this));
    }

private:
    FindingKind m_kind = FindingKind::highCPU;
    std::string m_title;
    std::string m_explanation;
    bool m_compact = false;
};

// The cast relies on the constructor, which gives m_details a FindingLabel; another kind of label
// there would make it undefined behaviour.
FindingLabel *labelOf(DetailsButton *button) {
    return static_cast<FindingLabel *>(button->label());
}

// The measuring methods subtract this from the row's width, so font and word must stay those of
// the real Ignore button.
int ignoreWidth() {
    return TextButton::sizeFor(ignoreFont(), lookedUp("Ignore")).width();
}

} // namespace

std::string FindingRow::symbol(FindingKind kind) {
    // Without a default, compilers can warn when a new kind is not handled. Forgotten and
    // restarted findings leave the switch to share the last symbol.
    switch (kind) {
    case FindingKind::highCPU:
        return "flame";
    case FindingKind::duplicate:
        return "square.on.square";
    case FindingKind::forgotten:
    case FindingKind::restarted:
        break;
    }
    return "moon.zzz";
}

// The label is built from m_finding because the parameter has been moved from by then; this
// depends on m_finding being declared before m_details.
FindingRow::FindingRow(Finding finding, bool compact, Actions actions, QWidget *parent)
    : QWidget(parent), m_finding(std::move(finding)), m_actions(std::move(actions)), m_compact(compact),
      m_details(new DetailsButton(new FindingLabel(m_finding, compact), this)),
      m_ignore(new TextButton(ignoreFont(), Palette::secondary, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalSpace, 0, verticalSpace);
    row->setSpacing(rowSpacing);
    row->addWidget(m_details, 1, Qt::AlignTop);
    row->addWidget(m_ignore, 0, Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Reads m_finding at the time of the click, so after update() the callback gets the newer
    // finding. The check matters because calling an empty std::function throws.
    connect(m_details, &QAbstractButton::clicked, this, [this] {
        if (m_actions.open)
            m_actions.open(m_finding);
    });
    connect(m_ignore, &QAbstractButton::clicked, this, [this] {
        if (m_actions.ignore)
            m_actions.ignore(m_finding);
    });
    onLanguageChange(this, [this] { retranslate(); });
    // The first texts come the same way as later ones; the Ignore button is created without any.
    retranslate();
}

// The compact setting stays as constructed. retranslate follows because the accessible name and
// the help text contain the title.
void FindingRow::update(Finding finding) {
    m_finding = std::move(finding);
    labelOf(m_details)->showFinding(m_finding, m_compact);
    retranslate();
    updateGeometry();
}

void FindingRow::retranslate() {
    m_ignore->setText(lookedUp("Ignore"));
    // The size is fixed again after each new text, since the word's width differs between
    // languages.
    m_ignore->setFixedSize(m_ignore->sizeHint());
    m_details->setAccessibleName(lookedUpWithNames(m_finding.title));
    // The title is first composed in English so that the whole sentence can serve as the key to
    // look up.
    setPlainHelp(m_details, lookedUp("Open details for " + composedWithNames(m_finding.title, AppLanguage::english)));
    labelOf(m_details)->updateGeometry();
    labelOf(m_details)->update();
}

// Takes the row's width and passes on the label's share, without the gap and the Ignore button.
QStringList FindingRow::titleLines(int width) const {
    return labelOf(m_details)->layoutAt(width - rowSpacing - ignoreWidth()).title;
}

QStringList FindingRow::explanationLines(int width) const {
    return labelOf(m_details)->layoutAt(width - rowSpacing - ignoreWidth()).explanation;
}

int FindingRow::heightFor(const Finding &finding, bool compact, int width) {
    LabelLayout made = labelLayout(lookedUpWithNames(finding.title), lookedUpWithNames(finding.explanation), compact,
                                   width - rowSpacing - ignoreWidth());
    // The label is at least 28 high, so with 8 above and below no row is measured under 44.
    double content = std::max(made.height, QFontMetricsF(ignoreFont()).height() + 2);
    return static_cast<int>(std::ceil(content)) + 2 * verticalSpace;
}

int FindingRow::heightForWidth(int width) const {
    return heightFor(m_finding, m_compact, width);
}

QSize FindingRow::sizeHint() const {
    return {420, heightForWidth(420)};
}

// The height follows the width (heightForWidth); the least is one line's.
QSize FindingRow::minimumSizeHint() const {
    return {200, static_cast<int>(tileSide) + 2 * verticalSpace};
}

} // namespace caldrix
