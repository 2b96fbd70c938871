// Starts as a render mode does, draws one widget and writes it to the PNG
// file given, then prints the platform's name.
#include "app/render/HeadlessApplication.h"
#include "app/text/AppLocalization.h"

#include <iostream>
#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    caldrix::AppLocalization::create({"--render-test", "--preview-language", "en"});
    caldrix::HeadlessApplication headless(argc, argv);
    QWidget widget;
    widget.resize(120, 80);
    widget.setStyleSheet("background: #336699");
    bool written = widget.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    std::cout << QGuiApplication::platformName().toStdString() << "\n";
    return written ? 0 : 1;
}
