/*
 * Builds the usage-statistics row and redraws it from the service client. The constructor lays out
 * the widgets, subscribes one redraw to three client values and draws once. A click goes through
 * flip, which hands the new state to the client and remembers whether it was refused. show then
 * works out the switch and the note afresh, so the row keeps no copy of the choice, only the
 * outcome of the last flip.
 */
#include "app/settings/views/UsagePreference.h"

#include "app/cloud/ServiceClient.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/Switch.h"
#include "app/flame/views/HallInfoButton.h"
#include "app/text/AppLocalization.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// Made without a parent: the layout it is added to hands it to the row widget, which then owns it.
PaletteLabel *label(QFont font, AdaptiveColor color, PaletteLabel::Fit fit, const QString &usagePreferenceText = {}) {
    auto *shown = new PaletteLabel(std::move(font), color, fit);
    shown->setText(usagePreferenceText);
    return shown;
}

} // namespace

UsagePreference::UsagePreference(ServiceClient &client, std::string privacy, QWidget *parent)
    : QWidget(parent), m_client(client), m_privacy(std::move(privacy)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(3);
    titleRow->addWidget(label(Fonts::system(12, QFont::Medium), Palette::primary, PaletteLabel::Fit::line,
                              lookedUp("Usage statistics")),
                        0, Qt::AlignVCenter);
    m_info = new HallInfoButton("Shared only if you choose", m_privacy, {popoverWidth, 18, "About usage statistics"});
    titleRow->addWidget(m_info, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    lines->addLayout(titleRow);
    lines->addWidget(label(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::elide,
                           lookedUp("Optional \u00b7 app version and days used")));
    row->addLayout(lines, 1);

    // The switch's label is its accessible name only.
    m_switch = new Switch(QString());
    m_switch->setAccessibleName(lookedUp("Share basic usage statistics"));
    // clicked comes from activating the button, not from setChecked, so a redraw never returns
    // here as a flip.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) { flip(on); });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addLayout(row);

    m_note = label(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::wrap);
    column->addWidget(m_note);

    // The callbacks use m_switch and m_note, so both must exist before the subscriptions are made.
    m_telemetry = m_client.telemetry.observe([this] { show(); });
    m_pending = m_client.consentPending.observe([this] { show(); });
    m_unsaved = m_client.unsaved.observe([this] { show(); });
    show();
}

bool UsagePreference::showingDetails() const {
    return m_info->presented();
}

void UsagePreference::flip(bool on) {
    m_refused = !m_client.setTelemetry(on);
    // The click has already toggled the switch, so after a refusal this redraw puts it back to the
    // client's value. m_refused is a plain member and notifies nobody when it changes.
    show();
}

// A build without a service offers no choice. Otherwise a failed flip
// outranks a choice not yet saved, which outranks one not yet sent: each
// later state still holds the earlier ones' meaning.
void UsagePreference::show() {
    const bool available = m_client.serviceAvailable();
    {
        QSignalBlocker quiet(m_switch);
        m_switch->setChecked(available && m_client.telemetry.get());
        m_switch->setEnabled(available);
    }
    const char *note = nullptr;
    if (!available)
        note = noServiceNote;
    else if (m_refused)
        note = refusedNote;
    else if (m_client.unsaved.get())
        note = unsavedNote;
    else if (m_client.consentPending.get())
        note = pendingNote;
    // Compares pointers, not text, which works because note was assigned from these same
    // constants. With no note the colour falls to warningText, unseen since the label is hidden.
    m_note->setColor(note == pendingNote || note == noServiceNote ? Palette::secondary : Palette::warningText);
    m_note->setText(note == nullptr ? QString() : lookedUp(note));
    m_note->setVisible(note != nullptr);
}

} // namespace caldrix
