// Renders every shared component of the interface, in light and in dark, to
// PNG files in the folder given: a page to look at after changing one.

#include "app/components/ActionRows.h"
#include "app/components/Cards.h"
#include "app/components/CheckBox.h"
#include "app/components/FindingRow.h"
#include "app/components/Fonts.h"
#include "app/components/GroupedForm.h"
#include "app/components/GroupIcons.h"
#include "app/components/MenuPicker.h"
#include "app/components/NativeShareButton.h"
#include "app/components/Palette.h"
#include "app/components/SearchField.h"
#include "app/components/SegmentedPicker.h"
#include "app/components/SheetButton.h"
#include "app/components/SourceRows.h"
#include "app/components/Switch.h"
#include "app/components/Symbols.h"
#include "app/components/TextField.h"
#include "app/mascot/views/FlameMark.h"
#include "app/render/HeadlessApplication.h"
#include "app/render/PreviewRenderer.h"
#include "app/storage/StorageHover.h"
#include "app/storage/StorageItemVisual.h"
#include "app/storage/views/DiskTreemap.h"
#include "app/storage/views/StorageBar.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"

#include <functional>
#include <iostream>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <string>
#include <vector>

namespace {

using namespace caldrix;

// A page background in the canvas colour of its scheme.
class Canvas : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The colour is looked up at each paint, so the scheme that framed() gives the canvas after
    // building it still decides what is filled here.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Palette::canvas.in(this)); }
};

// A fixed-size drawing for things that are not widgets of their own.
class Drawing : public QWidget {
public:
    // The callback is stored and runs at each paint, long after the page function that passed it
    // has returned. Its captures must therefore be copies, as color and name are in the callers; a
    // reference to a local of the page function would dangle.
    Drawing(QSize size, std::function<void(QPainter &, const QWidget *)> draw) : m_size(size), m_draw(std::move(draw)) {
        setFixedSize(size);
    }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The callback gets a painter with antialiasing already on and its origin at the widget's
        // top left corner. It also gets the widget itself, because adaptive colours are resolved
        // against a widget.
        m_draw(painter, this);
    }

private:
    QSize m_size;
    std::function<void(QPainter &, const QWidget *)> m_draw;
};

// The label is made without a parent, so the caller has to put it into a layout, which then passes
// ownership to the page.
QLabel *caption(const QString &text) {
    auto *label = new QLabel(text);
    // By default QLabel guesses whether a text is rich text. Fixing the format shows names and
    // captions literally, even if one contains something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::system(11, QFont::DemiBold));
    return label;
}

// An empty optional stands for a reading that could not be taken, which is different from a
// reading of zero. The other parts of the id are constant, so the pid alone tells two samples
// apart, and each fixture uses its own.
ProcessSample process(std::int32_t pid, std::optional<double> cpu, std::optional<std::uint64_t> memory,
                      std::vector<int> ports = {}) {
    ProcessSample::Fields fields;
    fields.id = {1, pid, 1000};
    fields.name = "process";
    fields.cpu = cpu;
    fields.memory = memory;
    fields.ports = std::move(ports);
    return ProcessSample(std::move(fields));
}

// The subtitle is sample text picked by kind alone; it is not counted from the processes passed
// in, so a group with an empty list gets one as well.
ApplicationGroup group(std::string name, GroupKind kind, std::vector<ProcessSample> processes,
                       std::optional<ApplicationDescriptor> application = std::nullopt) {
    ApplicationGroup made;
    // The id is copied from the name before the name is moved on the next line. In the other order
    // the id would be taken from a moved-from string.
    made.id = name;
    made.name = std::move(name);
    made.subtitle = kind == GroupKind::project ? "main" : "2 processes";
    made.kind = kind;
    made.processes = std::move(processes);
    made.application = std::move(application);
    return made;
}

