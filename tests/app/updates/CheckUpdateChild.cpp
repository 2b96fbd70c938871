// --check-update as the program runs it (the mode's application object, then
// the check), against the release host a test serves: FEED-URL AUTHORITY-PEM.
#include "app/render/HeadlessApplication.h"
#include "app/text/AppLocalization.h"
#include "app/updates/ReleaseFeedDiagnostic.h"
#include "app/updates/ReleaseFeedRequest.h"

#include <QSslCertificate>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    caldrix::AppLocalization::create({"--check-update"});
    std::string name = "caldrix";
    char *arguments[] = {name.data(), nullptr};
    int count = 1;
    caldrix::HeadlessApplication application(count, arguments);
    caldrix::ReleaseFeedDiagnostic::Settings settings = caldrix::ReleaseFeedDiagnostic::buildSettings();
    settings.releaseHost = "releases.example";
    settings.feedURL = argv[1];
    settings.currentBuild = 1;
    settings.kernelRelease = "6.1.0";
    settings.authorities = QSslCertificate::fromPath(QString::fromLocal8Bit(argv[2]));
    return caldrix::ReleaseFeedDiagnostic::run(settings);
}
