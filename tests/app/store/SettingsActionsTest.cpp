/*
 * Checks the store's settings actions (ignoring findings, clearing the history, granting folders,
 * launch at login, notifications) against fakes, mostly in two steps: what changes as soon as the
 * action is called, and what changes once the engine or the desktop answers. The fixture hands a
 * store its services, keeps a bare pointer to the engine that store asked for, and lets the test
 * run the completions that engine holds. A test therefore scripts its fakes, builds the store with
 * live() or preview(), acts, and then delivers the answers. Settings, bookmarks and the autostart
 * entry live in the fixture tree.
 */
#include "app/store/CaldrixStore.h"
#include "FixtureTree.h"
#include "platform/FolderGrant.h"
#include "platform/LoginItemStatus.h"
#include "platform/NotificationPermission.h"
#include "platform/UserDefaults.h"
#include "StoreFakes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <QSettings>
#include <QVariantList>
#include <sys/stat.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

using IgnoredMap = std::map<std::string, Date>;

Finding finding(std::string id) {
    Finding made;
    made.id = std::move(id);
    made.kind = FindingKind::forgotten;
    made.title = "Vite has been idle";
    return made;
}

std::vector<std::string> findingIdsOf(const std::vector<Finding> &findings) {
    std::vector<std::string> ids;
    for (const Finding &each : findings)
        ids.push_back(each.id);
    return ids;
}

constexpr const char *refusalText =
    "No notification service is running on this desktop, so notifications cannot be shown.";
constexpr const char *clearedText = "Local history cleared. Live monitoring continues.";
constexpr const char *savedText = "Folder access saved. Project metadata will be refreshed on the next sample.";
constexpr const char *unsavedPrefix = "Folder selected for this session; persistent access could not be saved: ";
// Expected when the login item accepts a request but stays on or off as it was. There is no reason
// to add then; a returned error gives refusedPrefix and its text instead.
constexpr const char *movedText =
    "Could not change launch at login. Check that your autostart folder can be written and try again.";
constexpr const char *refusedPrefix = "Could not change launch at login: ";

// A live store (or a preview) over fakes; settings in a file of the test's own.
class SettingsActions : public ::testing::Test {
protected:
    // raw is a second, non-owning way to the same settings object, for storing values that
    // setDataList() would not take. The fake bookmark succeeds for whatever folder it gets and
    // puts "bookmark:" in front, so a stored bookmark cannot be mistaken for the folder path
    // itself.
    SettingsActions() {
        defaults = std::make_unique<UserDefaults>(settingsAt(tree.path("Caldrix.conf")));
        raw = defaults.get();
        bookmark = [](const std::string &folder) -> std::variant<QByteArray, std::string> {
            return QByteArray::fromStdString("bookmark:" + folder);
        };
    }

    StoreServices services() {
        StoreServices made;
        made.defaults = defaults.get();
        // The store owns the engine, while the member of the same name just points at it, hence
        // this->engine beside the local. That pointer is good until the store is reset or
        // replaced; what a test needs after that has to be moved out beforehand.
        made.makeEngine = [this](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
            auto engine = std::make_unique<ActionEngine>();
            this->engine = engine.get();
            return engine;
        };
        made.login = login;
        made.visibleUI = [] { return false; };
        made.permission = permission;
        // Looks the member up at call time instead of copying it, so a test may put another
        // function into bookmark even after the services were made.
        made.bookmark = [this](const std::string &folder) { return bookmark(folder); };
        return made;
    }

