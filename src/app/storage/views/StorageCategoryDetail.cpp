/*
 * Builds the page for one size category of one project as a single vertical stack: icon header,
 * message, a tinted row per matching candidate, divider, and the actions widget passed in. The
 * constructor filters the candidates and creates the labels, then retranslate() fills in the
 * wording and runs again on a language change. m_candidates and m_rows share their indexes, so
 * they must stay the same length and in the same order. The text accessors read back from the
 * labels, so they report what is displayed rather than recomputing it.
 */
#include "app/storage/views/StorageCategoryDetail.h"

#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/storage/StorageItemVisual.h"
#include "app/storage/StorageMapModel.h"
#include "app/storage/views/DiskMapTile.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int stackSpacing = 18;
constexpr int detailPadding = 10;
constexpr int storageCategoryDetailHeaderSpacing = 16;
constexpr int headerTextSpacing = 4;
constexpr double headerIcon = 68;
constexpr int storageCategoryDetailRowPadding = 12;
constexpr int storageCategoryDetailRowSpacing = 8;
constexpr double storageCategoryDetailRowRadius = 10;
constexpr double rowOpacity = 0.06;
constexpr double folderSide = 13;

// A candidate's row: its content on the category's colour at 0.06.
class CandidateRow : public QWidget {
public:
    explicit CandidateRow(AdaptiveColor color, QWidget *parent = nullptr) : QWidget(parent), m_color(color) {
        // Grows to the full width of the stack, while the height stays that of the row's content.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved against this widget at each paint, so a light or dark change
        // needs a repaint and no stored state.
        painter.fillPath(continuousRoundedRect(QRectF(rect()), storageCategoryDetailRowRadius),
                         Palette::withOpacity(m_color.in(this), rowOpacity));
    }

private:
    AdaptiveColor m_color;
};

} // namespace

// Returns copies in the order found, so the result does not depend on the lifetime of project. It
// is empty when nothing matches, which is what makes retranslate() choose noCandidatesMessage().
std::vector<StorageCandidate> StorageCategoryDetail::candidates(const StorageProject &project, StorageBucket bucket) {
    std::vector<StorageCandidate> found;
    for (const StorageCandidate &candidate : project.candidates)
        if (candidate.bucket == bucket)
            found.push_back(candidate);
    return found;
}

// Each bucket other than dependencies gets the cache sentence. retranslate() asks for this text
// only when there are candidates.
std::string StorageCategoryDetail::explanation(StorageBucket bucket) {
    if (bucket == StorageBucket::dependencies)
        return "Installed packages. Reinstall them before running this project again.";
    return "Generated caches. Rebuilt when the project runs.";
}

std::string StorageCategoryDetail::noCandidatesMessage(StorageBucket bucket) {
    if (bucket == StorageBucket::dependencies || bucket == StorageBucket::caches)
        return "No fully measured, Git-ignored folders to review in this category.";
    return "Your work lives here. These files stay put.";
}

// The switch has no default, so a compiler can warn when a new bucket is left out. The return
// after it covers a value outside the enumerators.
std::string StorageCategoryDetail::symbol(StorageBucket bucket) {
    switch (bucket) {
    case StorageBucket::dependencies:
        return "shippingbox.fill";
    case StorageBucket::caches:
        return "hammer.fill";
    case StorageBucket::git:
    case StorageBucket::files:
        return "folder.fill";
    }
    return "folder.fill";
}

// The labels start without a parent; adding them to layouts that end up in this widget's stack
// makes them its children. The title, size and message stay blank until retranslate() runs at the
// end.
StorageCategoryDetail::StorageCategoryDetail(const StorageProject &project, StorageBucket bucket, QWidget *actions,
                                             QWidget *parent)
    : QWidget(parent), m_project(project), m_bucket(bucket), m_candidates(candidates(project, bucket)),
      m_title(new PaletteLabel(Fonts::rounded(22, QFont::DemiBold), Palette::primary)),
      m_size(new MetricFigure(Fonts::rounded(30, QFont::DemiBold), Palette::primary)),
      m_message(new PaletteLabel(Fonts::system(12), Palette::secondary, PaletteLabel::Fit::wrap)), m_actions(actions) {
    AdaptiveColor color = storageBucketColor(bucket);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(detailPadding, detailPadding, detailPadding, detailPadding);
    stack->setSpacing(stackSpacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(storageCategoryDetailHeaderSpacing);
    header->addWidget(new StorageItemIcon(symbol(bucket), color, headerIcon), 0, Qt::AlignVCenter);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(headerTextSpacing);
    headerTexts->addWidget(m_title);
    headerTexts->addWidget(m_size);
    header->addLayout(headerTexts, 1);
    stack->addLayout(header);
    stack->addWidget(m_message);

    for (const StorageCandidate &candidate : m_candidates) {
        auto *row = new CandidateRow(color, this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(storageCategoryDetailRowPadding, storageCategoryDetailRowPadding,
                                 storageCategoryDetailRowPadding, storageCategoryDetailRowPadding);
        line->setSpacing(storageCategoryDetailRowSpacing);
        line->addWidget(new SymbolMark("folder", folderSide, color), 0, Qt::AlignVCenter);
        auto *path = new PaletteLabel(Fonts::system(12), Palette::primary, PaletteLabel::Fit::wrap);
        path->setMaximumLines(2);
        // A path is data, not interface wording, so it is set once here and retranslate() leaves
        // it alone.
        path->setText(QString::fromStdString(outsideText(candidate.relativePath())));
        line->addWidget(path, 1, Qt::AlignVCenter);
        auto *size = new MetricFigure(Fonts::system(12), Palette::primary);
        line->addWidget(size, 0, Qt::AlignVCenter);
        // Appended once per candidate in loop order, so m_rows[i] always belongs to
        // m_candidates[i].
        m_rows.emplace_back(path, size);
        stack->addWidget(row);
    }

    stack->addWidget(new Hairline(Qt::Horizontal, this));
    // Adding the widget to the stack reparents it to this page, which is how ownership of actions
    // passes over.
    stack->addWidget(m_actions);
    // The first fill needs the labels and m_rows, so it comes after everything is built. Language
    // changes then go through the same function.
    onLanguageChange(this, [this] { retranslate(); });
    retranslate();
}

void StorageCategoryDetail::retranslate() {
    m_title->setText(lookedUp(std::string(rawValue(m_bucket))));
    // The total is asked of the map model for the whole category, not summed from the candidate
    // rows below.
    m_size->setText(DiskMapTilePainter::sizeText(StorageMapModel::categoryNode(m_project, m_bucket)));
    m_message->setText(lookedUp(m_candidates.empty() ? noCandidatesMessage(m_bucket) : explanation(m_bucket)));
    for (std::size_t index = 0; index < m_rows.size(); ++index)
        m_rows[index].second->setText(lookedUp(Display::fileSize(m_candidates[index].bytes)));
}

QString StorageCategoryDetail::sizeText() const {
    return m_size->text();
}

QString StorageCategoryDetail::message() const {
    return m_message->text();
}

std::vector<StorageCategoryDetail::RowTexts> StorageCategoryDetail::rows() const {
    std::vector<RowTexts> texts;
    for (const auto &[path, size] : m_rows)
        texts.push_back({path->text(), size->text()});
    return texts;
}

} // namespace caldrix
