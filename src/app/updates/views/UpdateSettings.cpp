/*
 * Builds the rows of the settings section once and afterwards only rewrites their contents from
 * the updater. The constructor takes one of two paths: a private preview gets a single label and
 * nothing else, otherwise build() makes the rows, observers are attached, and refresh() copies the
 * updater's state into the widgets. Clicks go to the updater, and what the rows show is read back
 * from it.
 */
#include "app/updates/views/UpdateSettings.h"

#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/GroupedForm.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Switch.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "core/base/DataFolder.h"
#include "core/text/DateFormatting.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace caldrix {

namespace {

PaletteLabel *updateSettingsLine(double size, AdaptiveColor color, QWidget *parent) {
    return new PaletteLabel(Fonts::system(size), color, PaletteLabel::Fit::wrap, parent);
}

} // namespace

UpdateSettings::UpdateSettings(AppUpdater &updater, QWidget *parent) : QWidget(parent), m_updater(updater) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Returning early leaves every other row pointer null and attaches no observer, so refresh(),
    // which uses those pointers unchecked, cannot run in a preview.
    if (AppData::privatePreview()) {
        m_preview = updateSettingsLine(11, Palette::secondary, this);
        m_preview->setText(lookedUp("Private preview. Public updates are disabled in this copy."));
        stack->addWidget(m_preview);
        return;
    }
    // The rows must exist before anything is observed, because each observer calls refresh(). The
    // call at the end gives the rows their first contents.
    build();
    for (const auto *property : {&m_updater.automaticEnabled, &m_updater.sessionInProgress,
                                 &m_updater.canCheckForUpdates, &m_updater.startFailed})
        m_subscriptions.push_back(property->observe([this] { refresh(); }));
    m_subscriptions.push_back(m_updater.message.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_updater.lastChecked.observe([this] { refresh(); }));
    refresh();
}

void UpdateSettings::build() {
    auto *stack = static_cast<QVBoxLayout *>(layout());
    m_automatic = new Switch(lookedUp("Automatically check for updates"), this);
    m_automatic->setFont(GroupedForm::rowFont());
    clickablePointer(m_automatic);
    // The switch shows what the engine holds afterwards, not the click.
    connect(m_automatic, &QAbstractButton::clicked, this, [this](bool on) {
        // refresh() is called directly, so the switch goes back to the updater's state even when
        // setAutomatic() changed nothing and no observer ran.
        m_updater.setAutomatic(on);
        refresh();
    });
    stack->addWidget(m_automatic);
    m_caption = updateSettingsLine(10, Palette::secondary, this);
    m_caption->setText(lookedUp("Checks daily. Updates download and install inside the app, then it restarts. "
                                "Your settings stay. No process data is sent."));
    stack->addWidget(m_caption);
    m_status = updateSettingsLine(11, Palette::primary, this);
    stack->addWidget(m_status);
    m_lastChecked = updateSettingsLine(10, Palette::secondary, this);
    stack->addWidget(m_lastChecked);
    m_check = new SheetButton(SheetButton::Look::bordered, this);
    clickablePointer(m_check);
    connect(m_check, &QAbstractButton::clicked, this, [this] { checkForUpdates(m_updater); });
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_check);
    buttonRow->addStretch(1);
    stack->addLayout(buttonRow);
}

void UpdateSettings::refresh() {
    {
        // Updates that cannot start check nothing: the switch says so
        // beside the message that tells why, rather than showing on.
        QSignalBlocker quiet(m_automatic);
        // setChecked() emits toggled() on a change; the blocker keeps an update made here from
        // looking like a user's action.
        m_automatic->setChecked(m_updater.automaticShown());
        m_automatic->setEnabled(m_updater.automaticOffered());
    }
    m_status->setText(lookedUp(m_updater.message.get()));
    const std::optional<Date> &checked = m_updater.lastChecked.get();
    // Without a date the label keeps its old text and is only hidden, so visibility decides
    // whether the row counts.
    if (checked)
        m_lastChecked->setText(
            lookedUp("Last checked " + checked->localized(DateStyle::abbreviated, TimeStyle::shortened)));
    m_lastChecked->setVisible(checked.has_value());
    bool session = m_updater.sessionInProgress.get();
    m_check->setText(lookedUp(session ? "View update" : "Check for Updates"));
    // A running session keeps the button usable even while canCheckForUpdates is false, since it
    // then reads "View update".
    m_check->setEnabled(session || m_updater.canCheckForUpdates.get());
    updateGeometry();
}

QStringList UpdateSettings::shownRows() const {
    QStringList rows;
    if (m_preview) {
        rows << m_preview->text();
        return rows;
    }
    rows << m_automatic->text() << m_caption->text() << m_status->text();
    // isHidden() asks about the label's own flag. isVisible() would also be false while a parent
    // is not yet shown, and the row would be missing.
    if (!m_lastChecked->isHidden())
        rows << m_lastChecked->text();
    rows << m_check->text();
    return rows;
}

void UpdateSettings::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Show events come again after each hide, so start() is called more than once in the widget's
    // life.
    m_updater.start();
}

} // namespace caldrix
