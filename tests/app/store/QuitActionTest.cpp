/*
 * Drives the store's quit action from its checks before the alert, through the alert's answer, to
 * the wait for the exit and the engine record that closes it. A base fixture wires a store to a
 * recording engine and a scripted answer. One layer above it fakes the running applications, the
 * pauses and the monotonic clock, while another launches real child processes under a real
 * catalogue. A test puts a process in the snapshot and chooses an answer, calls quit, then either
 * resumes the captured pause by hand or waits until a record arrives. Results show in the action
 * message, the list of observed messages, the engine's records and the handle or child itself.
 */
#include "app/store/CaldrixStore.h"
#include "app/text/AppLocalization.h"
#include "ChildProcess.h"
#include "core/base/WallClock.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"
#include "platform/RunningApplication.h"
#include "platform/SleepWake.h"
#include "platform/UserDefaults.h"
#include "probe/cx_probe.h"
#include "StoreFakes.h"

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The application's name as every message shows it: isolated from the text.
const std::string napperShown = "\u2068Napper\u2069";
// Expected as soon as the request is accepted, before the first pause. The forced variant below
// depends on the button chosen as well as on the force argument.
const std::string requestedQuit = "Quit requested for " + napperShown + ". Waiting for confirmed exit\u2026";
const std::string requestedForce = "Force quit requested for " + napperShown + ". Waiting for confirmed exit\u2026";
// Takes the place of the request text when the handle does not accept. It does not end the action:
// the wait for the exit still follows.
const std::string refused = napperShown + " did not accept the request. Open the app to check its status.";
const std::string leftTheBuilding = napperShown + " has left the building.";
const std::string stillRunning =
    napperShown + " is still running. Check its windows for a save or confirmation dialog.";
// Expected when the snapshot has no such process, or has it under another user or as a system
// process.
const std::string readOnly = "This application is read only for the current user.";
// Expected when the process passes the snapshot checks but cannot be quit from here: a preview
// store, the test's own pid, or no matching application at the pid.
const std::string noLongerRunning = "This application is no longer running.";
// Belongs to the second check, made after the alert is answered, so it is the one refusal expected
// with an alert already shown.
const std::string changed = "The application changed while this dialog was open. Please inspect it again.";
// This text and the next are details of engine records, not action messages; each finished wait
// leaves one or the other.
const std::string confirmedExit = "Confirmed exited.";
const std::string notConfirmed = "Still running; request was not reported as a successful exit.";
// Placed in the action message before quit is called, so a test can tell a message left alone from
// one that was set or cleared.
const std::string sentinel = "untouched";

