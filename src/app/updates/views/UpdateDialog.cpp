#include "app/updates/views/UpdateDialog.h"

#include "app/components/ClickablePointer.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/mascot/views/FlameMark.h"
#include "app/text/AppLocalization.h"
#include "core/monitor/Display.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace caldrix {

namespace {} // namespace

UpdateDialog::UpdateDialog(QWidget *parent)
    : GuardedSheet(parent), m_icon(new FlameMark(this)), m_spinner(new Spinner(16, this)),
      m_progress(new MetricLevelBar(0, Palette::orange, this)),
      m_title(new PaletteLabel(Fonts::system(13, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::wrap, this)),
      m_body(new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::wrap, this)),
      m_buttonRow(new QHBoxLayout) {
    setWindowTitle(lookedUp("Software updates"));
    setFixedWidth(dialogWidth);
    auto *frame = new QHBoxLayout(this);
    frame->setContentsMargins(20, 20, 20, 20);
    frame->setSpacing(16);
    m_icon->setFixedSize(iconSide, iconSide);
    frame->addWidget(m_icon, 0, Qt::AlignTop);
    auto *stack = new QVBoxLayout;
    stack->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_spinner, 0, Qt::AlignTop);
    heading->addWidget(m_title, 1);
    stack->addLayout(heading);
    stack->addWidget(m_progress);
    stack->addWidget(m_body);
    m_buttonRow->setSpacing(8);
    m_buttonRow->addStretch(1);
    stack->addSpacing(6);
    stack->addLayout(m_buttonRow);
    frame->addLayout(stack, 1);
    m_progress->hide();
}

void UpdateDialog::present(const std::string &title, const QString &body, bool busy) {
    m_downloading = false;
    m_ready = false;
    m_title->setText(lookedUp(title));
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    m_spinner->setVisible(busy);
    m_progress->hide();
    // Out of the layout at once, so the new height counts only the new ones.
    for (SheetButton *button : m_buttons) {
        m_buttonRow->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
    show();
    fitHeight();
    raise();
    activateWindow();
}

void UpdateDialog::fitHeight() {
    // Wrapped lines need the height for the fixed width, which adjustSize
    // does not ask for.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(dialogWidth));
}

SheetButton *UpdateDialog::addButton(const char *english, bool prominent, std::function<void()> action) {
    auto *button = new SheetButton(prominent ? SheetButton::Look::prominent : SheetButton::Look::bordered, this);
    button->setText(lookedUp(english));
    clickablePointer(button);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    m_buttonRow->addWidget(button);
    // A child added to a shown window would otherwise appear only later.
    button->setVisible(isVisible());
    // Return presses the prominent button unless the focus is on another.
    if (prominent) {
        button->makeDefault();
        button->setFocus();
    }
    m_buttons.push_back(button);
    fitHeight();
    return button;
}

void UpdateDialog::finish() {
    // The engine's end of the session dismisses the window in turn.
    if (std::function<void()> closed = m_closed)
        closed();
    else
        dismiss();
}

void UpdateDialog::showChecking(std::function<void()> closed) {
    m_closed = std::move(closed);
    present("Checking for updates…", {}, true);
    addButton("Cancel", false, [this] { finish(); });
}

void UpdateDialog::showUpToDate(const std::string &version, const std::string &build) {
    present("You’re up to date.", lookedUp("Version " + version + " (" + build + ") is the newest version."), false);
    addButton("OK", true, [this] { finish(); });
}

void UpdateDialog::showRelease(Release release) {
    QStringList lines;
    for (const std::string &note : release.notes)
        lines << QString::fromStdString(note);
    if (!release.installable) {
        if (!lines.isEmpty())
            lines << QString();
        lines << lookedUp("This copy can’t update itself. Update it the way you installed Caldrix.");
    }
    present("Version " + release.item.displayVersion + " is available.", lines.join('\n'), false);
    if (release.installable) {
        addButton("Later", false, std::move(release.later));
        addButton("Install and Restart", true, std::move(release.install));
    } else {
        addButton("OK", true, std::move(release.later));
    }
}

void UpdateDialog::showDownload(const UpdateItem &item, std::uint64_t received, std::optional<std::uint64_t> total) {
    // Nothing received of an unknown size yet: the spinner says it started.
    QString amount;
    if (total || received > 0)
        amount = QString::fromStdString(total ? Display::fileSize(received, *total) : Display::fileSize(received));
    if (total)
        amount = lookedUp("Downloaded " + amount.toStdString() + " of " + Display::fileSize(*total));
    std::string title = "Downloading version " + item.displayVersion + "…";
    // A known size gives a bar in place of the spinner; the amount shows
    // from the first byte on.
    auto showAmount = [&] {
        m_body->setText(amount);
        m_body->setVisible(!amount.isEmpty());
        m_spinner->setVisible(!total);
        m_progress->setVisible(total.has_value());
        if (total)
            m_progress->setFraction(*total > 0 ? static_cast<double>(received) / static_cast<double>(*total) : 1.0);
    };
    // Progress changes only the amount: the window keeps its buttons.
    if (m_downloading && m_title->text() == lookedUp(title)) {
        bool barBefore = m_progress->isVisibleTo(this);
        bool amountBefore = m_body->isVisibleTo(this);
        showAmount();
        if (barBefore != m_progress->isVisibleTo(this) || amountBefore != m_body->isVisibleTo(this))
            fitHeight();
        return;
    }
    present(title, amount, true);
    m_downloading = true;
    showAmount();
    addButton("Cancel", false, [this] { finish(); });
}

// Installing can no longer be called off: the restart follows, at once or
// after a cleanup in progress. The window may only be put away.
void UpdateDialog::showReady(const UpdateItem &) {
    // Nothing more to wait for here: the restart comes on its own.
    present("Ready to install. The app will restart automatically.", {}, false);
    m_ready = true;
    addButton("OK", true, [this] { hide(); });
}

void UpdateDialog::showFailure(const std::string &text) {
    present(text, {}, false);
    addButton("OK", true, [this] { finish(); });
}

void UpdateDialog::dismiss() {
    m_dismissing = true;
    m_closed = nullptr;
    hide();
    m_dismissing = false;
}

void UpdateDialog::bringForward() {
    show();
    raise();
    activateWindow();
}

void UpdateDialog::reject() {
    close();
}

void UpdateDialog::closeEvent(QCloseEvent *event) {
    event->accept();
    if (!m_dismissing && !m_ready)
        finish();
}

} // namespace caldrix