QWidget *palettePage() {
    struct Swatch {
        const char *name;
        AdaptiveColor color;
    };
    // Ink is a single colour, not an adaptive pair, so it is given twice to fill one.
    const std::vector<Swatch> swatches = {
        {"orange", Palette::orange},   {"mint", Palette::mint},           {"ink", {Palette::ink, Palette::ink}},
        {"canvas", Palette::canvas},   {"card", Palette::card},           {"system orange", Palette::systemOrange},
        {"indigo", Palette::indigo},   {"blue", Palette::blue},           {"pink", Palette::pink},
        {"red", Palette::red},         {"green", Palette::green},         {"gray", Palette::gray},
        {"primary", Palette::primary}, {"secondary", Palette::secondary}, {"tertiary", Palette::tertiary}};
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int index = 0;
    for (const Swatch &swatch : swatches) {
        // The swatch list is gone by the time the page is painted, so the lambda takes its own
        // copy of the colour.
        AdaptiveColor color = swatch.color;
        // Five swatches go side by side and each takes two grid rows, the colour above its
        // caption. The integer division has to come before the doubling: index 7 gives 7 / 5 * 2 =
        // 2 and 7 % 5 = 2, so its colour is at row 2, column 2 and its caption at row 3.
        grid->addWidget(new Drawing(QSize(48, 32),
                                    [color](QPainter &painter, const QWidget *widget) {
                                        painter.fillPath(continuousRoundedRect(QRectF(0, 0, 48, 32), 8),
                                                         color.in(widget));
                                    }),
                        index / 5 * 2, index % 5);
        grid->addWidget(caption(swatch.name), index / 5 * 2 + 1, index % 5);
        ++index;
    }
    return page;
}

QWidget *surfacesPage() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addWidget(new Surface(caption("Surface without tint, padding 16")));
    column->addWidget(new Surface(caption("Surface with the orange tint"), 16, Palette::orange));
    column->addWidget(new Surface(caption("Padding 0: the content touches the card"), 0));
    // The last argument asks the card painter for increased contrast directly. It cannot come from
    // the shared appearance here, because main() switches that setting off before it builds each
    // page.
    auto *contrast = new Drawing(QSize(360, 96), [](QPainter &painter, const QWidget *widget) {
        // The card is smaller than the drawing, which leaves 8 free at each side, 5 above and 11
        // below. Painting is clipped to the widget, so whatever the style draws outside the card's
        // edge needs this room.
        CardPainter::paint(painter, QRectF(8, 5, 344, 80), CardStyle{}, Palette::scheme(widget), true);
        painter.setFont(Fonts::system(11, QFont::DemiBold));
        painter.setPen(Palette::primary.in(widget));
        painter.drawText(QRectF(24, 5, 320, 80), Qt::AlignVCenter, "Increased contrast");
    });
    column->addWidget(contrast);
    return page;
}

QWidget *captionsPage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->addWidget(new Eyebrow("Findings"), 0, 0);
    grid->addWidget(new Pill("Partial readings", std::nullopt, Palette::orange), 1, 0);
    grid->addWidget(new Pill("Findings", std::string("exclamationmark.triangle"), Palette::mint), 2, 0);
    return page;
}

QWidget *iconsPage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    // The fixtures cover each group kind the icon is asked to tell apart, and the application kind
    // twice: without a descriptor, and with one whose path is not expected to exist, so the icon
    // does not depend on what is installed on the machine.
    const std::vector<ApplicationGroup> groups = {
        group("project", GroupKind::project, {}),
        group("system", GroupKind::system, {}),
        group("unassigned", GroupKind::unassigned, {}),
        group("application without descriptor", GroupKind::application, {}),
        group("fallback application icon", GroupKind::application, {},
              ApplicationDescriptor{"/nonexistent/Caldrix Gallery", "gallery", "Gallery", 1, std::nullopt}),
    };
    int index = 0;
    for (const ApplicationGroup &shown : groups) {
        grid->addWidget(new GroupIcon(shown, 36), 0, index);
        // The index is raised only here, after the icon above has used it, so icon and caption
        // share a column. After the five groups it stands at 5, which is the column of the server
        // icon below.
        grid->addWidget(caption(QString::fromStdString(shown.name)), 1, index++);
    }
    grid->addWidget(new ServerIcon(36), 0, index);
    grid->addWidget(caption("server"), 1, index);
    // The two flame drawings go to grid rows 2 and 3, since rows 0 and 1 hold the group icons and
    // their captions.
    auto *flame = new Drawing(QSize(64, 80), [](QPainter &painter, const QWidget *widget) {
        FlameSilhouette::paint(painter, QRectF(0, 0, 64, 80), Palette::orange.in(widget));
    });
    grid->addWidget(flame, 2, 0);
    grid->addWidget(caption("FlameSilhouette"), 3, 0);
    auto *mark = new Drawing(QSize(64, 80), [](QPainter &painter, const QWidget *widget) {
        FlameMark::paint(painter, QRectF(0, 0, 64, 80), Palette::scheme(widget));
    });
    grid->addWidget(mark, 2, 1);
    grid->addWidget(caption("FlameMark"), 3, 1);
    return page;
}

