/*
 * Shows a disk's name, its used, free and total space with a usage bar, and a line on the state of
 * the scan. The constructor builds the widgets once; refresh() then reads the whole state from the
 * store whenever the capacity, the scanning flag, the item count, the scan result or the language
 * changes. The buttons act on the store and not on the display: one cancels the scan's token, the
 * other opens the current path again, and the card follows once the store reports a change.
 */
#include "app/storage/views/WholeDiskCapacityCard.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/Fonts.h"
#include "app/components/MetricHelpViews.h"
#include "app/components/OutsideText.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/components/SymbolMark.h"
#include "app/storage/views/StorageItemIcon.h"
#include "app/storage/WholeDiskStore.h"
#include "app/text/AppLocalization.h"
#include "core/base/LocaleNumbers.h"
#include "core/monitor/Display.h"

#include <algorithm>
#include <cstdint>
#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>

namespace caldrix {

namespace {

// A size beside the disk's total, as the whole-disk views show sizes.
QString sizeText(std::uint64_t bytes, std::uint64_t total) {
    return QString::fromStdString(AppLocalization::shared().text(Display::fileSize(bytes, total)));
}

// Exactly one item takes the singular, so 1 gives "1 item checked" while 0 and 2 give "items
// checked". The count passes through a double, which is exact up to 2^53.
std::string itemsCheckedText(std::uint64_t count) {
    const std::string number = localeNumbers::decimal(static_cast<double>(count), 0);
    return "Mapping \u00B7 " + number + (count == 1 ? " item checked" : " items checked");
}

} // namespace

// --- The usage bar ------------------------------------------------------------------

WholeDiskUsageBar::WholeDiskUsageBar(QWidget *parent) : MetricLevelBar(0, Palette::orange, parent) {}

void WholeDiskUsageBar::setShare(std::uint64_t used, std::uint64_t total) {
    // A total of 0 gives an empty bar instead of a division by zero; 750 of 1000 gives 0.75.
    setFraction(total == 0 ? 0 : static_cast<double>(used) / static_cast<double>(total));
    update();
}

void WholeDiskUsageBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Palette::scheme(this);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    painter.fillPath(continuousRoundedRect(track, radius), Palette::withOpacity(Palette::mint.resolve(scheme), 0.12));
    const double filled = fillWidth();
    // With nothing to fill, only the pale track painted above remains.
    if (filled <= 0)
        return;
    const QColor orange = Palette::orange.resolve(scheme);
    // The gradient spans the whole track, not just the filled part, so the colour at a given place
    // stays the same as the bar grows. A half-full bar ends at an opacity of 0.825, midway between
    // 0.65 and 1.
    QLinearGradient gradient(track.topLeft(), track.topRight());
    gradient.setColorAt(0, Palette::withOpacity(orange, 0.65));
    gradient.setColorAt(1, orange);
    const QRectF fill(track.left(), track.top(), filled, track.height());
    // The corner radius is at most half the filled width, so a sliver keeps a proper shape: on a
    // track 8 high, a fill 4 wide gets a radius of 2 instead of 4.
    painter.fillPath(continuousRoundedRect(fill, std::min(radius, filled / 2)), gradient);
}

// --- The card -----------------------------------------------------------------------

