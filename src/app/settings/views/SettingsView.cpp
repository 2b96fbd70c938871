/*
 * Builds the settings form section by section and keeps its controls in step with the store. The
 * constructor fills in the services the caller left empty, then runs the build methods, whose call
 * order is the order in which sections are added. A control that follows the store gets a click
 * handler that calls a store action, a subscription to the observed value, and one direct call
 * that shows the starting state. Clicks thus change the store, and the show methods read the store
 * back into the widgets. Resetting the collection and clearing the history ask for confirmation
 * first. Show and hide events report the form's visibility to the store.
 */
#include "app/settings/views/SettingsView.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/ServiceClient.h"
#include "app/cloud/views/CloudSettings.h"
#include "app/components/Buttons.h"
#include "app/components/Fonts.h"
#include "app/components/GroupedForm.h"
#include "app/components/MenuPicker.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Switch.h"
#include "app/components/SymbolMark.h"
#include "app/flame/FlameCollectionStore.h"
#include "app/mascot/views/DockFlame.h"
#include "app/settings/SettingsTexts.h"
#include "app/settings/views/LoginItemFeedback.h"
#include "app/settings/views/UsagePreference.h"
#include "app/stop/views/QuitAlertSheet.h"
#include "app/storage/FolderChooser.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreLogin.h"
#include "app/store/StoreMessages.h"
#include "app/store/StoreMonitoring.h"
#include "app/store/StoreWindows.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "app/updates/views/UpdateSettings.h"
#include "core/text/DateFormatting.h"

#include <algorithm>
#include <array>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The appearance choices, stored by their English word in every language.
constexpr std::array<const char *, 3> appearances = {"System", "Light", "Dark"};

// The text is looked up once, here, so the button keeps the language in force when the form was
// built.
SheetButton *formButton(const char *english, SheetButton::Look look) {
    auto *button = new SheetButton(look);
    button->setText(lookedUp(english));
    return button;
}

// Takes the English text, not a translated one: the lookup happens here, and a caller that
// translated first would look up the result a second time.
Switch *formSwitch(const char *english) {
    auto *control = new Switch(lookedUp(english));
    control->setFont(GroupedForm::rowFont());
    return control;
}

// Returns a label without a parent; the caller has to put it in a layout, which gives it one. An
// empty text is fine for labels that a show method fills later.
PaletteLabel *settingsViewWrapped(QFont font, AdaptiveColor color, const QString &text) {
    auto *label = new PaletteLabel(std::move(font), color, PaletteLabel::Fit::wrap);
    label->setText(text);
    return label;
}

// A warning glyph before a wrapped line in the warning colour; text is set to the line.
QWidget *warningRow(PaletteLabel *&text) {
    // The glyph sits at the top so that it stays beside the first line when the text wraps, and
    // the text takes the remaining width through its stretch of 1. The label goes out through the
    // reference because the caller needs it to change the words, while the returned row is what it
    // shows or hides.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolMark("exclamationmark.triangle", 12, Palette::systemOrange), 0, Qt::AlignTop);
    text = settingsViewWrapped(Fonts::system(11), Palette::warningText, QString());
    layout->addWidget(text, 1);
    return row;
}

// A switch that shows the store: set without signalling, so showing a value
// never calls the action again.
void showChecked(Switch *control, bool on) {
    // The blocker lasts until the end of this function, so the next click by the person signals as
    // usual.
    QSignalBlocker quiet(control);
    control->setChecked(on);
}

} // namespace

