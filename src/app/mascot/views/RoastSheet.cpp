/*
 * Previews a captured report as a scrolling card and lets the user copy, save or share it as a
 * picture. card() joins the store's snapshot and roast with the project names choice; rebuildCard
 * makes the preview from it and refreshImage the picture. A change in the store or the checkbox
 * runs them in that order, except that a hidden sheet leaves the picture to showEvent. Outcomes of
 * rendering, copying and saving pass through setOutcome to updateControls, which sets the buttons
 * and the message from m_image and m_outcome.
 */
#include "app/mascot/views/RoastSheet.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/CheckBox.h"
#include "app/components/Fonts.h"
#include "app/components/Hairline.h"
#include "app/components/ImageExport.h"
#include "app/components/LazyRowList.h"
#include "app/components/MetricHelpPanel.h"
#include "app/components/NativeShareButton.h"
#include "app/components/Palette.h"
#include "app/components/PaletteLabel.h"
#include "app/components/PlainHelp.h"
#include "app/components/SheetButton.h"
#include "app/components/SymbolMark.h"
#include "app/mascot/views/ShareCardView.h"
#include "app/store/StoreRoastSheet.h"
#include "app/text/AppLocalization.h"
#include "core/base/SystemText.h"

#include <algorithm>
#include <cmath>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace caldrix {

namespace {

// The 20 is the side margin the constructor gives the stack; the two must change together or the
// card area no longer fits between the margins.
constexpr int contentWidth = RoastSheet::sheetWidth - 2 * 20;
// Stands in for the card's height while there is no card to measure; cardAreaHeight still caps it.
constexpr int initialCardHeight = 480;
constexpr double areaRadius = 18;

// The clipboard says nothing about a refusal: what it holds afterwards does.
bool copyToClipboard(const QImage &image) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setImage(image);
    QImage held = clipboard->image();
    // Compares the size, not the pixels, of what the clipboard gives back.
    return !held.isNull() && held.size() == image.size();
}

// False without a snapshot, and also for one whose groups are empty or all lack a project.
bool hasProjectGroup(const std::optional<MonitorSnapshot> &snapshot) {
    return snapshot && std::any_of(snapshot->groups.begin(), snapshot->groups.end(),
                                   [](const ApplicationGroup &group) { return group.project.has_value(); });
}

// The English text serves as the key for lookedUp. The parent owns the label.
PaletteLabel *label(const std::string &english, QFont font, AdaptiveColor color, QWidget *parent,
                    PaletteLabel::Fit fit = PaletteLabel::Fit::line) {
    auto *made = new PaletteLabel(std::move(font), color, fit, parent);
    made->setText(lookedUp(english));
    return made;
}

} // namespace

// The borderless close button on its faint circle.
class RoastSheet::CloseButton : public SymbolButton {
public:
    explicit CloseButton(QWidget *parent) : SymbolButton("xmark", 11, Palette::secondary, parent) {
        setFixedSize(26, 26);
        setAccessibleName(lookedUp("Close report preview"));
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // The inner scope ends this painter before the base class paints the symbol: a widget
            // can have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::withOpacity(Palette::primary.in(this), 0.05));
            painter.drawEllipse(QRectF(rect()));
        }
        SymbolButton::paintEvent(event);
    }
};

// The scrolling card area, its corners rounded by an overlay in the sheet's
// colour and outlined by a hairline.
class RoastSheet::CardFrame : public QWidget {
public:
    explicit CardFrame(QScrollArea *area, QWidget *parent) : QWidget(parent), m_area(area) {
        area->setParent(this);
        m_corners = new Corners(this);
        // The overlay has to stay above the scroll area, or the card's square corners would cover
        // the rounding.
        m_corners->raise();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        m_area->setGeometry(rect());
        m_corners->setGeometry(rect());
        m_corners->raise();
        QWidget::resizeEvent(event);
    }

private:
    class Corners : public QWidget {
    public:
        // The overlay covers the whole area, so it must let the mouse through for the card below
        // to be scrolled and clicked.
        explicit Corners(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QRectF bounds(rect());
            QPainterPath outside;
            outside.addRect(bounds);
            // What remains is the four corner pieces outside the rounded rectangle. Filled with
            // the sheet's own colour, they make the square scroll area look round.
            outside = outside.subtracted(continuousRoundedRect(bounds, areaRadius));
            painter.fillPath(outside, Palette::canvas.in(this));
            painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.08), 1));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel inwards, the one pixel wide pen lies fully inside the widget; the
            // radius shrinks by the same half, to 17.5, to stay parallel to the edge.
            painter.drawPath(continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), areaRadius - 0.5));
        }
    };

    QScrollArea *m_area; // Owned, as a child.
    Corners *m_corners;  // Owned, as a child.
};

