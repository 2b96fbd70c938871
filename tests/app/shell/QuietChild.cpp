// Caldrix counting what it draws, for the quiet-when-hidden tests. Unless
// launched at login it waits for its window to be shown and painted, closes
// it, and says whether the window is gone and which widgets are left. Then,
// for ten seconds, it counts the paint events of every widget, the tray
// label's images and the changes of the label's figure; halfway it turns
// the figure off and on again, so the figure surely changes. It prints the
// counts and quits.
#include "app/mainwindow/views/MainWindow.h"
#include "app/menubar/views/MenuBarLabel.h"
#include "app/shell/EntryPoint.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <string>
#include <vector>

namespace {

using namespace caldrix;

constexpr int quietMilliseconds = 10000;

class Counter : public QObject {
public:
    int paints = 0;
    int figureChanges = 0;
    int notifications = 0;

    // The figure as the label shows it: none while turned off.
    static std::optional<QString> figure() {
        CaldrixStore &store = CaldrixStore::shared();
        if (!store.showMenuCPU().get())
            return std::nullopt;
        return lookedUp(caldrix::Display::cpu(store.menuCPU.get()));
    }

    void followFigure() {
        m_figure = figure();
        auto check = [this] {
            ++notifications;
            std::optional<QString> now = figure();
            if (now != m_figure) {
                m_figure = now;
                ++figureChanges;
            }
        };
        m_cpu = CaldrixStore::shared().menuCPU.observe(check);
        m_shown = CaldrixStore::shared().showMenuCPU().observe(check);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            ++paints;
        return false;
    }

private:
    std::optional<QString> m_figure;
    Subscription m_cpu;
    Subscription m_shown;
};

MainWindow *shownWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = dynamic_cast<MainWindow *>(widget); window != nullptr && window->isVisible())
            return window;
    }
    return nullptr;
}

void countQuietly(Counter *counter) {
    counter->paints = 0;
    counter->followFigure();
    std::size_t imagesBefore = MenuBarLabel::imagesMade();
    QTimer::singleShot(quietMilliseconds / 2, counter, [] { CaldrixStore::shared().setShowMenuCPU(false); });
    QTimer::singleShot(quietMilliseconds / 2 + 1000, counter, [] { CaldrixStore::shared().setShowMenuCPU(true); });
    QTimer::singleShot(quietMilliseconds, counter, [counter, imagesBefore] {
        std::cout << "quiet paints " << counter->paints << " images " << MenuBarLabel::imagesMade() - imagesBefore
                  << " figure changes " << counter->figureChanges << " notifications " << counter->notifications
                  << std::endl;
        QCoreApplication::exit(0);
    });
}

void reportWidgets() {
    std::vector<std::string> names;
    for (QWidget *widget : QApplication::allWidgets())
        names.push_back(widget->metaObject()->className());
    std::sort(names.begin(), names.end());
    std::cout << "widgets";
    for (const std::string &name : names)
        std::cout << " " << name;
    std::cout << std::endl;
}

// Polls until the window was shown and painted, closes it and lets its
// deletion happen before counting.
void closeWhenShown(Counter *counter) {
    auto *poll = new QTimer(counter);
    QObject::connect(poll, &QTimer::timeout, counter, [counter, poll] {
        MainWindow *window = shownWindow();
        if (window == nullptr || counter->paints == 0)
            return;
        poll->stop();
        std::cout << "shown paints " << counter->paints << std::endl;
        QPointer<MainWindow> closed = window;
        window->close();
        QTimer::singleShot(500, counter, [counter, closed] {
            std::cout << "closed window " << (closed ? "still exists" : "gone") << std::endl;
            reportWidgets();
            countQuietly(counter);
        });
    });
    poll->start(100);
}

bool loginLaunch = false;

// Runs when the application object is made, before the program's set-up.
void startCounting() {
    auto *counter = new Counter;
    counter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(counter);
    if (!loginLaunch) {
        closeWhenShown(counter);
        return;
    }
    // After the program's own start, which the event loop's first turn runs.
    QTimer::singleShot(2000, counter, [counter] {
        reportWidgets();
        countQuietly(counter);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startCounting)

int main(int argc, char **argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    loginLaunch = std::find(arguments.begin(), arguments.end(), "--login-item") != arguments.end();
    return caldrix::EntryPoint().main(arguments);
}
