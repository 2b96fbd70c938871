#include "app/mascot/views/DockFlame.h"
#include "FixtureTree.h"
#include "platform/DockPresence.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"
#include "StoreFakes.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <QDialog>
#include <QImage>
#include <QVariant>
#include <set>
#include <vector>

namespace caldrix {
namespace {

// Records the icons set; the windows are the application's own, judged as
// the desktop's presence judges them.
class RecordingPresence : public DockPresence {
public:
    // An absent image is recorded as well, so clearing the icon counts as an entry just as setting
    // a face does.
    void setIcon(const std::optional<QImage> &image) override { icons.push_back(image); }
    std::vector<Window> windows() const override { return desktop.windows(); }

    std::vector<std::optional<QImage>> icons;
    DesktopDockPresence desktop{[] { return QIcon(); }};
};

// The image a state draws: one pixel whose colour names the state.
QImage stateImage(DockFlameState state) {
    QImage image(1, 1, QImage::Format_ARGB32);
    // Neighbouring values lie 20 apart in red, so two states never share a pixel; values up to 12
    // fit the channel (12 * 20 = 240).
    image.fill(QColor::fromRgb(static_cast<int>(DockFlameState::Value(state)) * 20, 0, 0));
    return image;
}

class DockFlameController : public ::testing::Test {
protected:
    void SetUp() override { renderingApplication(); }

    // A flame over the settings file as the test left it.
    std::unique_ptr<DockFlame> make() {
        // Opens the file anew on each call, so settings written in between are picked up. This
        // destroys the previous UserDefaults, so a flame made earlier must be gone before the next
        // make().
        defaults = std::make_unique<UserDefaults>(settingsAt(tree.path("Caldrix.conf")));
        auto flame = std::make_unique<DockFlame>(*defaults, presence, [this](DockFlameState state) {
            // Recorded before the failure check, so that a failed attempt counts as a drawing too.
            drawn.push_back(state);
            if (failing.count(state) != 0) {
                // An entry fails one drawing only; the next attempt at the same state succeeds.
                failing.erase(state);
                return std::optional<QImage>();
            }
            return std::optional<QImage>(stateImage(state));
        });
        // The variable is read and written in place of the desktop's policy, and the list keeps
        // each assignment, including one that repeats the current value.
        flame->setPolicy({[this] { return policy; },
                          [this](ActivationPolicy chosen) {
                              policy = chosen;
                              policies.push_back(chosen);
                          }});
        return flame;
    }

