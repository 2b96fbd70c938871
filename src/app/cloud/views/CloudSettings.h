#pragma once

#include "app/base/Observed.h"
#include "core/base/Date.h"

#include <functional>
#include <optional>
#include <QObject>
#include <string>
#include <vector>

class QAbstractButton;
class QTimer;
class QWidget;

namespace caldrix {

class BackupChoices;
class CloudPrimaryButton;
class CloudStore;
class FormRow;
class FormSection;
class GroupedForm;
class PaletteLabel;
class SelectableText;
class SheetButton;
class TextButton;

// What the account settings need from the system; each empty member takes
// the real one.
struct CloudSettingsServices {
    std::optional<std::string> endpoint;  // the service's base URL: the build's
    std::optional<bool> secretsEncrypted; // SecretStore::shared().encrypted()
    // Asks before a restore, over the settings window; answered(true) for
    // "Restore history". A window-modal message box when empty.
    std::function<void(QWidget *over, std::function<void(bool restore)> answered)> confirmRestore;
    std::function<void()> openFeedback; // CloudWindows::feedback
    std::function<Date()> now;          // the wall clock
};

// The settings form's "Account & backup" and "Feedback" sections over the
// cloud store. They keep no account state: every row shows the store and
// every button starts one of its operations, whose outcome comes back
// through the store's message. All rows are made once; those that do not
// apply are hidden.
class CloudSettings : public QObject {
public:
    // Adds the two sections at the end of form, which owns them.
    CloudSettings(CloudStore &cloud, GroupedForm &form, CloudSettingsServices services = {});
    ~CloudSettings() override;

    static constexpr const char *secretsNote =
        "No keyring is available on this computer. Your cloud sign-in and installation key are stored unencrypted "
        "in Caldrix\u2019s data folder.";

    FormSection *accountSection() const { return m_account; }
    CloudPrimaryButton *signInButton() const { return m_signIn; }
    FormRow *accountRow() const { return m_accountRow; }
    BackupChoices *choices() const { return m_choices; }
    FormRow *backupRow() const { return m_backupRow; }
    SheetButton *switchModeButton() const { return m_switchMode; }
    SheetButton *turnOffButton() const { return m_turnOff; }
    FormRow *lastBackupRow() const { return m_lastBackup; }
    SheetButton *syncButton() const { return m_sync; }
    SheetButton *devicesButton() const { return m_openAccount; }
    SheetButton *restoreButton() const { return m_restore; }
    SheetButton *signInAgainButton() const { return m_signInAgain; }
    SheetButton *disconnectButton() const { return m_disconnect; }
    SheetButton *sendFeedbackButton() const { return m_sendFeedback; }
    SelectableText *messageLine() const { return m_message; }
    PaletteLabel *secretsNoteLabel() const { return m_secrets; }
    TextButton *privacyLink() const { return m_privacy; } // none without a base URL
    // Each device row as shown: its symbol, name and status.
    struct DeviceRow {
        std::string symbol;
        QString name;
        QString status;
    };
    const std::vector<DeviceRow> &deviceRows() const { return m_deviceTexts; }
    bool confirmingRestore() const { return m_confirmRestore; }

private:
    void buildSignedOut();
    void buildSignedIn();
    void buildFooter();
    void buildFeedback();
    void askRestore();
    void show();
    void showDevices();
    void showLastBackup();
    std::string mode() const;

    CloudStore &m_cloud; // Not owned.
    CloudSettingsServices m_services;
    bool m_confirmRestore = false;

    FormSection *m_account;
    FormSection *m_feedback = nullptr;
    PaletteLabel *m_intro = nullptr;
    QWidget *m_signInRow = nullptr;
    CloudPrimaryButton *m_signIn = nullptr;
    FormRow *m_accountRow = nullptr;
    PaletteLabel *m_oneAccount = nullptr;
    BackupChoices *m_choices = nullptr;
    FormRow *m_backupRow = nullptr;
    QWidget *m_switchRow = nullptr;
    SheetButton *m_switchMode = nullptr;
    QWidget *m_turnOffRow = nullptr;
    SheetButton *m_turnOff = nullptr;
    PaletteLabel *m_sharedNote = nullptr;
    FormRow *m_lastBackup = nullptr;
    QWidget *m_syncRow = nullptr;
    SheetButton *m_sync = nullptr;
    SheetButton *m_openAccount = nullptr;
    QWidget *m_devices = nullptr;
    std::vector<DeviceRow> m_deviceTexts;
    QWidget *m_restoreRow = nullptr;
    SheetButton *m_restore = nullptr;
    QWidget *m_signInAgainRow = nullptr;
    SheetButton *m_signInAgain = nullptr;
    QWidget *m_disconnectRow = nullptr;
    SheetButton *m_disconnect = nullptr;
    SelectableText *m_message = nullptr;
    PaletteLabel *m_secrets = nullptr;
    TextButton *m_privacy = nullptr;
    SheetButton *m_sendFeedback = nullptr;
    QTimer *m_clock; // Owned, as a child.
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
