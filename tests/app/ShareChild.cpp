// Shares one image as the image sheets' Share button does, handing its file
// to nobody, prints the file's path and ends as the program does after Quit:
// by returning from main, so whatever the program removes at its end goes.
#include "app/components/NativeShareButton.h"
#include "app/text/AppLocalization.h"

#include <iostream>
#include <QApplication>
#include <QImage>
#include <string>

int main(int argc, char **argv) {
    // As a render does: the language is given, no setting is written.
    caldrix::AppLocalization::create({"--render-test", "--preview-language", "en"});
    QApplication application(argc, argv);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    std::string handed;
    caldrix::NativeShareButton share(image, "my-computer-report.png", nullptr,
                                     [&handed](const std::string &path, caldrix::HandOffFailed) {
                                         handed = path;
                                         return true;
                                     });
    if (!share.share())
        return 1;
    std::cout << handed << std::endl;
    return 0;
}