    // No snapshot in the first argument makes the store a live one. A loop that calls live() for
    // each case gets a fresh store and a fresh engine with empty call lists, while defaults, login
    // and permission carry over from case to case.
    CaldrixStore &live() {
        store = std::make_unique<CaldrixStore>(std::nullopt, std::string("/nonexistent/settings"), services());
        return *store;
    }
    CaldrixStore &preview() {
        MonitorSnapshot::Fields fields;
        fields.date = Date::fromUnix(1'700'000'000);
        fields.logicalCores = 8;
        store = std::make_unique<CaldrixStore>(MonitorSnapshot(std::move(fields)), std::string("/nonexistent/preview"),
                                               services());
        return *store;
    }

    QList<QByteArray> storedBookmarks() const {
        return defaults->dataList("projectFolderBookmarks").value_or(QList<QByteArray>{});
    }

    FixtureTree tree;
    UserDefaults *raw = nullptr;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<LoginItemStatus> login = std::make_shared<ScriptedLogin>();
    std::shared_ptr<FakePermission> permission = std::make_shared<FakePermission>();
    // Bytes are the bookmark to store; a string means the folder could not be bookmarked and gives
    // the reason shown to the user.
    std::function<std::variant<QByteArray, std::string>(const std::string &)> bookmark;
    ActionEngine *engine = nullptr;
    // Declared last in this class so that it is destroyed before the settings object it holds a
    // bare pointer to.
    std::unique_ptr<CaldrixStore> store;

    // The cast is unchecked: it holds only while login is the ScriptedLogin set above, so tests
    // built on SettingsActionsLoginItem must not call it.
    ScriptedLogin &scripted() { return static_cast<ScriptedLogin &>(*login); }
};

// Ignoring ------------------------------------------------------------------------

TEST_F(SettingsActions, IgnoreHidesAtOnceAndMirrorsTheEngineWhenSaved) {
    CaldrixStore &s = live();
    MonitorSnapshot shown = s.snapshot.get();
    // Two findings share an id on purpose: ignoring one must hide both, which leaves one of the
    // three.
    shown.findings = {finding("forgotten:1"), finding("duplicate:2"), finding("forgotten:1")};
    s.setSnapshot(shown);
    s.setLatestSnapshot(SharedSnapshot(shown));
    int snapshotSignals = 0, ignoredSignals = 0;
    Subscription watchSnapshot = s.snapshot.observe([&] { ++snapshotSignals; });
    Subscription watchIgnored = s.ignored.observe([&] { ++ignoredSignals; });

    // The row hands over the finding it shows, which lives in the snapshot.
    s.ignore(s.snapshot.get().findings[0]);

    EXPECT_EQ(findingIdsOf(s.snapshot.get().findings), std::vector<std::string>{"duplicate:2"});
    EXPECT_EQ(snapshotSignals, 1);
    EXPECT_EQ(s.latestSnapshot->findings.size(), 3u) << "only the shown snapshot changes";
    ASSERT_EQ(engine->ignoredFindings.size(), 1u);
    // The argument was taken straight from the list that ignore() shrinks, so id and title must
    // still be those of the ignored finding and not of the one that moved into its place.
    EXPECT_EQ(engine->ignoredFindings[0].id, "forgotten:1");
    EXPECT_EQ(engine->ignoredFindings[0].title, "Vite has been idle");
    EXPECT_TRUE(s.ignored.get().empty()) << "nothing before the engine has saved";
    EXPECT_EQ(ignoredSignals, 0);

    const IgnoredMap saved{{"forgotten:1", Date::fromUnix(1'700'000'100)}};
    engine->ignoreDone[0](IgnoredFindings(saved));
    EXPECT_EQ(s.ignored.get(), saved);
    EXPECT_EQ(ignoredSignals, 1);
    EXPECT_FALSE(s.settingsMessage.get());
    EXPECT_FALSE(s.actionMessage.get());
}

// Each ignore hides its finding without waiting for the one before, so two completions are
// outstanding at once. A completion replaces the whole map: "b" is missing from the store's map
// after the first and appears with the second, and neither choice is lost.
TEST_F(SettingsActions, TwoQuickIgnoresKeepBoth) {
    CaldrixStore &s = live();
    MonitorSnapshot shown = s.snapshot.get();
    shown.findings = {finding("a"), finding("b"), finding("c")};
    s.setSnapshot(shown);

    s.ignore(finding("a"));
    s.ignore(finding("b"));
    EXPECT_EQ(findingIdsOf(s.snapshot.get().findings), std::vector<std::string>{"c"});
    ASSERT_EQ(engine->ignoreDone.size(), 2u);

    // The engine saves one after the other and hands over its whole map each time.
    const Date first = Date::fromUnix(1'700'000'000), second = Date::fromUnix(1'700'000'001);
    engine->ignoreDone[0](IgnoredFindings(IgnoredMap{{"a", first}}));
    EXPECT_EQ(s.ignored.get(), (IgnoredMap{{"a", first}}));
    engine->ignoreDone[1](IgnoredFindings(IgnoredMap{{"a", first}, {"b", second}}));
    EXPECT_EQ(s.ignored.get(), (IgnoredMap{{"a", first}, {"b", second}}));
}

TEST_F(SettingsActions, UnignoreChangesNothingUntilTheEngineAnswers) {
    CaldrixStore &s = live();
    const Date date = Date::fromUnix(1'700'000'000);
    s.setIgnored(IgnoredFindings(IgnoredMap{{"a", date}, {"b", date}}));
    MonitorSnapshot before = s.snapshot.get();

    s.unignore("a");
    ASSERT_EQ(engine->unignoredIds, std::vector<std::string>{"a"});
    EXPECT_EQ(s.ignored.get(), (IgnoredMap{{"a", date}, {"b", date}}));

    engine->ignoreDone[0](IgnoredFindings(IgnoredMap{{"b", date}}));
    EXPECT_EQ(s.ignored.get(), (IgnoredMap{{"b", date}}));
    EXPECT_EQ(s.snapshot.get().findings.size(), before.findings.size());
    EXPECT_FALSE(s.settingsMessage.get());
}

// Callbacks left over from a dead store must find nothing to act on. No state remains to assert
// on; the point is that running them does not touch the destroyed store.
TEST_F(SettingsActions, CompletionsAfterTheStoreIsGoneAreDropped) {
    CaldrixStore &s = live();
    s.ignore(finding("a"));
    s.unignore("b");
    s.clearHistory();
    // The engine dies with the store, so its callbacks are moved out before the reset. ignoreDone
    // holds two, one from ignore() and one from unignore().
    auto ignoreDone = std::move(engine->ignoreDone);
    auto clears = std::move(engine->clears);
    store.reset();
    for (auto &done : ignoreDone)
        done(IgnoredFindings(IgnoredMap{{"a", Date::fromUnix(1)}}));
    clears[0](std::string("History could not be saved."));
}

// Clearing the history ------------------------------------------------------------

TEST_F(SettingsActions, ClearHistoryEmptiesTheMirrorsOnceTheEngineHasCleared) {
    // message is what the user sees when there is no warning; with a warning the warning itself is
    // shown, so those cases leave it empty. A warning does not undo the clearing: actions, ignored
    // findings and roast choices are emptied all the same.
    struct Case {
        const char *name;
        std::optional<std::string> warning;
        std::string message;
    };
    const Case cases[] = {
        {"clean", std::nullopt, clearedText},
        {"archive cannot be saved", "History could not be saved: Permission denied", ""},
        {"battery warning left", "Battery history could not be saved: No space left on device", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixStore &s = live();
        s.setActions(ActionHistory({HistoryRecord::make(Date::fromUnix(1'700'000'000), "Quit", "Xcode")}));
        s.setIgnored(IgnoredFindings(IgnoredMap{{"a", Date::fromUnix(1'700'000'000)}}));
        s.updateRoast(); // draws a line: the decks now hold state
        // Older texts are planted so that the clean case proves the warning is removed and the
        // message replaced, not just left unset.
        s.setHistoryWarning(std::string("an older warning"));
        s.setSettingsMessage(std::string("an older message"));

        s.clearHistory();
        ASSERT_EQ(engine->clears.size(), 1u);
        EXPECT_EQ(s.actions.get().size(), 1u) << "nothing before the engine has cleared";
        EXPECT_EQ(s.ignored.get().size(), 1u);
        EXPECT_FALSE(s.roastEngine().choices.empty());

        engine->clears[0](c.warning);
        EXPECT_TRUE(s.actions.get().empty());
        EXPECT_TRUE(s.ignored.get().empty());
        EXPECT_TRUE(s.roastEngine().choices.empty());
        EXPECT_EQ(s.historyWarning.get(), c.warning);
        EXPECT_EQ(s.settingsMessage.get(), c.warning ? *c.warning : c.message);
    }
}

// Project folders -------------------------------------------------------------------

TEST_F(SettingsActions, GrantsKeepTheLatestHundredBookmarks) {
    CaldrixStore &s = live();
    // Runs 101 times, p0 to p100, one more than the stored list keeps, so exactly p0 falls out.
    for (int i = 0; i <= 100; ++i) {
        s.setSettingsMessage(std::nullopt);
        s.grantProjectAccess("/work/p" + std::to_string(i));
        ASSERT_EQ(s.settingsMessage.get(), std::string(savedText)) << i;
    }
    QList<QByteArray> stored = storedBookmarks();
    ASSERT_EQ(stored.size(), 100);
    EXPECT_EQ(stored.front(), "bookmark:/work/p1") << "the oldest one went";
    EXPECT_EQ(stored.back(), "bookmark:/work/p100");
    EXPECT_EQ(s.folderAccess.size(), 101u) << "access lasts for the run";
    EXPECT_EQ(s.folderAccess.back(), "bookmark:/work/p100");
    EXPECT_EQ(engine->projectRefreshes, 101);

    // Written to the file, not only held in memory.
    defaults->sync();
    QSettings reread(QString::fromStdString(tree.path("Caldrix.conf").string()), QSettings::IniFormat);
    EXPECT_EQ(reread.value("projectFolderBookmarks").toList().size(), 100);
}

TEST_F(SettingsActions, SameFolderTwiceIsStoredTwice) {
    CaldrixStore &s = live();
    s.grantProjectAccess("/work/p");
    s.grantProjectAccess("/work/p");
    EXPECT_EQ(storedBookmarks(), (QList<QByteArray>{"bookmark:/work/p", "bookmark:/work/p"}));
}

TEST_F(SettingsActions, StoredListWithOtherThanDataStartsOver) {
    // A list that mixes bytes and a number has to be written through setValue(). One wrong element
    // makes the whole list unusable, so the good "bookmark:/old" goes too and the new folder is
    // all that remains.
    raw->setValue("projectFolderBookmarks", QVariantList{QByteArray("bookmark:/old"), 5});
    CaldrixStore &s = live();
    s.grantProjectAccess("/work/new");
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{"bookmark:/work/new"});
}

TEST_F(SettingsActions, FolderThatCannotBeKeptStaysForTheSession) {
    tree.write("work/notes.txt", "not a folder");
    struct Case {
        const char *name;
        std::string folder;
        std::string reason;
    };
    const Case cases[] = {
        {"missing", tree.path("work/gone").string(), "No such file or directory"},
        {"a file", tree.path("work/notes.txt").string(), "Not a directory"},
    };
    bookmark = folderBookmark;
    // An earlier bookmark is stored to show that a failed grant neither adds to the list nor drops
    // what it held.
    defaults->setDataList("projectFolderBookmarks", {"/kept/earlier"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixStore &s = live();
        s.grantProjectAccess(c.folder);
        EXPECT_EQ(s.settingsMessage.get(), unsavedPrefix + c.reason);
        EXPECT_EQ(s.folderAccess, std::vector<std::string>{c.folder});
        EXPECT_EQ(engine->projectRefreshes, 1) << "the caches are refreshed all the same";
        EXPECT_EQ(storedBookmarks(), QList<QByteArray>{"/kept/earlier"});
    }
}

TEST_F(SettingsActions, RealBookmarkKeepsTheCanonicalFolder) {
    tree.makeFolder("work/My Project");
    tree.makeLink("shortcut", "work/My Project");
    // fs::canonical resolves links in the whole path, including those above the fixture tree, so
    // the expected value holds even where the tree itself is reached through a link.
    const std::string canonical = fs::canonical(tree.path("work/My Project")).string();
    bookmark = folderBookmark;
    CaldrixStore &s = live();
    s.grantProjectAccess(tree.path("shortcut").string());
    EXPECT_EQ(s.settingsMessage.get(), std::string(savedText));
    EXPECT_EQ(storedBookmarks(), QList<QByteArray>{QByteArray::fromStdString(canonical)});
    EXPECT_EQ(s.folderAccess, std::vector<std::string>{canonical});
    EXPECT_EQ(engine->projectRefreshes, 1);
}

// Launch at login -------------------------------------------------------------------

struct LoginCase {
    const char *name;
    LoginItemState state;
    bool wanted;
    // Whether the item's state changes as asked after a call without error. When false, the
    // request is accepted but the state stays as it was.
    bool follows = true;
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    bool reached;
    int registrations;
    int unregistrations;
    std::optional<std::string> loginError;
    bool launchAtLogin;
    bool needsApproval;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in LoginCase's namespace;
// failures then name the case instead of dumping the struct's bytes.
void PrintTo(const LoginCase &c, std::ostream *out) {
    *out << c.name;
}

class SettingsActionsLogin : public SettingsActions, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SettingsActionsLogin, ReachesTheWantedStateOrSaysWhy) {
    const LoginCase &c = GetParam();
    scripted().state = c.state;
    scripted().followsRequests = c.follows;
    scripted().registerError = c.registerError;
    scripted().unregisterError = c.unregisterError;
    CaldrixStore &s = live();
    s.setLoginError(std::string("an older error"));

    EXPECT_EQ(s.setLogin(c.wanted), c.reached);
    EXPECT_EQ(scripted().registrations, c.registrations);
    EXPECT_EQ(scripted().unregistrations, c.unregistrations);
    EXPECT_EQ(s.loginError.get(), c.loginError);
    EXPECT_EQ(s.launchAtLogin.get(), c.launchAtLogin);
    EXPECT_EQ(s.loginNeedsApproval.get(), c.needsApproval);
}

using State = LoginItemState;
// A std::string rather than a const char*, so that refusedPrefix + permissionDenied in the table
// below is a concatenation; two pointers could not be added.
const std::string permissionDenied = "Permission denied";
const std::string readOnly = "Read-only file system";

// If the item is already as wanted, nothing is called. If a call returns an error, it is shown
// after refusedPrefix; if it returns none but the state stays, movedText is shown, as in
// OnDidNotFollow: one registration, still off, result false. Awaiting approval carries no error:
// asking for on registers nothing and leaves needsApproval set, while asking for off unregisters
// once and fails without a text if the item keeps waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsActionsLogin,
    ::testing::Values(
        LoginCase{"OnRegisters", State::notRegistered, true, true, {}, {}, true, 1, 0, {}, true, false},
        LoginCase{"AlreadyOn", State::enabled, true, true, {}, {}, true, 0, 0, {}, true, false},
        LoginCase{"OffUnregisters", State::enabled, false, true, {}, {}, true, 0, 1, {}, false, false},
        LoginCase{"AlreadyOff", State::notRegistered, false, true, {}, {}, true, 0, 0, {}, false, false},
        LoginCase{"RegisterRefused",
                  State::notRegistered,
                  true,
                  true,
                  permissionDenied,
                  {},
                  false,
                  1,
                  0,
                  refusedPrefix + permissionDenied,
                  false,
                  false},
        // The refresh after the refusal sees the item still on; the error must stay.
        LoginCase{"UnregisterRefused",
                  State::enabled,
                  false,
                  true,
                  {},
                  readOnly,
                  false,
                  0,
                  1,
                  refusedPrefix + readOnly,
                  true,
                  false},
        LoginCase{"OnDidNotFollow", State::notRegistered, true, false, {}, {}, false, 1, 0, movedText, false, false},
        LoginCase{"OffDidNotFollow", State::enabled, false, false, {}, {}, false, 0, 1, movedText, true, false},
        LoginCase{"OnAwaitingApproval", State::requiresApproval, true, true, {}, {}, false, 0, 0, {}, false, true},
        LoginCase{
            "OffWhileAwaitingApproval", State::requiresApproval, false, true, {}, {}, true, 0, 1, {}, false, false},
        LoginCase{
            "OffStillAwaitingApproval", State::requiresApproval, false, false, {}, {}, false, 0, 1, {}, false, true}),
    [](const ::testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsActions, PreviewLoginReportsSuccessAndTouchesNothing) {
    CaldrixStore &s = preview();
    s.setLoginError(std::string("an older error"));
    // Both directions return true without even reading the login state, and the older error stays,
    // which shows that a preview returns before the work of the live path begins.
    for (bool wanted : {true, false}) {
        EXPECT_TRUE(s.setLogin(wanted));
        EXPECT_EQ(scripted().reads, 0);
        EXPECT_EQ(scripted().registrations, 0);
        EXPECT_EQ(scripted().unregistrations, 0);
        EXPECT_EQ(s.loginError.get(), std::string("an older error"));
        EXPECT_FALSE(s.launchAtLogin.get());
    }
}

// The real autostart entry under a config folder of the test's own.
class SettingsActionsLoginItem : public SettingsActions {
protected:
    SettingsActionsLoginItem() {
        // The base constructor has run, so tree exists. login is replaced before a store is built,
        // and autostart keeps the same object under its real type so tests can ask for path().
        autostart = std::make_shared<AutostartLoginItem>(tree.path("config").string());
        login = autostart;
    }
    std::shared_ptr<AutostartLoginItem> autostart;
};

TEST_F(SettingsActionsLoginItem, OnAndOffWriteAndRemoveTheEntry) {
    CaldrixStore &s = live();
    EXPECT_TRUE(s.setLogin(true));
    EXPECT_TRUE(s.launchAtLogin.get());
    EXPECT_TRUE(fs::is_regular_file(autostart->path()));
    EXPECT_TRUE(s.setLogin(false));
    EXPECT_FALSE(s.launchAtLogin.get());
    EXPECT_FALSE(fs::exists(autostart->path()));
    EXPECT_FALSE(s.loginError.get());
}

TEST_F(SettingsActionsLoginItem, AlreadyOnWritesNothing) {
    ASSERT_EQ(autostart->enable("/opt/caldrix/caldrix"), std::nullopt);
    // Inode and modification time catch a rewrite that happens to produce the same content:
    // replacing the file gives a new inode, writing in place a new time. The word struct is needed
    // because the function stat has the same name.
    struct stat before {};
    ASSERT_EQ(stat(autostart->path().c_str(), &before), 0);
    std::ifstream original(autostart->path());
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string content((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());

    CaldrixStore &s = live();
    EXPECT_TRUE(s.setLogin(true));
    struct stat after {};
    ASSERT_EQ(stat(autostart->path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    std::ifstream now(autostart->path());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>()), content)
        << "the entry still starts the program it named";
    EXPECT_TRUE(s.launchAtLogin.get());
}

TEST_F(SettingsActionsLoginItem, PreviewWritesNoEntry) {
    CaldrixStore &s = preview();
    EXPECT_TRUE(s.setLogin(true));
    EXPECT_FALSE(fs::exists(tree.path("config/autostart")));
}

TEST_F(SettingsActionsLoginItem, AutostartFolderThatIsAFileFails) {
    // A plain file at the folder's path makes writing the entry fail whatever rights the user has,
    // root included.
    tree.write("config/autostart", "a file where the folder belongs");
    CaldrixStore &s = live();
    EXPECT_FALSE(s.setLogin(true));
    ASSERT_TRUE(s.loginError.get());
    // rfind with position 0 can match only at the start, so this is a starts-with test. The reason
    // itself comes from below the store and is checked just for being there.
    EXPECT_EQ(s.loginError.get()->rfind(refusedPrefix, 0), 0u) << *s.loginError.get();
    EXPECT_GT(s.loginError.get()->size(), std::string(refusedPrefix).size()) << "the reason follows";
    EXPECT_FALSE(s.launchAtLogin.get());
}

// Notifications ---------------------------------------------------------------------

TEST_F(SettingsActions, SwitchingOffNeverAsks) {
    CaldrixStore &s = live();
    s.assignNotifications(true);
    s.setNotifications(false);
    EXPECT_FALSE(s.notifications().get());
    // boolean() returns an optional, so this tells a stored false from a setting that was never
    // written.
    EXPECT_EQ(defaults->boolean("notifications"), false);
    EXPECT_TRUE(permission->pending.empty());
    EXPECT_FALSE(s.settingsMessage.get());
}

TEST_F(SettingsActions, SwitchingOnFollowsTheAnswer) {
    struct Case {
        const char *name;
        // Set without asking the desktop. The switch stays at this value until the answer comes,
        // and only a grant leaves it on; a refusal shows the fixed text, a failure its own.
        bool before;
        PermissionAnswer answer;
        bool after;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"granted", false, {PermissionAnswer::Kind::granted, {}}, true, std::nullopt},
        {"refused", true, {PermissionAnswer::Kind::refused, {}}, false, refusalText},
        {"refused while off", false, {PermissionAnswer::Kind::refused, {}}, false, refusalText},
        {"failed",
         true,
         {PermissionAnswer::Kind::failed, "The name is not activatable"},
         false,
         "The name is not activatable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaldrixStore &s = live();
        s.assignNotifications(c.before);
        s.setNotifications(true);
        // The permission fake is shared by the cases, so a single pending request here also shows
        // that the earlier cases' requests were taken off the list.
        ASSERT_EQ(permission->pending.size(), 1u);
        EXPECT_EQ(s.notifications().get(), c.before) << "unchanged until the answer";
        EXPECT_EQ(defaults->boolean("notifications"), c.before);

        permission->answer(c.answer);
        EXPECT_EQ(s.notifications().get(), c.after);
        EXPECT_EQ(defaults->boolean("notifications"), c.after);
        EXPECT_EQ(s.settingsMessage.get(), c.message);
    }
}

TEST_F(SettingsActions, OnlyTheLatestSwitchCounts) {
    CaldrixStore &s = live();
    s.setNotifications(true);
    s.setNotifications(false); // the user changed their mind before the desktop answered
    permission->answer({PermissionAnswer::Kind::granted, {}});
    EXPECT_FALSE(s.notifications().get());
    EXPECT_EQ(defaults->boolean("notifications"), false);

    // Two requests are now waiting, and they are answered in the order they were made. The second
    // overtakes the first, so only the second answer decides.
    s.setNotifications(true);
    s.setNotifications(true);
    permission->answer({PermissionAnswer::Kind::refused, {}}); // the first request's answer
    EXPECT_FALSE(s.settingsMessage.get()) << "a stale refusal shows nothing";
    permission->answer({PermissionAnswer::Kind::granted, {}});
    EXPECT_TRUE(s.notifications().get());
}

TEST_F(SettingsActions, AnswerAfterTheStoreIsGoneIsDropped) {
    CaldrixStore &s = live();
    s.setNotifications(true);
    ASSERT_EQ(permission->pending.size(), 1u);
    store.reset();
    permission->answer({PermissionAnswer::Kind::granted, {}});
    // No value at all, not even false: neither the request nor the late grant wrote the setting.
    EXPECT_EQ(defaults->boolean("notifications"), std::nullopt);
}

} // namespace
} // namespace caldrix
