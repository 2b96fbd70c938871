// Caldrix with a stand-in tray panel that says on standard output when it
// shows, for the tray tests.
#include "app/shell/EntryPoint.h"
#include "app/shell/RegisterScenes.h"

#include <iostream>
#include <QLabel>
#include <string>
#include <vector>

namespace {

class PanelProbe : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void showEvent(QShowEvent *event) override {
        QLabel::showEvent(event);
        std::cout << "panel shown" << std::endl;
    }
};

} // namespace

int main(int argc, char **argv) {
    caldrix::applicationScenes().trayPanel = [](caldrix::CaldrixStore &, caldrix::AppCommands &, QWidget *parent) {
        return new PanelProbe("stand-in panel", parent);
    };
    return caldrix::EntryPoint().main(std::vector<std::string>(argv + 1, argv + argc));
}