QWidget *rowsPage() {
    auto *page = new QWidget;
    page->setMinimumWidth(420);
    auto *column = new QVBoxLayout(page);
    // Together the two processes use 240 + 160 = 400 percent of CPU and 512 + 256 = 768 MiB. Both
    // list port 5173, so the row is also drawn with a port that occurs twice.
    ApplicationGroup project =
        group("caldrix", GroupKind::project,
              {process(10, 240, 512u << 20, {5173}), process(11, 160, 256u << 20, {8080, 5173})});
    // One process lacks its memory reading and the other its CPU reading. Neither total can be
    // complete: only 20 percent and 1 GiB are known.
    ApplicationGroup partial =
        group("partial", GroupKind::project,
              {process(12, 20, std::nullopt, {3000, 3001}), process(13, std::nullopt, 1u << 30)});
    ApplicationGroup noCPU = group("no CPU", GroupKind::system, {process(14, std::nullopt, 64u << 20)});
    // The unsigned suffix matters in the memory figure: 2 << 30 is 2147483648, one more than a
    // signed 32-bit int can hold, but it fits an unsigned one.
    ApplicationGroup single = group("one port", GroupKind::project, {process(15, 400, 2u << 30, {3000})});
    column->addWidget(caption("selected"));
    // As the captions show, the first flag draws the row as selected and the second as compact.
    // The sort order decides which figure the row puts first.
    column->addWidget(new GroupRow(project, 8, true, false, SortOrder::cpu));
    column->addWidget(caption("hovered"));
    auto *hovered = new GroupRow(project, 8, false, false, SortOrder::cpu);
    // There is no pointer in a headless run, so the hover look is produced by handing the row an
    // enter event. sendEvent() delivers it at once and does not take ownership, which is why the
    // event can live on the stack; a posted event would have to be allocated on the heap.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hovered, &enter);
    column->addWidget(hovered);
    column->addWidget(caption("compact, memory first"));
    column->addWidget(new GroupRow(project, 8, false, true, SortOrder::memory));
    column->addWidget(caption("one port, 400% on one core"));
    column->addWidget(new GroupRow(single, 1, false, false, SortOrder::cpu));
    column->addWidget(caption("partial readings"));
    column->addWidget(new GroupRow(partial, 8, false, false, SortOrder::cpu));
    column->addWidget(caption("no CPU figure"));
    column->addWidget(new GroupRow(noCPU, 8, false, false, SortOrder::name));
    return page;
}

