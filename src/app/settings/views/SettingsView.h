#pragma once

#include "app/base/Observed.h"

#include <concepts>
#include <functional>
#include <optional>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace caldrix {

class AppUpdater;
class CloudSettings;
class CloudStore;
class FormRow;
class DockFlame;
class FlameCollectionStore;
class FormSection;
class GroupedForm;
class LoginItemFeedback;
class MenuPicker;
class MetricDisclosureStyle;
class PageActions;
class PaletteLabel;
class ServiceClient;
class SettingsActions;
class SheetButton;
class StoreLogin;
class StoreMessages;
class StoreMonitoring;
class StoreWindows;
class Switch;
class UsagePreference;
class UpdateSettings;
struct QuitAlert;

// What the settings form asks of the desktop; each empty member takes the
// real one.
struct SettingsServices {
    // A confirmation: the index of the chosen button, none when dismissed
    // (showQuitAlert).
    std::function<std::optional<int>(const QuitAlert &)> confirm;
    // A folder the person picks, none when cancelled (chooseFolder).
    std::function<std::optional<std::string>(const QString &title, const QString &prompt)> chooseFolder;
    // The taskbar flame its two switches set (DockFlame::shared).
    DockFlame *dockFlame = nullptr;
    // The usage-statistics choice (ServiceClient::shared).
    ServiceClient *serviceClient = nullptr;
    // The updater the "Software updates" section shows (AppUpdater::shared).
    AppUpdater *updater = nullptr;
    // The cloud account the "Account & backup" section shows (CloudStore::shared).
    CloudStore *cloud = nullptr;
};

// What the settings form reads of the store and asks of it. Of the windows it
// sets only its own visibility; the collection is the one "Reset collection"
// empties.
struct SettingsStore {
    const StoreMonitoring &monitoring;
    const StoreLogin &login;
    const StoreMessages &messages;
    StoreWindows &windows;
    PageActions &pages;
    SettingsActions &settings;
    FlameCollectionStore &collection;

    template <class Store>
    requires std::derived_from<Store, SettingsActions> SettingsStore(Store &store)
        : monitoring(store), login(store), messages(store), windows(store), pages(store), settings(store),
          collection(store.collection()) {}
    SettingsStore(const StoreMonitoring &monitoring, const StoreLogin &login, const StoreMessages &messages,
                  StoreWindows &windows, PageActions &pages, SettingsActions &settings,
                  FlameCollectionStore &collection)
        : monitoring(monitoring), login(login), messages(messages), windows(windows), pages(pages), settings(settings),
          collection(collection) {}
};

// The settings window's content: a grouped form over the store, fixed at 500
// x 650. It keeps nothing of its own: each control shows the store's value
// and hands changes to the store, and the rows that depend on data (fans,
// the history and settings warnings, ignored findings, recent actions, the settings
// message) come and go with it. The interface language is not followed here:
// the window builds new content when it changes.
class SettingsView : public QWidget {
public:
    explicit SettingsView(SettingsStore store, SettingsServices services = {}, QWidget *parent = nullptr);
    ~SettingsView() override;

    static constexpr int formWidth = 500;
    static constexpr int formHeight = 650;
    static constexpr int recentActionLimit = 15;

    GroupedForm *form() const { return m_form; }
    MenuPicker *languagePicker() const { return m_language; }
    MenuPicker *appearancePicker() const { return m_appearance; }
    Switch *menuCPUSwitch() const { return m_menuCPU; }
    Switch *loginSwitch() const { return m_login; }
    LoginItemFeedback *loginFeedback() const { return m_loginFeedback; }
    Switch *notificationSwitch() const { return m_notifications; }
    Switch *dynamicFlameSwitch() const { return m_dynamicFlame; }
    Switch *keepInTaskbarSwitch() const { return m_keepInTaskbar; }
    SheetButton *openCollectionButton() const { return m_openCollection; }
    SheetButton *resetCollectionButton() const { return m_resetCollection; }
    FormRow *fanReadings() const { return m_fanReadings; }
    const std::vector<FormRow *> &fanRows() const { return m_fanRows; }
    SheetButton *grantAccessButton() const { return m_grantAccess; }
    QWidget *historyWarning() const { return m_historyWarning; }
    // Shown while the settings cannot be saved.
    QWidget *settingsWarning() const { return m_settingsWarning; }
    SheetButton *clearHistoryButton() const { return m_clearHistory; }
    // The disclosures stand in the form only while they have rows.
    MetricDisclosureStyle *ignoredFindings() const { return m_ignored; }
    MetricDisclosureStyle *recentActions() const { return m_actions; }
    // The ignored findings' rows, in the order shown: each kind label with its
    // "Restore" button.
    struct IgnoredRow {
        std::string key;
        PaletteLabel *kind;
        QAbstractButton *restore;
    };
    const std::vector<IgnoredRow> &ignoredRows() const { return m_ignoredRows; }
    // The recent actions' rows: title, detail and date, as shown.
    std::vector<std::vector<QString>> recentActionTexts() const;
    FormSection *messageSection() const { return m_messageSection; }
    PaletteLabel *message() const { return m_message; }

    // The steps of the buttons.
    void openCollection();
    void resetCollection();
    void grantAccess();
    void clearHistory();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildPreferences();
    void buildTaskbarFlame();
    Switch *flameSwitch(FormSection *section, const char *english, const Observed<bool> &value,
                        std::function<void(bool)> set);
    void buildUsage();
    void buildCollection();
    void buildSensors();
    void buildData();
    void buildCloud();
    void buildUpdates();
    void buildMessageAndAbout();
    void showAppearance();
    void showLogin();
    void showNotifications();
    void showFans();
    void showHistoryWarning();
    void showSettingsWarning();
    void revealSettingsWarning();
    void showIgnored();
    void showActions();
    void showMessage();
    bool confirmed(const std::string &title, const std::string &message, const std::string &action);

    SettingsStore m_store; // Its parts not owned.
    SettingsServices m_services;
    GroupedForm *m_form;
    MenuPicker *m_language = nullptr;
    MenuPicker *m_appearance = nullptr;
    Switch *m_menuCPU = nullptr;
    Switch *m_login = nullptr;
    LoginItemFeedback *m_loginFeedback = nullptr;
    Switch *m_notifications = nullptr;
    Switch *m_dynamicFlame = nullptr;
    Switch *m_keepInTaskbar = nullptr;
    UsagePreference *m_usage = nullptr;
    SheetButton *m_openCollection = nullptr;
    SheetButton *m_resetCollection = nullptr;
    FormSection *m_sensors = nullptr;
    FormRow *m_fanReadings = nullptr;
    std::vector<FormRow *> m_fanRows; // Owned by the sensors' group.
    SheetButton *m_grantAccess = nullptr;
    QWidget *m_historyWarning = nullptr;
    PaletteLabel *m_historyWarningText = nullptr;
    QWidget *m_settingsWarning = nullptr;
    PaletteLabel *m_settingsWarningText = nullptr;
    SheetButton *m_clearHistory = nullptr;
    MetricDisclosureStyle *m_ignored = nullptr;
    QVBoxLayout *m_ignoredList = nullptr;
    std::vector<IgnoredRow> m_ignoredRows;
    MetricDisclosureStyle *m_actions = nullptr;
    QVBoxLayout *m_actionList = nullptr;
    CloudSettings *m_cloud = nullptr; // Owned by the form.
    UpdateSettings *m_updates = nullptr;
    FormSection *m_messageSection = nullptr;
    PaletteLabel *m_message = nullptr;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
