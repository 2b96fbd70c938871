// The backup choices, the setup sheet and the banner over a cloud store
// against the fake web service, with the banner's snooze in settings of the
// test's own and a wall clock it sets.

#include "app/cloud/views/BackupChoices.h"
#include "app/cloud/views/CloudBackupBanner.h"
#include "app/cloud/views/CloudBackupSetup.h"
#include "app/components/Buttons.h"
#include "app/components/PaletteLabel.h"
#include "app/components/SheetButton.h"
#include "app/components/Spinner.h"
#include "app/detail/views/DetailSections.h"
#include "app/text/AppLocalization.h"
#include "CloudAccountFixture.h"
#include "EventLoop.h"
#include "platform/UserDefaults.h"
#include "RenderingApplication.h"
#include "WidgetEvents.h"

#include <QPainter>

namespace caldrix::testing {
namespace {

const nlohmann::json consented = reply(200, {{"generation", "gen-1"}});
// A pairing that never answers within a test.
const nlohmann::json slowPair = {{"status", 200}, {"delay", 8}};

class CloudViews : public CloudAccountFixture {
protected:
    // The tests compare button texts with English wordings, so each one starts in English. The
    // application object comes first, as Qt needs one before any widget is built.
    CloudViews() {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    // The language is held by a shared object that outlasts the fixture; without this the Czech
    // test would leave its choice to the tests after it.
    ~CloudViews() override { AppLocalization::shared().setLanguage(AppLanguage::english); }
    std::size_t count(const std::string &operation) const {
        std::vector<std::string> done = operations();
        return static_cast<std::size_t>(std::count(done.begin(), done.end(), operation));
    }
    // Opens the store without credentials, signedIn() with those of account(mode). Through open(),
    // both save that state to the keychain before the store is built.
    void signedOut() { store = open(std::nullopt); }
    void signedIn(const std::string &mode) { store = open(account(mode)); }

    std::unique_ptr<caldrix::CloudStore> store;
};

// Backup choices -----------------------------------------------------------------------

using BackupChoices = CloudViews;

TEST_F(BackupChoices, EachChoiceAsksForItsModeOnlyWhileIdle) {
    service.setRules({{"/api/cloud/consent", listOf(consented)}});
    struct Case {
        const char *name;
        std::function<QAbstractButton *(caldrix::BackupChoices &)> control;
        std::string mode;
    };
    const std::vector<Case> cases = {
        {"card", [](caldrix::BackupChoices &view) -> QAbstractButton * { return view.card(); }, "community"},
        {"backupOnly", [](caldrix::BackupChoices &view) -> QAbstractButton * { return view.backupOnly(); }, "private"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        signedIn("off");
        caldrix::BackupChoices view(*store);
        view.resize(420, 320);
        ::settle(view);
        QAbstractButton *control = test.control(view);
        // The service keeps its requests from one pass to the next, so the second pass starts with
        // 1 consent and expects 2; a fixed count of 1 would fail there.
        std::size_t before = payloads("consent").size();
        // A click in the card's empty middle counts.
        clickAt(*control, QPoint(control->width() / 2, control->height() - 4));
        EXPECT_TRUE(store->busy.get());
        EXPECT_FALSE(view.isEnabled()) << "busy";
        EXPECT_EQ(control->cursor().shape(), Qt::ArrowCursor) << "no hand while busy";
        // Qt ignores click() on a disabled button, and this one is disabled along with its view.
        // The number of consents below shows that the click was not queued for later either.
        control->click();
        // The fixture's settle(), which runs until the store is no longer busy. The qualified
        // ::settle above is a different function and takes the widget.
        ASSERT_TRUE(this->settle(*store));
        std::vector<nlohmann::json> sent = payloads("consent");
        ASSERT_EQ(sent.size(), before + 1) << "the busy block ignored the second click";
        EXPECT_EQ(sent.back()["mode"], test.mode);
        EXPECT_TRUE(view.isEnabled());
        EXPECT_EQ(control->cursor().shape(), Qt::PointingHandCursor);
    }
}

// Disabled wins over pressed and the two do not multiply: a button both disabled and pressed is
// drawn at 0.55, not at 0.8 * 0.55 = 0.44. The same accent is expected in both colour schemes.
TEST_F(BackupChoices, ThePrimaryButtonFadesWhenPressedAndMoreWhenDisabled) {
    struct Case {
        const char *name;
        bool enabled;
        bool pressed;
        double opacity;
    };
    const std::vector<Case> cases = {
        {"idle", true, false, 1.0},
        {"pressed", true, true, 0.8},
        {"disabled", false, false, 0.55},
        {"disabledPressed", false, true, 0.55},
    };
    const QColor accent = QColor::fromRgbF(0.8f, 0.23f, 0.12f);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const Case &test : cases) {
            SCOPED_TRACE(std::string(test.name) + (scheme == ColorScheme::dark ? " dark" : " light"));
            CloudPrimaryButton button;
            button.setText("Sign in");
            button.resize(button.sizeHint());
            button.setEnabled(test.enabled);
            button.setDown(test.pressed);
            Palette::setScheme(&button, scheme);
            QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
            // A clear ground leaves the button's own opacity as the alpha of the pixel; over an
            // opaque one the alpha would be 1 in every case.
            image.fill(Qt::transparent);
            // The empty flags leave out DrawWindowBackground, which is among the defaults and
            // would paint a background under the button.
            button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            // A pixel of the fill left of the text: the accent at the opacity.
            QColor pixel = QColor::fromRgba(image.pixel(6, image.height() / 2));
            EXPECT_NEAR(pixel.alphaF(), test.opacity, 0.01);
            // The image stores colours multiplied by alpha, so the alpha is divided out first. At
            // opacity 0.55 the alpha is 140 and the accent's red of 204 is stored as 112; 112 *
            // 255 / 140 gives 204 again. The tolerance leaves room for rounding to 8 bits.
            QColor unpremultiplied = QColor::fromRgba(qUnpremultiply(image.pixel(6, image.height() / 2)));
            EXPECT_NEAR(unpremultiplied.redF(), accent.redF(), 0.02);
            EXPECT_NEAR(unpremultiplied.greenF(), accent.greenF(), 0.02);
            EXPECT_NEAR(unpremultiplied.blueF(), accent.blueF(), 0.02);
        }
    }
}

// Setup sheet ----------------------------------------------------------------------------

using CloudBackupSetupTest = CloudViews;

// The leftmost column of a widget's own pixels with ink in them.
int firstInkColumn(QWidget &widget) {
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The top right corner serves as the ground colour, so the widget must have nothing drawn
    // there. Ink is what differs from it by more than 60 of 255 in lightness, which passes over
    // faint smoothing at the edges of letters.
    QColor ground = image.pixelColor(image.width() - 1, 0);
    // Columns form the outer loop, so the first hit is the leftmost one whatever its row. Without
    // ink the result is the width.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAbs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60)
                return x;
    return image.width();
}

// The link's text starts where the message line's does, not inset by its
// button's room for the focus ring.
TEST_F(CloudBackupSetupTest, ThePrivacyLinkLinesUpWithTheTextAboveIt) {
    signedOut();
    store->stage([](auto &fields) { fields.message = std::string("Sign-in failed"); });
    CloudBackupSetup sheet(*store, nullptr, service.base());
    sheet.show();
    QCoreApplication::processEvents();
    ASSERT_NE(sheet.privacyLink(), nullptr);
    ASSERT_TRUE(sheet.messageLine()->isVisible());
    // mapTo() counts in logical pixels, the ink column in device pixels. At a ratio of 2, ink in
    // column 8 lies 4 logical pixels into the widget.
    double ratio = sheet.devicePixelRatioF();
    int link = sheet.privacyLink()->mapTo(&sheet, QPoint()).x() + int(firstInkColumn(*sheet.privacyLink()) / ratio);
    int message = sheet.messageLine()->mapTo(&sheet, QPoint()).x() + int(firstInkColumn(*sheet.messageLine()) / ratio);
    EXPECT_NEAR(link, message, 1);
}

TEST_F(CloudBackupSetupTest, EachStoreStateShowsItsStep) {
    service.setRules({{"/api/cloud/pair", listOf(slowPair)}});
    signedOut();
    CloudBackupSetup sheet(*store, nullptr, service.base());
    sheet.show();
    EXPECT_TRUE(sheet.signInStep()->isVisible());
    EXPECT_FALSE(sheet.choices()->isVisible());
    EXPECT_TRUE(sheet.signInButton()->isEnabled());
    EXPECT_EQ(sheet.signInButton()->text(), "Sign in");
    EXPECT_FALSE(sheet.spinner()->isVisible());
    EXPECT_FALSE(sheet.messageLine()->isVisible()) << "nothing between the step and the link";
    ASSERT_NE(sheet.privacyLink(), nullptr);

    sheet.signInButton()->click();
    ASSERT_TRUE(store->busy.get());
    EXPECT_TRUE(sheet.spinner()->isVisible());
    EXPECT_FALSE(sheet.signInButton()->isEnabled());
    EXPECT_EQ(sheet.signInButton()->text(), "Finish sign-in in your browser");

    signedIn("off");
    CloudBackupSetup connected(*store, nullptr, std::string());
    connected.show();
    EXPECT_FALSE(connected.signInStep()->isVisible());
    EXPECT_TRUE(connected.choices()->isVisible());
    EXPECT_EQ(connected.privacyLink(), nullptr);
}

TEST_F(CloudBackupSetupTest, AMessageOfTheCatalogueShowsInCzech) {
    service.setRules({{"/api/cloud/disconnect", listOf(reply(200))}});
    signedIn("private");
    store->disconnect();
    ASSERT_TRUE(settle(*store));
    // The language changes after the message was stored, so the sheet has to translate the stored
    // text when it shows it.
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    CloudBackupSetup sheet(*store, nullptr, service.base());
    sheet.show();
    ASSERT_TRUE(sheet.messageLine()->isVisible());
    EXPECT_EQ(sheet.messageLine()->text(), lookedUp(caldrix::CloudStore::disconnectedMessage));
    // Without this check the one above would also pass if the lookup gave the English text back
    // unchanged.
    EXPECT_NE(sheet.messageLine()->text().toStdString(), caldrix::CloudStore::disconnectedMessage);
}

TEST_F(CloudBackupSetupTest, ClosingDismissesWithoutTheStore) {
    signedOut();
    CloudBackupSetup sheet(*store, nullptr, service.base());
    sheet.show();
    sheet.closeButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_FALSE(store->busy.get());
    EXPECT_TRUE(service.requests().empty());
}

// Banner --------------------------------------------------------------------------------

class CloudBackupBannerTest : public CloudViews {
protected:
    static constexpr double now = 1767700000;

