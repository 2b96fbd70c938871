// The tests' minimal StatusNotifier watcher with a host registered, as a
// process of its own for tests without an event loop: says "watching" once
// it holds the watcher's name, then serves until killed.
#include "TrayWatcher.h"

#include <iostream>
#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    Watcher watcher;
    if (!hostTray(watcher)) {
        std::cout << "no session bus" << std::endl;
        return 1;
    }
    std::cout << "watching" << std::endl;
    return QCoreApplication::exec();
}
