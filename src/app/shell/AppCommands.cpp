/*
 * Makes the application's actions and wires them to the store, the scene registry or the settings
 * window. The constructor builds them through make, which also records each English text in
 * m_titles; that map later drives both the shortcuts given to program windows and the
 * retranslation after a language change. The menu fillers only insert these shared actions, so a
 * changed text or enabled state shows wherever the action appears. Commands that need the main
 * window reach it through the store's openMain function, while Settings has a window of its own,
 * made on demand.
 */
#include "app/shell/AppCommands.h"

#include "app/components/EscapeCloses.h"
#include "app/components/ProgramWindows.h"
#include "app/scenes/SceneRegistry.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

namespace caldrix {

namespace {

// The page shortcuts are not in page order: Overview 1, Apps 2, Projects 3,
// Servers 4, Storage 5, Hall of Flame 6, All sources 7, Battery 8.
int shortcutDigit(Page page) {
    switch (page) {
    case Page::overview:
        return 1;
    case Page::apps:
        return 2;
    case Page::projects:
        return 3;
    case Page::servers:
        return 4;
    case Page::storage:
        return 5;
    case Page::hall:
        return 6;
    case Page::sources:
        return 7;
    case Page::battery:
        return 8;
    }
    // Reached only by a value without a case above. A page added without its own case would get 1
    // and share Ctrl+1 with the overview, which Qt treats as an ambiguous shortcut.
    return 1;
}

QKeySequence ctrl(int key) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key)));
}

// A menu whose title follows the interface language.
template <class Owner> QMenu *addMenu(Owner &owner, const char *english) {
    QMenu *menu = owner.addMenu(lookedUp(english));
    // The closure keeps the bare pointer, so english must outlive the menu; the callers here pass
    // string literals.
    onLanguageChange(menu, [menu, english] { menu->setTitle(lookedUp(english)); });
    return menu;
}

} // namespace

