/*
 * Lays out the welcome sheet from top to bottom and ties its two choices to the updater and the
 * login settings. The update choice is written at the click, while the login choice waits in
 * m_login until start(). When setLogin fails, onboarding stays unfinished, and a login message
 * brings up both the feedback line and the second button. Subscriptions to the login error and the
 * updater's values keep the sheet current while it is open.
 */
#include "app/settings/views/OnboardingView.h"

#include "app/components/Buttons.h"
#include "app/components/CheckBox.h"
#include "app/components/Fonts.h"
#include "app/components/mascot/MascotFrame.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/settings/views/LoginItemFeedback.h"
#include "app/store/StoreActions.h"
#include "app/store/StoreLogin.h"
#include "app/text/AppLocalization.h"
#include "app/updates/AppUpdater.h"
#include "core/base/DataFolder.h"

#include <array>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr int margin = 36;
constexpr int onboardingViewSpacing = 20;
constexpr int mascotSide = 150;
constexpr int startWidth = 220;

struct ChipText {
    const char *text;
    const char *symbol;
};

constexpr std::array<ChipText, 3> chips = {{
    {"Entirely local", "lock.shield"},
    {"No setup", "sparkles"},
    {"No account required", "person.crop.circle.badge.checkmark"},
}};

// The label has no parent yet; the layout it is added to supplies one.
PaletteLabel *centredText(const std::string &english, QFont font, AdaptiveColor color) {
    auto *label = new PaletteLabel(std::move(font), color, PaletteLabel::Fit::wrap);
    label->setAlignment(Qt::AlignHCenter);
    label->setText(lookedUp(english));
    return label;
}

} // namespace