SettingsView::SettingsView(SettingsStore store, SettingsServices services, QWidget *parent)
    : QWidget(parent), m_store(store), m_services(std::move(services)), m_form(new GroupedForm) {
    // Only empty members are replaced, so a caller can supply some services and leave the rest.
    // This has to happen before the build methods run, since they dereference these pointers and
    // hand the objects on. The lambda captures this view as the alert's parent; it is stored in a
    // member and so goes away with the view.
    if (!m_services.confirm)
        m_services.confirm = [this](const QuitAlert &alert) { return showQuitAlert(alert, this); };
    if (!m_services.chooseFolder)
        m_services.chooseFolder = chooseFolder;
    if (m_services.dockFlame == nullptr)
        m_services.dockFlame = &DockFlame::shared();
    if (m_services.serviceClient == nullptr)
        m_services.serviceClient = &ServiceClient::shared();
    if (m_services.updater == nullptr)
        m_services.updater = &AppUpdater::shared();
    if (m_services.cloud == nullptr)
        m_services.cloud = &CloudStore::shared();
    setFixedSize(formWidth, formHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form was created without a parent in the initializer list; adding it to the layout makes
    // it a child of this view, which then deletes it.
    layout->addWidget(m_form);
    // Reordering these calls reorders the sections on screen. The calls don't read each other's
    // widgets, but each one shows its own starting values before it returns.
    buildPreferences();
    buildTaskbarFlame();
    buildUsage();
    buildCloud();
    buildUpdates();
    buildCollection();
    buildSensors();
    buildData();
    buildMessageAndAbout();
}

// Members are destroyed before the QWidget base deletes the child widgets, and m_subscriptions,
// declared last, goes first. The subscriptions are therefore gone before the widgets their
// callbacks point to; declaring m_subscriptions earlier or moving it elsewhere could break that
// order.
SettingsView::~SettingsView() = default;

void SettingsView::buildPreferences() {
    FormSection *section = m_form->addSection(lookedUp("Make yourself at home"));

    // The language names read the same in every language.
    m_language = new MenuPicker([](const std::string &value) {
        // A value that doesn't parse as a language is ignored and the current language stays.
        if (std::optional<AppLanguage> language = parseAppLanguage(value))
            AppLocalization::shared().setLanguage(*language);
    });
    std::vector<MenuPicker::Choice> languages;
    // The id is the value handed back on a choice, the name is what is shown. The name is
    // converted with its explicit length, so it needs no terminating null.
    for (AppLanguage language : allLanguages)
        languages.push_back({std::string(id(language)),
                             QString::fromUtf8(name(language).data(), static_cast<qsizetype>(name(language).size()))});
    m_language->setChoices(std::move(languages));
    // Set once, with no subscription behind it, unlike the appearance below.
    m_language->setCurrentValue(id(AppLocalization::shared().language()));
    m_language->setAccessibleName(lookedUp("Language"));
    section->addRow(new FormRow(lookedUp("Language"), m_language));
    section->addCaption(
        lookedUp("App text changes immediately. Standard dialogs and menus update after restarting the app."), 10);

    m_appearance = new MenuPicker([this](const std::string &value) {
        // Only the three listed words reach the store; any other value is dropped here.
        if (std::find(appearances.begin(), appearances.end(), value) != appearances.end())
            m_store.settings.setAppearance(value);
    });
    std::vector<MenuPicker::Choice> shown;
    for (const char *choice : appearances)
        shown.push_back({choice, lookedUp(choice)});
    m_appearance->setChoices(std::move(shown));
    m_appearance->setAccessibleName(lookedUp("Appearance"));
    section->addRow(new FormRow(lookedUp("Appearance"), m_appearance));
    // The subscription covers changes made elsewhere, and the direct call after it fills the
    // picker for the first time. The same pair recurs for the other observed values in this form.
    m_subscriptions.push_back(m_store.settings.appearance().observe([this] { showAppearance(); }));
    showAppearance();

    m_menuCPU = formSwitch("Show whole machine CPU in tray");
    // By the time clicked arrives the switch has already flipped itself, so the stored value is
    // read back after the setter. If the store was off and stays off, a click flips the switch on
    // and showChecked puts it back to off.
    connect(m_menuCPU, &QAbstractButton::clicked, this, [this](bool on) {
        m_store.settings.setShowMenuCPU(on);
        showChecked(m_menuCPU, m_store.settings.showMenuCPU().get());
    });
    section->addRow(m_menuCPU);
    m_subscriptions.push_back(m_store.settings.showMenuCPU().observe(
        [this] { showChecked(m_menuCPU, m_store.settings.showMenuCPU().get()); }));
    showChecked(m_menuCPU, m_store.settings.showMenuCPU().get());

    m_login = formSwitch("Launch at login");
    connect(m_login, &QAbstractButton::clicked, this, [this](bool on) {
        // The setter may leave either login value unchanged, so the switch is set again from the
        // store instead of trusting the clicked state.
        m_store.settings.setLogin(on);
        showLogin();
    });
    section->addRow(m_login);
    m_loginFeedback = new LoginItemFeedback(m_store.login, m_store.settings);
    section->addRow(m_loginFeedback, true);
    // Two subscriptions feed one method because the switch shows a combination of both values;
    // following just one would leave it stale when the other changes.
    m_subscriptions.push_back(m_store.login.launchAtLogin.observe([this] { showLogin(); }));
    m_subscriptions.push_back(m_store.login.loginNeedsApproval.observe([this] { showLogin(); }));
    showLogin();

    m_notifications = formSwitch("Notify me about sustained issues");
    connect(m_notifications, &QAbstractButton::clicked, this, [this](bool on) {
        // The switch falls back to the stored setting right after the click. If the setting turns
        // on later, the subscription below moves the switch then.
        m_store.settings.setNotifications(on);
        showNotifications();
    });
    section->addRow(m_notifications);
    section->addCaption(
        lookedUp("High CPU, thermal pressure and fast fans. Silent, at most once per incident every 30 minutes."), 10);
    m_subscriptions.push_back(m_store.settings.notifications().observe([this] { showNotifications(); }));
    showNotifications();
}

// Its own section, ahead of the account's.
void SettingsView::buildUsage() {
    m_usage = new UsagePreference(*m_services.serviceClient, UsagePreference::detailText);
    m_form->addSection()->addRow(m_usage);
}

void SettingsView::buildCollection() {
    FormSection *section = m_form->addSection(lookedUp("Hall of Flame"));
    section->addCaption(lookedUp("Badges and records are stored locally. Optional cloud backup keeps a copy in your "
                                 "account. Daily local summaries cover 90 days."),
                        11, false);
    m_openCollection = formButton("Open collection", SheetButton::Look::bordered);
    connect(m_openCollection, &QAbstractButton::clicked, this, [this] { openCollection(); });
    section->addRow(leadingRow({m_openCollection}));
    m_resetCollection = formButton("Reset collection", SheetButton::Look::destructive);
    m_resetCollection->refuseReturn();
    connect(m_resetCollection, &QAbstractButton::clicked, this, [this] { resetCollection(); });
    section->addRow(leadingRow({m_resetCollection}));
}

void SettingsView::buildSensors() {
    // The section is kept in a member because showFans adds and removes rows in its group long
    // after this method has returned.
    m_sensors = m_form->addSection(lookedUp("Sensors & access"));
    m_fanReadings = FormRow::withValue(lookedUp("Fan readings"), QString());
    // Has to be in the section before showFans runs, which uses this row's index to place the fan
    // rows beneath it.
    m_sensors->addRow(m_fanReadings);
    m_sensors->addCaption(
        lookedUp("Fan support varies by computer. Speeds are read only; missing readings stay unavailable."), 10);
    m_grantAccess = formButton("Grant access to a project folder", SheetButton::Look::bordered);
    connect(m_grantAccess, &QAbstractButton::clicked, this, [this] { grantAccess(); });
    m_sensors->addRow(leadingRow({m_grantAccess}));
    // Follows the whole snapshot, so showFans also runs for snapshots in which the fans did not
    // change. That is why it reuses its rows instead of rebuilding them.
    m_subscriptions.push_back(m_store.monitoring.snapshot.observe([this] { showFans(); }));
    showFans();
}

void SettingsView::buildData() {
    FormSection *section = m_form->addSection(lookedUp("Your data and privacy"));

    // Fills m_historyWarningText through the reference parameter, so this line has to come before
    // the first showHistoryWarning, which writes to that label.
    m_historyWarning = warningRow(m_historyWarningText);
    section->addRow(m_historyWarning);
    m_subscriptions.push_back(m_store.monitoring.historyWarning.observe([this] { showHistoryWarning(); }));
    showHistoryWarning();
    m_settingsWarning = warningRow(m_settingsWarningText);
    section->addRow(m_settingsWarning);
    // Showing comes first, since revealing a row that is still hidden does nothing. The scroll
    // belongs to this callback alone: the direct call below shows a warning that already exists
    // without moving the form when it is built.
    m_subscriptions.push_back(m_store.messages.settingsWarning.observe([this] {
        showSettingsWarning();
        revealSettingsWarning();
    }));
    showSettingsWarning();

    section->addCaption(lookedUp("Seven days of process connections and actions, stored on this computer. Document, "
                                 "chat and code contents are never collected."),
                        11);
    m_clearHistory = formButton("Clear local history", SheetButton::Look::destructive);
    m_clearHistory->refuseReturn();
    connect(m_clearHistory, &QAbstractButton::clicked, this, [this] { clearHistory(); });
    section->addRow(leadingRow({m_clearHistory}));

    auto *ignoredContent = new QWidget;
    m_ignoredList = new QVBoxLayout(ignoredContent);
    m_ignoredList->setContentsMargins(0, 4, 0, 0);
    m_ignoredList->setSpacing(6);
    // The title is left empty because showIgnored writes it together with the count. It has to
    // remain a PaletteLabel: showIgnored casts the disclosure's label back to that type without a
    // check.
    m_ignored = new MetricDisclosureStyle(new PaletteLabel(GroupedForm::rowFont(), Palette::primary), ignoredContent);
    section->addRow(m_ignored);
    m_subscriptions.push_back(m_store.messages.ignored.observe([this] { showIgnored(); }));
    showIgnored();

    auto *actionContent = new QWidget;
    m_actionList = new QVBoxLayout(actionContent);
    m_actionList->setContentsMargins(0, 0, 0, 0);
    m_actionList->setSpacing(0);
    auto *actionsTitle = new PaletteLabel(GroupedForm::rowFont(), Palette::primary);
    // This title carries no count, so it is set once here and showActions leaves it alone. The
    // accessible label below reuses the translated text.
    actionsTitle->setText(lookedUp("Recent actions"));
    m_actions = new MetricDisclosureStyle(actionsTitle, actionContent);
    m_actions->setAccessibleLabel(actionsTitle->text());
    section->addRow(m_actions);
    m_subscriptions.push_back(m_store.messages.actions.observe([this] { showActions(); }));
    showActions();
}

void SettingsView::buildTaskbarFlame() {
    FormSection *section = m_form->addSection(lookedUp("The flame in your taskbar"));
    // The lambdas below capture this reference, which binds them to the DockFlame object and not
    // to the local name, so they stay valid after the method returns. The flame has to outlive the
    // view.
    DockFlame &flame = *m_services.dockFlame;
    m_dynamicFlame = flameSwitch(section, "React to my computer\u2019s activity", flame.dynamic(),
                                 [&flame](bool on) { flame.setDynamic(on); });
    m_keepInTaskbar = flameSwitch(section, "Keep in taskbar when the window closes", flame.keepInDock(),
                                  [&flame](bool on) { flame.setKeepInDock(on); });
    section->addCaption(
        lookedUp("Faces change after sustained readings. No constant animation, sound or taskbar bouncing."), 10);
}

// A switch that sets one of the taskbar flame's settings and follows it.
Switch *SettingsView::flameSwitch(FormSection *section, const char *english, const Observed<bool> &value,
                                  std::function<void(bool)> set) {
    // Both lambdas keep value by reference, so it must be an observed value that lives as long as
    // this view, not a temporary. The setter is moved into the click handler because it is needed
    // nowhere else.
    Switch *control = formSwitch(english);
    connect(control, &QAbstractButton::clicked, this, [control, &value, set = std::move(set)](bool on) {
        set(on);
        // Reads the value back after the setter, so the switch ends up showing what the flame kept
        // rather than what was clicked.
        showChecked(control, value.get());
    });
    section->addRow(control);
    m_subscriptions.push_back(value.observe([control, &value] { showChecked(control, value.get()); }));
    showChecked(control, value.get());
    return control;
}

// "Account & backup" and "Feedback", after the usage statistics.
void SettingsView::buildCloud() {
    // Gets the whole form instead of one section because it adds its sections itself; they land
    // wherever the form stands when this constructor runs, between the usage and update sections.
    m_cloud = new CloudSettings(*m_services.cloud, *m_form);
}

void SettingsView::buildUpdates() {
    FormSection *section = m_form->addSection(lookedUp("Software updates"));
    m_updates = new UpdateSettings(*m_services.updater);
    section->addRow(m_updates);
}

void SettingsView::buildMessageAndAbout() {
    // Kept as a section of its own so that showMessage can hide all of it, leaving no empty group
    // behind when there is no message.
    m_messageSection = m_form->addSection();
    m_message = settingsViewWrapped(Fonts::system(11), Palette::secondary, QString());
    m_messageSection->addRow(m_message);
    m_subscriptions.push_back(m_store.messages.settingsMessage.observe([this] { showMessage(); }));
    showMessage();

    FormSection *about = m_form->addSection();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *product = new PaletteLabel(Fonts::system(10), Palette::primary, PaletteLabel::Fit::line);
    product->setText(lookedUp("Caldrix"));
    layout->addWidget(product, 0, Qt::AlignVCenter);
    // The stretch takes up the spare width, which keeps the product name at the left edge and the
    // version at the right.
    layout->addStretch(1);
    // A build without a version of its own says so in the reader's language.
    const std::string &number = m_services.updater->version;
    auto *version = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line);
    version->setObjectName("settings-version");
    // Just the exact word "Development" is translated. A version such as "1.2" is shown as it
    // stands.
    version->setText(number == "Development" ? lookedUp("Development") : QString::fromStdString(number));
    layout->addWidget(version, 0, Qt::AlignVCenter);
    about->addRow(row);
}

