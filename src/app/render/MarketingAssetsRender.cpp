/*
 * Runs the whole marketing render: one sample store is led through pages and selections, and a
 * picture is written after each step. render sets the application's appearance, writePass produces
 * the set of views for one scheme, and writeFlames handles the artwork that needs no store. All
 * writes go through one RenderRun, whose status becomes the exit code. Because the store and the
 * appearance are shared and changed as the run goes on, the order of steps matters: page,
 * selection and scheme have to be set before the view that shows them is made.
 */
#include "app/components/Fonts.h"
#include "app/components/ImageExport.h"
#include "app/components/mascot/FlameArtwork.h"
#include "app/components/PaletteLabel.h"
#include "app/detail/views/DetailInspector.h"
#include "app/lists/views/GroupListView.h"
#include "app/mascot/views/FlameGlyph.h"
#include "app/mascot/views/FlameMark.h"
#include "app/menubar/views/MenuPanel.h"
#include "app/overview/views/FanReadingsView.h"
#include "app/render/MarketingArtwork.h"
#include "app/render/MarketingAssets.h"
#include "app/render/RenderBackdrop.h"
#include "app/render/RenderOutputFolder.h"
#include "app/render/RenderRun.h"
#include "app/stop/StopSelection.h"
#include "app/store/CaldrixStore.h"
#include "platform/Appearance.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>
#include <string>
#include <utility>

