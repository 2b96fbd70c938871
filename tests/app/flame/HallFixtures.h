#pragma once

// What the Hall of Flame tests share: a store over fakes (English and light
// for its widgets), archives to show, and finding a badge by id.

#include "app/flame/FlameCollectionStore.h"
#include "app/flame/views/HallOfFlameView.h"
#include "AppFixtures.h"
#include "core/flame/CollectionExamples.h"
#include "core/flame/FlameBadge.h"
#include "core/flame/FlameCollection.h"
#include "core/text/DateFormatting.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "Pictures.h"

#include <algorithm>
#include <QKeyEvent>
#include <stdexcept>
#include <string>

namespace caldrix::hall {

using Harness = fixtures::StoreHarness;

// 2026-01-05 13:10 UTC.
constexpr Date january5{789'316'200};

inline const FlameBadge &badgeNamed(const std::string &id) {
    for (const FlameBadge &badge : FlameBadge::all())
        if (badge.id == id)
            return badge;
    throw std::runtime_error("no badge " + id);
}

// A new archive started on January 5 in UTC.
inline FlameArchive newArchive() {
    FlameArchive archive;
    archive.started = january5;
    archive.timezone = "UTC";
    return archive;
}

inline FlameArchive allEarned() {
    FlameArchive archive = newArchive();
    for (const FlameBadge &badge : FlameBadge::all()) {
        archive.unlocked[badge.id] = january5;
        archive.metrics[badge.metric] = std::max(archive.metrics[badge.metric], badge.target);
    }
    return archive;
}

inline void showArchive(CaldrixStore &store, FlameArchive archive) {
    store.collection().showSample(FlameCollection(std::move(archive)));
}

// A sampled snapshot for a preview store.
inline MonitorSnapshot previewSnapshot() {
    return MonitorSnapshot(MonitorSnapshot::Fields{});
}

// The page on a tab with the sample collection, as a Czech desktop shows it
// in light, as hall/NAME-cs-light.png.
inline void czechPagePicture(CaldrixStore &store, HallTab tab, const std::string &name) {
    CzechDesktop czech;
    HallOfFlameView view(store.collection(), tab, CollectionExamples::archive());
    view.resize(820, 660);
    settle(view);
    view.setAutoFillBackground(true);
    if (QWidget *focused = view.focusWidget())
        focused->clearFocus();
    Palette::setScheme(&view, ColorScheme::light);
    EXPECT_TRUE(
        PreviewRenderer::write(view, QString::fromStdString(testOutputPath("hall/" + name + "-cs-light.png")), 2));
}

inline void pressKey(QWidget &target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

} // namespace caldrix::hall
