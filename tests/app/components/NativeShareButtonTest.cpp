#include "app/components/NativeShareButton.h"

#include "app/components/Palette.h"
#include "app/text/AppLocalization.h"
#include "core/base/SharedImages.h"
#include "core/base/SystemText.h"
#include "DBusTestSupport.h"
#include "DesktopLocale.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/FileHandoff.h"
#include "platform/UrlOpener.h"
#include "RenderingApplication.h"
#include "TestOutput.h"
#include "WidgetEvents.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QImage>
#include <QVariantMap>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace caldrix::sharebuttontest {
namespace {

namespace fs = std::filesystem;

QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Uses lstat, so a symbolic link is reported as a link and fails the regular-file check below. If
// the call fails, the test is marked failed and the zeroed mode comes back as 0.
mode_t modeOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// Has the same name as the widget and hides it inside this namespace, so the widget is written
// caldrix::NativeShareButton throughout.
class NativeShareButton : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        AppLocalization::shared().setLanguage(AppLanguage::english);
    }
    void TearDown() override { AppLocalization::shared().setLanguage(AppLanguage::english); }

    // The callback records the path and returns answer as the hand-off's result. It captures the
    // fixture, so the button must not outlive the test.
    std::unique_ptr<caldrix::NativeShareButton> button(QImage image, bool answer = true) {
        return std::make_unique<caldrix::NativeShareButton>(std::move(image), "my-computer-report.png", nullptr,
                                                            [this, answer](const std::string &path, HandOffFailed) {
                                                                handed.push_back(path);
                                                                return answer;
                                                            });
    }

    std::vector<std::string> handed;
};

TEST_F(NativeShareButton, TheTitleFollowsTheLanguageOnUpdate) {
    auto share = button(filled({8, 8}, Qt::red));
    EXPECT_EQ(share->text(), "Share");
    AppLocalization::shared().setLanguage(AppLanguage::czech);
    share->setImage(filled({8, 8}, Qt::blue));
    EXPECT_EQ(share->text().toStdString(), AppLocalization::shared().text("Share"));
    EXPECT_NE(share->text(), "Share") << "the catalogue has the title";
}

TEST_F(NativeShareButton, AClickHandsOnAPrivateFileOfTheNewImage) {
    auto share = button(filled({20, 10}, Qt::red));
    QImage changed = filled({30, 12}, Qt::green);
    share->setImage(changed);
    share->resize(84, 28);
    clickAt(*share, QPoint(40, 14));
    ASSERT_EQ(handed.size(), 1u);
    // Refers into handed, where a later push_back may move the strings. The second share below
    // therefore reads handed[0] afresh, and folder is a copy.
    const std::string &path = handed.front();
    EXPECT_EQ(fs::path(path).filename(), "my-computer-report.png");
    // The mask 07777 takes in the set-user, set-group and sticky bits, so these must be clear as
    // well.
    EXPECT_EQ(modeOf(path) & 07777, 0600);
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    std::string folder = fs::path(path).parent_path().string();
    EXPECT_EQ(modeOf(folder) & 07777, 0700);
    EXPECT_EQ(std::optional<std::string>(folder), SharedImages::folder());
    QImage written(QString::fromStdString(path), "png");
    // QImage's equality also compares the format, and a PNG may load in another one, so the file
    // is converted to ARGB32 first.
    EXPECT_EQ(written.convertToFormat(QImage::Format_ARGB32), changed) << "the new image, not the first";

    // Every click is a new file: an application may still read the last.
    ASSERT_TRUE(share->share());
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_NE(handed[1], handed[0]);
    EXPECT_EQ(fs::path(handed[1]).parent_path().string(), folder);
    EXPECT_TRUE(fs::exists(handed[0]));
}

TEST_F(NativeShareButton, NothingToShareHandsNothingOn) {
    auto share = button(QImage());
    EXPECT_FALSE(share->share());
    EXPECT_TRUE(handed.empty());
    auto refused = button(filled({4, 4}, Qt::red), false);
    EXPECT_FALSE(refused->share()) << "the hand-off's answer is the click's";
}