// Fills in the default services first, then builds the rows, then observes the store. The rows
// must exist before rebuildCard and updateControls run, since these use the checkbox, buttons and
// message without checking for null.
RoastSheet::RoastSheet(StoreRoastSheet &sheet, QWidget *parent, Services services)
    : QWidget(parent), m_sheet(sheet), m_services(std::move(services)) {
    if (!m_services.chooseSavePath)
        m_services.chooseSavePath = [](QWidget *parent) {
            return ImageExport::choosePngPath(parent, QStringLiteral("my-computer-report.png"));
        };
    if (!m_services.copyImage)
        m_services.copyImage = copyToClipboard;
    setWindowTitle(lookedUp("Your computer’s report"));
    setFixedWidth(sheetWidth);
    // Qt then skips clearing the background, which holds because paintEvent fills the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    // Together with the stretch at the end, this keeps the content centred vertically when the
    // sheet is given more height than it needs.
    stack->addStretch(1);
    stack->addWidget(makeHeader());
    m_area = new QScrollArea;
    slimScrollArea(m_area, static_cast<int>(areaRadius));
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->viewport()->setAutoFillBackground(false);
    m_frame = new CardFrame(m_area, this);
    m_frame->setFixedWidth(contentWidth);
    stack->addWidget(m_frame);
    stack->addWidget(makeOptions());
    stack->addWidget(new Hairline(Qt::Horizontal, this, 0.12));
    stack->addWidget(makeButtons());
    stack->addStretch(1);

    // Runs for either half of the report. While the sheet is hidden only the preview follows;
    // rendering the picture is left to showEvent.
    auto follow = [this] {
        rebuildCard();
        if (isVisible())
            refreshImage();
        updateControls();
    };
    m_subscriptions.push_back(m_sheet.roastSnapshot.observe(follow));
    m_subscriptions.push_back(m_sheet.frozenRoast.observe(follow));
    rebuildCard();
    updateControls();
}

QWidget *RoastSheet::makeHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label("Your computer’s report", Fonts::rounded(19, QFont::DemiBold), Palette::primary, header), 0,
                   Qt::AlignTop);
    row->addStretch(1);
    m_close = new CloseButton(header);
    connect(m_close, &QAbstractButton::clicked, this, [this] { closeReport(); });
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

