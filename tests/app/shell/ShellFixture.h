#pragma once

#include "app/menubar/views/MenuBarLabel.h"
#include "app/scenes/LaunchPresentation.h"
#include "app/scenes/SceneRegistry.h"
#include "app/shell/AppCommands.h"
#include "app/shell/MainScene.h"
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "AppFixtures.h"
#include "FixtureTree.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QApplication>
#include <QCoreApplication>

namespace caldrix {

// A preview store over fakes and the application around it as it runs:
// commands, the main window's scene and the tray label, with a launch
// presentation of its own that the store's openMain goes through. English,
// light.
class ShellFixture : public ::testing::Test, protected fixtures::StoreHarness {
protected:
    ShellFixture() : StoreHarness(noStore) {
        StoreServices services = this->services();
        services.localization = nullptr; // the shared one, which the tests switch
        services.monotonic = [] { return 1000.0; };
        store = makeStore(CaldrixStore::placeholderSnapshot(), std::move(services));
        store->setOpenMain([this] { presentation.requestOpen(); });
    }

    ~ShellFixture() override {
        label.reset();
        scene.reset();
        commands.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The application's pieces, once the test has filled scenes.
    void launch(bool openAtLaunch = true) {
        commands = std::make_unique<AppCommands>(*store, scenes);
        scene = std::make_unique<MainScene>(*store, scenes, *commands);
        label =
            std::make_unique<MenuBarLabel>(*store, updater,
                                           MenuBarLabel::Environment{[this] { scene->open(); }, [](ActivationPolicy) {},
                                                                     [this] { scene->activate(); }},
                                           presentation);
        presentation.finishedLaunching(!openAtLaunch, true, false);
    }

    // Closes the window as its close button does: deleted once events turn.
    void closeWindow() {
        ASSERT_NE(scene->window(), nullptr);
        scene->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(scene->window(), nullptr);
    }

    QApplication &application = renderingApplication();
    LaunchPresentation presentation;
    SceneRegistry scenes;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<MainScene> scene;
    std::unique_ptr<MenuBarLabel> label;
};

} // namespace caldrix