// Share fails as Save PNG beside it does: saying why. A file stands where
// the shared images' folder should be made.
class ShareSaysWhy : public NativeShareButton {};

TEST_F(ShareSaysWhy, AFolderThatCannotBeMadeIsTold) {
    std::optional<std::string> folder = SharedImages::folder();
    ASSERT_TRUE(folder);
    // The folder is removed, its parent made sure of, and a plain file put under the folder's
    // name, so making the folder must fail. The ofstream closes at its brace, before anything is
    // shared.
    fs::remove_all(*folder);
    fs::create_directories(fs::path(*folder).parent_path());
    { std::ofstream(*folder) << "in the way"; }
    QWidget sheet;
    sheet.resize(300, 120);
    auto *share = new caldrix::NativeShareButton(filled({4, 4}, Qt::red), "x.png", &sheet,
                                                 [this](const std::string &path, HandOffFailed) {
                                                     handed.push_back(path);
                                                     return true;
                                                 });
    sheet.show();
    settle(sheet);
    for (AppLanguage language : {AppLanguage::english, AppLanguage::czech}) {
        AppLocalization::shared().setLanguage(language);
        setErrorTextLocale(language == AppLanguage::czech ? "cs_CZ" : "en_US");
        EXPECT_FALSE(share->share());
        QWidget *note = shownHandOffNote();
        ASSERT_NE(note, nullptr);
        // Using a file as a directory gives ENOTDIR. Its text follows the error locale set above,
        // the sentence before it the application's language.
        EXPECT_EQ(note->accessibleName().toStdString(),
                  AppLocalization::shared().text("Could not share the image:") + " " + errorText(ENOTDIR));
        // Closed in each round, so the next lookup finds the note of the next language and not
        // this one.
        closeHandOffNote(note);
    }
    setErrorTextLocale("en_US");
    EXPECT_TRUE(handed.empty());
    // Left in place, the file would keep later shares in this process from making the folder.
    fs::remove(*folder);
}

TEST_F(NativeShareButton, DisabledShowsTheArrow) {
    QWidget sheet;
    auto *share = new caldrix::NativeShareButton(filled({4, 4}, Qt::red), "x.png", &sheet,
                                                 [](const std::string &, HandOffFailed) { return true; });
    EXPECT_EQ(share->cursor().shape(), Qt::PointingHandCursor);
    share->setEnabled(false);
    EXPECT_EQ(share->cursor().shape(), Qt::ArrowCursor);
    share->setEnabled(true);
    // Disabling a parent disables its children in Qt, so the cursor must change without setEnabled
    // on the button.
    sheet.setEnabled(false);
    EXPECT_EQ(share->cursor().shape(), Qt::ArrowCursor);
}