WholeDiskCapacityCard::WholeDiskCapacityCard(WholeDiskStore &disk, std::function<void()> showHelp, QWidget *parent)
    : QWidget(parent), m_disk(disk) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *diskRow = new QHBoxLayout;
    diskRow->setSpacing(12);
    diskRow->addWidget(new StorageItemIcon("internaldrive.fill", Palette::orange, 40, this), 0, Qt::AlignVCenter);

    auto *title = new QVBoxLayout;
    title->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = new PaletteLabel(Fonts::system(11, QFont::Medium), Palette::primary, PaletteLabel::Fit::elide, this);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameRow->addWidget(m_name);
    m_info = new SymbolButton("info.circle", 12, Palette::secondary, this);
    m_info->setFixedSize(16, 16);
    m_info->setAccessibleName(lookedUp("About disk space"));
    // The callback is moved into the handler, which owns it from then on. An empty one is allowed
    // and makes the click do nothing.
    connect(m_info, &QAbstractButton::clicked, this, [showHelp = std::move(showHelp)] {
        if (showHelp)
            showHelp();
    });
    nameRow->addWidget(m_info, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    title->addLayout(nameRow);
    auto *usedRow = new QHBoxLayout;
    usedRow->setSpacing(6);
    m_used = new MetricFigure(Fonts::rounded(25, QFont::DemiBold), Palette::primary, 1, this);
    usedRow->addWidget(m_used, 0, Qt::AlignBottom);
    auto *usedWord = new PaletteLabel(Fonts::system(11), Palette::secondary, PaletteLabel::Fit::line, this);
    usedWord->setText(lookedUp("used"));
    usedRow->addWidget(usedWord, 0, Qt::AlignBottom);
    usedRow->addStretch(1);
    title->addLayout(usedRow);
    diskRow->addLayout(title, 1);
    diskRow->addSpacing(8);

    // Free and total share one parent, so refresh() can hide both at once while no capacity is
    // known.
    m_sizes = new QWidget(this);
    auto *sizes = new QVBoxLayout(m_sizes);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(4);
    m_free = new MetricFigure(Fonts::rounded(15, QFont::DemiBold), Palette::mint.text(), 1, m_sizes);
    m_free->setAlignment(Qt::AlignRight);
    sizes->addWidget(m_free, 0, Qt::AlignRight);
    m_total = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line, m_sizes);
    m_total->setAlignment(Qt::AlignRight);
    sizes->addWidget(m_total, 0, Qt::AlignRight);
    m_sizes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    diskRow->addWidget(m_sizes, 0, Qt::AlignVCenter);

    m_stop = new SheetButton(SheetButton::Look::bordered, this);
    m_stop->setText(lookedUp("Stop scan"));
    // Only the flag: the walk ends as stopped and keeps what it measured.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        // The token may be null, and a click then does nothing.
        if (m_disk.token)
            m_disk.token->cancel();
    });
    diskRow->addWidget(m_stop, 0, Qt::AlignVCenter);
    m_rescan = new SheetButton(SheetButton::Look::bordered, SheetButton::Size::regular, "arrow.clockwise", this);
    m_rescan->setText(lookedUp("Rescan"));
    m_rescan->setToolTip(lookedUp("Refresh the whole disk map"));
    // The path is read at the time of the click, so this rescans the folder open then, not the one
    // open when the card was built.
    connect(m_rescan, &QAbstractButton::clicked, this, [this] { m_disk.open(m_disk.path.get(), true); });
    diskRow->addWidget(m_rescan, 0, Qt::AlignVCenter);
    column->addLayout(diskRow);

    m_bar = new WholeDiskUsageBar(this);
    column->addWidget(m_bar);

    m_status = new QWidget(this);
    auto *status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(7);
    m_spinner = new Spinner(10, m_status);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_paused = new SymbolMark("pause.circle", 11, Palette::secondary, m_status);
    status->addWidget(m_paused, 0, Qt::AlignVCenter);
    m_statusText = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::elide, m_status);
    m_statusText->setTabularDigits(true);
    status->addWidget(m_statusText, 1, Qt::AlignVCenter);
    column->addWidget(m_status);

    // The store's fields change one at a time, so a refresh may meet a mix of old and new values.
    // As each run reads all of them again, the run after the last change settles the display.
    m_subscriptions.push_back(m_disk.capacity.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scanning.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.itemsChecked.observe([this] { refresh(); }));
    m_subscriptions.push_back(m_disk.scan.observe([this] { refresh(); }));
    followLanguage(this);
    onLanguageChange(this, [this] { refresh(); });
    // Sets the first figures and hides what does not apply yet, without waiting for a change in
    // the store.
    refresh();
}

WholeDiskCapacityCard::~WholeDiskCapacityCard() {
    // The observers capture a plain this, so they are dropped before any other member goes.
    m_subscriptions.clear();
}

QString WholeDiskCapacityCard::statusText() const {
    // isHidden() reflects what refresh() decided for the line itself. isVisible() would also be
    // false while the card's window is not on screen.
    return m_status->isHidden() ? QString() : m_statusText->text();
}

// Safe to repeat at any time, as it only reads the store and sets widgets. Parts that don't apply
// are hidden and may keep an old text.
void WholeDiskCapacityCard::refresh() {
    const std::optional<DiskCapacity> &capacity = m_disk.capacity.get();
    // A label is the disk's own text; the name of an unlabelled disk is ours.
    m_name->setText(capacity && capacity->labelled() ? QString::fromStdString(outsideText(capacity->name()))
                                                     : lookedUp(DiskCapacity::unlabelledName));
    if (capacity) {
        const std::uint64_t total = capacity->total();
        m_used->setText(sizeText(capacity->used(), total));
        m_free->setText(lookedUp(Display::fileSize(capacity->free(), total) + " free"));
        m_total->setText(lookedUp(Display::fileSize(total) + " total"));
        m_bar->setShare(capacity->used(), total);
    } else {
        // The dash stands in for the used figure alone; free, total and the bar keep their former
        // values but are hidden just below.
        m_used->setText(QStringLiteral("\u2014"));
    }
    m_sizes->setVisible(capacity.has_value());
    m_bar->setVisible(capacity.has_value());

    const bool scanning = m_disk.scanning.get();
    // Stop and Rescan take turns in the same place, so just one of them is offered at a time.
    m_stop->setVisible(scanning);
    m_rescan->setVisible(!scanning);
    // With a preview store the button still shows but can't be clicked.
    m_rescan->setEnabled(!m_disk.isPreview());

    const std::optional<DiskUsageScan> &folder = m_disk.scan.get();
    // A running scan takes precedence: if the last result was stopped and a new scan has begun,
    // the spinner shows and not the pause mark.
    const bool stopped = !scanning && folder && folder->stopped;
    m_spinner->setVisible(scanning);
    m_paused->setVisible(stopped);
    if (scanning)
        m_statusText->setText(lookedUp(itemsCheckedText(m_disk.itemsChecked.get())));
    else if (stopped)
        m_statusText->setText(lookedUp("Scan stopped \u00B7 Showing what we measured"));
    // When neither applies the whole line goes, with its old text still in the label; statusText()
    // then gives an empty string.
    m_status->setVisible(scanning || stopped);
}

} // namespace caldrix