// The rows with actions, the finding row and the search field, from fixture
// values with buttons that do nothing. No server row: its age reads the clock.
QWidget *actionsPage() {
    auto *page = new QWidget;
    page->setMinimumWidth(520);
    auto *column = new QVBoxLayout(page);
    // The same descriptor is used for the group and for its stop request below, so both speak of
    // one application.
    ApplicationDescriptor gallery{"/nonexistent/Caldrix Gallery", "gallery", "Gallery", 1, std::nullopt};
    ApplicationGroup application = group("Gallery", GroupKind::application, {process(20, 120, 300u << 20)}, gallery);
    ApplicationGroup project = group("caldrix", GroupKind::project, {process(21, 240, 512u << 20, {5173})});
    ApplicationGroup system = group("system", GroupKind::system, {process(22, 10, 64u << 20)});
    // The request names the application together with the id of its first process, while the one
    // below names a process alone. front() needs a group that is not empty, so these fixtures must
    // keep at least one process each.
    const std::vector<BatchStopRequest> quit = {
        BatchStopRequest::application(gallery, application.processes.front().id)};
    const std::vector<BatchStopRequest> stop = {BatchStopRequest::process(project.processes.front().id)};
    // The locked rows combine this reason with an empty request list; the other rows do the
    // opposite and pass requests with an empty reason.
    const std::string locked = "This item is no longer running. Wait for the list to refresh.";
    // Both helpers make links whose question ignores the id and gives one fixed answer, so a row's
    // state is chosen where the row is made. The remaining callbacks stay empty, since nothing is
    // clicked here.
    auto ticks = [](bool ticked) { return TickLinks{[ticked](const std::string &) { return ticked; }, {}, {}}; };
    auto inspected = [](bool shown) { return InspectedLink{[shown](const std::string &) { return shown; }, {}}; };

    column->addWidget(caption("ticked, Quit"));
    column->addWidget(new ActionGroupRow(application, {8, quit, {}}, false, SortOrder::cpu,
                                         {{}, {}, {}, inspected(false), ticks(true)}));
    column->addWidget(caption("inspected, Stop"));
    column->addWidget(
        new ActionGroupRow(project, {8, stop, {}}, false, SortOrder::cpu, {{}, {}, {}, inspected(true), ticks(false)}));
    column->addWidget(caption("locked, with and without a tick box"));
    column->addWidget(new ActionGroupRow(system, {8, {}, locked}, false, SortOrder::cpu,
                                         {{}, {}, {}, inspected(false), ticks(false)}));
    // This row gets no links at all, which makes it the one without a tick box that the caption
    // announces.
    column->addWidget(new ActionGroupRow(system, {8, {}, locked}, true, SortOrder::memory, {}));
    column->addWidget(caption("finding"));
    Finding finding;
    finding.kind = FindingKind::forgotten;
    finding.title = "Vite may be forgotten";
    finding.explanation = "Started by Codex, which exited 40 minutes ago.";
    column->addWidget(new FindingRow(finding, false, {}));
    column->addWidget(caption("search field, with text and empty on a card"));
    column->addWidget(new SearchField("Search all sources", "vite", {}, false));
    // The last argument tells the field that it stands on a card; the field above, placed straight
    // on the canvas, passes false.
    column->addWidget(new Surface(new SearchField("Search servers, projects or ports", {}, {}, true)));
    return page;
}

QWidget *pickersPage() {
    // Each choice's value is its English text.
    auto choicesOf = [](std::initializer_list<const char *> english) {
        std::vector<MenuPicker::Choice> choices;
        for (const char *text : english)
            choices.push_back({text, lookedUp(text)});
        return choices;
    };
    std::vector<MenuPicker::Choice> sorts = choicesOf({"CPU usage", "Memory", "Name"});
    auto picker = [](const std::vector<MenuPicker::Choice> &choices, int current, bool inset) {
        auto *made = new MenuPicker({}, inset);
        // The choices go in before the current value, which is read from the same list by
        // position. at() throws for a position past the end, such as 3 in a list of three, so a
        // wrong fixture stops the tool instead of drawing something arbitrary.
        made->setChoices(choices);
        made->setCurrentValue(choices.at(static_cast<std::size_t>(current)).value);
        return made;
    };
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *onCard = new QWidget;
    auto *cardRow = new QHBoxLayout(onCard);
    cardRow->setContentsMargins(0, 0, 0, 0);
    MenuPicker *sort = picker(sorts, 0, true);
    sort->setFixedWidth(120);
    cardRow->addWidget(sort);
    MenuPicker *narrow = picker(choicesOf({"All agents", "Codex"}), 0, true);
    // The width is deliberately too small for "All agents", so that the page shows how a picker
    // shortens its text.
    narrow->setFixedWidth(80);
    cardRow->addWidget(narrow);
    MenuPicker *disabled = picker(sorts, 2, true);
    disabled->setEnabled(false);
    cardRow->addWidget(disabled);
    cardRow->addStretch(1);
    column->addWidget(caption("on a card: sort, cut short, disabled"));
    column->addWidget(new Surface(onCard));
    column->addWidget(caption("on the canvas"));
    // The alignment keeps the picker at its own width; without it the column would stretch it
    // across the page.
    column->addWidget(picker(choicesOf({"1 fan", "2 fans", "Fanless"}), 1, false), 0, Qt::AlignLeft);
    column->addWidget(caption("segments"));
    auto *segments = new SegmentedPicker({lookedUp("Collection"), lookedUp("Weekly Roast"), lookedUp("Records")}, {});
    segments->setCurrentIndex(0);
    segments->setMaximumWidth(380);
    column->addWidget(segments, 0, Qt::AlignLeft);
    return page;
}