// Showing the store -------------------------------------------------------------------

void SettingsView::showAppearance() {
    const std::string &current = m_store.settings.appearance().get();
    // Any other value follows the system.
    bool known = std::find(appearances.begin(), appearances.end(), current) != appearances.end();
    // The comparison is exact, so a stored "dark" matches nothing and the picker shows "System".
    // The fallback is the first entry of the array: reordering the array would change it.
    m_appearance->setCurrentValue(known ? current : appearances[0]);
}

// A login item that waits for approval counts as on.
void SettingsView::showLogin() {
    // With launchAtLogin false and loginNeedsApproval true the switch shows on. Without the second
    // value it would jump back to off after a click whose request is still waiting.
    showChecked(m_login, m_store.login.launchAtLogin.get() || m_store.login.loginNeedsApproval.get());
}

// On only once the desktop allowed alerts.
void SettingsView::showNotifications() {
    showChecked(m_notifications, m_store.settings.notifications().get());
}

void SettingsView::showFans() {
    // Brings the number of rows in line with the number of fans first, then rewrites the texts of
    // all rows. With three rows and one fan, two rows go from the end and the first gets new
    // texts; the surviving widgets are kept.
    const FanSnapshot &fans = m_store.monitoring.snapshot.get().fans;
    m_fanReadings->value()->setText(lookedUp(SettingsTexts::availability(fans.availability)));
    // Unless the readings are available the count is 0, whatever the list holds, so no speeds
    // stand beneath a line that says otherwise.
    std::size_t wanted = fans.availability == FanAvailability::available ? fans.fans.size() : 0;
    FormGroup *group = m_sensors->group();
    while (m_fanRows.size() > wanted) {
        // The group needs the pointer, so the row is removed there before the vector forgets it.
        // Both must shrink together, or the insert position computed below would be off.
        group->removeRow(m_fanRows.back());
        m_fanRows.pop_back();
    }
    while (m_fanRows.size() < wanted) {
        FormRow *row = FormRow::withValue(QString(), QString());
        // Counts from the readings row so that fans stay in list order: with that row at index 0
        // and two fan rows present, the next one goes to 0 + 1 + 2 = 3.
        group->insertRow(group->indexOf(m_fanReadings) + 1 + static_cast<int>(m_fanRows.size()), row);
        m_fanRows.push_back(row);
    }
    for (std::size_t index = 0; index < wanted; ++index) {
        const Fan &fan = fans.fans[index];
        // Empty when there is no maximum to show; the fixed ending takes its place below. Speed
        // and ending are looked up separately and joined without a space, so the ending has to
        // bring its own separator.
        std::optional<std::string> maximum = SettingsTexts::fanMaximum(fan.maximum);
        m_fanRows[index]->label()->setText(lookedUp(SettingsTexts::fanLabel(fan)));
        m_fanRows[index]->value()->setText(lookedUp(SettingsTexts::fanSpeed(fan.rpm)) +
                                           lookedUp(maximum ? *maximum : " \u00b7 maximum unknown"));
    }
}

