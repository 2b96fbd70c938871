/*
 * Checks the wording, figures, size, repainting and fill of the row that stands for one
 * application group. The text tests build a group with rowGroup, make a GroupRow from it and
 * compare what the row reports with fixed strings. The layout and repaint tests go a level lower
 * and hand SourceRowContent its fields directly, with no group behind them. The fill test draws
 * the row into an image and reads back one pixel. The language is shared by the whole process, so
 * each test creates its Environment before it makes a row.
 */
#include "../overview/ArtworkProbes.h"
#include "app/components/Fonts.h"
#include "app/components/GroupIcons.h"
#include "app/components/Palette.h"
#include "app/components/SourceRows.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"
#include "InterfaceDefaults.h"
#include "platform/Appearance.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <string>
#include <vector>

namespace caldrix {
namespace {

// English and light for every test, whatever the one before changed.
using Environment = InterfaceDefaults;

// What one process reports, in the order the braces in the case tables give it. An empty optional
// means the value could not be read, which is not the same as 0: a reading of 0 counts as
// complete.
struct Reading {
    std::optional<double> cpu;
    std::optional<std::uint64_t> memory;
    std::vector<int> ports;
};

// Builds a group whose kind, subtitle and readings vary while its id and name stay fixed. Empty
// readings give a group without processes, which the "empty project" and "no process" cases rely
// on. averageCPU is not set here, so a test of the average has to build its process by hand.
ApplicationGroup rowGroup(GroupKind kind, const std::vector<Reading> &readings, std::string subtitle = "Node") {
    ApplicationGroup made;
    made.id = "group";
    made.name = "web";
    made.subtitle = std::move(subtitle);
    made.kind = kind;
    // Each process gets its own pid, 100, 101 and so on, so two equal readings still stand for two
    // processes.
    int pid = 100;
    for (const Reading &reading : readings) {
        ProcessSample::Fields fields;
        fields.id.pid = pid++;
        fields.name = "node";
        fields.cpu = reading.cpu;
        fields.memory = reading.memory;
        fields.ports = reading.ports;
        // Says the ports were read, so an empty list means no open port rather than an unknown
        // one.
        fields.portsAvailable = true;
        made.processes.emplace_back(fields);
    }
    return made;
}

// The 64-bit type matters in the products below: 2048 * mebibyte is 2147483648, one more than a
// 32-bit int can hold.
constexpr std::uint64_t mebibyte = 1024 * 1024;

// Only a project's subtitle gets a port count. There the group's own subtitle sits between U+2068
// and U+2069, the Unicode marks that isolate its writing direction from the text after it; the
// other kinds show it without the marks, even when "Partial readings" follows.
TEST(GroupRow, SubtitleCountsProjectPortsAndNotesPartialReadings) {
    Environment environment;
    struct Case {
        const char *name;
        GroupKind kind;
        std::vector<Reading> readings;
        const char *subtitle;
    };
    // Ports are counted as distinct numbers over the whole group: {3000, 3001} and {9229} make 3,
    // while {3000} twice makes 1. The singular is for exactly 1, so none reads "0 ports". One
    // missing CPU or memory value in one process is enough for the partial note, which comes last.
    const Case cases[] = {
        {"one port", GroupKind::project, {{1, mebibyte, {3000}}}, "\u2068Node\u2069 \u00B7 1 port"},
        {"three ports",
         GroupKind::project,
         {{1, mebibyte, {3000, 3001}}, {1, mebibyte, {9229}}},
         "\u2068Node\u2069 \u00B7 3 ports"},
        {"a port shared by two processes counts once",
         GroupKind::project,
         {{1, mebibyte, {3000}}, {1, mebibyte, {3000}}},
         "\u2068Node\u2069 \u00B7 1 port"},
        {"no port", GroupKind::project, {{1, mebibyte, {}}}, "\u2068Node\u2069 \u00B7 0 ports"},
        {"empty project", GroupKind::project, {}, "\u2068Node\u2069 \u00B7 0 ports"},
        {"incomplete project",
         GroupKind::project,
         {{1, mebibyte, {3000}}, {std::nullopt, mebibyte, {5173}}},
         "\u2068Node\u2069 \u00B7 2 ports \u00B7 Partial readings"},
        {"project without memory reading",
         GroupKind::project,
         {{1, std::nullopt, {3000}}},
         "\u2068Node\u2069 \u00B7 1 port \u00B7 Partial readings"},
        {"application with ports", GroupKind::application, {{1, mebibyte, {8080}}}, "Node"},
        {"system", GroupKind::system, {{1, mebibyte, {22}}}, "Node"},
        {"unassigned", GroupKind::unassigned, {{1, mebibyte, {}}}, "Node"},
        {"incomplete application",
         GroupKind::application,
         {{std::nullopt, mebibyte, {8080}}},
         "Node \u00B7 Partial readings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationGroup made = rowGroup(c.kind, c.readings);
        EXPECT_EQ(GroupRow::subtitle(made), c.subtitle);
        // The text is checked twice, from the static function and from a row built with the same
        // group, so the two cannot drift apart.
        GroupRow row(made, 8, false, false, SortOrder::cpu);
        EXPECT_EQ(row.shownSubtitle(), QString::fromUtf8(c.subtitle));
    }
}

// A kernel thread has no memory to read, so its row has nothing partial
// about it; a process whose memory or CPU could not be read still says so.
TEST(KernelThreadRows, SayPartialReadingsOnlyForAReadingThatFailed) {
    Environment environment;
    struct Case {
        const char *name;
        GroupKind kind;
        const char *subtitle;
        bool kernelThread;
        std::optional<double> cpu;
        std::optional<std::uint64_t> memory;
        const char *shown;
    };
    const char *const system = "System process \u00B7 read only";
    // The kernelThread flag excuses a missing memory value and nothing else: without a CPU reading
    // the same thread is partial again. The third case has the first one's kind, subtitle and
    // readings and differs only in the flag, which shows that the flag decides and not
    // GroupKind::system.
    const Case cases[] = {
        {"a kernel thread", GroupKind::system, system, true, 0.5, std::nullopt, "System process \u00B7 read only"},
        {"a kernel thread before its CPU is read", GroupKind::system, system, true, std::nullopt, std::nullopt,
         "System process \u00B7 read only \u00B7 Partial readings"},
        {"another user's process without memory", GroupKind::system, system, false, 0.5, std::nullopt,
         "System process \u00B7 read only \u00B7 Partial readings"},
        {"an own process without memory", GroupKind::unassigned, "Unassigned process", false, 0.5, std::nullopt,
         "Unassigned process \u00B7 Partial readings"},
        {"an own process read whole", GroupKind::unassigned, "Unassigned process", false, 0.5, mebibyte,
         "Unassigned process"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationGroup made = rowGroup(c.kind, {{c.cpu, c.memory, {}}}, c.subtitle);
        // Reading has no such flag, so it is set on the finished sample, before the row is made
        // from the group.
        made.processes[0].kernelThread = c.kernelThread;
        GroupRow row(made, 8, false, false, SortOrder::cpu);
        EXPECT_EQ(row.shownSubtitle().toStdString(), c.shown);
        // Sorted by CPU, the row has memory as its second figure. A kernel thread gets the dash
        // there too: it is only spared the note in the subtitle.
        if (!c.memory) {
            EXPECT_EQ(row.secondFigure().toStdString(), "\u2014") << "the memory column";
        }
    }
}

// The group's CPU is in percent of one core; the row shows it over the
// whole machine.
TEST(GroupRow, CpuIsScaledToTheWholeMachine) {
    Environment environment;
    struct Case {
        const char *name;
        std::vector<Reading> readings;
        int cores;
        const char *shown;
    };
    // The readings are added up and divided by the cores: (300 + 100) / 8 is 50, and 60 / 8 is
    // 7.5. Nothing caps the result at 100, as 400 over two cores shows. Zero cores counts as one,
    // which avoids a division by zero. A process without a reading adds nothing, but if no process
    // has one the figure is a dash, not 0%.
    const Case cases[] = {
        {"eight cores", {{300, mebibyte, {}}, {100, mebibyte, {}}}, 8, "50%"},
        {"two cores", {{400, mebibyte, {}}}, 2, "200%"},
        {"one core", {{400, mebibyte, {}}}, 1, "400%"},
        {"no cores known", {{400, mebibyte, {}}}, 0, "400%"},
        {"below ten keeps a decimal", {{60, mebibyte, {}}}, 8, "7.5%"},
        {"no reading", {{std::nullopt, mebibyte, {}}}, 8, "\u2014"},
        {"no process", {}, 8, "\u2014"},
        {"missing readings are left out", {{400, mebibyte, {}}, {std::nullopt, mebibyte, {}}}, 8, "50%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationGroup made = rowGroup(GroupKind::application, c.readings);
        EXPECT_EQ(GroupRow::cpu(made, c.cores), c.shown);
        // The row's fields and its spoken-style label must carry the same figure as the static
        // function, dash included.
        GroupRow row(made, c.cores, false, false, SortOrder::cpu);
        EXPECT_EQ(row.fields().cpu, c.shown);
        EXPECT_EQ(row.cpuLabel(), QString::fromUtf8("CPU: ") + QString::fromUtf8(c.shown));
    }

    // The figure is the average, not the last instantaneous reading.
    ApplicationGroup averaged = rowGroup(GroupKind::application, {});
    // Filled in by hand because Reading carries no average. The two values lie far apart on
    // purpose: the reading of 8 would give 8 / 8 = 1 percent, the average of 400 gives 400 / 8 =
    // 50.
    ProcessSample::Fields fields;
    fields.id.pid = 7;
    fields.cpu = 8;
    fields.averageCPU = 400;
    fields.memory = mebibyte;
    averaged.processes.emplace_back(fields);
    EXPECT_EQ(GroupRow::cpu(averaged, 8), "50%");
}

TEST(GroupRow, MemoryFigureAndLabels) {
    Environment environment;
    // Memory is summed over the processes, 1536 + 512 = 2048 MiB. The second process's CPU of 0 is
    // a real reading and leaves the sum at 400, so 50% on eight cores.
    ApplicationGroup made = rowGroup(GroupKind::application, {{400, 1536 * mebibyte, {}}, {0, 512 * mebibyte, {}}});
    GroupRow row(made, 8, false, false, SortOrder::cpu);
    // The expected text comes from Display::memory, so this test pins the sum and not the number
    // format.
    std::string memory = Display::memory(2048 * mebibyte);
    EXPECT_EQ(row.fields().memory, memory);
    EXPECT_EQ(row.cpuLabel(), QString("CPU: 50%"));
    EXPECT_EQ(row.memoryLabel(), QString::fromStdString("Memory: " + memory));
    // The accessible name is the group's name alone, between direction isolates; subtitle and
    // figures are not part of it.
    EXPECT_EQ(row.accessibleName(), QString::fromUtf8("\u2068web\u2069"));

    GroupRow missing(rowGroup(GroupKind::application, {{1, std::nullopt, {}}}), 8, false, false, SortOrder::cpu);
    EXPECT_EQ(missing.memoryLabel(), QString::fromUtf8("Memory: \u2014"));
}

TEST(GroupRow, MetricOrderPicksTheFirstFigure) {
    Environment environment;
    ApplicationGroup made = rowGroup(GroupKind::application, {{400, 2048 * mebibyte, {}}});
    QString cpu = "50%";
    QString memory = QString::fromStdString(Display::memory(2048 * mebibyte));
    struct Case {
        SortOrder order;
        QString first;
        QString second;
    };
    // Memory comes first only when the list is sorted by it. Sorting by name has no figure of its
    // own and keeps the CPU first.
    const Case cases[] = {
        {SortOrder::cpu, cpu, memory},
        {SortOrder::memory, memory, cpu},
        {SortOrder::name, cpu, memory},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.order)));
        GroupRow row(made, 8, false, false, c.order);
        EXPECT_EQ(row.firstFigure(), c.first);
        EXPECT_EQ(row.secondFigure(), c.second);
    }
}

// A leading widget of a fixed size, standing in for any icon.
class FixedIcon : public QWidget {
public:
    explicit FixedIcon(int side) : m_side(side) {}
    // A bare QWidget without a layout has no valid size hint, so the row's layout would have no
    // size to reserve for it.
    QSize sizeHint() const override { return {m_side, m_side}; }

private:
    int m_side;
};

TEST(GroupRow, CompactRowsAreTighterAndCarrySmallerIcons) {
    Environment environment;
    ApplicationGroup made = rowGroup(GroupKind::project, {{10, mebibyte, {3000}}});
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        int side = compact ? 30 : 36;
        int padding = compact ? 9 : 12;
        GroupRow row(made, 8, false, compact, SortOrder::cpu);
        EXPECT_EQ(GroupRow::iconSide(compact), side);
        auto *icon = row.findChild<GroupIcon *>();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->sizeHint(), QSize(side, side));
        // A lower bound only, since the texts may be taller than the icon: 36 + 2 * 12 = 60 for a
        // regular row, 30 + 2 * 9 = 48 for a compact one.
        EXPECT_GE(row.sizeHint().height(), side + 2 * padding);