QWidget *formsPage() {
    auto *form = new GroupedForm;
    FormSection *first = form->addSection(lookedUp("Make yourself at home"));
    auto *appearance = new MenuPicker({});
    appearance->setChoices({{"System", lookedUp("System")}, {"Light", lookedUp("Light")}, {"Dark", lookedUp("Dark")}});
    appearance->setCurrentValue("System");
    first->addRow(new FormRow(lookedUp("Appearance"), appearance));
    auto *on = new Switch(lookedUp("Launch at login"));
    // The switch goes into the section without a FormRow around it, so it is given the form's row
    // font by hand to match its neighbours.
    on->setFont(GroupedForm::rowFont());
    on->setChecked(true);
    first->addRow(on);
    first->addCaption(lookedUp("Starts quietly in the tray when you sign in. You can turn this off in Settings."), 10);
    FormSection *second = form->addSection(lookedUp("Sensors & access"));
    second->addRow(FormRow::withValue(lookedUp("Fan readings"), lookedUp("Available")));
    // The value is joined from two separately translated pieces. The space that opens the second
    // one is part of its lookup text and also what keeps the two apart, so it must not be trimmed.
    second->addRow(FormRow::withValue(lookedUp("Fan 1"), lookedUp("2400 RPM") + lookedUp(" / 6000 max")));
    auto *button = new SheetButton(SheetButton::Look::destructive);
    button->setText(lookedUp("Clear local history"));
    second->addRow(button);
    FormSection *untitled = form->addSection();
    untitled->addCaption(QStringLiteral("An untitled section: one caption, no header."), 11, false);
    // framed() fits the canvas to its content, so this fixed size also settles the size of the
    // finished image.
    form->setFixedSize(420, 360);
    return form;
}

// The text fields on a card and on the canvas, empty, filled and disabled;
// the image sheets' buttons with and without symbols, share among them.
QWidget *fieldsPage() {
    // The minimum width leaves the fields room to stretch; the canvas is fitted to its content and
    // would otherwise shrink around them.
    auto *page = new QWidget;
    page->setMinimumWidth(440);
    auto *column = new QVBoxLayout(page);
    auto *onCard = new QWidget;
    auto *cardColumn = new QVBoxLayout(onCard);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    auto *empty = new TextField("Title");
    empty->setPlaceholder("Title");
    cardColumn->addWidget(empty);
    auto *filled = new TextField("Reply email (optional)");
    filled->setText(QStringLiteral("you@example.com"));
    cardColumn->addWidget(filled);
    auto *disabled = new TextField("Title");
    disabled->setText(lookedUp("Bug"));
    disabled->setEnabled(false);
    cardColumn->addWidget(disabled);
    auto *area = new TextArea("Description");
    area->setPlaceholder("Description");
    area->setFixedHeight(90);
    cardColumn->addWidget(area);
    auto *written = new TextArea("Description");
    written->setText(lookedUp("Your AI finished.\nWhat\u2019s still running?"));
    written->setFixedHeight(90);
    cardColumn->addWidget(written);
    column->addWidget(caption("on a card: empty, filled, disabled; text area empty and filled"));
    column->addWidget(new Surface(onCard));
    column->addWidget(caption("on the canvas"));
    auto *canvasField = new TextField("Title");
    canvasField->setPlaceholder("Title");
    column->addWidget(canvasField);

    // One flag switches the whole row between two looks. With symbols the copy button is prominent
    // and each button names a symbol; without them the copy button is bordered like the save
    // button and the symbol names are empty.
    auto buttons = [](bool symbols) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *copy = new SheetButton(symbols ? SheetButton::Look::prominent : SheetButton::Look::bordered,
                                     SheetButton::Size::regular, symbols ? "doc.on.doc" : "");
        copy->setText(lookedUp("Copy image"));
        auto *save = new SheetButton(SheetButton::Look::bordered, SheetButton::Size::regular,
                                     symbols ? "arrow.down.to.line" : "");
        save->setText(lookedUp("Save PNG"));
        // The share button needs an image to hand over, and any will do. A new QImage has
        // uninitialised pixels, so it is filled before use. The handler passed below does nothing
        // and returns false.
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        auto *share = new NativeShareButton(
            image, QStringLiteral("gallery.png"), nullptr, [](const std::string &, HandOffFailed) { return false; },
            symbols ? "square.and.arrow.up" : "");
        // A braced list in a loop needs one element type. The share button's class differs from
        // that of the other two, so the pointers are cast to their common base.
        for (QWidget *button :
             {static_cast<QWidget *>(copy), static_cast<QWidget *>(save), static_cast<QWidget *>(share)})
            layout->addWidget(button);
        layout->addStretch(1);
        return row;
    };
    column->addWidget(caption("the report sheet's buttons"));
    column->addWidget(buttons(true));
    column->addWidget(caption("the weekly sheet's buttons"));
    column->addWidget(buttons(false));
    column->addWidget(caption("check boxes"));
    auto *ticked = new CheckBox(lookedUp("Check for updates daily"));
    ticked->setChecked(true);
    column->addWidget(ticked);
    column->addWidget(new CheckBox(lookedUp("Launch at login")));
    return page;
}

