#include "ApplicationDelegate.h"

#include "SignalBridge.h"
#include "components/Palette.h"
#include "components/Fonts.h"
#include "store/CaldrixStore.h"
#include "text/AppLocalization.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>

namespace caldrix {

DelegateHooks DelegateHooks::live(CaldrixStore &store) {
    DelegateHooks hooks;
    hooks.installOpenMain = [&store](std::function<void()> action) { store.openMain = std::move(action); };
    hooks.startCloud = [] { CloudStore::shared().start(); };
    hooks.keepInDock = [] { return DockFlame::shared().keepInDock(); };
    hooks.startStore = [&store] { store.start(); };
    hooks.hasOnboarded = [&store] { return store.hasOnboarded().get(); };
    hooks.refreshLoginStatus = [&store] { store.refreshLoginStatus(); };
    hooks.saveCollection = [&store] { store.collection().save(true); };
    hooks.cancelWholeDisk = [&store] { store.diskStorage().wholeDisk.cancel(); };
    hooks.discardIndex = [&store] {
        WholeDiskStore &wholeDisk = store.diskStorage().wholeDisk;
        if (wholeDisk.index) {
            wholeDisk.index->discard();
            wholeDisk.index.reset();
        }
    };
    return hooks;
}

ApplicationDelegate::ApplicationDelegate(std::vector<std::string> arguments, DelegateHooks hooks,
                                         LaunchPresentation &presentation)
    : m_arguments(std::move(arguments)), m_hooks(std::move(hooks)), m_presentation(presentation) {}

void ApplicationDelegate::willFinishLaunching() {
    LaunchPresentation *presentation = &m_presentation;
    if (m_hooks.installOpenMain)
        m_hooks.installOpenMain([presentation] { presentation->requestOpen(); });
}

void ApplicationDelegate::didFinishLaunching() {
    if (m_hooks.startCloud)
        m_hooks.startCloud();
    m_policy = m_hooks.keepInDock && m_hooks.keepInDock() ? ActivationPolicy::regular : ActivationPolicy::accessory;
    if (m_hooks.setActivationPolicy)
        m_hooks.setActivationPolicy(m_policy);
    if (m_hooks.startStore)
        m_hooks.startStore();
    bool forceWindow = std::find(m_arguments.begin(), m_arguments.end(), "--show-window") != m_arguments.end();
    m_presentation.finishedLaunching(LaunchPresentation::isLoginItemLaunch(m_arguments),
                                     m_hooks.hasOnboarded && m_hooks.hasOnboarded(), forceWindow);
}

void ApplicationDelegate::didBecomeActive() {
    if (m_hooks.refreshLoginStatus)
        m_hooks.refreshLoginStatus();
}

bool ApplicationDelegate::shouldHandleReopen() {
    m_presentation.requestOpen();
    return false;
}

void ApplicationDelegate::willTerminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_hooks.saveCollection)
        m_hooks.saveCollection();
    if (m_hooks.cancelWholeDisk)
        m_hooks.cancelWholeDisk();
    if (m_hooks.discardIndex)
        m_hooks.discardIndex();
}

void ApplicationDelegate::attach(QGuiApplication &application) {
    QGuiApplication::setQuitOnLastWindowClosed(shouldTerminateAfterLastWindowClosed());
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &m_context,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             didBecomeActive();
                     });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &m_context, [this] { willTerminate(); });
}

int runApplication(const std::vector<std::string> &arguments) {
    // Before the application's threads start, so every thread leaves these
    // signals to the bridge.
    SignalBridge::blockTerminationSignals();
    std::vector<std::string> words{"caldrix"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());

    QApplication application(argc, argv.data());
    Fonts::load();
    QApplication::setFont(Fonts::system(13));
    Palette::followAppearance();
    AppLocalization::shared().installQtTranslation();
    CaldrixStore &store = CaldrixStore::shared();
    ApplicationDelegate delegate(arguments, DelegateHooks::live(store));
    delegate.attach(application);
    // exit, not quit: a window that refuses to close must not cancel a
    // termination request.
    SignalBridge bridge([] { QCoreApplication::exit(0); });
    delegate.willFinishLaunching();
    QTimer::singleShot(0, &application, [&delegate] { delegate.didFinishLaunching(); });
    int status = application.exec();
    store.shutDown();
    return status;
}

} // namespace caldrix
