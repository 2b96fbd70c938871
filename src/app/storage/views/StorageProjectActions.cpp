/*
 * Builds the row below a project in the map: a wide button showing the project and a second one
 * for its review. The row keeps the project it was built with, so a changed project needs a new
 * row, which StorageMap::refresh makes. Later calls touch only two things: setScanning decides
 * whether the review can be pressed, and retranslate renews the texts. A click passes m_project to
 * the host's function, which may be empty.
 */
#include "app/storage/views/StorageProjectActions.h"

#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/text/AppLocalization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int storageProjectActionsLabelSpacing = 8;
constexpr int textSpacing = 3;
constexpr int storageProjectActionsRowSpacing = 8;
constexpr double storageProjectActionsFolderSide = 14;
constexpr double storageProjectActionsChevronSide = 9;

} // namespace

StorageProjectActions::StorageProjectActions(StorageProject project, bool scanning, Open inspect, Open review,
                                             QWidget *parent)
    : QWidget(parent), m_project(std::move(project)),
      m_summary(new PaletteLabel(Fonts::system(10), Palette::secondary)),
      m_review(new SheetButton(SheetButton::Look::bordered, this)) {
    auto *label = new QWidget;
    auto *line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(storageProjectActionsLabelSpacing);
    line->addWidget(new SymbolMark("folder", storageProjectActionsFolderSide, Palette::primary), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    auto *name = new PaletteLabel(Fonts::system(12, QFont::Medium), Palette::primary);
    name->setText(QString::fromStdString(outsideText(m_project.name)));
    texts->addWidget(name);
    texts->addWidget(m_summary);
    // name and m_summary become children of label here, since texts had no parent widget before it
    // joined line. The stretch pushes the chevron to the far end.
    line->addLayout(texts, 1);
    line->addWidget(new SymbolMark("chevron.right", storageProjectActionsChevronSide, Palette::tertiaryGlyph), 0,
                    Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_projectButton = new DetailsButton(label, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(storageProjectActionsRowSpacing);
    row->addWidget(m_projectButton, 1, Qt::AlignVCenter);
    row->addWidget(m_review, 0, Qt::AlignVCenter);

    connect(m_projectButton, &QAbstractButton::clicked, this, [this, inspect = std::move(inspect)] {
        if (inspect)
            inspect(m_project);
    });
    connect(m_review, &QAbstractButton::clicked, this, [this, review = std::move(review)] {
        if (review)
            review(m_project);
    });
    onLanguageChange(this, [this] { retranslate(); });
    setScanning(scanning);
    retranslate();
}

// A complete, measured project with two candidates can be reviewed, but not while a scan runs;
// with none it cannot be reviewed at any time.
bool StorageProjectActions::canReview(const StorageProject &project, bool scanning) {
    return !scanning && !project.partial && project.measured && !project.candidates.empty();
}

// The flag is not kept here: StorageMap holds it and passes it to each new row.
void StorageProjectActions::setScanning(bool scanning) {
    m_review->setEnabled(canReview(m_project, scanning));
}

void StorageProjectActions::retranslate() {
    // The summary is looked up as a text to translate. The project's name is not, so its label
    // needs no renewal here.
    m_summary->setText(lookedUp(m_project.gitSummary));
    m_projectButton->setAccessibleName(QString::fromStdString(outsideText(m_project.name)));
    setPlainHelp(m_projectButton, lookedUp("Open folder details"));
    m_review->setText(lookedUp("Review cleanup"));
    // The new wording may be wider or narrower, so the layout has to measure the button again.
    m_review->updateGeometry();
}

} // namespace caldrix