void SettingsView::showHistoryWarning() {
    const std::optional<std::string> &warning = m_store.monitoring.historyWarning.get();
    // The engine's save warning carries a path: plain text only.
    m_historyWarningText->setText(warning ? lookedUp(*warning) : QString());
    m_historyWarning->setVisible(warning.has_value());
}

// The switch whose change could not be saved is likely far above the
// warning: the form scrolls to it once the layout has made room for it.
void SettingsView::revealSettingsWarning() {
    // A zero timer runs once control is back in the event loop, after the row has been made
    // visible. Passing this as context cancels the call if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The warning may have been cleared before the timer fired. isVisibleTo asks whether the
        // row is hidden within this view, so the answer doesn't depend on the window being on
        // screen.
        if (m_settingsWarning->isVisibleTo(this))
            m_form->ensureWidgetVisible(m_settingsWarning);
    });
}

void SettingsView::showSettingsWarning() {
    const std::optional<std::string> &warning = m_store.messages.settingsWarning.get();
    m_settingsWarningText->setText(warning ? lookedUp(*warning) : QString());
    // Hiding the row is what releases its space; the timer callback in revealSettingsWarning
    // relies on this same state to decide whether to scroll.
    m_settingsWarning->setVisible(warning.has_value());
}

void SettingsView::showIgnored() {
    const std::map<std::string, Date> &ignored = m_store.messages.ignored.get();
    // The cast holds because buildData created this label as a PaletteLabel. The count is part of
    // the title, so the title and the accessible label are both renewed whenever the map changes.
    static_cast<PaletteLabel *>(m_ignored->label())->setText(lookedUp(SettingsTexts::ignoredTitle(ignored.size())));
    m_ignored->setAccessibleLabel(lookedUp(SettingsTexts::ignoredTitle(ignored.size())));
    for (const IgnoredRow &row : m_ignoredRows) {
        // IgnoredRow doesn't store the row widget itself; it is the parent that the kind label
        // received from the row's layout. Putting another widget between the two would make this
        // remove the wrong one.
        QWidget *shown = row.kind->parentWidget();
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it would stand beside the new rows until then.
        m_ignoredList->removeWidget(shown);
        shown->hide();
        shown->deleteLater(); // a Restore may be what changed the map
    }
    // Drops the pointers to rows that are about to be deleted before new ones are added, so
    // ignoredRows() lists just the current widgets.
    m_ignoredRows.clear();
    // The map's order is the keys' byte order; the keys are never shown.
    for (const auto &[key, date] : ignored) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *kind = new PaletteLabel(Fonts::system(11), Palette::primary);
        kind->setText(lookedUp(SettingsTexts::ignoredKind(key)));
        layout->addWidget(kind, 1, Qt::AlignVCenter);
        auto *restore = new SmallPushButton;
        restore->setText(lookedUp("Restore"));
        // The key is copied into the handler because the map entry may be gone by the time of the
        // click. The copy also outlasts the unignore call itself, which can lead back into this
        // method while the button's deletion is still pending.
        connect(restore, &QAbstractButton::clicked, this, [this, key = key] { m_store.pages.unignore(key); });
        layout->addWidget(restore, 0, Qt::AlignVCenter);
        m_ignoredList->addWidget(row);
        m_ignoredRows.push_back({key, kind, restore});
    }
    // With an empty map the whole disclosure disappears, title included.
    m_ignored->setVisible(!ignored.empty());
}