// login, settings and the updater are kept as references and must outlive the view. A null updater
// means the shared one.
OnboardingView::OnboardingView(const StoreLogin &login, SettingsActions &settings, QWidget *parent, AppUpdater *updater)
    : QWidget(parent), m_loginStore(login), m_settings(settings),
      m_mascot(makeMascot(MascotMood::busy, std::string(), true, QSize(mascotSide, mascotSide))),
      m_updater(updater != nullptr ? *updater : AppUpdater::shared()),
      m_start(new SheetButton(SheetButton::Look::prominent)),
      m_continue(new TextButton(Fonts::system(11), Palette::orange)) {
    setFixedWidth(sheetWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(onboardingViewSpacing);
    stack->addWidget(m_mascot, 0, Qt::AlignHCenter);

    QFont headline = Fonts::rounded(29, QFont::DemiBold);
    headline.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
    stack->addWidget(centredText("Your AI finished.\nWhat\u2019s still running?", headline, Palette::primary));
    stack->addWidget(centredText("Find apps and servers using your computer. Stop what you don\u2019t need.",
                                 Fonts::system(12), Palette::secondary));
    stack->addWidget(makeChips(), 0, Qt::AlignHCenter);
    // In a private preview the update box and its caption stay null and nothing subscribes to the
    // updater, so showUpdateChoice() must not be called there.
    if (AppData::privatePreview()) {
        m_previewLine = centredText("Private preview \u00b7 separate collection \u00b7 public updates disabled",
                                    Fonts::system(10), Palette::secondary);
        stack->addWidget(m_previewLine);
    } else {
        stack->addWidget(makeUpdateChoice());
    }
    stack->addWidget(makeLoginChoice());

    m_start->setText(lookedUp("Start using the app"));
    m_start->setFont(Fonts::system(14, QFont::DemiBold));
    // The height comes from the size hint, which depends on text and font, so both are set before
    // this line.
    m_start->setFixedSize(startWidth, m_start->sizeHint().height() + 12);
    // Return presses it unless the focus is on the other button.
    m_start->makeDefault();
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    stack->addWidget(m_start, 0, Qt::AlignHCenter);

    m_continue->setText(lookedUp("Continue for now"));
    connect(m_continue, &QAbstractButton::clicked, this, [this] { continueForNow(); });
    stack->addWidget(m_continue, 0, Qt::AlignHCenter);

    stack->addWidget(centredText("Real readings. Unsolicited opinions.", Fonts::system(10), Palette::tertiaryText));

    // The feedback line has its own subscription to the same error; this one serves the button
    // below it. The direct call sets the state at opening, and comes after the button has joined
    // the layout, because showing a widget without a parent would open it as a window.
    m_errorChanged = m_loginStore.loginError.observe([this] { refresh(); });
    refresh();
}

QSize OnboardingView::minimumSizeHint() const {
    // Wrapped texts get taller as they get narrower, so the height has to be worked out for the
    // actual width: 510 less two margins of 36 leaves 438 points for the texts.
    return {sheetWidth, layout()->totalHeightForWidth(sheetWidth)};
}

QWidget *OnboardingView::makeChips() {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(22);
    for (const ChipText &chip : chips) {
        auto *item = new QWidget(row);
        auto *itemLayout = new QHBoxLayout(item);
        itemLayout->setContentsMargins(0, 0, 0, 0);
        itemLayout->setSpacing(4);
        itemLayout->addWidget(new SymbolMark(chip.symbol, 11, Palette::mint, item));
        auto *text = new PaletteLabel(Fonts::system(10), Palette::mint, PaletteLabel::Fit::line, item);
        text->setText(lookedUp(chip.text));
        itemLayout->addWidget(text);
        layout->addWidget(item);
    }
    return row;
}

QWidget *OnboardingView::makeUpdateChoice() {
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_updateChoice = new CheckBox(lookedUp("Check for updates daily"), group);
    // The box shows what the updater holds after the write, not the click.
    connect(m_updateChoice, &QAbstractButton::clicked, this, [this](bool on) {
        // clicked comes from a press and not from setChecked, so correcting the box does not write
        // to the updater again. The call after the write puts the box back even if the write
        // changed nothing and no observer ran.
        m_updater.setAutomatic(on);
        showUpdateChoice();
    });
    layout->addWidget(m_updateChoice, 0, Qt::AlignHCenter);
    m_updateCaption = centredText(std::string(), Fonts::system(10), Palette::secondary);
    layout->addWidget(m_updateCaption);
    // The loop needs pointers of one type; message holds a string, so it is observed separately
    // below. The subscriptions are kept in a member so that they last as long as the view.
    for (const auto *property : {&m_updater.automaticEnabled, &m_updater.startFailed})
        m_updateChanged.push_back(property->observe([this] { showUpdateChoice(); }));
    m_updateChanged.push_back(m_updater.message.observe([this] { showUpdateChoice(); }));
    showUpdateChoice();
    return group;
}

// As the settings section shows it: off and disabled while updates cannot
// start, with the updater's reason in place of the caption.
void OnboardingView::showUpdateChoice() {
    // Until this function returns, setChecked below sends no signals, so showing the updater's
    // state is not taken for a choice.
    QSignalBlocker quiet(m_updateChoice);
    bool offered = m_updater.automaticOffered();
    m_updateChoice->setChecked(m_updater.automaticShown());
    m_updateChoice->setEnabled(offered);
    m_updateCaption->setText(
        lookedUp(offered ? std::string("Update checks only. No process data sent.") : m_updater.message.get()));
}

QWidget *OnboardingView::makeLoginChoice() {
    auto *group = new QWidget;
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_loginChoice = new CheckBox(lookedUp("Launch at login"), group);
    // Set before the connection is made, so the starting value is not reported back. toggled,
    // unlike clicked, also fires when code changes the box, which keeps m_login equal to what the
    // box shows.
    m_loginChoice->setChecked(m_login);
    connect(m_loginChoice, &QAbstractButton::toggled, this, [this](bool on) { m_login = on; });
    layout->addWidget(m_loginChoice, 0, Qt::AlignHCenter);
    layout->addWidget(centredText("Starts quietly in the tray when you sign in. You can turn this off in Settings.",
                                  Fonts::system(10), Palette::secondary));
    m_feedback = new LoginItemFeedback(m_loginStore, m_settings, group);
    m_feedback->label()->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_feedback);
    return group;
}

void OnboardingView::start() {
    // The order matters: onboarding is finished after setLogin reports success. On false the sheet
    // stays as it is, and Start can be pressed again, with the box changed or not. An unticked box
    // takes the same path, with false as the value to set.
    if (m_settings.setLogin(m_login))
        m_settings.setHasOnboarded(true);
}

void OnboardingView::continueForNow() {
    // m_login is not applied here, so the login item stays as the last attempt left it.
    m_settings.setHasOnboarded(true);
}

void OnboardingView::refresh() {
    // A hidden button takes no room in the layout, so the height from minimumSizeHint() grows when
    // it appears.
    m_continue->setVisible(m_settings.loginMessage().has_value());
}

// The raise is put off until control returns to the event loop, after the current show has been
// handled. With this as the timer's context, the call is dropped if the view is destroyed first.
void OnboardingView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A window that is never mapped (a render) has nothing to raise.
    if (window()->testAttribute(Qt::WA_DontShowOnScreen))
        return;
    // The window it sheets over is raised and activated right after it shows
    // at launch; without a window manager that keeps a sheet above its
    // window, the sheet would end up underneath, out of sight and focus.
    QTimer::singleShot(0, this, [this] {
        window()->raise();
        window()->activateWindow();
    });
}

void OnboardingView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The colour is looked up for this widget at each paint, so a changed scheme takes effect with
    // the next one.
    painter.fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
