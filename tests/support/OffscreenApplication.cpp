#include "OffscreenApplication.h"

QApplication &offscreenApplication() {
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "caldrix-tests";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *instance;
}
