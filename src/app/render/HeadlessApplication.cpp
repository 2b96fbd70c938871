#include "app/render/HeadlessApplication.h"

#include "app/components/Fonts.h"
#include "app/text/AppLocalization.h"
#include "platform/Appearance.h"

namespace caldrix {

HeadlessApplication::HeadlessApplication(int &argc, char **argv) {
    selectPlatform();
    m_application = std::make_unique<QApplication>(argc, argv);
    m_network.emplace();
    prepare();
}

HeadlessApplication::~HeadlessApplication() = default;

void HeadlessApplication::selectPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "1");
}

void HeadlessApplication::prepare() {
    Fonts::load();
    QApplication::setFont(Fonts::system(13));
    Appearance::shared().overrideIncreasedContrast(false);
    Appearance::shared().overrideReduceMotion(true);
    QApplication::setCursorFlashTime(0);
    AppLocalization::shared().installQtTranslation();
}

} // namespace caldrix