void SettingsView::showActions() {
    const std::vector<HistoryRecord> &actions = m_store.messages.actions.get();
    // Deleting a layout item leaves its widget alive, so both are deleted, the widget first
    // because it is reached through the item. Immediate deletion works here, unlike in
    // showIgnored, because these rows hold only labels and no button whose click could still be
    // running.
    while (QLayoutItem *item = m_actionList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Takes the leading records in the store's own order: of 40 records the first 15 are shown, of
    // 3 all 3. The explicit type lets the list's size and the int limit be compared.
    std::size_t shown = std::min<std::size_t>(actions.size(), recentActionLimit);
    for (std::size_t index = 0; index < shown; ++index) {
        const HistoryRecord &record = actions[index];
        auto *row = new QWidget;
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 4, 0, 4);
        lines->setSpacing(4);
        lines->addWidget(
            settingsViewWrapped(Fonts::system(11, QFont::Medium), Palette::primary, lookedUp(record.title)));
        lines->addWidget(settingsViewWrapped(Fonts::system(10), Palette::secondary, lookedUp(record.detail)));
        lines->addWidget(
            settingsViewWrapped(Fonts::system(9), Palette::tertiaryText,
                                QString::fromStdString(record.date.localized(DateStyle::long_, TimeStyle::omitted))));
        m_actionList->addWidget(row);
    }
    // Tests the full list, not the rows built, which comes to the same thing as long as
    // recentActionLimit is above zero.
    m_actions->setVisible(!actions.empty());
}