// Date and core count are fixed filler; the tests vary only the process list.
MonitorSnapshot snapshotOf(std::vector<ProcessSample> processes) {
    MonitorSnapshot::Fields fields;
    fields.date = Date::fromUnix(1'700'000'000);
    fields.logicalCores = 8;
    fields.processes = std::move(processes);
    return MonitorSnapshot(std::move(fields));
}

// The identity, the user and the system flag are what the refusal cases vary, so the name stays
// the same for each sample.
ProcessSample sampleOf(ProcessIdentity id, std::uint32_t uid, bool isSystem = false) {
    ProcessSample::Fields fields;
    fields.id = id;
    fields.uid = uid;
    fields.name = "napper";
    fields.isSystem = isSystem;
    return ProcessSample(std::move(fields));
}

// The real user id, used both for samples that must count as the user's own and, plus one, for a
// stranger's.
std::uint32_t currentUid() {
    return static_cast<std::uint32_t>(getuid());
}

// Qt timers and event loops need an application object, and Qt permits one at a time, so a later
// call keeps the existing one.
void ensureApplication() {
    if (QCoreApplication::instance() != nullptr)
        return;
    // QCoreApplication keeps referring to argc and argv for its whole life, so these must be
    // static; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "app_quit_tests";
    static char *argv[] = {name, nullptr};
    // Not deleted, so it lasts until the process ends and serves each live test in turn.
    new QCoreApplication(argc, argv);
}

// A store over a recording engine, with Czech chosen and a lookup that marks
// every text it translated, so whole-text lookups show in the results.
class QuitActionStore : public ::testing::Test {
protected:
    // Both settings files live inside the fixture tree, which is why the tree is declared, and so
    // constructed, before the two settings objects.
    QuitActionStore()
        : defaults(settingsAt(tree.path("Caldrix.conf"))), languageDefaults(settingsAt(tree.path("Language.conf"))) {
        // Written before the localization below is built over these settings.
        languageDefaults.setText("appLanguage", "cs");
        localization =
            std::make_unique<AppLocalization>(std::vector<std::string>{}, languageDefaults,
                                              [](std::string_view english) { return "cs:" + std::string(english); });
    }

    // Builds the services both fixtures share. They hold raw pointers to the settings and the
    // localization, and lambdas over this fixture, so a store made from them must be destroyed
    // before the base members are.
    StoreServices services(std::shared_ptr<RunningApplications> running) {
        StoreServices made;
        made.defaults = &defaults;
        // The store owns the engine; the fixture keeps a plain pointer to the latest one for
        // reading its records. That pointer is valid only while the owning store lives.
        made.makeEngine = [this](std::optional<std::string>) -> std::unique_ptr<StoreEngine> {
            auto created = std::make_unique<ActionEngine>();
            engine = created.get();
            return created;
        };
        made.login = std::make_shared<ScriptedLogin>();
        made.sleepWake = std::make_shared<QuietSleepWake>();
        made.visibleUI = [] { return false; };
        made.localization = localization.get();
        made.runningApplications = std::move(running);
        // The alert is stored before the answer runs, so an answer that changes state cannot alter
        // what was recorded. The answer is looked up at call time, so a test may replace it after
        // the store exists.
        made.confirmQuit = [this](const QuitAlert &alert) {
            alerts.push_back(alert);
            return answer(alert);
        };
        return made;
    }

    // With a preview snapshot the store is built as a preview store; without one, the tests feed
    // it through setSnapshot.
    std::unique_ptr<CaldrixStore> makeStore(StoreServices made, std::optional<MonitorSnapshot> preview = std::nullopt) {
        auto created =
            std::make_unique<CaldrixStore>(std::move(preview), std::string("/nonexistent/quit"), std::move(made));
        // Set before the observer is attached, so the sentinel is not one of the texts that later
        // changes append.
        created->setActionMessage(sentinel);
        // Collects the sequence of texts, which the current message alone would lose: a request
        // text is soon replaced by the outcome. A cleared message holds no text and is skipped.
        watches.push_back(created->actionMessage.observe([this, store = created.get()] {
            if (store->actionMessage.get())
                messages.push_back(*store->actionMessage.get());
        }));
        return created;
    }

    // Declaration order matters: the settings need the tree's paths, and the localization needs
    // the language settings.
    FixtureTree tree;
    UserDefaults defaults;
    UserDefaults languageDefaults;
    std::unique_ptr<AppLocalization> localization;
    // Not owned; it points into the store that made it.
    ActionEngine *engine = nullptr;
    std::vector<QuitAlert> alerts;
    // By default the alert ends without any button, so a test that sets no answer gets no request
    // sent.
    std::function<std::optional<int>(const QuitAlert &)> answer = [](const QuitAlert &) { return std::nullopt; };
    std::vector<std::string> messages; // every text set after the sentinel
    std::vector<Subscription> watches;
};

// ---------------------------------------------------------------------------
// Over fakes: a Napper at pid 4242 installed in /opt/napper, pauses and the
// monotonic clock in the test's hands.

constexpr std::int32_t napperPid = 4242;
// The order is boot, pid, start. Tests build near copies that differ in one part to check which
// part the store compares.
const ProcessIdentity napperId{1'699'000'000, napperPid, 1'700'000'000'000'000};

// Layer in which nothing waits in real time: a pause is captured as a callback and goes on only
// when the test resumes it.
class QuitActionFake : public QuitActionStore {
protected:
    // The store member is already built when this body runs. The bundle path equals that of the
    // napper descriptor and the sample belongs to the current user, so a plain quit gets as far as
    // the alert.
    QuitActionFake() {
        running->bundles[napperPid] = "/opt/napper";
        showOnly({sampleOf(napperId, currentUid())});
    }

    // Called from the initializer of the store member, so the running applications it passes on
    // must already be constructed.
    StoreServices fakeServices() {
        StoreServices made = services(running);
        // Holds one callback at a time and does not run it. The requested length goes into a list
        // so tests can check the rhythm of the looks.
        made.after = [this](double seconds, std::function<void()> next) {
            pauses.push_back(seconds);
            pending = std::move(next);
        };
        made.monotonic = [this] { return monotonicNow; };
        return made;
    }

    // Replaces the whole process list, so processes shown earlier are gone from the snapshot.
    void showOnly(std::vector<ProcessSample> processes) { store->setSnapshot(snapshotOf(std::move(processes))); }

    // Ends the pending pause with the monotonic clock at the given time.
    void resumeAt(double monotonic) {
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(pending) << "no pause pending";
        // The clock must move before the callback runs, because the callback compares it with the
        // deadline.
        monotonicNow = monotonic;
        // The callback may ask for another pause and so fill pending again. Taking it out and
        // clearing the slot first keeps that new pause; clearing after the call would throw it
        // away.
        auto next = std::move(pending);
        pending = nullptr;
        next();
    }

    ApplicationDescriptor napper{"/opt/napper", "napper", "Napper", napperPid, napperId.start};
    std::shared_ptr<FakeRunningApplications> running = std::make_shared<FakeRunningApplications>();
    double monotonicNow = 500;
    std::vector<double> pauses;
    std::function<void()> pending;
    // Declared last because its initializer uses the running applications above, and members are
    // built in declaration order. It is also destroyed first, while the things its services refer
    // to still exist.
    std::unique_ptr<CaldrixStore> store = makeStore(fakeServices());
};

// Refusals come before the alert and touch nothing.

struct RefusalCase {
    // Becomes the test's name suffix, so it must suit GoogleTest: letters, digits and underscores,
    // and no duplicates.
    const char *name;
    enum Setup { missing, otherUser, system, preview, ownProcess, notApplication, otherBundle } setup;
    const std::string *message;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const RefusalCase &c, std::ostream *out) {
    *out << c.name;
}

class QuitActionRefusal : public QuitActionFake, public ::testing::WithParamInterface<RefusalCase> {};

// Each case starts from a state in which quit would reach the alert and spoils one condition, so
// the message can be traced to that condition.
TEST_P(QuitActionRefusal, SetsItsMessageWithoutAnAlert) {
    const RefusalCase &c = GetParam();
    ApplicationDescriptor application = napper;
    switch (c.setup) {
    case RefusalCase::missing:
        // The snapshot holds pid 4243 while the descriptor still names 4242, so the lookup by pid
        // finds nothing.
        showOnly({sampleOf({napperId.boot, napperPid + 1, napperId.start}, currentUid())});
        break;
    case RefusalCase::otherUser:
        showOnly({sampleOf(napperId, currentUid() + 1)});
        break;
    case RefusalCase::system:
        showOnly({sampleOf(napperId, currentUid(), true)});
        break;
    case RefusalCase::preview:
        // The preview shows the same acceptable sample, so the refusal comes from the store being
        // a preview and not from its contents.
        store = makeStore(fakeServices(), snapshotOf({sampleOf(napperId, currentUid())}));
        break;
    case RefusalCase::ownProcess: {
        // The test's own pid is given a matching bundle and a snapshot entry, which leaves being
        // this very process as the only reason to refuse.
        ProcessIdentity own{napperId.boot, static_cast<std::int32_t>(getpid()), napperId.start};
        running->bundles[own.pid] = "/opt/napper";
        showOnly({sampleOf(own, currentUid())});
        application.pid = own.pid;
        break;
    }
    case RefusalCase::notApplication:
        // The snapshot still lists the process, so this case passes the ownership check and fails
        // only on the missing application.
        running->bundles.clear();
        break;
    case RefusalCase::otherBundle:
        // The path begins with /opt/napper, so a mere prefix comparison would accept it; the whole
        // path has to match.
        running->bundles[napperPid] = "/opt/napper-beta";
        break;
    }

    store->quit(application, false);
    EXPECT_EQ(store->actionMessage.get(), *c.message);
    // No alert, no attach, no pause and no record: a refusal must leave nothing behind but its
    // message.
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(running->attaches.empty());
    EXPECT_FALSE(pending);
    EXPECT_TRUE(engine->records.empty());
}

const RefusalCase refusalCases[] = {
    {"NotInSnapshot", RefusalCase::missing, &readOnly},
    {"OtherUser", RefusalCase::otherUser, &readOnly},
    {"SystemProcess", RefusalCase::system, &readOnly},
    {"PreviewStore", RefusalCase::preview, &noLongerRunning},
    {"ThisProgram", RefusalCase::ownProcess, &noLongerRunning},
    {"NoApplicationAtPid", RefusalCase::notApplication, &noLongerRunning},
    {"OtherInstallRoot", RefusalCase::otherBundle, &noLongerRunning},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuitActionRefusal, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) {
                             return std::string(info.param.name);
                         });

