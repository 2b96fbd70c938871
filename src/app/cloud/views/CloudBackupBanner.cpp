/*
 * Decides whether the invitation card shows, which of its two stages it words, and when it comes
 * back after a snooze. Changes of the store's credentials or busy state, the close control and a
 * one-shot timer all lead to evaluate(), which reads everything afresh. A snooze lives in the user
 * defaults as an end time and a stage, so it is judged against the clock and the current stage
 * each time. The constructor must fill the empty services before its closing evaluate(), which
 * uses them unchecked.
 */
#include "app/cloud/views/CloudBackupBanner.h"

#include "app/cloud/CloudStore.h"
#include "app/cloud/views/BackupChoices.h"
#include "app/cloud/views/CloudBackupSetup.h"
#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/text/AppLocalization.h"
#include "core/base/WallClock.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace caldrix {

namespace {

// The card's fill and hairline in the accent.
class BannerCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor orange = Palette::orange.in(this);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), 12), Palette::withOpacity(orange, 0.055));
        // Stroked inside the edge.
        painter.setPen(QPen(Palette::withOpacity(orange, 0.14), 1));
        // The pen is 1 wide and centred on its path, so half of it would fall outside the widget
        // without the inset of 0.5. The radius shrinks by the same half, 12 - 0.5 = 11.5, to keep
        // the line parallel to the fill's edge.
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }
};

} // namespace

CloudBackupBanner::CloudBackupBanner(CloudStore &cloud, bool rendering, CloudBannerServices services, QWidget *parent)
    : QWidget(parent), m_cloud(cloud), m_rendering(rendering), m_services(std::move(services)), m_card(new BannerCard),
      m_title(new PaletteLabel(Fonts::rounded(12, QFont::DemiBold), Palette::primary)),
      m_body(new PaletteLabel(Fonts::system(11), Palette::secondary)), m_main(new CloudPrimaryButton),
      m_close(new SymbolButton("xmark", 10, Palette::secondary)), m_snoozeEnd(new QTimer(this)) {
    if (m_services.defaults == nullptr)
        m_services.defaults = &UserDefaults::standard();
    if (!m_services.now)
        m_services.now = [] { return WallClock::now().unixSeconds(); };
    // The default sheet is opened without blocking and deletes itself on closing. m_setup is a
    // QPointer and turns null then, so the next openSetup() makes a new sheet.
    if (!m_services.makeSetup)
        m_services.makeSetup = [](CloudStore &store, QWidget *window) -> QDialog * {
            auto *sheet = new CloudBackupSetup(store, window);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
            return sheet;
        };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 10, 20, 2);
    outer->addWidget(m_card);
    auto *row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(makeMascot(MascotMood::calm, "", false, QSize(28, 36)), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title->setText(lookedUp("Keep your history. Even on your next computer."));
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);
    connect(m_main, &QAbstractButton::clicked, this, [this] { openSetup(); });
    row->addWidget(m_main, 0, Qt::AlignVCenter);
    m_close->setFixedSize(20, 20);
    m_close->setToolTip(lookedUp("Remind me in a week").toHtmlEscaped());
    m_close->setAccessibleName(lookedUp("Remind me in a week"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { snooze(); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    m_snoozeEnd->setSingleShot(true);
    connect(m_snoozeEnd, &QTimer::timeout, this, [this] { evaluate(); });
    // Taken before the observers are added, so that the first change is compared with the real
    // mode at start.
    m_lastMode = mode();
    auto changed = [this] {
        // Backup turned on closes the sheet, whatever made it so.
        std::string now = mode();
        // Signing in to an account with backup off goes from "off" to "off", so the sheet stays
        // open for the choice that follows; "off" to "private" closes it.
        if (now != m_lastMode && now != "off" && m_setup)
            m_setup->close();
        m_lastMode = now;
        evaluate();
    };
    m_subscriptions.push_back(m_cloud.credentials.observe(changed));
    m_subscriptions.push_back(m_cloud.busy.observe([this] { evaluate(); }));
    evaluate();
}

// The default sheet is a child of the window, not of the banner, and would outlive it.
CloudBackupBanner::~CloudBackupBanner() {
    if (m_setup)
        m_setup->deleteLater();
}

std::string CloudBackupBanner::mode() const {
    const std::optional<CloudCredentials> &credentials = m_cloud.credentials.get();
    return credentials ? credentials->mode : "off";
}

std::string CloudBackupBanner::stage() const {
    return m_cloud.credentials.get() ? "backup" : "sign-in";
}

bool CloudBackupBanner::wanted() const {
    if (mode() != "off")
        return false;
    if (m_rendering)
        return true;
    if (!m_cloud.serviceAvailable())
        return false;
    UserDefaults &defaults = *m_services.defaults;
    // With nothing stored the end is 0, which lies in the past and hides nothing. A snooze made at
    // 1,000,000 ends at 1,604,800: at 1,300,000 there are 304,800 seconds left and the card is
    // hidden; with the clock back at 900,000 there are 704,800, over the limit of 604,800, and it
    // shows. A snooze of "sign-in" also stops counting once the stage is "backup".
    double until = defaults.number(snoozedUntilKey).value_or(0);
    std::string snoozed = defaults.text(snoozedStageKey).value_or(QString()).toStdString();
    double now = m_services.now();
    // A snooze ending over a week from now was made before the clock went
    // back: it hides nothing.
    return !(snoozed == stage() && now < until && until - now <= snoozeSeconds);
}

// Asks for the widget's own hidden state rather than whether it is on screen, so the answer holds
// before the window is first shown.
bool CloudBackupBanner::cardShown() const {
    return isVisibleTo(parentWidget()) || (!parentWidget() && !isHidden());
}

void CloudBackupBanner::evaluate() {
    bool shown = wanted();
    bool signIn = stage() == "sign-in";
    m_body->setText(lookedUp(signIn ? "Sign in to back up your measurements and badges."
                                    : "Back up your measurements, battery history and badges."));
    m_main->setText(lookedUp(signIn ? "Sign in" : "Enable backup"));
    m_main->updateGeometry();
    setVisible(shown);
    // Stopped first, so an end time from an earlier state can't fire after the card is back or
    // backup is on.
    m_snoozeEnd->stop();
    if (!shown && mode() == "off" && !m_rendering) {
        // Wake when the snooze ends.
        double left = m_services.defaults->number(snoozedUntilKey).value_or(0) - m_services.now();
        // Rounded up, so that a rest of 0.0004 seconds waits 1 ms rather than 0. The cap of a week
        // gives at most 604,800,000 ms, which fits an int. Should the timer fire a little early,
        // evaluate() arms it again for the rest.
        if (left > 0)
            m_snoozeEnd->start(static_cast<int>(std::ceil(std::min(left, snoozeSeconds) * 1000)));
    }
}

void CloudBackupBanner::snooze() {
    UserDefaults &defaults = *m_services.defaults;
    defaults.setText(snoozedStageKey, QString::fromStdString(stage()));
    defaults.setNumber(snoozedUntilKey, m_services.now() + snoozeSeconds);
    evaluate();
}

void CloudBackupBanner::openSetup() {
    if (!m_setup)
        m_setup = m_services.makeSetup(m_cloud, window());
    // The sheet stands before the sign-in starts and can show its progress. A second click while
    // the store is busy reuses the open sheet and starts no second sign-in.
    if (!m_cloud.credentials.get() && !m_cloud.busy.get())
        m_cloud.signIn();
}

} // namespace caldrix