// The portal call and its fallback, on a private session bus.
class NativeShareButtonPortal : public ::testing::Test {
protected:
    void SetUp() override {
        renderingApplication();
        // Records the address instead of opening it, so opened shows whether the fallback was
        // used.
        setUrlOpener([this](const std::string &url) {
            opened.push_back(url);
            return true;
        });
        if (!bus.running())
            GTEST_SKIP() << bus.error();
        client = bus.connect("share");
        ASSERT_TRUE(client.isConnected());
        file = tree.path("my report.png").string();
        QFile out(QString::fromStdString(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("png bytes");
    }
    void TearDown() override { setUrlOpener({}); }

    // Called by the tests that want a portal; without it the bus has none. An error name makes the
    // portal answer calls with that error.
    void servePortal(const QString &errorName = {}) {
        server = bus.connect("portal");
        portal = std::make_unique<testing::RecordingBusObject>(errorName);
        ASSERT_TRUE(
            testing::serveObject(server, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", *portal));
    }

    FixtureTree tree;
    // Declared before the connections, so the bus is destroyed after them.
    testing::PrivateBus bus;
    QDBusConnection client{QString()};
    QDBusConnection server{QString()};
    std::unique_ptr<testing::RecordingBusObject> portal;
    std::vector<std::string> opened;
    std::string file;
};

TEST_F(NativeShareButtonPortal, ThePortalAsksWhichApplicationOpensTheFile) {
    servePortal();
    ASSERT_TRUE(openFileWithChooser(file, client));
    ASSERT_TRUE(waitUntil([&] { return !portal->calls().empty(); }));
    // A fallback would run only once the portal's reply has reached the client. Waiting for that
    // reply is what gives the check for an empty opened at the end its meaning.
    ASSERT_TRUE(
        testing::awaitEarlierReplies(client, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop"));
    const testing::ReceivedCall &call = portal->calls().front();
    EXPECT_EQ(call.interface, "org.freedesktop.portal.OpenURI");
    EXPECT_EQ(call.member, "OpenFile");
    EXPECT_EQ(call.signature, "sha{sv}");
    ASSERT_EQ(call.arguments.size(), 3);
    EXPECT_EQ(call.arguments[0].toString(), QString());
    auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(call.arguments[1]);
    ASSERT_TRUE(descriptor.isValid());
    char target[4096] = {};
    // A descriptor sent over the bus arrives as a duplicate with its own number, so numbers cannot
    // be compared. The link in /proc names the file behind it.
    std::string link = "/proc/self/fd/" + std::to_string(descriptor.fileDescriptor());
    // readlink does not end the text with a zero, so the string is built from the returned length.
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)), file) << "the descriptor is the file's";
    QVariantMap options = qdbus_cast<QVariantMap>(call.arguments[2]);
    EXPECT_EQ(options.value("ask"), QVariant(true));
    EXPECT_TRUE(opened.empty());
}

TEST_F(NativeShareButtonPortal, WithoutAPortalTheFallbackOpenerGetsTheFile) {
    ASSERT_TRUE(openFileWithChooser(file, client));
    // The space in the file name must arrive as %20. With no portal on the bus the opener has been
    // called by the time the function returns.
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + tree.root().string() + "/my%20report.png"});
}

TEST_F(NativeShareButtonPortal, APortalThatRefusesFallsBack) {
    servePortal("org.freedesktop.DBus.Error.UnknownMethod");
    ASSERT_TRUE(openFileWithChooser(file, client));
    // The function returned true because the call was sent; the refusal comes later as a reply,
    // and handling it calls the opener. Hence the wait here, unlike in the test without a portal.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(openFileWithChooser("relative.png", client)) << "never a path the portal cannot take";
}

// No portal and no opener: a note by the button says that nothing took the
// image, instead of a click that does nothing.
TEST_F(NativeShareButtonPortal, HandOffWithoutAHandlerShowsANoteByTheButton) {
    setUrlOpener([](const std::string &) { return false; });
    QWidget sheet;
    sheet.resize(300, 120);
    auto *share = new caldrix::NativeShareButton(filled({4, 4}, Qt::red), "x.png", &sheet,
                                                 [this](const std::string &path, HandOffFailed failed) {
                                                     return openFileWithChooser(path, client, std::move(failed));
                                                 });
    settle(sheet);
    EXPECT_FALSE(share->share());
    QWidget *note = shownHandOffNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->accessibleName(), "No program on this computer can take the image.");
    closeHandOffNote(note);

    // The note for a person to look at: light, dark and Czech.
    struct Look {
        const char *name;
        ColorScheme scheme;
        bool czech;
    };
    for (Look look : {Look{"light", ColorScheme::light, false}, Look{"dark", ColorScheme::dark, false},
                      Look{"cs-light", ColorScheme::light, true}}) {
        Palette::setScheme(&sheet, look.scheme);
        // An optional, so that just the Czech round sets up a Czech desktop. It is in place before
        // share() builds the note and ends with the round, after the picture is saved and the note
        // closed.
        std::optional<CzechDesktop> czech;
        if (look.czech)
            czech.emplace();
        share->share();
        QWidget *shown = shownHandOffNote();
        ASSERT_NE(shown, nullptr);
        QImage picture = shown->grab().toImage();
        EXPECT_TRUE(picture.save(QString::fromStdString(
            testOutputPath(std::string("components/hand-off-note-") + look.name + ".png").string())));
        closeHandOffNote(shown);
    }
}

} // namespace
} // namespace caldrix::sharebuttontest
