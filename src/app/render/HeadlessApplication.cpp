#include "app/render/HeadlessApplication.h"

#include "app/components/Fonts.h"
#include "app/text/AppLocalization.h"
#include "platform/Appearance.h"

#include <cstdio>
#include <QtGlobal>

namespace caldrix {

namespace {

// Qt warns on standard error when it starts without XDG_RUNTIME_DIR (a cron
// job, an ssh session); a headless mode uses no runtime folder, and its
// output must stay quiet. Every other message passes on.
QtMessageHandler passedOn = nullptr;

void withoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (passedOn != nullptr)
        passedOn(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

HeadlessApplication::HeadlessApplication(int &argc, char **argv) {
    selectPlatform();
    passedOn = qInstallMessageHandler(withoutRuntimeFolderWarning);
    m_application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(passedOn);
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