namespace caldrix::MarketingAssets {

namespace {

constexpr QSize allSourcesSize{810, 640};
// Used for the panel itself and for the picture around it, so the two cannot drift apart.
constexpr QSize detailSize{340, 710};

// The same colour for light and dark, for pictures whose colours must not follow the scheme.
AdaptiveColor fixed(QColor color) {
    return {color, color};
}

const AdaptiveColor white = fixed(Qt::white);
const AdaptiveColor black = fixed(Qt::black);

// The app views' decoration: the canvas behind them, in the scheme.
std::unique_ptr<QWidget> decorated(QWidget *view, ColorScheme scheme) {
    return std::make_unique<RenderBackdrop>(view, Palette::canvas, scheme);
}

// Returns the view it was given, so that a widget can be made, sized and handed on in one
// expression. Ownership does not change.
QWidget *framed(QWidget *view, QSize size) {
    view->setFixedSize(size);
    return view;
}

// At the size the widget has, settled first.
void writeStill(RenderRun &run, QWidget &widget, double scale, const std::string &name) {
    ImageExport::settle(widget);
    run.still(widget, scale, name);
}

// At its own size, as its content asks.
void writeNatural(RenderRun &run, QWidget &widget, double scale, const std::string &name) {
    // Settled once so that sizeHint is read from a finished layout; writeStill then settles again
    // at the new size.
    ImageExport::settle(widget);
    widget.resize(widget.sizeHint());
    writeStill(run, widget, scale, name);
}

// Page::sources is left out because writePass writes that list by itself, as app-all-sources. The
// battery and hall pages get no picture in this run.
const Page pagesShown[] = {Page::overview, Page::apps, Page::projects, Page::servers, Page::storage};

std::string lowercase(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return lowered;
}

// The first match in the snapshot's order wins when several groups qualify; without a match the
// result is nullopt and nothing gets selected.
std::optional<std::string> groupId(const MonitorSnapshot &snapshot,
                                   const std::function<bool(const ApplicationGroup &)> &wanted) {
    auto found = std::find_if(snapshot.groups.begin(), snapshot.groups.end(), wanted);
    if (found == snapshot.groups.end())
        return std::nullopt;
    return found->id;
}

std::optional<std::string> firstService(const MonitorSnapshot &snapshot) {
    // front() on an empty list is undefined, so a machine without services yields no selection.
    if (snapshot.services.empty())
        return std::nullopt;
    return snapshot.services.front().id();
}

// The detail panels and what each selects.
struct DetailKind {
    // Becomes the middle of the file name only. It need not match the selected group: "safari"
    // shows Firefox and "system" shows gnome-shell.
    const char *name;
    // In each row of detailKinds one of the two functions is none, so a panel shows either a
    // service or a group.
    std::function<std::optional<std::string>(const MonitorSnapshot &)> service;
    std::function<std::optional<std::string>(const MonitorSnapshot &)> group;
};

std::function<std::optional<std::string>(const MonitorSnapshot &)> named(std::string name) {
    // The name is copied into the function, which outlives this call. The inner lambda may refer
    // to it, since groupId is done with it before returning. Names are compared exactly, including
    // case.
    return [name](const MonitorSnapshot &snapshot) {
        return groupId(snapshot, [&](const ApplicationGroup &group) { return group.name == name; });
    };
}

std::optional<std::string> none(const MonitorSnapshot &) {
    return std::nullopt;
}

const std::vector<DetailKind> &detailKinds() {
    // Built on first use and then shared by the light and the dark pass. The rows hold functions,
    // not ids, so each selection is looked up in the snapshot of the moment.
    static const std::vector<DetailKind> kinds = {
        {"figma", none, named("Figma")},
        {"safari", none, named("Firefox")},
        {"cursor", none, named("Cursor")},
        {"system", none, named("gnome-shell")},
        {"project", none,
         [](const MonitorSnapshot &snapshot) {
             return groupId(snapshot, [](const ApplicationGroup &group) { return group.kind == GroupKind::project; });
         }},
        {"server", firstService, none},
    };
    return kinds;
}

// The app views of one scheme: the pages, the fans, the source list and
// the detail panels.
void writePass(RenderRun &run, CaldrixStore &store, ColorScheme scheme) {
    // Light files carry no suffix: the servers detail is app-server-detail.png in light and
    // app-server-detail-dark.png in dark.
    const std::string suffix = scheme == ColorScheme::dark ? "-dark" : "";
    for (Page page : pagesShown) {
        // Has to come before the window is made, because the preview picks its page widget in its
        // constructor.
        store.showPage(page);
        auto window = std::make_unique<ProductWindowPreview>(store);
        Palette::setScheme(window.get(), scheme);
        run.native(std::move(window), ProductWindowPreview::windowSize,
                   "app-" + lowercase(rawValue(page)) + suffix + ".png");
    }

    const MonitorSnapshot &snapshot = store.snapshot.get();
    std::unique_ptr<QWidget> fans =
        decorated(new FanReadingsView(snapshot.fans, snapshot.thermal, false, false, true), scheme);
    // The fan panel has no size of its own here, so the picture follows the number of readings.
    writeNatural(run, *fans, 2, "app-fans" + suffix + ".png");

    // Stays in force for the detail panels below; the next pass moves on to its own pages.
    store.showPage(Page::sources);
    // Empty, so no row is chosen, and declared ahead of the list that is given it.
    StopSelection selection;
    run.native(decorated(new GroupListView(store, selection), scheme), allSourcesSize,
               "app-all-sources" + suffix + ".png");

    for (const DetailKind &kind : detailKinds()) {
        // Both selections are set in every round, one of them to nullopt, so that the previous
        // kind's choice does not linger in the next panel.
        store.setSelectedService(kind.service(store.snapshot.get()));
        store.setSelectedGroup(kind.group(store.snapshot.get()));
        run.native(decorated(framed(new DetailInspector(store), detailSize), scheme), detailSize,
                   "app-" + std::string(kind.name) + "-detail" + suffix + ".png");
    }
}

// The tray panel at the size it takes when nothing holds it.
void writePanel(RenderRun &run, CaldrixStore &store) {
    // Owns the five actions and is destroyed at the end of the function, after the measured panel.
    // The actions are connected to nothing.
    QObject owner;
    MenuPanel::Commands commands{new QAction(&owner), new QAction(&owner), new QAction(&owner), new QAction(&owner),
                                 new QAction(&owner)};
    // Called twice, because the size must be known before the picture is written and the written
    // panel is given away. The first panel only serves for measuring and is gone before the second
    // is made.
    auto make = [&] { return decorated(new MenuPanel(store, commands, true), ColorScheme::light); };
    QSize fitting;
    {
        std::unique_ptr<QWidget> measured = make();
        ImageExport::settle(*measured);
        fitting = measured->sizeHint();
    }
    run.native(make(), fitting, "app-panel.png");
}

void writeFlames(RenderRun &run) {
    // On the heap because it becomes a child of the backdrop, which deletes it.
    auto *mark = new FlameMark;
    mark->setFixedSize(174, 223);
    RenderBackdrop favicon(mark, std::nullopt, std::nullopt);
    favicon.layout()->setAlignment(mark, Qt::AlignCenter);
    // Centring a mark of 174 x 223 in 256 x 256 leaves 41 points at the sides and about 16 above
    // and below. The backdrop has neither a colour nor a scheme.
    favicon.setFixedSize(256, 256);
    writeStill(run, favicon, 1, "favicon-v15.png");

    FlameMark large;
    large.setFixedSize(200, 256);
    writeStill(run, large, 2, "flame-mark.png");

    FlameGlyph glyph(black);
    glyph.setFixedSize(150, 192);
    writeStill(run, glyph, 2, "flame-menu.png");

    std::unique_ptr<QWidget> brand = brandSizes();
    writeNatural(run, *brand, 2, "brand-sizes.png");

    // A new expression gets its own file and a cell on the sheet without a change here, but it
    // also raises the number of pictures the header states.
    for (const FlameExpression &expression : FlameExpression::allCases()) {
        std::unique_ptr<FlameArtwork> face(marketingFlame(expression));
        face->setFixedSize(200, 256);
        writeStill(run, *face, 2, "flame-" + std::string(expression.rawValue()) + ".png");
    }
    std::unique_ptr<QWidget> sheet = expressionSheet();
    writeNatural(run, *sheet, 2, "expressions.png");
}

} // namespace

// The widths add up to the 283 points the header gives: 60, 25, 15 and 39 for the pieces, three
// gaps of 32 and two margins of 24. The height is the large mark's 77 plus 48, which is 125.
std::unique_ptr<QWidget> brandSizes() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(32);
    for (QSize size : {QSize(60, 77), QSize(25, 32)})
        layout->addWidget(framed(new FlameMark(row), size), 0, Qt::AlignVCenter);
    layout->addWidget(framed(new FlameGlyph(black, row), {15, 19}), 0, Qt::AlignVCenter);
    // White glyph on a black chip; margins of 12 make 15 x 19 into 39 x 43. Created without a
    // parent, it becomes the row's child when added to the layout.
    auto *onBlack =
        new RenderBackdrop(framed(new FlameGlyph(white), {15, 19}), black, std::nullopt, QMargins(12, 12, 12, 12));
    layout->addWidget(onBlack, 0, Qt::AlignVCenter);
    return std::make_unique<RenderBackdrop>(row, white, std::nullopt, QMargins(24, 24, 24, 24));
}

