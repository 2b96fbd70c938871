// Caldrix as the idle-loop benchmark runs it: the program itself, which
// once its window shows turns to the page CALDRIX_BENCH_PAGE names (its raw
// value), and which says every five seconds whether a window is
// shown, on which page, and at how many frames a second its motion clock
// ticks.
#include "app/components/MotionClock.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/EntryPoint.h"
#include "app/store/CaldrixStore.h"
#include "core/base/FileLimit.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

namespace {

using namespace caldrix;

bool windowShown() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (dynamic_cast<MainWindow *>(widget) != nullptr && widget->isVisible())
            return true;
    }
    return false;
}

// Runs when the application object is made, before the program's set-up.
void watch() {
    QCoreApplication *application = QCoreApplication::instance();
    if (const char *wanted = std::getenv("CALDRIX_BENCH_PAGE")) {
        auto *turn = new QTimer(application);
        QObject::connect(turn, &QTimer::timeout, application, [turn, page = std::string(wanted)] {
            if (!windowShown())
                return;
            turn->stop();
            if (std::optional<Page> shown = parsePage(page))
                CaldrixStore::shared().showPage(*shown);
        });
        turn->start(200);
    }
    auto *status = new QTimer(application);
    QObject::connect(status, &QTimer::timeout, application, [] {
        std::cout << "window shown " << (windowShown() ? "yes" : "no") << ", page "
                  << rawValue(CaldrixStore::shared().page.get()) << ", motion clock "
                  << MotionClock::shared().framesPerSecond() << " frames a second" << std::endl;
    });
    status->start(5000);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watch)

int main(int argc, char **argv) {
    caldrix::raiseFileLimit();
    return caldrix::EntryPoint().main(std::vector<std::string>(argv + 1, argv + argc));
}