QWidget *symbolsPage() {
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->setHorizontalSpacing(12);
    int index = 0;
    // The page is built from the list of known symbols, so a new symbol appears here without a
    // change to this tool. Four cells fill a row: index 9 goes to row 9 / 4 = 2, column 9 % 4 = 1.
    for (const std::string &name : Symbols::names()) {
        auto *cell = new QWidget;
        auto *row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        // The name is captured by copy, because the drawing is painted after this loop and the
        // list it walks are gone.
        row->addWidget(new Drawing(QSize(16, 16), [name](QPainter &painter, const QWidget *widget) {
            Symbols::draw(painter, QRectF(0, 0, 16, 16), name, Palette::primary.in(widget));
        }));
        auto *label = caption(QString::fromStdString(name));
        label->setFont(Fonts::system(10));
        row->addWidget(label, 1);
        grid->addWidget(cell, index / 4, index % 4);
        ++index;
    }
    return page;
}

QWidget *fontsPage() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // The Czech sentence is dense with accented letters and ends in an arrow. A font without one
    // of these glyphs shows it at once, as the missing one is drawn from another font or as a box.
    const QString pangram = QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy →");
    const std::vector<std::pair<const char *, QFont::Weight>> weights = {
        {"Light", QFont::Light},       {"Regular", QFont::Normal}, {"Medium", QFont::Medium},
        {"SemiBold", QFont::DemiBold}, {"Bold", QFont::Bold},      {"ExtraBold", QFont::ExtraBold}};
    // Capturing by reference is fine in this helper, unlike in the callbacks given to Drawing: it
    // is called only while this function runs, when the column and the sample text still exist.
    auto line = [&](const QString &name, const QFont &font) {
        auto *label = new QLabel(name + ": " + pangram);
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        column->addWidget(label);
    };
    for (const auto &[name, weight] : weights)
        line(QString("Inter ") + name, Fonts::system(14, weight));
    for (const auto &[name, weight] : weights)
        line(QString("Quicksand ") + name, Fonts::rounded(14, weight));
    line("DejaVu Sans Mono", Fonts::monospaced(13));
    column->addWidget(new Drawing(QSize(360, 90), [](QPainter &painter, const QWidget *widget) {
        QFont font = Fonts::system(13, QFont::DemiBold);
        painter.setPen(Palette::primary.in(widget));
        // The narrow digit 1 and the wide digit 8 are stacked on purpose: the first two lines must
        // end at the same place if each digit takes the same width. The other two add a point, a
        // comma, a percent sign and letters. The lines lie 20 apart, at 18, 38, 58 and 78 in a
        // drawing 90 high.
        const QString figures[] = {"1111", "8888", "12.5%", "1,024 MB"};
        for (int i = 0; i < 4; ++i)
            Fonts::drawMonospacedDigits(painter, QPointF(10, 18 + i * 20), font, figures[i]);
    }));
    return page;
}

