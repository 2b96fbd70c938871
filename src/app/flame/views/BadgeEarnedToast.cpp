/*
 * Mirrors the store's latestBadge as a small floating card. Each change of that value leads to
 * refresh, which either hides the toast or fills in the badge's texts and brings it to the front.
 * The buttons don't hide anything themselves: they clear the value in the store, and the toast
 * follows. There is no timer here, so how long a badge stays up is up to the store.
 */
#include "app/flame/views/BadgeEarnedToast.h"

#include "app/components/Buttons.h"
#include "app/components/Cards.h"
#include "app/components/DetailsButton.h"
#include "app/components/Fonts.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SymbolMark.h"
#include "app/flame/FlameCollectionStore.h"
#include "app/store/StoreActions.h"
#include "app/text/AppLocalization.h"
#include "core/flame/FlameBadge.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace caldrix {

namespace {

constexpr double radius = 14;

// Gives null both for an absent id and for one the catalogue doesn't have, and refresh treats the
// two alike.
const FlameBadge *catalogueBadge(const std::optional<std::string> &id) {
    if (!id)
        return nullptr;
    for (const FlameBadge &badge : FlameBadge::all())
        if (badge.id == *id)
            return &badge;
    return nullptr;
}

} // namespace

BadgeEarnedToast::BadgeEarnedToast(PageActions &pages, FlameCollectionStore &collection, QWidget *parent)
    : QWidget(parent), m_pages(pages), m_collection(collection) {
    QMargins shadow = CardPainter::shadowMargins();
    auto *row = new QHBoxLayout(this);
    // The widget is larger than the visible card by the shadow's margins; the further 15 is the
    // padding inside the card.
    row->setContentsMargins(shadow.left() + 15, shadow.top() + 15, shadow.right() + 15, shadow.bottom() + 15);
    row->setSpacing(10);
    // Keeps the toast at the size its content asks for, whatever the length of the title.
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto *label = new QWidget;
    auto *line = new QHBoxLayout(label);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    m_symbol = new SymbolMark("flame", 22, Palette::orange, label);
    m_symbol->setFixedSize(22, 22);
    line->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_caption = new PaletteLabel(Fonts::system(10), Palette::secondary, PaletteLabel::Fit::line, label);
    m_title = new PaletteLabel(Fonts::system(13, QFont::DemiBold), Palette::primary, PaletteLabel::Fit::line, label);
    texts->addWidget(m_caption);
    texts->addWidget(m_title);
    line->addLayout(texts);
    m_open = new DetailsButton(label, this);
    row->addWidget(m_open, 0, Qt::AlignVCenter);

    m_dismiss = new SymbolButton("xmark", 10, Palette::secondary, this);
    m_dismiss->setFixedSize(22, 22);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    // Brings the page forward first and then clears the announcement, which takes this toast away.
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        m_pages.showPage(Page::hall);
        m_collection.dismissBadge();
    });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] { m_collection.dismissBadge(); });
    m_latestChanged = m_collection.latestBadge.observe([this] { refresh(); });
    // Sets the first state from the store: a badge already announced shows at once, and without
    // one the toast starts hidden.
    refresh();
}

QString BadgeEarnedToast::shownTitle() const {
    // isHidden reports the toast's own state, so the title is also given while a parent window is
    // not on screen yet; isVisible would be false then.
    return isHidden() ? QString() : m_title->text();
}

void BadgeEarnedToast::refresh() {
    const FlameBadge *badge = catalogueBadge(m_collection.latestBadge.get());
    if (badge == nullptr) {
        hide();
        return;
    }
    m_symbol->setSymbol(badge->symbol);
    m_caption->setText(lookedUp("Badge earned"));
    m_title->setText(lookedUp(badge->title));
    // Joins both lines into one name for screen readers, and so must follow the two setText calls.
    m_open->setAccessibleName(m_caption->text() + ", " + m_title->text());
    m_dismiss->setAccessibleName(lookedUp("Dismiss badge notification"));
    // Resized before it shows, so a new title does not first appear in the old title's width.
    adjustSize();
    show();
    raise();
}

void BadgeEarnedToast::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same margins the layout added are taken off again, leaving the shadow room around the
    // card.
    QRectF card = QRectF(rect()).marginsRemoved(CardPainter::shadowMargins());
    painter.setOpacity(0.94);
    CardPainter::paint(painter, card, CardStyle{radius, std::nullopt}, Palette::scheme(this),
                       Palette::increasedContrast(this));
    // Back to full opacity, otherwise the outline's 8% would be thinned again by the card's 94%.
    painter.setOpacity(1);
    painter.setPen(QPen(Palette::withOpacity(Palette::primary.in(this), 0.08), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide reaches half a pixel to each side of its path. Moving the path in by 0.5 keeps
    // the line inside the card, and the radius shrinks by the same amount to stay concentric.
    painter.drawPath(continuousRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
}

} // namespace caldrix
