#pragma once

// What the welcome sheet and settings tests share: a live store over fakes
// (English and light for its widgets), the texts a view shows, and the main
// window over the application's own registry.

#include "app/components/MenuPicker.h"
#include "app/components/PaletteLabel.h"
#include "app/mainwindow/views/MainWindow.h"
#include "app/shell/RegisterScenes.h"
#include "AppFixtures.h"
#include "EventLoop.h"
#include "Pictures.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <string>
#include <vector>

namespace caldrix::settings {

using Harness = fixtures::StoreHarness;

// Every text root shows now: labels, buttons and the pickers' current
// choices, in widget order.
inline std::vector<QString> shownTexts(const QWidget &root) {
    std::vector<QString> texts;
    for (QWidget *widget : root.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&root))
            continue;
        if (auto *label = dynamic_cast<PaletteLabel *>(widget))
            texts.push_back(label->text());
        else if (auto *picker = dynamic_cast<MenuPicker *>(widget))
            texts.push_back(picker->currentText());
        else if (auto *button = dynamic_cast<QAbstractButton *>(widget); button && !button->text().isEmpty())
            texts.push_back(button->text());
    }
    return texts;
}

inline bool showsText(const QWidget &root, const QString &text) {
    for (const QString &shown : shownTexts(root))
        if (shown == text)
            return true;
    return false;
}

// Whether any shown text holds part.
inline bool showsPart(const QWidget &root, const QString &part) {
    for (const QString &shown : shownTexts(root))
        if (shown.contains(part))
            return true;
    return false;
}

inline void pressKey(QWidget &target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
}

// A sampled snapshot with these fans and nothing else.
inline MonitorSnapshot fanSnapshot(FanAvailability availability, std::vector<Fan> fans = {}) {
    MonitorSnapshot::Fields fields;
    fields.fans.availability = availability;
    fields.fans.fans = std::move(fans);
    return MonitorSnapshot(std::move(fields));
}

// The application's own views, as the shell registers them.
inline SceneRegistry applicationScenes() {
    SceneRegistry scenes;
    registerScenes(scenes);
    return scenes;
}

} // namespace caldrix::settings