// The storage maps' pieces: a treemap with one tile of each tier (the second
// hovered, the third a lower bound), item icons and category bars.
QWidget *storagePage() {
    // This is the decimal gigabyte. The 64-bit type is needed because 40 of them, 40000000000, do
    // not fit into 32 bits.
    constexpr std::uint64_t GB = 1000ULL * 1000 * 1000;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto node = [](std::string id, std::string title, std::string name, std::uint64_t bytes, bool directory,
                   bool localize) {
        // Symbol and colour are resolved from the item's name, as for the icons further down, so a
        // tile and an icon of the same item agree.
        StorageItemVisual visual = StorageItemVisual::resolve({"/p/" + name, name, directory, bytes, false}, false);
        DiskMapNode made;
        made.id = std::move(id);
        made.title = std::move(title);
        made.subtitle = "/p/" + name;
        made.bytes = bytes;
        made.symbol = visual.symbol;
        made.color = visual.color;
        // Only a title that is a category of its own, such as "Dependencies", is to be translated;
        // names of files and folders have to stay as they are on disk.
        made.localizeTitle = localize;
        return made;
    };
    auto hover = std::make_shared<StorageHover>();
    auto *map = new DiskTreemap(hover, {});
    // The sizes are spread so that each tile lands in another tier. Of 66.2 GB in all, the five
    // take about 60, 24, 11, 4.5 and 0.3 percent, the last being GB / 5 = 200 MB. Changing one
    // size changes the share of all the others.
    std::vector<DiskMapNode> nodes = {node("deps", "Dependencies", "node_modules", 40 * GB, true, true),
                                      node("movies", "Movies", "Movies", 16 * GB, true, false),
                                      node("build", "build", "build", 7 * GB, true, false),
                                      node("archive", "backup.tar.gz", "backup.tar.gz", 3 * GB, false, false),
                                      node("readme", "README.md", "README.md", GB / 5, false, false)};
    // The mark is set by position, so "build" has to stay third in the list, and it is set before
    // the list goes to the map.
    nodes[2].partial = true;
    map->setNodes(nodes);
    map->setFixedSize(520, 300);
    // The hover state lives outside the map and is keyed by node id, so a tile can be shown as
    // hovered without a pointer event. The id must match the one given to the node above.
    hover->enter("movies");
    column->addWidget(caption("treemap: large, captioned, glyph and bare tiles"));
    column->addWidget(map);
    column->addWidget(caption("item icons at 40, 24 and 16"));
    auto *icons = new QHBoxLayout;
    // Three sizes of four names give twelve icons. Path and size stay the same throughout, so only
    // the name makes one icon differ from the next.
    for (double side : {40.0, 24.0, 16.0})
        for (const char *name : {"node_modules", ".git", "build", "Downloads"}) {
            StorageItemVisual visual = StorageItemVisual::resolve({"/p/x", name, true, 0, false}, false);
            icons->addWidget(new StorageItemIcon(visual.symbol, visual.color, side));
        }
    icons->addStretch(1);
    column->addLayout(icons);
    column->addWidget(caption("category bars: empty, one category, all four"));
    // The last bar adds up to 6 + 3 + 1 + 2 = 12 GB, so its categories stand for a half, a
    // quarter, a twelfth and a sixth. The first has nothing to divide and shows how the bar copes
    // with a total of zero.
    for (const StorageBuckets &buckets : {StorageBuckets{}, StorageBuckets{{StorageBucket::git, GB}},
                                          StorageBuckets{{StorageBucket::dependencies, 6 * GB},
                                                         {StorageBucket::caches, 3 * GB},
                                                         {StorageBucket::git, GB},
                                                         {StorageBucket::files, 2 * GB}}})
        column->addWidget(new StorageBar(buckets));
    return page;
}