AppCommands::AppCommands(CaldrixStore &store, const SceneRegistry &scenes, QObject *parent)
    : QObject(parent), m_store(store), m_scenes(scenes) {
    for (Page shown : allPages) {
        // Qt's digit keys have consecutive codes, so projects, digit 3, gives Key_0 + 3, which is
        // Key_3, and the shortcut Ctrl+3. The temporary string lives until make returns, by which
        // time make has copied the text into m_titles.
        QAction *action = make(std::string(rawValue(shown)).c_str(), ctrl(Qt::Key_0 + shortcutDigit(shown)));
        connect(action, &QAction::triggered, this, [this, shown] {
            m_store.showPage(shown);
            bringForward();
        });
        m_pages[shown] = action;
    }
    m_search = make("Search", ctrl(Qt::Key_F));
    connect(m_search, &QAction::triggered, this, [this] {
        // Search moves from the overview to the sources page; on any other page it stays where it
        // is.
        if (m_store.page.get() == Page::overview)
            m_store.showPage(Page::sources);
        bringForward();
        // A counter rather than a flag: each press gives a new value, say 4 then 5, with nothing
        // to reset in between.
        m_store.setSearchFocusRequest(m_store.searchFocusRequest.get() + 1);
    });

    m_sendFeedback = make("Send feedback");
    // The enabled state is taken once, here, so a function put into the registry later would not
    // enable the action.
    m_sendFeedback->setEnabled(bool(m_scenes.sendFeedback));
    connect(m_sendFeedback, &QAction::triggered, this, [this] {
        if (m_scenes.sendFeedback)
            m_scenes.sendFeedback();
    });
    m_checkForUpdates = make("Check for Updates");
    m_checkForUpdates->setEnabled(bool(m_scenes.checkForUpdates));
    connect(m_checkForUpdates, &QAction::triggered, this, [this] {
        if (m_scenes.checkForUpdates)
            m_scenes.checkForUpdates();
    });
    m_openOverview = make("Open overview", ctrl(Qt::Key_O));
    connect(m_openOverview, &QAction::triggered, this, [this] { bringForward(); });
    m_shareReport = make("Share report", ctrl(Qt::Key_R));
    m_shareReport->setEnabled(bool(m_scenes.reportSheet)); // nothing to show the report in yet
    connect(m_shareReport, &QAction::triggered, this, [this] {
        bringForward();
        m_store.presentRoast();
    });
    m_settings = make("Settings", ctrl(Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    m_settings->setEnabled(bool(m_scenes.settings));
    connect(m_settings, &QAction::triggered, this, [this] { openSettings(); });
    // Ctrl+Q whatever the platform's theme says: some (the offscreen one)
    // bind no key to quitting.
    m_quit = make("Quit Caldrix", ctrl(Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    // exit, not quit: no window or sheet may cancel it.
    connect(m_quit, &QAction::triggered, this, [] { QCoreApplication::exit(0); });

    // The menu bar's shortcuts go with the main window: every window of the
    // program carries them too, so they work while the main window is closed.
    everyProgramWindow(*this, [this](QWidget &window) {
        // m_titles is read when a window is handled, so an action made after that would be absent
        // from the window. Feedback and the update check have no shortcut and are left out.
        for (const auto &[action, english] : m_titles)
            if (!action->shortcut().isEmpty())
                window.addAction(action);
    });

    onLanguageChange(this, [this] { retranslate(); });
}

AppCommands::~AppCommands() {
    // The window has no parent, so nothing else would delete it along with the commands. If it was
    // closed, the QPointer is null and the delete does nothing.
    delete m_settingsWindow.data();
}

QAction *AppCommands::make(const char *english, QKeySequence shortcut) {
    auto *action = new QAction(lookedUp(english), this);
    action->setShortcut(shortcut);
    // Shortcuts work in every window of the application while one of the
    // program's windows shows, as a menu bar's do.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Keeps the English text as the lookup key, since the action's own text may already be
    // translated.
    m_titles[action] = english;
    return action;
}

void AppCommands::retranslate() {
    for (const auto &[action, english] : m_titles)
        action->setText(lookedUp(english));
    // A closed window needs no update: openSettings looks the title up and builds the content anew
    // the next time.
    if (m_settingsWindow) {
        m_settingsWindow->setWindowTitle(lookedUp("Settings"));
        fillSettings();
    }
}

void AppCommands::fillSettings() {
    // Later: the old content may be what changed the language.
    if (m_settingsContent)
        m_settingsContent->deleteLater();
    // The registry's function is called untested: openSettings turns back when it is empty, and
    // retranslate comes here only while a window made there exists. Old content stays in the
    // layout beside the new until its deferred deletion runs.
    m_settingsContent = m_scenes.settings(m_store, m_settingsWindow);
    m_settingsWindow->layout()->addWidget(m_settingsContent);
}

void AppCommands::bringForward() {
    // Does nothing while the store holds no function to open the window.
    if (const std::function<void()> &open = m_store.openMain.get())
        open();
}

void AppCommands::openSettings() {
    if (!m_scenes.settings)
        return;
    // At most one settings window exists. Closing it deletes it, which clears the QPointer, so the
    // next call builds a new one.
    if (!m_settingsWindow) {
        auto *window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(lookedUp("Settings"));
        closeOnEscape(*window);
        joinProgramWindows(*window);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Must be set, and the layout installed, before fillSettings, which reaches both through
        // this member.
        m_settingsWindow = window;
        fillSettings();
    }
    m_settingsWindow->show();
    // show changes nothing for a window already visible, so raising and activating bring an open
    // one to the front.
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

QAction *AppCommands::page(Page shown) const {
    // at throws std::out_of_range for a page that is not in allPages, the list m_pages was filled
    // from.
    return m_pages.at(shown);
}
QAction *AppCommands::search() const {
    return m_search;
}
QAction *AppCommands::sendFeedback() const {
    return m_sendFeedback;
}
QAction *AppCommands::checkForUpdates() const {
    return m_checkForUpdates;
}
QAction *AppCommands::openOverview() const {
    return m_openOverview;
}
QAction *AppCommands::shareReport() const {
    return m_shareReport;
}
QAction *AppCommands::settings() const {
    return m_settings;
}
QAction *AppCommands::quit() const {
    return m_quit;
}

// Inserting an action does not give it to the menu: the actions stay owned by this object and
// survive the bar.
void AppCommands::fillMenuBar(QMenuBar &bar) const {
    QMenu *application = addMenu(bar, "Caldrix");
    application->addAction(m_sendFeedback);
    application->addSeparator();
    application->addAction(m_checkForUpdates);
    application->addSeparator();
    application->addAction(m_openOverview);
    application->addAction(m_shareReport);
    application->addSeparator();
    application->addAction(m_settings);
    application->addSeparator();
    application->addAction(m_quit);

    QMenu *navigate = addMenu(bar, "Navigate");
    for (Page shown : allPages)
        navigate->addAction(m_pages.at(shown));
    navigate->addSeparator();
    navigate->addAction(m_search);
}

// Only the pages and search go into a submenu here; the other commands sit directly in the given
// menu.
void AppCommands::fillTrayMenu(QMenu &menu) const {
    menu.addAction(m_openOverview);
    menu.addAction(m_shareReport);
    menu.addSeparator();
    QMenu *navigate = addMenu(menu, "Navigate");
    for (Page shown : allPages)
        navigate->addAction(m_pages.at(shown));
    navigate->addSeparator();
    navigate->addAction(m_search);
    menu.addSeparator();
    menu.addAction(m_settings);
    menu.addAction(m_sendFeedback);
    menu.addAction(m_checkForUpdates);
    menu.addSeparator();
    menu.addAction(m_quit);
}

} // namespace caldrix