// The alert and what its answer starts.

using QuitActionAlert = QuitActionFake;

// The fake lookup puts "cs:" in front of whatever it is given. One prefix at the start of a
// sentence, and none around the name, shows that the sentence was not pieced together from
// separately translated parts.
TEST_F(QuitActionAlert, TextsAreLookedUpWhole) {
    struct Case {
        bool force;
        const char *message;
        const char *informative;
        bool critical;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {false,
         "cs:Quit \u2068Napper\u2069?",
         "cs:Quit lets the app finish work or ask you to save. Force Quit closes it immediately; unsaved changes may "
         "be lost.",
         false,
         {"cs:Cancel", "cs:Quit", "cs:Force Quit"}},
        {true,
         "cs:Force quit \u2068Napper\u2069?",
         "cs:Unsaved changes may be lost. This closes the application and may interrupt its active work.",
         true,
         {"cs:Cancel", "cs:Force Quit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.force ? "forced" : "not forced");
        // The store is shared by both rounds, so the alert of the first would otherwise be counted
        // in the second.
        alerts.clear();
        store->quit(napper, c.force);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, c.message);
        EXPECT_EQ(alerts[0].informative, c.informative);
        EXPECT_EQ(alerts[0].critical, c.critical);
        EXPECT_EQ(alerts[0].buttons, c.buttons);
        EXPECT_TRUE(alerts[0].cancelIsDefault);
        // The default answer is a dismissal, so after the alert the action stops and the message
        // stays as it was.
        EXPECT_EQ(store->actionMessage.get(), sentinel);
    }
}

// The answer is an index into the alert's buttons. Unforced there are three, so 3 is out of range;
// forced there are two, so 2 already is. Zero is Cancel, and no value or a negative one must count
// as a cancel too.
TEST_F(QuitActionAlert, CancelOrAnyOtherEndDoesNothing) {
    struct Case {
        const char *name;
        bool force;
        std::optional<int> answer;
    };
    const Case cases[] = {
        {"Cancel", false, 0},
        {"Cancel forced", true, 0},
        {"dismissed", false, std::nullopt},
        {"dismissed forced", true, std::nullopt},
        {"no fourth button", false, 3},
        {"no third button when forced", true, 2},
        {"negative", false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = [&](const QuitAlert &) { return c.answer; };
        store->quit(napper, c.force);
        EXPECT_EQ(store->actionMessage.get(), sentinel);
        EXPECT_TRUE(running->attaches.empty());
        EXPECT_EQ(running->handle->terminates + running->handle->forceTerminates, 0);
        EXPECT_FALSE(pending);
        EXPECT_TRUE(engine->records.empty());
    }
}

// Index 1 means Quit in the three-button alert but Force Quit in the two-button one. So unforced
// with 1 calls terminate, while unforced with 2 and forced with 1 both call forceTerminate.
TEST_F(QuitActionAlert, AnswerChoosesQuitOrForceQuit) {
    struct Case {
        bool force;
        int answer;
        bool forced;
    };
    const Case cases[] = {{false, 1, false}, {false, 2, true}, {true, 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "force " << c.force << ", answer " << c.answer);
        // A new handle starts its counters afresh, so the counts below belong to this case alone.
        running->handle = std::make_shared<Handle>();
        running->handle->terminated = true; // gone at the first look: the record follows at once
        engine->records.clear();
        messages.clear();
        answer = [&](const QuitAlert &) { return c.answer; };

        store->quit(napper, c.force);
        EXPECT_EQ(running->handle->terminates, c.forced ? 0 : 1);
        EXPECT_EQ(running->handle->forceTerminates, c.forced ? 1 : 0);
        // Messages stay English whatever the interface language.
        EXPECT_EQ(messages, (std::vector<std::string>{c.forced ? requestedForce : requestedQuit, leftTheBuilding}));
        ASSERT_EQ(engine->records.size(), 1u);
        EXPECT_EQ(engine->records[0].title, c.forced ? "Force quit Napper" : "Quit Napper");
        EXPECT_EQ(engine->records[0].detail, confirmedExit);
    }
}

// The attach must use the identity that passed the checks before the alert. The answer swaps in a
// sample with the same pid but a start 7 higher; had the snapshot been read again, that start
// would appear in the attach.
TEST_F(QuitActionAlert, AttachesTheProcessCheckedBeforeTheAlert) {
    answer = [this](const QuitAlert &) {
        // A pass publishing while the alert is open must not move the check.
        showOnly({sampleOf({napperId.boot, napperPid, napperId.start + 7}, currentUid())});
        return 1;
    };
    store->quit(napper, false);
    ASSERT_EQ(running->attaches.size(), 1u);
    EXPECT_EQ(running->attaches[0].pid, napperPid);
    EXPECT_EQ(running->attaches[0].start, napperId.start);
    EXPECT_EQ(running->attaches[0].uid, currentUid());
}

// The wait for the exit, on the fake pauses and monotonic clock.

using QuitActionWait = QuitActionFake;

// Refusing the request does not prove the application will stay, so the store keeps looking, and
// an exit seen at the next look is still reported as confirmed.
TEST_F(QuitActionWait, RefusedRequestStillWaitsForTheExit) {
    running->handle->accepts = false;
    answer = [](const QuitAlert &) { return 1; };
    store->quit(napper, false);
    EXPECT_EQ(store->actionMessage.get(), refused);
    running->handle->terminated = true;
    resumeAt(monotonicNow + 0.3);
    EXPECT_EQ(messages, (std::vector<std::string>{refused, leftTheBuilding}));
    ASSERT_EQ(engine->records.size(), 1u);
    EXPECT_EQ(engine->records[0].title, "Quit Napper");
    EXPECT_EQ(engine->records[0].detail, confirmedExit);
}

// With the clock starting at 500, the looks fall at 500, 500.3, 500.6 and 500.9. The first comes
// straight after the request, which makes four checks for three pauses.
TEST_F(QuitActionWait, LooksAgainEveryThreeTenthsUntilTheExit) {
    answer = [](const QuitAlert &) { return 1; };
    double started = monotonicNow;
    store->quit(napper, false);
    for (int look = 1; look <= 3; ++look) {
        ASSERT_TRUE(pending);
        EXPECT_TRUE(engine->records.empty());
        EXPECT_EQ(store->actionMessage.get(), requestedQuit);
        if (look == 3)
            running->handle->terminated = true;
        resumeAt(started + 0.3 * look);
    }
    EXPECT_FALSE(pending);
    // Exact comparison is sound because the values are the requested pause lengths, not
    // differences of clock readings.
    EXPECT_EQ(pauses, (std::vector<double>{0.3, 0.3, 0.3}));
    EXPECT_EQ(running->handle->checks, 4);
    EXPECT_EQ(store->actionMessage.get(), leftTheBuilding);
    ASSERT_EQ(engine->records.size(), 1u);
    EXPECT_EQ(engine->records[0].detail, confirmedExit);
}

TEST_F(QuitActionWait, GivesUpTenSecondsLaterOnTheMonotonicClock) {
    // The wall clock leaps a day ahead mid-wait; only the monotonic clock counts.
    double wallShift = 0;
    // The override reads the shift by reference at each call, so changing the variable later moves
    // the wall clock for the store as well.
    WallClock::Override wall([&] { return Date::fromUnix(1'750'000'000 + wallShift); });
    answer = [](const QuitAlert &) { return 1; };
    double started = monotonicNow;
    store->quit(napper, false);
    resumeAt(started + 5);
    wallShift = 86'400;
    // At 509.99 the deadline of 510 has not been reached, so the store must ask for another pause.
    resumeAt(started + 9.99);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(engine->records.empty());
    // Exactly ten seconds counts as the end: the deadline itself is included.
    resumeAt(started + 10);
    EXPECT_FALSE(pending);
    EXPECT_EQ(store->actionMessage.get(), stillRunning);
    ASSERT_EQ(engine->records.size(), 1u);
    EXPECT_EQ(engine->records[0].title, "Quit Napper");
    EXPECT_EQ(engine->records[0].detail, notConfirmed);
    // The two clocks have separate jobs: the monotonic one measures the wait, and the wall clock
    // dates the record, here including the leap of 86,400 seconds.
    EXPECT_EQ(engine->records[0].date, Date::fromUnix(1'750'086'400)); // dated by the wall clock
}

// The pending callback can outlive the store, so it has to notice that the store is gone before
// using it. The fixture shares ownership of the handle, so its check count can still be read
// afterwards.
TEST_F(QuitActionWait, PauseEndingAfterTheStoreIsGoneDoesNothing) {
    answer = [](const QuitAlert &) { return 1; };
    store->quit(napper, false);
    ASSERT_TRUE(pending);
    int checks = running->handle->checks;
    store.reset();
    // Gives a stray look an exit to find; the unchanged count then shows that no look took place.
    running->handle->terminated = true;
    auto next = std::move(pending);
    next();
    EXPECT_EQ(running->handle->checks, checks);
}

// ---------------------------------------------------------------------------
// Real children of "napper", a copy of sleep with its own desktop entry, under
// the real running applications over a catalogue of the fixture's entries.

std::string realPathOf(const std::string &path) {
    // Returns an empty string on any failure, such as a path that does not exist or a process that
    // has ended. Links are resolved, so a /proc exe link and a path in the tree can be compared as
    // text.
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Bit of sig in a /proc status mask line such as "SigIgn:".
bool statusMaskHas(pid_t pid, const std::string &field, int sig) {
    // The mask is hexadecimal with signal n at bit n - 1: SIGTERM is 15, so bit 14, and a mask of
    // 4000 has it set. An unreadable file or an absent field gives false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1)) & 1u;
    return false;
}

// Signal 0 only tests whether the pid exists, which is still true of a zombie, so the probe must
// also say the process has not exited.
bool alive(pid_t pid) {
    return kill(pid, 0) == 0 && cx_exited(pid) == 0;
}

// Layer with real processes, signals and time. The services leave the pause and the monotonic
// clock unset, so waits last as long as they do in use.
class QuitActionLive : public QuitActionStore {
protected:
    // First checks that the system offers what the tests rely on, and skips where it does not,
    // then builds the tree, the catalogue and the store in that order, since each needs the one
    // before.
    void SetUp() override {
        if (access("/proc/self/stat", R_OK) != 0)
            GTEST_SKIP() << "no /proc";
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        if (cx_identity(getpid(), &start, &uid) != 0 || cx_boot_time() == 0)
            GTEST_SKIP() << "the process probe cannot read this system";
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0u));
        if (pidfd < 0)
            GTEST_SKIP() << "pidfd_open unavailable";
        // Signal 0 delivers nothing; it only shows whether the call is available and permitted.
        // The descriptor is closed before the result is judged, so the skip does not leak it.
        bool canSignal = syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0u) == 0;
        close(pidfd);
        if (!canSignal)
            GTEST_SKIP() << "pidfd_send_signal unavailable";
        std::string sleep = realPathOf("/bin/sleep");
        if (sleep.empty())
            sleep = realPathOf("/usr/bin/sleep");
        if (sleep.empty())
            GTEST_SKIP() << "no sleep program";

        ensureApplication();
        tree.makeFolder("bin");
        // Copying the program gives the child an executable path inside the tree, which the
        // catalogue can match to an entry and no other process on the machine shares.
        fs::copy_file(sleep, tree.path("bin/napper"));
        fs::copy_file(sleep, tree.path("bin/loner")); // a program without an entry
        for (const char *name : {"bin/napper", "bin/loner"})
            fs::permissions(tree.path(name), fs::perms::owner_all);
        // Resolved, because the temporary folder may itself be reached through a link while the
        // catalogue's path is compared as text.
        napperPath = realPathOf(tree.path("bin/napper").string());
        // Exec gives only the bare program name, so the catalogue finds it through the search path
        // set below, where the tree's bin folder comes first.
        tree.write("applications/napper.desktop", "[Desktop Entry]\nType=Application\nName=Napper\nExec=napper\n");

        ApplicationCatalog::Environment environment;
        environment.procRoot = "/proc";
        environment.entries.folders = {tree.path("applications").string()};
        environment.entries.path = tree.path("bin").string() + ":/usr/bin:/bin";
        environment.uid = currentUid();
        catalog = std::make_unique<ApplicationCatalog>(std::move(environment));
        // Loads the entries at once, so the catalogue is ready before the first child is looked
        // up.
        catalog->loadNow();
        // The running applications refer to the catalogue without owning it, so the catalogue must
        // outlive the store that holds them.
        StoreServices made = services(std::make_shared<SystemRunningApplications>(*catalog));
        store = makeStore(std::move(made));
    }

    // A napper sleeping a minute; with ignoresTerm it starts from a shell that
    // ignores SIGTERM, which the exec keeps.
    std::unique_ptr<ChildProcess> launch(bool ignoresTerm = false, const std::string &program = "napper") {
        // The shell receives the path as $0 and replaces itself by exec, so the pid stays the same
        // and no shell remains in between. An ignored signal stays ignored across exec, whereas a
        // handler would be reset.
        std::string path = tree.path("bin/" + program).string();
        auto child = ignoresTerm ? std::make_unique<ChildProcess>(
                                       std::vector<std::string>{"/bin/sh", "-c", "trap '' TERM; exec \"$0\" 60", path})
                                 : std::make_unique<ChildProcess>(std::vector<std::string>{path, "60"});
        // The catalogue matches the executable, so wait for the exec.
        std::string exe = "/proc/" + std::to_string(child->pid()) + "/exe";
        std::string wanted = realPathOf(path);
        // Until the exec the link leads to the shell or the test program, and the catalogue would
        // not recognise the child. A child that has already ended resolves to an empty string and
        // never matches.
        bool execed = waitUntil([&] { return realPathOf(exe) == wanted; }, 5s);
        EXPECT_TRUE(execed) << "the child never ran " << program;
        return child;
    }

    // The child as the snapshot shows it: its live identity, startShift added
    // to its start time.
    ProcessSample sampleOfChild(pid_t pid, std::int64_t startShift = 0) {
        // Reads the live identity from the probe, so with no shift the store's later check of the
        // same process agrees. A shift of 1 imitates a pid that now belongs to a different
        // process.
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        EXPECT_EQ(cx_identity(pid, &start, &uid), 0);
        ProcessIdentity id{static_cast<std::uint64_t>(cx_boot_time()), pid,
                           static_cast<std::uint64_t>(static_cast<std::int64_t>(start) + startShift)};
        return sampleOf(id, currentUid());
    }

    // The catalogue's descriptor of the child, shown alone in the snapshot.
    ApplicationDescriptor show(const ChildProcess &child, std::int64_t startShift = 0) {
        // The snapshot and the descriptor must describe the same pid, as quit checks one against
        // the other.
        store->setSnapshot(snapshotOf({sampleOfChild(child.pid(), startShift)}));
        std::optional<ApplicationDescriptor> described = catalog->descriptor(child.pid());
        EXPECT_TRUE(described.has_value()) << "the catalogue does not know the child";
        // The expectation above has already failed the test; the empty descriptor only avoids
        // reading an optional without a value.
        if (!described)
            return {};
        EXPECT_EQ(described->bundlePath, napperPath);
        EXPECT_EQ(described->name, "Napper");
        return *described;
    }

    // A wait leaves a record whether the exit was confirmed or not, so this tells that the wait is
    // over, not how it went.
    bool recorded(std::chrono::milliseconds limit) {
        return waitUntil([this] { return !engine->records.empty(); }, limit);
    }

    // The executable's resolved path, which the catalogue is expected to report as the bundle
    // path.
    std::string napperPath;
    std::unique_ptr<ApplicationCatalog> catalog;
    std::unique_ptr<CaldrixStore> store; // last: gone before the catalogue it reads
};

TEST_F(QuitActionLive, QuitEndsTheApplicationWithSigterm) {
    auto child = launch();
    // A child inherits blocked and ignored signals from the test's parent. With SIGTERM held off
    // in that way the child would not end, so the test could not show anything.
    if (statusMaskHas(child->pid(), "SigBlk", SIGTERM) || statusMaskHas(child->pid(), "SigIgn", SIGTERM))
        GTEST_SKIP() << "SIGTERM is blocked or ignored for children here";
    ApplicationDescriptor napper = show(*child);
    answer = [](const QuitAlert &) { return 1; };

    store->quit(napper, false);
    // Stops the test here if nothing was set, because front() on an empty list is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), requestedQuit);
    ASSERT_TRUE(recorded(5s));
    EXPECT_EQ(messages.back(), leftTheBuilding);
    EXPECT_EQ(engine->records[0].title, "Quit Napper");
    EXPECT_EQ(engine->records[0].detail, confirmedExit);
    // Never reaped during the wait: the zombie counted as exited.
    EXPECT_EQ(cx_exited(child->pid()), 1);
    // Reaping comes last, and the status proves which signal ended the child, ruling out that it
    // ran out its minute or was killed.
    int status = child->wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// Both ways to force are tried: the third button of the plain alert and the second of the forced
// one. The child ignores SIGTERM, so only SIGKILL, which cannot be ignored, explains its end.
TEST_F(QuitActionLive, ForceQuitEndsAnApplicationThatIgnoresSigterm) {
    struct Case {
        bool force;
        int answer;
    };
    const Case cases[] = {{false, 2}, {true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.force ? "forced, Force Quit" : "Force Quit button");
        auto child = launch(true);
        // If SIGTERM were not ignored, a plain quit would end the child too and the case would no
        // longer tell the two apart.
        if (!statusMaskHas(child->pid(), "SigIgn", SIGTERM))
            GTEST_SKIP() << "the shell did not leave SIGTERM ignored";
        ApplicationDescriptor napper = show(*child);
        answer = [&](const QuitAlert &) { return c.answer; };
        engine->records.clear();
        messages.clear();

        store->quit(napper, c.force);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), requestedForce);
        ASSERT_TRUE(recorded(5s)) << "SIGKILL never arrived";
        EXPECT_EQ(messages.back(), leftTheBuilding);
        EXPECT_EQ(engine->records[0].title, "Force quit Napper");
        EXPECT_EQ(engine->records[0].detail, confirmedExit);
        EXPECT_EQ(cx_exited(child->pid()), 1);
        int status = child->wait();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
}

// The one real run of the whole wait: the behaviour is the 10 s deadline.
TEST_F(QuitActionLive, StillRunningAfterTenSeconds) {
    auto child = launch(true);
    if (!statusMaskHas(child->pid(), "SigIgn", SIGTERM))
        GTEST_SKIP() << "the shell did not leave SIGTERM ignored";
    ApplicationDescriptor napper = show(*child);
    answer = [](const QuitAlert &) { return 1; };

    // Taken before the request, so the measured time cannot come out shorter than the store's own
    // wait.
    auto began = std::chrono::steady_clock::now();
    store->quit(napper, false);
    // The limit is well above the bound checked below, so a late answer is reported with its
    // measured time instead of as a missing record.
    ASSERT_TRUE(recorded(20s));
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - began;
    // The deadline falls between two looks 0.3 s apart, so the answer comes
    // 10.0 to 10.3 s after the request; the rest of the upper bound allows for
    // a loaded machine running the timers late.
    EXPECT_GE(waited.count(), 10.0);
    // On an ideal schedule look 33 comes at 9.9 s, too early to give up, and look 34 at 10.2 s
    // ends the wait.
    EXPECT_LE(waited.count(), 11.0);
    EXPECT_EQ(messages, (std::vector<std::string>{requestedQuit, stillRunning}));
    EXPECT_EQ(engine->records[0].title, "Quit Napper");
    EXPECT_EQ(engine->records[0].detail, notConfirmed);
    // Giving up only reports; the application must not be forced to end.
    EXPECT_TRUE(alive(child->pid()));
}

TEST_F(QuitActionLive, WallClockStepsMidWaitChangeNothing) {
    double shift = 0;
    WallClock::Override wall([&] {
        std::chrono::duration<double> since1970 = std::chrono::system_clock::now().time_since_epoch();
        return Date::fromUnix(since1970.count() + shift);
    });
    // A wait measured on the wall clock would go wrong both ways: an hour back would stretch it
    // far past ten seconds, an hour forward would end it at the next look.
    for (double step : {-3600.0, 3600.0}) {
        SCOPED_TRACE(::testing::Message() << "wall clock stepped " << step << " s");
        // Each round starts from true time, so the step happens in the middle of the wait and not
        // before it.
        shift = 0;
        auto child = launch(true);
        if (!statusMaskHas(child->pid(), "SigIgn", SIGTERM))
            GTEST_SKIP() << "the shell did not leave SIGTERM ignored";
        ApplicationDescriptor napper = show(*child);
        answer = [](const QuitAlert &) { return 1; };
        engine->records.clear();

        store->quit(napper, false);
        // Long enough for a look at 0.3 s before the step; the second stretch, up to 0.8 s, takes
        // in a look made after it.
        turnEventsFor(400ms);
        shift = step;
        turnEventsFor(400ms);
        EXPECT_TRUE(engine->records.empty()) << "the wait ended on the wall clock";
        EXPECT_EQ(store->actionMessage.get(), requestedQuit);
        // The application goes; the test does not reap it before the report.
        kill(child->pid(), SIGKILL);
        // The exit should be seen at the next look. Three seconds is far less than what remains of
        // the ten, so a record here cannot come from the deadline.
        ASSERT_TRUE(recorded(3s));
        EXPECT_EQ(store->actionMessage.get(), leftTheBuilding);
        EXPECT_EQ(engine->records[0].detail, confirmedExit);
        EXPECT_EQ(cx_exited(child->pid()), 1);
    }
}

// The snapshot holds the true identity of a child owned by the user, so the ownership check passes
// and the refusal comes from the catalogue: once for a different path, once for a program without
// an entry.
TEST_F(QuitActionLive, CatalogueMismatchRefusesBeforeTheAlert) {
    struct Case {
        const char *name;
        const char *program;
        const char *bundlePath; // null: the catalogue's own
    };
    const Case cases[] = {
        {"another install root", "napper", "/opt/napper"},
        {"not an application", "loner", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto child = launch(false, c.program);
        store->setSnapshot(snapshotOf({sampleOfChild(child->pid())}));
        // For the program without an entry its own path is given, so it fails for not being an
        // application and not for a wrong path.
        ApplicationDescriptor application{c.bundlePath ? c.bundlePath : tree.path("bin/loner").string(), "napper",
                                          "Napper", child->pid(), std::nullopt};
        answer = [](const QuitAlert &) { return 1; };
        // Both cases use one store, so the message of the first must be wiped or the second could
        // pass on it.
        store->setActionMessage(sentinel);

        store->quit(application, false);
        EXPECT_EQ(store->actionMessage.get(), noLongerRunning);
        EXPECT_TRUE(alerts.empty());
        EXPECT_TRUE(alive(child->pid()));
    }
}

// The process is valid when the alert opens and no longer matches once it is answered. The answer
// is Quit each time, so only the check after the alert can hold the signal back.
TEST_F(QuitActionLive, ChangeWhileTheAlertIsOpenSendsNothing) {
    enum Change { otherStart, killed, killedAndReaped };
    struct Case {
        const char *name;
        Change change;
    };
    const Case cases[] = {
        {"start time differs", otherStart},
        {"exited, not reaped", killed},
        {"exited and reaped", killedAndReaped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto child = launch();
        // A start one higher in the snapshot stands for a pid that was reused: the process is
        // alive, but it is not the one that was shown.
        ApplicationDescriptor napper = show(*child, c.change == otherStart ? 1 : 0);
        alerts.clear();
        answer = [&](const QuitAlert &) {
            if (c.change == killed) {
                // Until it has exited it is still the application that was checked.
                kill(child->pid(), SIGKILL);
                siginfo_t info{};
                // Waits until the child has exited but, through WNOWAIT, leaves it unreaped. The
                // pid therefore still exists when quit goes on, unlike in the next case, where
                // wait() removes it.
                waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT);
            } else if (c.change == killedAndReaped) {
                kill(child->pid(), SIGKILL);
                child->wait();
            }
            return 1;
        };
        store->setActionMessage(sentinel);

        store->quit(napper, false);
        // One alert shows that the first checks passed and the refusal came only after the answer.
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_EQ(store->actionMessage.get(), changed);
        turnEventsFor(400ms); // a wait, had one started, would look again by now
        EXPECT_TRUE(engine->records.empty());
        if (c.change == otherStart) {
            // This child was never meant to be signalled, so it must still run. The test then ends
            // it with SIGKILL; a SIGTERM sent by the store would show up as the terminating signal
            // instead.
            ASSERT_TRUE(alive(child->pid())) << "signalled despite the changed identity";
            kill(child->pid(), SIGKILL);
            int status = child->wait();
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        }
    }
}

} // namespace
} // namespace caldrix