std::unique_ptr<QWidget> expressionSheet() {
    auto *grid = new QWidget;
    auto *rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(28);
    QHBoxLayout *row = nullptr;
    int index = 0;
    for (const FlameExpression &expression : FlameExpression::allCases()) {
        // Opens a row at index 0, 4 and 8, so twelve faces fill three rows. Index 0 always opens
        // one, which is why row is never null when a cell is added.
        if (index++ % 4 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(25);
            rows->addLayout(row);
        }
        auto *cell = new QWidget(grid);
        // The raw value names the cell, so a single face can be found in the sheet. Its length is
        // passed along because a string_view need not end in a null character.
        cell->setObjectName(
            QString::fromUtf8(expression.rawValue().data(), static_cast<int>(expression.rawValue().size())));
        // Equal widths keep the columns aligned whatever the captions measure: four cells of 142
        // and three gaps of 25 make 643, or 707 with the margins.
        cell->setFixedWidth(142);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(framed(marketingFlame(expression, cell), {110, 141}), 0, Qt::AlignHCenter);
        auto *caption =
            new PaletteLabel(Fonts::system(12, QFont::Medium), fixed(Palette::ink), PaletteLabel::Fit::line, cell);
        std::string_view label = expression.label();
        caption->setText(QString::fromUtf8(label.data(), static_cast<int>(label.size())));
        column->addWidget(caption, 0, Qt::AlignHCenter);
        row->addWidget(cell, 0, Qt::AlignVCenter);
    }
    return std::make_unique<RenderBackdrop>(grid, fixed(QColor::fromRgbF(0.97f, 0.965f, 0.95f)), std::nullopt,
                                            QMargins(32, 32, 32, 32));
}

int render(const QString &argument) {
    // Read before the first change, as the choice is shared by the whole application and is put
    // back at the end. Nothing returns early in between, so a failed picture does not skip that
    // step.
    const Appearance::Choice before = Appearance::shared().choice();
    RenderOutputFolder folder = renderOutputFolder(argument);
    RenderRun run(folder.path);
    Appearance::shared().setChoice(Appearance::Choice::light);
    {
        // Lives only in this block; the flames, installer and social card after it need no store.
        // The count is 2 for strip and panel, 13 for each of two passes, 1 detail, 17 flames, 2
        // installers and 1 card: 49.
        CaldrixStore store(sample());
        MacMenuBarPreview menuBar;
        Palette::setScheme(&menuBar, ColorScheme::light);
        writeStill(run, menuBar, 2, "mac-menu-bar.png");
        writePanel(run, store);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // Sets the application's appearance, while writePass sets the scheme on the widgets;
            // both have to agree within a pass.
            Appearance::shared().setChoice(scheme == ColorScheme::dark ? Appearance::Choice::dark
                                                                       : Appearance::Choice::light);
            writePass(run, store, scheme);
        }
        // The loop ends on dark, and the pictures that follow are light.
        Appearance::shared().setChoice(Appearance::Choice::light);

        store.showPage(Page::overview);
        // Only the service is set. The group is already empty because "server" is the last detail
        // kind; a kind added after it would leave its group selected here.
        store.setSelectedService(firstService(store.snapshot.get()));
        std::unique_ptr<QWidget> detail = decorated(framed(new DetailInspector(store), detailSize), ColorScheme::light);
        // writeStill uses the size the widget has, so the backdrop needs it as well as the panel
        // inside.
        detail->setFixedSize(detailSize);
        writeStill(run, *detail, 2, "app-detail.png");
    }
    writeFlames(run);
    for (double scale : {1.0, 2.0}) {
        InstallerBackground installer;
        Palette::setScheme(&installer, ColorScheme::light);
        // The same 640 x 440 points twice: 640 x 440 pixels at scale 1 and 1280 x 880 at scale 2,
        // the pair told apart by the @2x in the name.
        writeStill(run, installer, scale, scale == 1 ? "dmg-background.png" : "dmg-background@2x.png");
    }
    SocialArtwork social;
    writeStill(run, social, 1, "social.png");

    Appearance::shared().setChoice(before);
    std::cout << "Exported native app views and character expressions to "
              << QFile::encodeName(folder.path).toStdString() << std::endl;
    return run.status();
}

} // namespace caldrix::MarketingAssets
