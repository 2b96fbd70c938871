/*
 * Builds the page's four cards over one shared page object, which must outlive the cards that keep
 * a reference to it. No parent is passed here, so the caller has to place the surfaces.
 */
#include "app/battery/views/BatteryPageCards.h"

#include "app/battery/views/BatteryHistoryCards.h"
#include "app/battery/views/BatteryImpactCard.h"
#include "app/battery/views/BatterySessionsCard.h"
#include "app/components/Cards.h"

namespace caldrix {

BatteryCards batteryCards(BatteryView &page) {
    BatteryCards cards;
    cards.impact = new Surface(new BatteryImpactCard(page), 16);
    cards.charge = new Surface(new ChargeHistoryCard(page), 16);
    cards.health = new Surface(new HealthHistoryCard(page), 16);
    cards.sessions = new Surface(new BatterySessionsCard(page), 16);
    return cards;
}

} // namespace caldrix
