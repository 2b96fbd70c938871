#pragma once

#include "app/base/Observed.h"

#include <optional>
#include <QDialog>
#include <string>
#include <vector>

class QWidget;

namespace caldrix {

class BackupChoices;
class CloudPrimaryButton;
class CloudStore;
class SelectableText;
class Spinner;
class SymbolButton;
class TextButton;

// The sheet that walks through the cloud backup on one page: signed out it
// explains the backup and offers the browser sign-in; once the store holds
// credentials the backup choices take that place. It keeps no state of its
// own and touches the store only through its sign-in button.
class CloudBackupSetup : public QDialog {
public:
    // endpoint: the privacy link's base URL, the build's when absent.
    CloudBackupSetup(CloudStore &cloud, QWidget *parent = nullptr, std::optional<std::string> endpoint = std::nullopt);

    static constexpr int sheetWidth = 450;

    CloudPrimaryButton *signInButton() const { return m_signIn; }
    Spinner *spinner() const { return m_spinner; }
    BackupChoices *choices() const { return m_choices; }
    SelectableText *messageLine() const { return m_message; }
    TextButton *privacyLink() const { return m_privacy; } // none without a base URL
    SymbolButton *closeButton() const { return m_close; }
    // The signed-out step: mascot row, explanation and sign-in row.
    QWidget *signInStep() const { return m_signInStep; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    CloudStore &m_cloud; // Not owned.
    QWidget *m_signInStep;
    Spinner *m_spinner;
    CloudPrimaryButton *m_signIn;
    BackupChoices *m_choices;
    SelectableText *m_message;
    TextButton *m_privacy = nullptr;
    SymbolButton *m_close;
    std::vector<Subscription> m_subscriptions;
};

} // namespace caldrix
