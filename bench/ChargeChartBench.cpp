// The charge chart over a full week of points (10,080, one a minute) drawn
// at 1700 x 310 pixels: once cold (paths made, then painted) and as a
// repaint from the kept geometry and its picture, against gnuplot drawing
// the same points from a CSV file to a PNG of the same size in the same run.
// Goals: cold at most half of gnuplot's wall time, a repaint at most a tenth.

#include "app/battery/views/BatteryChart.h"
#include "app/render/HeadlessApplication.h"
#include "app/text/AppLocalization.h"
#include "BenchFolder.h"
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <QImage>
#include <QPainter>
#include <string>

namespace {

using namespace caldrix;

// Draws one made-up week of battery charge with the chart painter, has gnuplot plot the same
// marks, and prints the medians and their ratios. week supplies the marks for both sides. main
// times layout and paint together for the cold figure, then lays out once outside the timing and
// times paint alone for the repaint. The CSV file and the script have to be complete on disk
// before gnuplot first runs.
constexpr int pointCount = 10'080;
constexpr int width = 1700;
constexpr int height = 310;
constexpr int runs = 15;

std::vector<BatteryChartPainter::Mark> week() {
    std::vector<BatteryChartPainter::Mark> marks;
    Date start = Date::fromUnix(1'700'000'000);
    for (int minute = 0; minute < pointCount; ++minute) {
        // Switches every three hours: minutes 0 to 179 count as on battery, 180 to 359 do not, so
        // each day has both colours.
        bool onBattery = (minute / 180) % 2 == 0;
        // Swings between 10 and 90, inside the 0 to 100 range set for gnuplot, with a full wave
        // about every 1,257 minutes.
        double charge = 50 + 40 * std::sin(minute / 200.0);
        // The third value is the day's index, 0 to 6: minute 1,439 still gives 0 and minute 1,440
        // gives 1.
        marks.push_back({start + minute * 60.0, charge, static_cast<std::size_t>(minute / 1440),
                         onBattery ? Palette::mint : Palette::orange});
    }
    return marks;
}

double wallMicroseconds(const std::function<void()> &work) {
    // A steady clock, so setting the system time during a run cannot distort the figure.
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    AppLocalization::create({"--render-bench", "--preview-language", "en"});
    HeadlessApplication headless(argc, argv);
    std::vector<BatteryChartPainter::Mark> marks = week();
    BatteryChartPainter painter;
    painter.zone = "UTC";
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRectF bounds(0, 0, width, height);

    double cold = bench::medianMicroseconds(
        [&] {
            image.fill(Qt::transparent);
            // Made inside the lambda so that painting on the image has ended before the next run
            // fills it again.
            QPainter on(&image);
            BatteryChartPainter::paint(on, painter.layout(marks, bounds), ColorScheme::light);
        },
        runs);
    BatteryChartPainter::Geometry kept = painter.layout(marks, bounds);
    double repaint = bench::medianMicroseconds(
        [&] {
            image.fill(Qt::transparent);
            QPainter on(&image);
            BatteryChartPainter::paint(on, kept, ColorScheme::light);
        },
        runs);

    const bench::BenchFolder folder("charge_chart");
    {
        // Both streams close, and so flush, at the end of this block. If they were still open,
        // gnuplot could read files that are cut short.
        std::ofstream csv(folder / "points.csv");
        // Times go out as whole seconds to suit the script's '%s' time format.
        for (const BatteryChartPainter::Mark &mark : marks)
            csv << static_cast<long long>(mark.date.unixSeconds()) << ',' << std::to_string(mark.value) << '\n';
        std::ofstream script(folder / "chart.gp");
        script << "set terminal pngcairo size " << width << ',' << height << "\n"
               << "set output '" << (folder / "chart.png").string() << "'\n"
               << "set datafile separator ','\nset xdata time\nset timefmt '%s'\nset yrange [0:100]\n"
               << "plot '" << (folder / "points.csv").string() << "' using 1:2 with linespoints pt 7 ps 0.3\n";
    }
    std::string script = (folder / "chart.gp").string();
    bench::runQuietly({"gnuplot", script}); // warm the disk cache
    std::vector<double> times;
    for (int run = 0; run < 5; ++run)
        times.push_back(wallMicroseconds([&] { bench::runQuietly({"gnuplot", script}); }));
    std::sort(times.begin(), times.end());
    // Index 2 of the five sorted times, so one unusually slow run does not move the result.
    double gnuplot = times[times.size() / 2];

    // With gnuplot at 100,000 µs, a cold time of 40,000 prints as 40.00 ms, 0.40 and met, while a
    // repaint of 12,000 gives 0.12 and MISSED.
    std::cout << "\ncharge chart, " << pointCount << " points at " << width << " x " << height
              << " pixels, median wall ms\n"
              << "  cold (paths and paint) " << bench::fixed(cold / 1000, 2) << "   " << bench::fixed(cold / gnuplot, 2)
              << " x gnuplot   goal <= 0.5   " << (cold <= gnuplot / 2 ? "met" : "MISSED") << "\n"
              << "  repaint (kept)         " << bench::fixed(repaint / 1000, 2) << "   "
              << bench::fixed(repaint / gnuplot, 2) << " x gnuplot   goal <= 0.1   "
              << (repaint <= gnuplot / 10 ? "met" : "MISSED") << "\n"
              << "  gnuplot pngcairo       " << bench::fixed(gnuplot / 1000, 2) << "\n";
    return 0;
}