// Adding the content to the layout makes it a child of the canvas. The caller therefore owns only
// the returned widget, and deleting that deletes the whole page.
QWidget *framed(QWidget *content, ColorScheme scheme) {
    auto *canvas = new Canvas;
    auto *layout = new QVBoxLayout(canvas);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(content);
    Palette::setScheme(canvas, scheme);
    // The canvas has no parent layout to size it, so it takes the size its own layout asks for.
    // This has to come after the content and the margins are in place.
    canvas->adjustSize();
    return canvas;
}

} // namespace

// Builds each page anew for a language and a scheme and writes it to its own file. The status is 2
// for wrong arguments, 1 if the folder cannot be made or at least one image fails, and 0
// otherwise.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: component-gallery FOLDER\n";
        return 2;
    }
    // The texts are set up from fixed arguments rather than from the command line, so a run starts
    // in English whatever the desktop uses. It must come before the first page is built, as pages
    // look up their texts while being made.
    AppLocalization::create({"--render-gallery", "--preview-language", "en"});
    // Qt allows no widget before the application object exists. Being a local of main(), it also
    // outlives each page made in the loops below.
    HeadlessApplication headless(argc, argv);

    QDir folder(QString::fromLocal8Bit(argv[1]));
    // An existing folder is used as it is; otherwise mkpath() also creates missing parents.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::cout << "Render error: cannot create " << folder.path().toStdString() << "\n";
        return 1;
    }
    // The table holds functions, not finished pages, because the same page is needed several times
    // and its texts are fixed at the moment it is built. A page with text to translate must also
    // be named in the test inside the loop to get a Czech image.
    const std::vector<std::pair<const char *, std::function<QWidget *()>>> pages = {
        {"palette", palettePage}, {"surfaces", surfacesPage}, {"captions", captionsPage}, {"icons", iconsPage},
        {"rows", rowsPage},       {"symbols", symbolsPage},   {"fonts", fontsPage},       {"pickers", pickersPage},
        {"actions", actionsPage}, {"storage", storagePage},   {"forms", formsPage},       {"fields", fieldsPage}};
    bool written = true;
    for (AppLanguage language : {AppLanguage::english, AppLanguage::czech}) {
        // Each sheet's figures as a desktop in its language writes them.
        localeNumbers::setLocaleOverride(language == AppLanguage::czech ? "cs_CZ" : "en_US");
        AppLocalization::shared().setLanguage(language);
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (const auto &[name, make] : pages) {
                // Text-free pages are drawn once, in English.
                bool localized = std::string(name) == "captions" || std::string(name) == "rows" ||
                                 std::string(name) == "pickers" || std::string(name) == "actions" ||
                                 std::string(name) == "storage" || std::string(name) == "forms" ||
                                 std::string(name) == "fields";
                // Seven of the twelve pages are localized, so a full run writes 12 * 2 images in
                // English and 7 * 2 in Czech, 38 in all.
                if (language == AppLanguage::czech && !localized)
                    continue;
                // Increased contrast is forced off so that the images do not vary with the
                // settings of the machine they are made on.
                Appearance::shared().overrideIncreasedContrast(false);
                // The canvas and all its children are freed at the end of each round, so only one
                // page exists at a time.
                std::unique_ptr<QWidget> page(framed(make(), scheme));
                // The dark Czech rows page becomes "rows-dark-cs.png" and its English counterpart
                // "rows-dark.png". Without the suffix the second language would overwrite the
                // first.
                QString file = QString("%1-%2%3.png")
                                   .arg(name, scheme == ColorScheme::dark ? "dark" : "light",
                                        language == AppLanguage::czech ? "-cs" : "");
                // The call stands to the left of &&, so it is made even after an earlier failure.
                // One bad page does not stop the rest, yet the result stays false from then on.
                written = PreviewRenderer::write(*page, folder.absoluteFilePath(file), 2) && written;
            }
        }
    }
    std::cout << "Rendered component gallery to " << folder.absolutePath().toStdString() << "\n";
    return written ? 0 : 1;
}