        // An icon taller than the texts sets the height, padded above and
        // below, and sits 10 points from the leading edge.
        SourceRowContent tall({"web", "Node", "1%", "1 MB", false, compact, SortOrder::cpu}, new FixedIcon(60));
        // Here the height is exact, because the icon of 60 is the tallest part: 84 regular, 78
        // compact.
        EXPECT_EQ(tall.sizeHint().height(), 60 + 2 * padding);
        // Given just the height it asks for, the row has no spare space that could move the icon
        // off its padding. It must be shown before the geometry is read, as Qt puts off laying out
        // a hidden widget.
        tall.resize(400, tall.sizeHint().height());
        tall.show();
        QWidget *placed = tall.findChild<FixedIcon *>();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->geometry(), QRect(10, padding, 60, 60));
    }

    SourceRowContent::Fields fields{"web", "Node", "1%", "1 MB", false, false, SortOrder::cpu};
    SourceRowContent regular(fields, nullptr);
    fields.compact = true;
    SourceRowContent compact(fields, nullptr);
    // With no icon the texts set the height in both rows, so the padding is all that differs: 6 in
    // total.
    EXPECT_EQ(regular.sizeHint().height() - compact.sizeHint().height(), 2 * (12 - 9));
}

// New figures repaint only themselves while the name and subtitle beside
// them stay as drawn.
TEST(GroupRow, NewFiguresRepaintOnlyThemselves) {
    Environment environment;
    SourceRowContent::Fields fields{"web", "Node", "12.5%", "310 MB", false, false, SortOrder::cpu};
    SourceRowContent row(fields, new FixedIcon(36));
    row.resize(400, row.sizeHint().height());
    // Set up before show(), so that the first full paint is recorded and waited for here and does
    // not count as the first case's.
    artwork::PaintRegions paints(row);
    row.show();
    ASSERT_TRUE(paints.awaitPaint());
    // The left half of the row stands for the name and subtitle; repainted figures have to stay
    // out of it.
    QRect texts(0, 0, row.width() / 2, row.height());

    struct Case {
        const char *name;
        std::function<void(SourceRowContent::Fields &)> change;
        bool whole;
    };
    // The order matters, because each change is made to the fields the case before left behind.
    // The wider figure still meets the short name "web", so the texts keep their place. The
    // narrower one meets the 80 letters of the case before it: a name cut short depends on the
    // room the figures leave, so the whole row is drawn again.
    const Case cases[] = {
        {"new figures", [](auto &f) { f.cpu = "17.0%", f.memory = "320 MB"; }, false},
        {"a wider figure beside a short name", [](auto &f) { f.cpu = "100.0%"; }, false},
        {"a long name", [](auto &f) { f.name = std::string(80, 'w'); }, true},
        {"a narrower figure beside a name cut short", [](auto &f) { f.cpu = "9.0%"; }, true},
        {"a new subtitle", [](auto &f) { f.subtitle = "Python"; }, true},
        {"selected", [](auto &f) { f.selected = true; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A paint still pending (a slow start's second one) would merge with the change's.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        c.change(fields);
        row.setFields(fields);
        ASSERT_TRUE(paints.awaitPaint());
        if (c.whole) {
            EXPECT_EQ(paints.regions.front(), QRegion(row.rect()));
        } else {
            // Needed beside the next check, since an empty region intersects nothing and would
            // pass it.
            EXPECT_FALSE(paints.regions.front().isEmpty());
            EXPECT_FALSE(paints.regions.front().intersects(texts)) << "the name and subtitle stay";
        }
    }

    // Earlier regions are dropped so that any entry left after the events have run comes from this
    // call. Setting equal fields must not ask for a paint at all.
    paints.regions.clear();
    row.setFields(fields);
    QCoreApplication::processEvents();
    EXPECT_TRUE(paints.regions.empty()) << "the same fields again";
}

// The row's background, left of the icon and clear of any text.
QColor rowBackground(SourceRowContent &row) {
    // The row is drawn over the card colour, as a translucent fill only gets its final colour from
    // what lies under it. DrawChildren without DrawWindowBackground keeps Qt from painting a
    // window background over that first.
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::card.resolve(Palette::scheme(&row)));
    row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // x = 4 lies within the 10 points kept free before the icon.
    return image.pixelColor(4, row.height() / 2);
}

// sendEvent delivers at once, so the hover state can be checked on the next line without a real
// pointer or an event loop.
void enter(QWidget &widget) {
    QPointF at(5, 5);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

void leave(QWidget &widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

using artwork::blend;

::testing::AssertionResult near(QColor actual, QColor expected) {
    // Each channel may be off by one, because blending rounds to whole steps: 100 passes against
    // 101 but not against 102. Alpha is not compared.
    if (std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1 &&
        std::abs(actual.blue() - expected.blue()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString();
}

TEST(GroupRow, SelectionOutranksTheHoverFill) {
    Environment environment;
    ApplicationGroup made = rowGroup(GroupKind::application, {{10, mebibyte, {}}});
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        QColor card = Palette::card.resolve(scheme);
        QColor selectedFill = blend(Palette::orange.resolve(scheme), 0.09, card);
        QColor ink = scheme == ColorScheme::dark ? Qt::white : Qt::black;
        // The ink's strength is 0.85 * 0.045, just under 4 percent. Black ink darkens the card in
        // the light scheme and white ink lightens it in the dark one; a channel at 255 would drop
        // to about 245 under black.
        QColor hoverFill = blend(ink, 0.85 * 0.045, card);
        for (bool selected : {false, true}) {
            SCOPED_TRACE(selected ? "selected" : "unselected");
            GroupRow row(made, 8, selected, false, SortOrder::cpu);
            Palette::setScheme(&row, scheme);
            row.resize(400, row.sizeHint().height());
            EXPECT_FALSE(row.hovered());
            EXPECT_TRUE(near(rowBackground(row), selected ? selectedFill : card));

            enter(row);
            EXPECT_TRUE(row.hovered());
            // A selected row does record the hover, as the check above shows, but keeps its
            // selected fill.
            EXPECT_TRUE(near(rowBackground(row), selected ? selectedFill : hoverFill));

            leave(row);
            EXPECT_FALSE(row.hovered());
            EXPECT_TRUE(near(rowBackground(row), selected ? selectedFill : card));
        }
    }
}

// Names are never looked up; everything else is.
TEST(GroupRow, CzechTranslatesAllButTheName) {
    Environment environment;
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // The second process lacks only its CPU, so the row is partial, while its memory of 0 is a
    // reading. The sums stay at 400, which is 50% of eight cores, and 2048 MiB.
    ApplicationGroup made = rowGroup(GroupKind::project, {{400, 2048 * mebibyte, {3000, 3001}}, {std::nullopt, 0, {}}});
    made.name = "Apps"; // has a Czech translation, which the row must not use
    GroupRow row(made, 8, true, false, SortOrder::memory);
    EXPECT_EQ(row.fields().name, "Apps");
    EXPECT_EQ(row.accessibleName(), QString::fromUtf8("\u2068Apps\u2069"));
    // Czech has a plural form of its own for 2 to 4, so two ports test more than a swapped word
    // would.
    EXPECT_EQ(row.shownSubtitle(), QString::fromUtf8("\u2068Node\u2069 \u00B7 2 porty \u00B7 Částečné údaje"));
    EXPECT_EQ(row.cpuLabel(), QString::fromUtf8("Procesor: 50%"));
    std::string memory = Display::memory(2048 * mebibyte);
    EXPECT_EQ(row.memoryLabel(), QString::fromStdString("Paměť: " + memory));
    EXPECT_EQ(row.firstFigure(), QString::fromStdString(memory));
    EXPECT_EQ(row.secondFigure(), QString("50%"));

    // A row made in English follows a later change of language.
    AppLocalization::shared().setLanguage(AppLanguage::english);
    GroupRow english(made, 8, false, false, SortOrder::cpu);
    EXPECT_EQ(english.cpuLabel(), QString("CPU: 50%"));
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    // Read right after the switch with no events run in between, so the new label must not depend
    // on a queued update.
    EXPECT_EQ(english.cpuLabel(), QString::fromUtf8("Procesor: 50%"));
    EXPECT_EQ(english.accessibleName(), QString::fromUtf8("\u2068Apps\u2069"));
}

} // namespace
} // namespace caldrix