// Reads the texts back from the widgets and not from the store, so the result reflects the row
// limit and the translation.
std::vector<std::vector<QString>> SettingsView::recentActionTexts() const {
    std::vector<std::vector<QString>> rows;
    for (int index = 0; index < m_actionList->count(); ++index) {
        std::vector<QString> texts;
        // The labels come back in the order showActions added them: title, detail, date. The cast
        // skips widgets that are not labels, so adding another PaletteLabel to a row would
        // lengthen its entry here.
        for (QWidget *line : m_actionList->itemAt(index)->widget()->findChildren<QWidget *>())
            if (auto *label = dynamic_cast<PaletteLabel *>(line))
                texts.push_back(label->text());
        rows.push_back(std::move(texts));
    }
    return rows;
}

void SettingsView::showMessage() {
    const std::optional<std::string> &message = m_store.messages.settingsMessage.get();
    m_message->setText(message ? lookedUp(*message) : QString());
    // Hides the section and not just the label; the text is cleared as well, so no old message
    // lingers in the hidden label.
    m_messageSection->setVisible(message.has_value());
}

// Actions -----------------------------------------------------------------------------

void SettingsView::openCollection() {
    // The page is chosen before the window is opened, so the main window comes up with the hall
    // already selected. If no opener has been set, the page still changes and nothing is opened.
    m_store.pages.showPage(Page::hall);
    if (const std::function<void()> &open = m_store.windows.openMain.get())
        open();
}