QWidget *RoastSheet::makeOptions() {
    auto *options = new QWidget(this);
    auto *row = new QHBoxLayout(options);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *privacy = new QHBoxLayout;
    privacy->setSpacing(6);
    auto *shield = new SymbolMark("lock.shield", 16, Palette::mint, options);
    shield->setFixedSize(16, 16);
    privacy->addWidget(shield, 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(3);
    words->addWidget(
        label("Captured when you opened this report", Fonts::system(10, QFont::Medium), Palette::primary, options));
    words->addWidget(label("No paths, commands or usernames.", Fonts::system(10), Palette::secondary, options));
    privacy->addLayout(words);
    row->addLayout(privacy);
    row->addStretch(1);
    m_projectsCheck = new CheckBox(lookedUp("Include project names"), options);
    // toggled also fires when setIncludeProjects sets the box itself; its check for an unchanged
    // value ends that second call.
    connect(m_projectsCheck, &QAbstractButton::toggled, this, [this](bool on) { setIncludeProjects(on); });
    row->addWidget(m_projectsCheck, 0, Qt::AlignVCenter);
    return options;
}

QWidget *RoastSheet::makeButtons() {
    auto *buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_copy = new SheetButton(SheetButton::Look::prominent, SheetButton::Size::regular, "doc.on.doc", buttons);
    m_copy->setText(lookedUp("Copy image"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copy(); });
    row->addWidget(m_copy);
    m_save = new SheetButton(SheetButton::Look::bordered, SheetButton::Size::regular, "arrow.down.to.line", buttons);
    m_save->setText(lookedUp("Save PNG"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    // Holds the share button while there is an image.
    m_shareSlot = new QWidget(buttons);
    // updateControls reaches this layout through m_shareSlot->layout() to add the share button, so
    // the slot has to keep one.
    auto *shareRow = new QHBoxLayout(m_shareSlot);
    shareRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_shareSlot);
    for (QWidget *button : {static_cast<QWidget *>(m_copy), static_cast<QWidget *>(m_save), m_shareSlot})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addStretch(1);
    m_message = new PaletteLabel(Fonts::system(10), Palette::mint, PaletteLabel::Fit::wrap, buttons);
    m_message->setMaximumLines(2);
    m_message->setAlignment(Qt::AlignRight);
    m_message->setMaximumWidth(250);
    row->addWidget(m_message, 0, Qt::AlignVCenter);
    return buttons;
}

// Leaves 220 of the screen's height for the rest, within 240 to 540, and never exceeds the card. A
// card of 480 on a screen of 650 gets 430; on a screen of 400 the limit is 240, not 180. With no
// known screen the limit is 540.
int RoastSheet::cardAreaHeight(int cardHeight, std::optional<double> screenHeight) {
    double limit = screenHeight ? std::clamp(*screenHeight - 220, 240.0, 540.0) : 540.0;
    return std::min(cardHeight, static_cast<int>(std::floor(limit)));
}

// None until the store holds both the snapshot and the roast. Each call builds a fresh value, so
// callers may move out of it.
std::optional<ShareCardSnapshot> RoastSheet::card() const {
    const std::optional<MonitorSnapshot> &snapshot = m_sheet.roastSnapshot.get();
    const std::optional<Roast> &roast = m_sheet.frozenRoast.get();
    if (!snapshot || !roast)
        return std::nullopt;
    return ShareCardSnapshot(*snapshot, *roast, m_includeProjects);
}

void RoastSheet::setIncludeProjects(bool include) {
    if (include == m_includeProjects)
        return;
    // Stored before the checkbox is touched: setChecked emits toggled, which calls this method
    // again, and the new value makes that call return at once instead of rebuilding twice.
    m_includeProjects = include;
    if (m_projectsCheck->isChecked() != include)
        m_projectsCheck->setChecked(include);
    rebuildCard();
    refreshImage();
}

// Replaces the preview and fits the frame to it. QScrollArea::setWidget takes ownership and
// deletes the widget it held before, so m_cardView must be replaced or cleared on each path and no
// older pointer to the card may be kept.
void RoastSheet::rebuildCard() {
    int cardHeight = initialCardHeight;
    if (std::optional<ShareCardSnapshot> shown = card()) {
        m_cardView = new ShareCardView(std::move(*shown));
        cardHeight = m_cardView->naturalHeight();
        m_area->setWidget(m_cardView);
    } else {
        m_cardView = nullptr;
        auto *empty = new QWidget;
        empty->setAutoFillBackground(false);
        m_area->setWidget(empty);
    }
    m_frame->setFixedHeight(cardAreaHeight(cardHeight, MetricHelpPanel::screenHeight()));
    // Only the box is disabled when there are no project names to include; the choice itself stays
    // as it was.
    m_projectsCheck->setEnabled(hasProjectGroup(m_sheet.roastSnapshot.get()));
}

// Renders from a card of its own rather than the one in the scroll area, so the preview's
// scrolling and cropping have no part in the picture. A successful render also clears the last
// message, such as "Image copied.", because it spoke of the previous picture.
void RoastSheet::refreshImage() {
    std::optional<ShareCardSnapshot> shown = card();
    if (!shown) {
        m_image = QImage();
        updateControls();
        return;
    }
    ShareCardView view(std::move(*shown));
    m_image = ImageExport::image(view, renderScale);
    bool failed = m_image.isNull();
    setOutcome(failed ? std::optional<Outcome>(Outcome{"Could not render this report."}) : std::nullopt, failed);
}

void RoastSheet::copy() {
    if (m_image.isNull())
        return;
    bool copied = m_services.copyImage(m_image);
    setOutcome(Outcome{copied ? "Image copied." : "Could not copy this report."}, !copied);
}

// Encodes before asking for a path, so the user isn't sent through the dialog for a picture that
// can't be written. Cancelling it, or an empty path, leaves the current message in place.
void RoastSheet::save() {
    QByteArray png = ImageExport::png(m_image);
    if (png.isEmpty()) {
        setOutcome(Outcome{"Could not render this report."}, true);
        return;
    }
    std::optional<QString> path = m_services.chooseSavePath(this);
    if (!path || path->isEmpty())
        return;
    ImageExport::PngSave saved = ImageExport::savePng(png, *path);
    if (saved.saved())
        setOutcome(Outcome{"PNG saved."}, false);
    else
        setOutcome(Outcome{errorText(saved.error), false}, true);
}

// Only lowers the store's flag and does not hide this widget itself. An already lowered flag is
// not written again.
void RoastSheet::closeReport() {
    if (m_sheet.showRoast.get())
        m_sheet.setShowRoast(false);
}

// Gives the text as displayed, after lookup, rather than the key in m_outcome.
std::optional<QString> RoastSheet::message() const {
    if (!m_outcome)
        return std::nullopt;
    return m_message->text();
}

// Stores both values before updating, since the message's colour depends on failed.
void RoastSheet::setOutcome(std::optional<Outcome> outcome, bool failed) {
    m_outcome = std::move(outcome);
    m_failed = failed;
    updateControls();
}

// Can be called at any time after construction: it derives everything from m_image and m_outcome,
// so repeated calls give the same result.
void RoastSheet::updateControls() {
    bool hasImage = !m_image.isNull();
    m_copy->setEnabled(hasImage);
    m_save->setEnabled(hasImage);
    // The share button exists only while there is an image: made with the first one, handed each
    // later one, and deleted when the image goes. Clearing m_share after the delete lets the next
    // image make a new button.
    if (hasImage && !m_share) {
        m_share = new NativeShareButton(m_image, "my-computer-report.png", m_shareSlot, {}, "square.and.arrow.up");
        m_share->setMinimumWidth(84);
        m_shareSlot->layout()->addWidget(m_share);
    } else if (hasImage) {
        m_share->setImage(m_image);
    } else if (m_share) {
        delete m_share;
        m_share = nullptr;
    }
    m_shareSlot->setVisible(hasImage);

    if (m_outcome) {
        QString shown = m_outcome->lookUp ? lookedUp(m_outcome->text) : QString::fromStdString(m_outcome->text);
        m_message->setText(shown);
        m_message->setColor(m_failed ? Palette::warningText : Palette::mint);
        // The label stops at two lines, so the help carries the full text for messages that are
        // cut short.
        setPlainHelp(m_message, shown);
    } else {
        m_message->setText({});
        setPlainHelp(m_message, {});
    }
    m_message->setVisible(m_outcome.has_value());
}

void RoastSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; the picture is then kept, and with it the last message.
    if (!event->spontaneous())
        refreshImage();
}

void RoastSheet::keyPressEvent(QKeyEvent *event) {
    // The close button's key, in a dialog of the sheet's own or not.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeReport();
        event->accept();
        return;
    }
    // For other keys the base class normally ignores the event, which passes it on to the parent
    // widget.
    QWidget::keyPressEvent(event);
}

void RoastSheet::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), Palette::canvas.in(this));
}

} // namespace caldrix
