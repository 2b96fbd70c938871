/*
 * Draws the Hall of Flame pages and three separate sheets of artwork as PNG files. The pages go
 * through writePage, which wraps each new view in a backdrop and hands it over at a fixed size;
 * the badge sheet, the dock faces and the weekly card go through writeStill, which borrows a
 * widget and draws it at the size it asks for. render runs both groups over one RenderRun, whose
 * status it returns.
 */
#include "app/render/CollectionPreviewRenderer.h"

#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/flame/views/BadgeArtwork.h"
#include "app/flame/views/HallOfFlameView.h"
#include "app/flame/views/WeeklyRoastCard.h"
#include "app/mascot/views/DockFlame.h"
#include "app/mascot/views/DockFlameArtwork.h"
#include "app/render/MarketingAssets.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/store/CaldrixStore.h"
#include "core/base/WallClock.h"
#include "core/flame/CollectionExamples.h"
#include "core/flame/DockFlameState.h"
#include "core/flame/FlameBadge.h"

#include <iostream>
#include <memory>
#include <optional>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix::CollectionPreviewRenderer {

namespace {

constexpr QSize fullSize{820, 660};
constexpr QSize minimumSize{590, 560};

// The same colour for both schemes, so the backdrop of the sheets does not follow the appearance.
const AdaptiveColor white{Qt::white, Qt::white};

void writePage(RenderRun &run, CaldrixStore &store, HallTab tab, bool sample, ColorScheme scheme, QSize size,
               const std::string &name) {
    // Left empty when no sample is wanted, and the view then has only the store's own collection
    // to show.
    std::optional<FlameArchive> archive;
    if (sample)
        archive = CollectionExamples::archive();
    auto view = std::make_unique<RenderBackdrop>(new HallOfFlameView(store.collection(), tab, std::move(archive)),
                                                 Palette::canvas, scheme);
    run.native(std::move(view), size, name);
}

// At its own size, two pixels a point.
void writeStill(RenderRun &run, QWidget &view, const std::string &name) {
    // A widget that has not been shown has not yet taken the size its layout asks for, so that
    // happens here. The view stays the caller's.
    view.adjustSize();
    run.still(view, 2, name);
}

std::string tabName(HallTab tab) {
    switch (tab) {
    case HallTab::collection:
        return "collection";
    case HallTab::week:
        return "week";
    case HallTab::records:
        return "records";
    }
    // Reached only by a value outside the three cases. A tab added to HallTab without a case would
    // get the names of the collection tab, and the two would write to the same files.
    return "collection";
}

PaletteLabel *caption(const std::string &text, QFont font, AdaptiveColor color, QWidget *parent) {
    auto *label = new PaletteLabel(std::move(font), std::move(color), PaletteLabel::Fit::line, parent);
    label->setText(QString::fromStdString(text));
    return label;
}

// Every badge as earned, four 140-point columns; titles and tiers as the
// catalogue writes them, in every language.
std::unique_ptr<QWidget> badgeSheet() {
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(24);
    int index = 0;
    for (const FlameBadge &badge : FlameBadge::all()) {
        auto *cell = new QWidget(grid);
        cell->setFixedWidth(140);
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(new BadgeArtwork(badge, true, 1, 0, cell), 0, Qt::AlignHCenter);
        stack->addWidget(caption(badge.title, Fonts::system(11, QFont::Medium), Palette::primary, cell), 0,
                         Qt::AlignHCenter);
        stack->addWidget(caption(badge.tier, Fonts::system(9), Palette::secondary, cell), 0, Qt::AlignHCenter);
        // Fills the grid row by row: the sixth badge has index 5 and lands in row 1, column 1.
        // Four columns of 140 and three gaps of 8 make 584, to which the backdrop's margins add 30
        // on each side.
        layout->addWidget(cell, index / 4, index % 4, Qt::AlignTop);
        ++index;
    }
    return std::make_unique<RenderBackdrop>(grid, white, ColorScheme::light, QMargins(30, 30, 30, 30));
}

// The taskbar's face of each state, with the state's name.
std::unique_ptr<QWidget> dockFaces() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    for (DockFlameState state : DockFlameState::allCases()) {
        auto *item = new QWidget(row);
        auto *stack = new QVBoxLayout(item);
        stack->setContentsMargins(0, 0, 0, 0);
        auto *face = new DockFlameArtwork(DockFlame::face(state), item);
        // Only the face has a fixed size; the item around it is as wide as the wider of face and
        // caption, so items can differ in width.
        face->setFixedSize(110, 110);
        stack->addWidget(face, 0, Qt::AlignHCenter);
        stack->addWidget(caption(std::string(state.rawValue()), Fonts::system(12), Palette::primary, item), 0,
                         Qt::AlignHCenter);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    return std::make_unique<RenderBackdrop>(row, white, ColorScheme::light, QMargins(24, 24, 24, 24));
}

} // namespace

int render(const QString &argument) {
    RenderOutputFolder folder = renderOutputFolder(argument);
    RenderRun run(folder.path);
    {
        // One store serves all eleven pages: six at full size and five at the minimum. The block
        // ends before the three stills, which do not use it.
        CaldrixStore store(MarketingAssets::sample());
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            for (HallTab tab : allHallTabs)
                writePage(run, store, tab, true, scheme, fullSize,
                          tabName(tab) + (scheme == ColorScheme::dark ? "-dark.png" : "-light.png"));
        // At the minimum size the collection tab is drawn only without the sample. The loop below
        // does both for the other two tabs, giving week-minimum-empty.png and then
        // week-minimum-sample.png.
        writePage(run, store, HallTab::collection, false, ColorScheme::light, minimumSize, "collection-minimum.png");
        for (HallTab tab : {HallTab::week, HallTab::records})
            for (bool sample : {false, true})
                writePage(run, store, tab, sample, ColorScheme::light, minimumSize,
                          tabName(tab) + (sample ? "-minimum-sample.png" : "-minimum-empty.png"));
    }
    // Held here because writeStill takes a plain reference; the sheet has to live until that call
    // returns.
    std::unique_ptr<QWidget> badges = badgeSheet();
    writeStill(run, *badges, "earned-badges.png");
    std::unique_ptr<QWidget> faces = dockFaces();
    writeStill(run, *faces, "dock-faces.png");
    // The archive is asked for the week at the present time, not at a fixed date.
    WeeklyRoastCard card(CollectionExamples::archive().week(WallClock::now()), true);
    writeStill(run, card, "weekly-roast.png");
    // encodeName gives the path in the bytes used for file names on disk, so the printed path
    // matches the real folder.
    std::cout << "Rendered collection previews to " << QFile::encodeName(folder.path).toStdString() << std::endl;
    return run.status();
}

} // namespace caldrix::CollectionPreviewRenderer