// Expects the English texts and looks them up itself, so callers pass them untranslated.
bool SettingsView::confirmed(const std::string &title, const std::string &message, const std::string &action) {
    QuitAlert alert;
    alert.message = lookedUp(title).toStdString();
    alert.informative = lookedUp(message).toStdString();
    // The order matters: Cancel is index 0 and the action index 1, the value tested below.
    // Swapping the two would run the action on Cancel.
    alert.buttons = {lookedUp("Cancel").toStdString(), lookedUp(action).toStdString()};
    // A dismissed alert returns no index, and an empty optional is not equal to 1, so dismissing
    // counts as cancelling.
    return m_services.confirm(alert) == 1;
}

void SettingsView::resetCollection() {
    // The adjacent literals join into a single string before the lookup, so the message is looked
    // up as one whole text.
    if (confirmed("Reset Hall of Flame?",
                  "Deletes all earned badges, progress, personal records and weekly summaries from this copy of the "
                  "app. This cannot be undone.",
                  "Reset collection"))
        m_store.collection.reset();
}

void SettingsView::clearHistory() {
    // The store is touched only after the action button was chosen; what gets deleted is decided
    // by the store's clearHistory, so this text has to be kept in step with it.
    if (confirmed("Clear local history?",
                  "Deletes saved attribution, action history, ignored findings and battery history. Live monitoring "
                  "continues.",
                  "Clear history"))
        m_store.settings.clearHistory();
}

void SettingsView::grantAccess() {
    // Cancelling the chooser yields no folder, and then nothing is granted. There is no further
    // confirmation, as picking the folder is itself the consent.
    if (std::optional<std::string> folder =
            m_services.chooseFolder(lookedUp("Grant access to a project folder"), lookedUp("Allow access")))
        m_store.settings.grantProjectAccess(*folder);
}

// Shown and hidden --------------------------------------------------------------------

void SettingsView::showEvent(QShowEvent *event) {
    // Runs on each show, not just the first, so the steps here must bear repeating. When the view
    // is itself the window, the size fixed in the constructor already applies and the frame step
    // is skipped.
    QWidget::showEvent(event);
    // The window around this content keeps its size.
    if (QWidget *frame = window(); frame != this)
        frame->setFixedSize(formWidth, formHeight);
    m_store.windows.setSettingsVisible(true);
    // The login state can change outside the app while the form is hidden, so it is asked for
    // again; a changed value arrives through the subscriptions that call showLogin.
    m_store.settings.refreshLoginStatus();
    m_store.pages.publishLatest();
}

void SettingsView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Reported before the flame is asked to refresh, so the store already counts the settings as
    // hidden by then. The flame pointer needs no check because the constructor filled it.
    m_store.windows.setSettingsVisible(false);
    // Decided once the window is gone from the desktop's list.
    m_services.dockFlame->refreshPresenceSoon();
}

} // namespace caldrix