    // The former banner is destroyed first; assigning alone would build the new one while the old
    // one still existed over the same settings. The returned reference holds until the next call.
    caldrix::CloudBackupBanner &banner(bool rendering = false) {
        made.reset();
        CloudBannerServices services;
        services.defaults = &defaults;
        services.now = [this] { return clockNow; };
        made = std::make_unique<caldrix::CloudBackupBanner>(*store, rendering, services);
        return *made;
    }
    void snoozed(const std::string &stage, double until) {
        defaults.setText(caldrix::CloudBackupBanner::snoozedStageKey, QString::fromStdString(stage));
        defaults.setNumber(caldrix::CloudBackupBanner::snoozedUntilKey, until);
    }
    // The card and its stage as shown: "" when hidden.
    std::string shownStage() const {
        if (!made->cardShown())
            return "";
        return made->mainButton()->text() == "Sign in" ? "sign-in" : "backup";
    }

    UserDefaults defaults{QString::fromStdString(tree.path("Caldrix.conf").string())};
    double clockNow = now;
    // Declared after the settings and the clock, so it is destroyed before them; its services
    // point to the one and read the other.
    std::unique_ptr<caldrix::CloudBackupBanner> made;
};

TEST_F(CloudBackupBannerTest, TheStoreAndTheSnoozeDecideTheCard) {
    struct Case {
        const char *name;
        std::optional<std::string> mode; // none: signed out
        std::string snoozedStage;        // empty: no keys
        double until;                    // seconds after now
        bool rendering;
        std::string shown;
    };
    const double week = 604800;
    // A snooze hides the card if it was made for the stage due now and its end lies ahead. An end
    // equal to now has run out, while one second left still hides. A full week ahead is honoured,
    // but ten days (864000 s against 604800) is disregarded. Rendering skips the snooze, though
    // not the mode: with "private" the card stays hidden.
    const std::vector<Case> cases = {
        {"noKeysSignedOut", std::nullopt, "", 0, false, "sign-in"},
        {"backupOff", "off", "", 0, false, "backup"},
        {"private", "private", "", 0, false, ""},
        {"privateSnoozed", "private", "backup", week, false, ""},
        {"community", "community", "", 0, false, ""},
        {"privateRendering", "private", "", 0, true, ""},
        {"signInSnoozed", std::nullopt, "sign-in", week, false, ""},
        {"signInSnoozeThenSignedIn", "off", "sign-in", week, false, "backup"},
        {"backupSnoozeThenSignedOut", std::nullopt, "backup", week, false, "sign-in"},
        {"snoozeEndsNow", std::nullopt, "sign-in", 0, false, "sign-in"},
        {"snoozeOneSecondLeft", std::nullopt, "sign-in", 1, false, ""},
        {"snoozeTenDaysAhead", std::nullopt, "sign-in", 10 * 86400, false, "sign-in"},
        {"renderingIgnoresSnooze", "off", "backup", week, true, "backup"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The settings outlive a pass, so the keys of the case before are cleared; a leftover
        // snooze could hide the card in a later case.
        defaults.remove(caldrix::CloudBackupBanner::snoozedStageKey);
        defaults.remove(caldrix::CloudBackupBanner::snoozedUntilKey);
        if (!test.snoozedStage.empty())
            snoozed(test.snoozedStage, now + test.until);
        if (test.mode)
            signedIn(*test.mode);
        else
            signedOut();
        banner(test.rendering);
        EXPECT_EQ(shownStage(), test.shown);
    }
}

TEST_F(CloudBackupBannerTest, TheCloseControlSnoozesTheStageForAWeek) {
    signedOut();
    caldrix::CloudBackupBanner &view = banner();
    ASSERT_EQ(shownStage(), "sign-in");
    EXPECT_EQ(view.closeButton()->toolTip(), "Remind me in a week");
    view.closeButton()->click();
    EXPECT_EQ(shownStage(), "");
    // Writes the keys out to the file, which the second UserDefaults then reads on its own; asking
    // the first object would not show that they were saved.
    ASSERT_TRUE(defaults.sync());
    UserDefaults reread(QString::fromStdString(tree.path("Caldrix.conf").string()));
    EXPECT_EQ(reread.text(caldrix::CloudBackupBanner::snoozedStageKey), QString("sign-in"));
    EXPECT_EQ(reread.number(caldrix::CloudBackupBanner::snoozedUntilKey), now + 604800);
    EXPECT_TRUE(service.requests().empty()) << "the store is not called";
    EXPECT_EQ(view.setup(), nullptr);
}

TEST_F(CloudBackupBannerTest, ABackupSnoozeEndsAtADisconnect) {
    service.setRules({{"/api/cloud/disconnect", listOf(reply(200))}});
    signedIn("off");
    caldrix::CloudBackupBanner &view = banner();
    view.snooze();
    ASSERT_EQ(shownStage(), "");
    store->disconnect();
    ASSERT_TRUE(settle(*store));
    // The clock has not moved, so the snooze has not run out, but it was made for "backup". Signed
    // out, the stage due is "sign-in", which it does not cover.
    EXPECT_EQ(shownStage(), "sign-in");
}

TEST_F(CloudBackupBannerTest, SignInOpensTheSheetAndStartsOneSignIn) {
    service.setRules({{"/api/cloud/pair", listOf(slowPair)}});
    signedOut();
    caldrix::CloudBackupBanner &view = banner();
    view.mainButton()->click();
    ASSERT_NE(view.setup(), nullptr);
    EXPECT_TRUE(store->busy.get());
    view.setup()->close();
    // The event loop has to run until the banner has let go of the closed sheet; otherwise the
    // check after the next click could be met by the old one.
    ASSERT_TRUE(waitUntil([&] { return view.setup() == nullptr; }));
    // Busy now: the button only opens the sheet again.
    view.mainButton()->click();
    EXPECT_NE(view.setup(), nullptr);
    // The request goes out asynchronously, so the test waits for the first to arrive; checked at
    // once, a count of 0 would say nothing about a second sign-in.
    EXPECT_TRUE(drive([&] { return count("pair") >= 1; }));
    EXPECT_EQ(count("pair"), 1u);
}

TEST_F(CloudBackupBannerTest, BackupTurnedOnClosesTheSheetAndHidesTheCard) {
    service.setRules({{"/api/cloud/consent", listOf(consented)}});
    signedIn("off");
    caldrix::CloudBackupBanner &view = banner();
    view.mainButton()->click();
    ASSERT_NE(view.setup(), nullptr);
    EXPECT_TRUE(service.requests().empty()) << "signed in: no sign-in";
    // The mode is set on the store and not through the sheet, so the sheet and the card have to
    // follow the store's change by themselves.
    store->setMode("private");
    ASSERT_TRUE(settle(*store));
    ASSERT_EQ(store->credentials.get()->mode, "private");
    EXPECT_TRUE(waitUntil([&] { return view.setup() == nullptr; }));
    EXPECT_EQ(shownStage(), "");
}

} // namespace
} // namespace caldrix::testing