    FixtureTree tree;
    std::unique_ptr<UserDefaults> defaults;
    RecordingPresence presence;
    // Starts as regular because faces are not drawn under the accessory policy.
    ActivationPolicy policy = ActivationPolicy::regular;
    std::vector<ActivationPolicy> policies;
    std::vector<DockFlameState> drawn;
    std::set<DockFlameState::Value> failing;
};

TEST_F(DockFlameController, StaticOffClearsTheIconOnEveryRenderAndOnShowsTheFaceAtOnce) {
    auto flame = make();
    flame->render();
    ASSERT_EQ(flame->displayed(), std::optional<DockFlameState>(DockFlameState::unknown));
    flame->setDynamic(false);
    flame->setState(DockFlameState::panic);
    flame->render();
    EXPECT_FALSE(flame->displayed().has_value());
    // Entry 0 is the unknown face, entry 1 comes from switching the setting off and entry 2 from
    // the render after it. Setting the state to panic adds none by itself.
    ASSERT_EQ(presence.icons.size(), 3u);
    EXPECT_FALSE(presence.icons[1].has_value());
    EXPECT_FALSE(presence.icons[2].has_value());

    // No render follows: switching on shows the face itself, and it is panic because the state was
    // kept up to date while the setting was off.
    flame->setDynamic(true);
    ASSERT_EQ(presence.icons.size(), 4u);
    EXPECT_EQ(presence.icons.back(), stateImage(DockFlameState::panic));
    EXPECT_EQ(flame->displayed(), std::optional<DockFlameState>(DockFlameState::panic));
}

TEST_F(DockFlameController, WithoutATaskbarEntryStatesDrawNothingUntilAWindowMakesItRegular) {
    policy = ActivationPolicy::accessory;
    auto flame = make();
    // These states are not lost: the later one, sweating, is what appears once the policy turns
    // regular.
    for (DockFlameState state : {DockFlameState::calm, DockFlameState::sweating}) {
        flame->setState(state);
        flame->render();
    }
    EXPECT_TRUE(presence.icons.empty());
    EXPECT_TRUE(drawn.empty());

    QWidget window;
    window.show();
    // One call judges the windows, makes the policy regular and draws the pending state.
    flame->refreshPresence();
    EXPECT_EQ(policies, std::vector<ActivationPolicy>{ActivationPolicy::regular});
    ASSERT_EQ(presence.icons.size(), 1u);
    EXPECT_EQ(presence.icons.back(), stateImage(DockFlameState::sweating));
}

TEST_F(DockFlameController, OnlyAnOrdinaryVisibleWindowKeepsTheEntryUnlessKeepInDockIsOn) {
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    // None of these counts as an ordinary visible window. The minimised one is the subtle case,
    // since Qt still reports it as visible.
    const std::vector<Case> cases = {
        {"none", [] { return std::unique_ptr<QWidget>(); }},
        {"popup", [] { return std::make_unique<QWidget>(nullptr, Qt::Popup); }},
        {"tray panel", [] { return std::make_unique<QWidget>(nullptr, Qt::Popup | Qt::FramelessWindowHint); }},
        {"dialog", [] { return std::unique_ptr<QWidget>(new QDialog); }},
        {"tool window", [] { return std::make_unique<QWidget>(nullptr, Qt::Tool); }},
        {"minimised window", [] { return std::make_unique<QWidget>(); }},
    };
    for (const Case &tested : cases) {
        for (bool keep : {false, true}) {
            policies.clear();
            // Declared before the window, so the window is destroyed first at the end of the round
            // and cannot count in the next one.
            auto flame = make();
            std::unique_ptr<QWidget> window = tested.make();
            if (window) {
                window->resize(50, 50);
                if (std::string(tested.name) == "minimised window")
                    window->showMinimized();
                else
                    window->show();
            }
            // The assignment applies the policy exactly once, and the expected value depends on
            // keep alone.
            flame->setKeepInDock(keep);
            EXPECT_EQ(policies,
                      std::vector<ActivationPolicy>{keep ? ActivationPolicy::regular : ActivationPolicy::accessory})
                << tested.name << (keep ? ", kept" : ", not kept");
        }
    }
}

TEST_F(DockFlameController, EachStateIsDrawnOnceWithItsFace) {
    auto flame = make();
    // The first round draws seven faces and the second takes them from the cache, so 14 icons are
    // set from 7 drawings.
    for (int round = 0; round < 2; ++round)
        for (DockFlameState state : DockFlameState::allCases()) {
            flame->setState(state);
            flame->render();
            EXPECT_EQ(presence.icons.back(), stateImage(state)) << state.rawValue();
        }
    EXPECT_EQ(drawn.size(), 7u);
    EXPECT_EQ(flame->cachedIcons(), 7u);
    EXPECT_EQ(presence.icons.size(), 14u);
}

TEST_F(DockFlameController, AFailedDrawingChangesNothingAndTheNextPassTriesAgain) {
    auto flame = make();
    flame->setState(DockFlameState::calm);
    flame->render();
    ASSERT_EQ(presence.icons.size(), 1u);
    // Calm is already shown and cached; only the coming attempt at unknown will fail.
    failing.insert(DockFlameState::unknown);
    flame->setState(DockFlameState::unknown);
    flame->render();
    // The failure leaves all three results as calm had them: one icon set, calm displayed, one
    // face cached.
    EXPECT_EQ(presence.icons.size(), 1u);
    EXPECT_EQ(flame->displayed(), std::optional<DockFlameState>(DockFlameState::calm));
    EXPECT_EQ(flame->cachedIcons(), 1u);

    // A snapshot without a whole-machine figure keeps the state unknown.
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    flame->update(MonitorSnapshot(fields));
    ASSERT_EQ(presence.icons.size(), 2u);
    EXPECT_EQ(presence.icons.back(), stateImage(DockFlameState::unknown));
    EXPECT_EQ(flame->displayed(), std::optional<DockFlameState>(DockFlameState::unknown));
    // One failed attempt and one that worked: a failure is not cached, or the second pass would
    // not have drawn.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), DockFlameState::unknown), 2);
}

TEST_F(DockFlameController, UpdateFollowsTheStateMachineAndRendersEveryPass) {
    auto flame = make();
    int changes = 0;
    // Kept in a variable for the whole test, as a subscription that ends early would leave the
    // count at zero for the wrong reason.
    Subscription watch = flame->state().observe([&] { ++changes; });
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    flame->update(MonitorSnapshot(fields));
    EXPECT_EQ(changes, 0); // unknown stays unknown
    EXPECT_EQ(flame->displayed(), std::optional<DockFlameState>(DockFlameState::unknown));
    flame->redraw();
    EXPECT_EQ(presence.icons.size(), 2u) << "redraw sets the same face again";
    // The second icon came from the cache.
    EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(DockFlameController, EveryAssignmentWritesAndActsButOnlyChangesSignal) {
    auto flame = make();
    int keepSignals = 0, dynamicSignals = 0;
    Subscription keepWatch = flame->keepInDock().observe([&] { ++keepSignals; });
    Subscription dynamicWatch = flame->dynamic().observe([&] { ++dynamicSignals; });
    // False is already the value when the file has no entry, so this assignment changes nothing;
    // it still applies the policy and writes the setting.
    flame->setKeepInDock(false);
    EXPECT_EQ(policies.size(), 1u);
    EXPECT_EQ(defaults->boolean("keepInDock"), std::optional<bool>(false));
    EXPECT_EQ(keepSignals, 0);
    flame->setKeepInDock(true);
    EXPECT_EQ(keepSignals, 1);

    // Counted from here because changing keepInDock may have set icons of its own.
    std::size_t icons = presence.icons.size();
    flame->setDynamic(true);
    EXPECT_EQ(defaults->boolean("dynamicDockFlame"), std::optional<bool>(true));
    EXPECT_EQ(dynamicSignals, 0);
    flame->setDynamic(false);
    EXPECT_EQ(dynamicSignals, 1);
    // Across both assignments only one icon is added, the absent one that clears the face.
    EXPECT_EQ(presence.icons.size(), icons + 1);
    EXPECT_FALSE(presence.icons.back().has_value());
}

TEST_F(DockFlameController, SettingsThatAreNoBooleanCountAsAbsent) {
    struct Case {
        const char *name;
        std::optional<QVariant> dynamic;
        std::optional<QVariant> keep;
        bool dynamicOn;
        bool keepOn;
    };
    // With no entry, dynamic is on and keepInDock off. Text such as "false" or "1" is read as its
    // boolean, so the last row gives false and true.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, std::nullopt, true, false},
        {"text yes", QVariant(QStringLiteral("yes")), QVariant(true), true, true},
        {"number", QVariant(42), QVariant(QStringLiteral("true")), true, true},
        {"false", QVariant(false), QVariant(false), false, false},
        {"stored text false", QVariant(QStringLiteral("false")), QVariant(QStringLiteral("1")), false, false},
    };
    for (const Case &tested : cases) {
        {
            // The block ends the writer before make() opens the same file, and sync has put the
            // values on disk by then. Removing a key without a value keeps the previous row's
            // entry from showing through.
            UserDefaults writing(settingsAt(tree.path("Caldrix.conf")));
            for (auto [key, value] :
                 {std::pair{"dynamicDockFlame", tested.dynamic}, std::pair{"keepInDock", tested.keep}})
                if (value)
                    writing.setValue(key, *value);
                else
                    writing.remove(key);
            ASSERT_TRUE(writing.sync());
        }
        auto flame = make();
        EXPECT_EQ(flame->dynamic().get(), tested.dynamicOn) << tested.name;
        EXPECT_EQ(flame->keepInDock().get(), tested.keepOn) << tested.name;
        // Holds in each round, since nothing but make() has run on the flame.
        EXPECT_TRUE(presence.icons.empty()) << "creating changes nothing";
        EXPECT_TRUE(policies.empty());
    }
}

TEST_F(DockFlameController, TheOwnDrawingIsTheStatesTileAt512Pixels) {
    defaults = std::make_unique<UserDefaults>(settingsAt(tree.path("Caldrix.conf")));
    // Built directly instead of through make(), so that no drawing function is passed and the
    // flame uses its own.
    DockFlame flame(*defaults, presence);
    // Only the getter is given: rendering needs the policy to read regular, and neither setState
    // nor render assigns one.
    flame.setPolicy({[] { return ActivationPolicy::regular; }, {}});
    std::map<DockFlameState::Value, QImage> tiles;
    for (DockFlameState state : {DockFlameState::calm, DockFlameState::panic}) {
        flame.setState(state);
        flame.render();
        ASSERT_TRUE(presence.icons.back().has_value());
        tiles[state] = *presence.icons.back();
        EXPECT_EQ(tiles[state].size(), QSize(512, 512)) << state.rawValue();
    }
    // Near the corner, inside the tile: cream for calm, red for panic.
    QColor calm = tiles[DockFlameState::calm].pixelColor(80, 256);
    QColor panic = tiles[DockFlameState::panic].pixelColor(80, 256);
    // Green is the channel that tells them apart, as cream and red are both strong in red.
    EXPECT_GT(calm.greenF(), 0.9);
    EXPECT_LT(panic.greenF(), 0.3);
}

TEST_F(DockFlameController, TheDesktopPresenceSkipsTheIconItSetLast) {
    // Counts how often the plain icon is asked for, which happens only when an absent image is
    // really applied.
    int plainDrawn = 0;
    DesktopDockPresence desktop([&] {
        ++plainDrawn;
        return QIcon(QPixmap::fromImage(stateImage(DockFlameState::calm)));
    });
    desktop.setIcon(std::nullopt);
    desktop.setIcon(std::nullopt);
    EXPECT_EQ(plainDrawn, 1);
    QImage panic = stateImage(DockFlameState::panic);
    desktop.setIcon(panic);
    // An icon set anew would bring another cache key, so an unchanged key proves the second call
    // was skipped. The two images are separate objects, so they are compared by content.
    qint64 shown = QGuiApplication::windowIcon().cacheKey();
    desktop.setIcon(stateImage(DockFlameState::panic)); // equal, another image
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), shown);
    desktop.setIcon(std::nullopt);
    // Only the icon set last is remembered: panic came in between, so the plain icon is asked for
    // a second time.
    EXPECT_EQ(plainDrawn, 2);
}

} // namespace
} // namespace caldrix
