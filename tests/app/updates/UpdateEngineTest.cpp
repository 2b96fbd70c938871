/*
 * Drives the Linux update engine through checking, downloading, verifying, installing and asking
 * for a restart, with real archives, real Ed25519 signatures and a real folder tree. The fixture
 * signs a zip, serves it with its manifest and signature from a fake host, and hands the engine an
 * environment whose clock, user, addresses and window belong to the test. Results are read from
 * the recording delegate and driver, the quit count, the requested relaunch and the tree on disk.
 * Refusals are judged by comparing that tree with a listing taken in SetUp. The last test repeats
 * the install in an unprivileged child process and follows it into the new program.
 */
#include "app/updates/LinuxUpdateEngine.h"
#include "app/updates/UpdateInstall.h"
#include "app/updates/UpdateRelaunch.h"
#include "ChildProcess.h"
#include "core/base/FileLimit.h"
#include "core/base/Sha256.h"
#include "core/release/AppRelease.h"
#include "EventLoop.h"
#include "FakeService.h"
#include "FixtureTree.h"
#include "OffscreenApplication.h"
#include "platform/UserDefaults.h"
#include "ProcessStatus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTimer>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caldrix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The same number is written out in the setpriv command of the end-to-end test; the two must stay
// equal, or the child won't own the install.
constexpr uid_t nobody = 65534;
const std::string releaseHost = "releases.example";
const std::string zipPath = "/downloads/Caldrix-2.3-230.zip";
// Named in full because the fixture below is also called UpdateEngine and hides the interface for
// the rest of this namespace.
const char *const automaticKey = caldrix::UpdateEngine::automaticChecksKey;

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Makes missing parent folders, and sets the mode after writing, so the process's umask has no say
// in the file's final mode.
void writeFile(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

std::string sha256(const std::string &bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.hexDigest();
}

// A failing command records a fatal failure, but the assertion leaves just this helper: the
// calling test carries on with its next statement.
void run(const std::vector<std::string> &command) {
    CommandResult result = runCommand(command);
    ASSERT_EQ(result.status, 0) << command.front() << ": " << result.output;
}

// Every path below root with its kind, mode and content: equal listings mean
// a byte-identical tree.
std::map<std::string, std::string> listing(const fs::path &root) {
    std::map<std::string, std::string> entries;
    // A missing root gives an empty listing, since the iterator below would throw on it.
    if (!fs::exists(root))
        return entries;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        // lstat describes a link itself. With stat, a link would show the mode and owner of its
        // target.
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        std::string described = std::to_string(status.st_mode) + ":" + std::to_string(status.st_uid);
        // Content is read for regular files alone; opening a folder gives nothing useful, and
        // opening a link would read through it.
        if (S_ISREG(status.st_mode))
            described += ":" + readFile(entry.path());
        entries[fs::relative(entry.path(), root).string()] = described;
    }
    return entries;
}

// One zip entry: a file (with data and mode), a folder (name ends in "/")
// or a symbolic link.
struct ZipEntry {
    std::string name;
    std::string data;
    unsigned mode = 0644;
    std::optional<std::string> link;
};

// Builds the zip with Python, which stores names such as "../x" or "/etc/x" as given, so that
// archives no ordinary tool would make can be tested. The entries travel as one JSON argument, so
// names and data must be valid UTF-8.
void makeZip(const fs::path &path, const std::vector<ZipEntry> &entries) {
    Json described = Json::array();
    for (const ZipEntry &entry : entries) {
        Json one = {{"name", entry.name}, {"data", entry.data}, {"mode", entry.mode}};
        if (entry.link)
            one["link"] = *entry.link;
        described.push_back(one);
    }
    // create_system 3 marks the entry as made on Unix, which gives the upper 16 bits of
    // external_attr the meaning of a file mode. A file of mode 0755 is stored as 0100755 shifted
    // left by 16; a link's target is stored as its data.
    const char *script = R"(
import json, stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for entry in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(entry["name"])
        info.create_system = 3
        if "link" in entry:
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            archive.writestr(info, entry["link"])
        elif entry["name"].endswith("/"):
            info.external_attr = (stat.S_IFDIR | entry["mode"]) << 16
            archive.writestr(info, "")
        else:
            info.external_attr = (stat.S_IFREG | entry["mode"]) << 16
            archive.writestr(info, entry["data"])
)";
    run({"/usr/bin/python3", "-c", script, path.string(), described.dump()});
}

// The smallest release that should install: the required program, a data file in folders that the
// archive doesn't name, and a link that stays inside. From lib, "../bin/caldrix" leads to
// bin/caldrix in the same tree.
std::vector<ZipEntry> goodTree(const std::string &program = "#!/bin/sh\necho new\n") {
    return {{"bin/", "", 0755, {}},
            {"bin/caldrix", program, 0755, {}},
            {"share/caldrix/cs.json", "{}", 0644, {}},
            {"lib/caldrix", "", 0777, std::string("../bin/caldrix")}};
}

// What the engine told its delegate, in order.
class RecordingDelegate : public UpdateEngineDelegate {
public:
    void didFindValidUpdate(const UpdateItem &item) override { log.push_back("found " + item.displayVersion); }
    void didNotFindUpdate(const std::string &) override { log.push_back("none"); }
    void didAbort(const std::string &error) override { log.push_back("abort " + error); }
    void willDownloadUpdate(const UpdateItem &) override { log.push_back("download"); }
    void didExtractUpdate(const UpdateItem &) override { log.push_back("extracted"); }
    void didFinishUpdateCycle() override { ++cycles; }
    std::vector<std::string> allowedSystemProfileKeys() const override { return {}; }
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    // Declines the window for a find by a scheduled check; the daily-rule test relies on this when
    // it expects no release in the driver.
    bool shouldShowScheduledUpdate(const UpdateItem &) const override { return false; }
    void willHandleShowingUpdate(const UpdateItem &) override { log.push_back("showing"); }
    void willFinishUpdateSession() override { log.push_back("session ends"); }
    // Lets the restart go ahead at once. The postponed continuation is dropped, so returning true
    // here would leave an install waiting for good.
    bool shouldPostponeRelaunch(const UpdateItem &, std::function<void()>) override { return false; }

    // Matches by prefix because an abort line goes on with the error's text, which most callers
    // don't pin down.
    bool saw(const std::string &prefix) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string &line) { return line.starts_with(prefix); });
    }

    std::vector<std::string> log;
    int cycles = 0;
};

// What the engine's window was asked to show.
class RecordingDriver : public UpdateUserDriver {
public:
    void showChecking(std::function<void()> closedBy) override { closed = std::move(closedBy); }
    void showUpToDate(const std::string &, const std::string &) override { upToDate = true; }
    // Keeps the whole release, including its install action: the tests press "Install and Restart"
    // by calling release->install().
    void showRelease(Release shown) override { release = std::move(shown); }
    void showDownload(const UpdateItem &, std::uint64_t, std::optional<std::uint64_t>) override {}
    void showReady(const UpdateItem &) override { ready = true; }
    void showFailure(const std::string &text) override { failure = text; }
    void dismiss() override {}
    void bringForward() override { ++broughtForward; }

    std::function<void()> closed;
    std::optional<Release> release;
    bool upToDate = false;
    bool ready = false;
    std::string failure;
    int broughtForward = 0;
};

// A fake release host, a test key, an install tree at opt/caldrix and an
// engine over them. The engine acts for nobody's uid; the tree is nobody's.
class UpdateEngine : public testing::Test {
public:
    // Prepares a fresh old install and keys before each test. The order at the end matters:
    // ownership is part of a listing, so the tree is given to nobody before the listing that later
    // comparisons use.
    void SetUp() override {
        offscreenApplication();
        // The relaunch request outlives a single test, so one left by an earlier test is emptied;
        // otherwise the refusal tests could find a program waiting there.
        UpdateRelaunch::request({});
        run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", tree.path("key.pem").string()});
        run({"openssl", "pkey", "-in", tree.path("key.pem").string(), "-pubout", "-out",
             tree.path("key.pub").string()});
        // A second valid key the engine is never told about, for a signature that is well formed
        // but not from the expected signer.
        run({"openssl", "genpkey", "-algorithm", "ed25519", "-out", tree.path("other.pem").string()});
        writeFile(root() / "bin/caldrix", "#!/bin/sh\necho old\n", fs::perms(0755));
        writeFile(root() / "share/caldrix/cs.json", "{\"old\": \"staré\"}");
        own(tree.path("opt"));
        before = listing(root());
    }

    fs::path root() const { return tree.path("opt/caldrix"); }

    void own(const fs::path &path, uid_t uid = nobody) {
        chown(path.c_str(), uid, uid);
        // lchown changes a link itself. chown would follow it and could change the owner of
        // something outside the tree.
        for (const auto &entry : fs::recursive_directory_iterator(path))
            lchown(entry.path().c_str(), uid, uid);
    }

    // Signs archive as the tool does, for version 2.3 build build.
    void sign(const fs::path &archive, const char *key = "key.pem", const char *build = "230") {
        // The signature is expected beside the archive, under its name plus ".sig". Signing the
        // same archive again replaces it, which is how some refusal rows swap in a wrong one.
        run({std::string(CALDRIX_SOURCE_DIR) + "/tools/sign-release", tree.path(key).string(), archive.string(), "2.3",
             build});
    }

    Json manifest(const std::string &digest) const {
        return {{"schemaVersion", 1},
                {"version", "2.3"},
                {"build", 230},
                {"minimumSystemVersion", "6.1"},
                {"architecture", std::string(AppRelease::acceptedArchitecture)},
                {"downloadURL", "https://" + releaseHost + zipPath},
                {"sha256", digest},
                {"notes", {"Quieter fans."}}};
    }

    // Serves the manifest for archive's digest, archive and signature.
    void serve(const fs::path &archive, const fs::path &served, const fs::path &signature, Json zipReply = {}) {
        // A null reply, which is also what the default argument gives, stands for the ordinary 200
        // with the served file; a row that wants something else fills it in.
        if (zipReply.is_null())
            zipReply = {{"status", 200}, {"headers", {{"Content-Type", "application/zip"}}}, {"file", served.string()}};
        // The digest is taken from archive while the download delivers served. They are normally
        // the same file; when a row serves an altered copy, the manifest still describes the
        // original.
        service.setRules({
            {"/updates/latest.json",
             {{{"status", 200},
               {"headers", {{"Content-Type", "application/json"}}},
               {"body", manifest(sha256(readFile(archive))).dump()}}}},
            {zipPath, {zipReply}},
            {zipPath + ".sig", {{{"status", 200}, {"file", signature.string()}}}},
        });
    }

    LinuxUpdateEngine::Environment environment() {
        LinuxUpdateEngine::Environment environment;
        environment.feed.releaseHost = releaseHost;
        environment.feed.feedURL = service.base() + "/updates/latest.json";
        environment.feed.currentBuild = 1;
        environment.feed.kernelRelease = "6.1.0";
        environment.feed.authorities = QSslCertificate::fromPath(QString::fromStdString(service.authorityPath()));
        environment.defaults = &defaults;
        environment.version = "1.0";
        environment.build = "1";
        environment.publicKey = readFile(tree.path("key.pub"));
        environment.installRoot = root().string();
        // The engine is told it acts for nobody, whatever user runs the tests. It must match the
        // tree's owner, or the engine announces the release without offering to install it.
        environment.euid = nobody;
        environment.arguments = {"--from-test"};
        // Reads the fixture's field on every call, so a test can move the clock while the engine
        // is alive.
        environment.now = [this] { return now; };
        environment.driver = &driver;
        environment.quit = [this] { ++quits; };
        const std::string base = service.base();
        environment.address = [base](const std::string &url) {
            const std::string host = "https://" + releaseHost;
            return url.starts_with(host) ? base + url.substr(host.size()) : url;
        };
        return environment;
    }

    // The person's check, then "Install and Restart" when it may install.
    void checkAndInstall(LinuxUpdateEngine &engine) {
        // start returns an error text or nothing, so a false value here means that the engine
        // started.
        ASSERT_FALSE(engine.start());
        engine.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return driver.release.has_value() || !driver.failure.empty(); }));
        ASSERT_TRUE(driver.release) << driver.failure;
        // An announcement without an install is a valid end. Callers that expect an install must
        // check its effects, as this returns without a failure.
        if (!driver.release->installable)
            return;
        driver.release->install();
        // Success shows as a request to quit and failure as a text in the driver; waiting for
        // either lets a refusal end at once and not by time-out.
        ASSERT_TRUE(waitUntil([&] { return quits > 0 || !driver.failure.empty(); }));
    }

    // Offers a signed release of entries and accepts it.
    void installRelease(const std::vector<ZipEntry> &entries, const std::string &name) {
        fs::path archive = tree.path(name + ".zip");
        makeZip(archive, entries);
        sign(archive);
        serve(archive, archive, archive.string() + ".sig");
        // Assigned in place, so results of an earlier round vanish. This has to come before the
        // engine is built, as the engine holds on to these same objects.
        driver = RecordingDriver();
        delegate = RecordingDelegate();
        quits = 0;
        // With automatic checks on, start makes a check of its own; switching them off first
        // leaves checkForUpdates as the one source of requests.
        defaults.setBoolean(automaticKey, false);
        // The engine is gone when this returns. What a caller can look at afterwards is the
        // driver, the delegate, quits and the tree.
        LinuxUpdateEngine engine(environment(), delegate);
        checkAndInstall(engine);
    }

    // Nothing but the install in its folder: no staging left behind.
    std::vector<std::string> besideTheInstall() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(tree.path("opt")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    FixtureTree tree;
    FakeService service;
    // Kept in a file inside the fixture tree, so the settings of the person running the tests are
    // neither read nor changed.
    UserDefaults defaults{QString::fromStdString(tree.path("Caldrix.conf").string())};
    RecordingDelegate delegate;
    RecordingDriver driver;
    Date now{800000000};
    int quits = 0;
    std::map<std::string, std::string> before;
};

TEST_F(UpdateEngine, AVerifiedReleaseReplacesTheInstallAndAsksForTheRestart) {
    fs::path archive = tree.path("release.zip");
    makeZip(archive, goodTree());
    sign(archive);
    serve(archive, archive, tree.path("release.zip.sig"));
    defaults.setBoolean(automaticKey, false);
    LinuxUpdateEngine engine(environment(), delegate);
    checkAndInstall(engine);
    EXPECT_EQ(driver.failure, "");
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(driver.ready);
    EXPECT_EQ(readFile(root() / "bin/caldrix"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(readFile(root() / "share/caldrix/cs.json"), "{}");
    EXPECT_TRUE(fs::is_symlink(root() / "lib/caldrix"));
    EXPECT_EQ(besideTheInstall(), std::vector<std::string>{"caldrix"}) << "the old tree and staging are gone";
    // The relaunch is recorded and not carried out here: the program's path in the install, then
    // the arguments this run was given.
    EXPECT_EQ(UpdateRelaunch::requested(),
              (std::vector<std::string>{(root() / "bin/caldrix").string(), "--from-test"}));
    // The whole log is compared, so an abort or a session end after the extraction would fail the
    // test too.
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"found 2.3", "showing", "download", "extracted"}));
    EXPECT_TRUE(engine.lastUpdateCheckDate());
}

// One way for a release to be refused. Rows without spoil are signed and served correctly, so
// their entries alone must cause the refusal.
struct RefusalRow {
    const char *name;
    std::vector<ZipEntry> entries;
    // Changes the served archive, the signature or the reply after signing.
    std::function<void(UpdateEngine &, const fs::path &archive, fs::path &served, fs::path &signature, Json &zipReply)>
        spoil = {};
};

TEST_F(UpdateEngine, ARefusedReleaseLeavesTheInstallByteIdentical) {
    const std::vector<RefusalRow> rows = {
        {"one flipped archive byte", goodTree(),
         [](UpdateEngine &test, const fs::path &archive, fs::path &served, fs::path &, Json &) {
             std::string bytes = readFile(archive);
             // Flips the lowest bit of the middle byte. The length stays the same, so a size check
             // can't catch it, while the digest no longer matches the manifest.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
             served = test.tree.path("flipped.zip");
             writeFile(served, bytes);
         }},
        {"a signature by another key", goodTree(),
         [](UpdateEngine &test, const fs::path &archive, fs::path &, fs::path &, Json &) {
             // Overwrites the signature file that signature already points to, so there is nothing
             // else to change.
             test.sign(archive, "other.pem");
         }},
        {"a 63-byte signature", goodTree(),
         [](UpdateEngine &test, const fs::path &archive, fs::path &, fs::path &signature, Json &) {
             signature = test.tree.path("short.sig");
             // One byte short of the 64 that an Ed25519 signature has.
             writeFile(signature, readFile(fs::path(archive.string() + ".sig")).substr(0, 63));
         }},
        {"a signature over another build", goodTree(),
         [](UpdateEngine &test, const fs::path &archive, fs::path &, fs::path &, Json &) {
             // The key and the archive are right, but the signed text says build 229 and the
             // manifest says 230. This keeps a signature from being reused for another build.
             test.sign(archive, "key.pem", "229");
         }},
        {"a parent path", {{"bin/caldrix", "x", 0755, {}}, {"../x", "x", 0644, {}}}},
        {"an absolute path", {{"bin/caldrix", "x", 0755, {}}, {"/etc/x", "x", 0644, {}}}},
        {"a link to the root", {{"bin/caldrix", "x", 0755, {}}, {"lib/root", "", 0777, std::string("/")}}},
        {"a setuid file", {{"bin/caldrix", "x", 04755, {}}}},
        {"no bin/caldrix", {{"share/caldrix/cs.json", "{}", 0644, {}}}},
        {"a redirected download", goodTree(),
         [](UpdateEngine &test, const fs::path &, fs::path &, fs::path &, Json &zipReply) {
             // Points at another path on the same host, so the refusal can't be put down to a
             // foreign host.
             zipReply = {{"status", 302}, {"headers", {{"Location", test.service.base() + "/elsewhere.zip"}}}};
         }},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        // The row's position in the table gives each archive its own name, release-0.zip onwards,
        // so no row picks up an earlier one's signature.
        fs::path archive = tree.path(std::string("release-") + std::to_string(&row - rows.data()) + ".zip");
        makeZip(archive, row.entries);
        sign(archive);
        fs::path served = archive;
        fs::path signature = archive.string() + ".sig";
        Json zipReply;
        if (row.spoil)
            row.spoil(*this, archive, served, signature, zipReply);
        serve(archive, served, signature, zipReply);
        driver = RecordingDriver();
        delegate = RecordingDelegate();
        defaults.setBoolean(automaticKey, false);
        {
            // The block ends the engine's life before the tree is examined, so staging that is
            // removed no later than its destruction counts as removed.
            LinuxUpdateEngine engine(environment(), delegate);
            checkAndInstall(engine);
            EXPECT_EQ(driver.failure, "Couldn’t finish the update. Try again when you’re ready.");
            EXPECT_TRUE(delegate.saw("abort "));
            // Bad entries have to be found before the extraction is reported, and bad signatures
            // before it as well.
            EXPECT_FALSE(delegate.saw("extracted"));
        }
        EXPECT_EQ(quits, 0);
        // Compares with the listing from SetUp. The rows share one install, so this also shows
        // that each row started from the untouched tree.
        EXPECT_EQ(listing(root()), before);
        EXPECT_EQ(besideTheInstall(), std::vector<std::string>{"caldrix"}) << "staging removed";
        EXPECT_TRUE(UpdateRelaunch::requested().empty());
    }
}

// Signed releases whose links leave the install once extracted, though each
// link's text alone stays inside.
class UpdateArchiveLinks : public UpdateEngine {};

TEST_F(UpdateArchiveLinks, AClimbingChainLeavesTheInstallByteIdentical) {
    struct Row {
        const char *name;
        std::vector<ZipEntry> links;
    };
    auto link = [](const char *path, const char *target) { return ZipEntry{path, "", 0777, std::string(target)}; };
    // In the first row, lib/up leads to the install's root. x1 reads "lib/up/..", which as text is
    // lib, but followed on disk it is the root's parent; help.json then reaches etc/hostname
    // beside the install. Checking each target's text alone would pass all of these links. The
    // loop never resolves to a place at all and is refused with the same message.
    const Row rows[] = {
        {"up to the root, then past it",
         {link("lib/up", ".."), link("x1", "lib/up/.."), link("share/caldrix/help.json", "../../x1/etc/hostname")}},
        {"a link to a link that climbs", {link("lib/up", ".."), link("b", "lib/up"), link("a", "b/..")}},
        {"a climbing link inside a folder reached through a link",
         {link("lib/sub/up", "../.."), link("l", "lib/sub"), link("x", "l/up/..")}},
        {"a loop", {link("a", "b"), link("b", "a")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<ZipEntry> entries = goodTree();
        // Added to a tree that would otherwise install, so the links are the sole cause of the
        // refusal.
        entries.insert(entries.end(), row.links.begin(), row.links.end());
        installRelease(entries, "links-" + std::to_string(&row - rows));
        EXPECT_EQ(driver.failure, "Couldn’t finish the update. Try again when you’re ready.");
        EXPECT_TRUE(delegate.saw("abort a link out of the tree")) << testing::PrintToString(delegate.log);
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(listing(root()), before);
        EXPECT_EQ(besideTheInstall(), std::vector<std::string>{"caldrix"}) << "staging removed";
        EXPECT_TRUE(UpdateRelaunch::requested().empty());
    }
}

// Installs whose archive asks for world-writable modes.
class UpdateArchiveModes : public UpdateEngine {};

TEST_F(UpdateArchiveModes, EntriesGetTheUsersModesLessTheUmask) {
    struct Row {
        mode_t mask;
        unsigned executable; // folders and files with an x bit
        unsigned plain;
    };
    // The archive's mode decides just whether a file is executable; the result is then 0755 or
    // 0644 less the umask. With umask 027 that gives 0750 and 0640. With umask 0 the group and
    // others still get no write bit, although the archive asks for 0777 and 0666.
    const Row rows[] = {{022, 0755, 0644}, {027, 0750, 0640}, {0, 0755, 0644}};
    // lib/helper has one x bit, for its owner, and still counts as executable, so it ends as 0755
    // under umask 022. README asks for 0600 and ends as 0644: the mode can widen as well as
    // narrow.
    const std::vector<ZipEntry> entries = {
        {"bin/", "", 0777, {}},
        {"bin/caldrix", "#!/bin/sh\n", 0777, {}},
        {"share/caldrix/cs.json", "{}", 0666, {}},
        {"share/", "", 0777, {}},               // after the folder made for cs.json
        {"share/doc/README", "text", 0600, {}}, // share/doc/ is never named
        {"lib/helper", "#!/bin/sh\n", 0100, {}},
    };
    // "." is the install's root itself, which the archive doesn't name and which must get a
    // folder's mode too.
    const char *const executables[] = {".",   "bin",           "bin/caldrix", "share",
                                       "lib", "share/caldrix", "share/doc",   "lib/helper"};
    const char *const plain[] = {"share/caldrix/cs.json", "share/doc/README"};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "umask 0" << std::oct << row.mask);
        own(tree.path("opt")); // the last row's install is the process's
        // The umask belongs to the whole process. It is put back before the first fatal assertion
        // below, so a failed row can't leave it changed for later tests.
        mode_t saved = umask(row.mask);
        installRelease(entries, "modes-" + std::to_string(&row - rows));
        umask(saved);
        ASSERT_TRUE(driver.ready) << driver.failure;
        auto expectMode = [&](const char *path, unsigned mode) {
            struct stat status {};
            ASSERT_EQ(lstat((root() / path).c_str(), &status), 0) << path;
            // The mask drops the file type and keeps the setuid, setgid and sticky bits, so one of
            // those appearing would fail the comparison.
            EXPECT_EQ(status.st_mode & 07777, mode) << path << " is 0" << std::oct << (status.st_mode & 07777);
        };
        for (const char *path : executables)
            expectMode(path, row.executable);
        for (const char *path : plain)
            expectMode(path, row.plain);
    }
}

TEST_F(UpdateEngine, AnInstallThatCannotUpdateItselfOnlyAnnounces) {
    fs::path archive = tree.path("release.zip");
    makeZip(archive, goodTree());
    sign(archive);
    serve(archive, archive, tree.path("release.zip.sig"));
    struct Row {
        const char *name;
        std::function<void(LinuxUpdateEngine::Environment &)> adjust;
    };
    // Each row takes away one condition for a self-update: a key to verify with, an install owned
    // by the acting user, an acting user other than root, and a program that lies in a bin folder.
    const Row rows[] = {
        {"no key", [](LinuxUpdateEngine::Environment &e) { e.publicKey.clear(); }},
        {"an install owned by root", [this](LinuxUpdateEngine::Environment &) { own(tree.path("opt"), 0); }},
        {"run as root", [](LinuxUpdateEngine::Environment &e) { e.euid = 0; }},
        {"no bin folder",
         [](LinuxUpdateEngine::Environment &e) { e.installRoot = UpdateInstall::installRoot("/work/build/caldrix"); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes the row that gives the tree to root, so the rows after it fail for their own
        // reason.
        own(tree.path("opt"));
        driver = RecordingDriver();
        defaults.setBoolean(automaticKey, false);
        LinuxUpdateEngine::Environment environment = this->environment();
        row.adjust(environment);
        LinuxUpdateEngine engine(std::move(environment), delegate);
        checkAndInstall(engine);
        ASSERT_TRUE(driver.release);
        EXPECT_FALSE(driver.release->installable);
        EXPECT_FALSE(engine.installable());
        // The session from the first check is still open, so this second request shows its window
        // again and starts no new fetch; the request count at the end confirms it.
        engine.checkForUpdates();
        EXPECT_EQ(driver.broughtForward, 1) << "\"View update\" brings the session's window forward";
    }
    // The listing includes owners, so the tree goes back to nobody before it is compared.
    own(tree.path("opt"));
    EXPECT_EQ(listing(root()), before);
    // Four rows with one manifest request each. A download of the archive or its signature would
    // raise the count.
    EXPECT_EQ(service.requests().size(), 4u) << "only the manifest, never the archive";
}

TEST_F(UpdateEngine, ScheduledChecksFollowTheDailyRule) {
    fs::path archive = tree.path("release.zip");
    makeZip(archive, goodTree());
    // The archive was not signed, so the signature path names no file. That does no harm, as a
    // scheduled check here reads the manifest and goes no further.
    serve(archive, archive, tree.path("release.zip.sig"));
    LinuxUpdateEngine engine(environment(), delegate);
    auto checks = [&] { return service.requests().size(); };
    ASSERT_FALSE(engine.start());
    ASSERT_TRUE(waitUntil([&] { return delegate.cycles == 1; })) << "one at start";
    EXPECT_EQ(checks(), 1u);
    EXPECT_EQ(delegate.log, std::vector<std::string>{"found 2.3"}) << "a scheduled find opens no window";
    EXPECT_FALSE(driver.release);
    // The last value is 86,399 s, one second short of a day, and must still be too early.
    for (double hours : {1.0, 2.0, 23.0, 86399.0 / 3600}) {
        now = Date{800000000 + hours * 3600};
        engine.scheduledCheck();
        // Gives work queued by the call a turn before the count, so a check started by mistake has
        // a chance to show.
        QCoreApplication::processEvents();
        EXPECT_EQ(checks(), 1u) << hours << " h after the last attempt";
    }
    // Exactly 86,400 s after the first attempt: the limit itself counts as due.
    now = Date{800000000 + 86400};
    engine.scheduledCheck();
    ASSERT_TRUE(waitUntil([&] { return delegate.cycles == 2; }));
    EXPECT_EQ(checks(), 2u);
    engine.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(defaults.boolean(automaticKey), false);
    // Two days after the second check, so a check would be due by time; the switch alone holds it
    // back.
    now = Date{800000000 + 3 * 86400};
    engine.scheduledCheck();
    QCoreApplication::processEvents();
    EXPECT_EQ(checks(), 2u) << "none while automatic checks are off";
}

TEST_F(UpdateEngine, NoReleaseHostMeansNoStart) {
    LinuxUpdateEngine::Environment environment = this->environment();
    environment.feed.releaseHost.clear();
    LinuxUpdateEngine engine(std::move(environment), delegate);
    // Asked twice, because a failed start must leave the engine able to be started again and to
    // give the same answer.
    EXPECT_EQ(engine.start(), std::optional<std::string>("No release host is configured in this build."));
    EXPECT_EQ(engine.start(), std::optional<std::string>("No release host is configured in this build."));
    EXPECT_FALSE(engine.canCheckForUpdates());
    // A request to an engine that hasn't started is ignored and opens no session.
    engine.checkForUpdates();
    EXPECT_FALSE(engine.sessionInProgress());
}

TEST_F(UpdateEngine, TheSigningToolsOutputVerifiesWithOpenssl) {
    fs::path archive = tree.path("release.zip");
    makeZip(archive, goodTree());
    sign(archive);
    fs::path signature = archive.string() + ".sig";
    // The raw Ed25519 signature, with no text encoding or header around it.
    EXPECT_EQ(readFile(signature).size(), 64u);
    // Rebuilds the signed text by hand: a fixed first line, the version, the build and the
    // archive's digest in hex, each ended by a newline. The signing tool and this text must agree
    // to the byte, so changing the format means changing both.
    writeFile(tree.path("message"), "caldrix-update-v1\n2.3\n230\n" + sha256(readFile(archive)) + "\n");
    CommandResult verified =
        runCommand({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", tree.path("key.pub").string(), "-rawin", "-in",
                    tree.path("message").string(), "-sigfile", signature.string()});
    EXPECT_EQ(verified.status, 0) << verified.output;
    // The build is the one change, 230 to 231, so the failed verification shows that the build is
    // covered by the signature.
    writeFile(tree.path("message"), "caldrix-update-v1\n2.3\n231\n" + sha256(readFile(archive)) + "\n");
    EXPECT_NE(runCommand({"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", tree.path("key.pub").string(), "-rawin",
                          "-in", tree.path("message").string(), "-sigfile", signature.string()})
                  .status,
              0);
}

// A large release: its download, check and swap leave the window's loop
// free, and so does its extraction, which took the main thread 0.5 to 1 s for
// a 54 MB archive.
class InstallKeepsTheWindowLive : public UpdateEngine {};

TEST_F(InstallKeepsTheWindowLive, AnInstallOf200MBLeavesNoLongGap) {
    bool sanitized = std::getenv("CALDRIX_SANITIZED") != nullptr;
    fs::path archive = tree.path("large.zip");
    // Deflated, as a release is: 200 MB to download, 350 MB to inflate and write.
    const char *script = R"(
import os, stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for name, mode, data in (("bin/caldrix", 0o755, b"#!/bin/sh\necho new\n"), ("share/caldrix/cs.json", 0o644, b"{}")):
        info = zipfile.ZipInfo(name)
        info.create_system = 3
        info.external_attr = (stat.S_IFREG | mode) << 16
        archive.writestr(info, data)
    info = zipfile.ZipInfo("share/caldrix/payload.txt")
    info.create_system = 3
    info.compress_type = zipfile.ZIP_DEFLATED
    info._compresslevel = 1  # the fastest: the test's time goes to the install
    info.external_attr = (stat.S_IFREG | 0o644) << 16
    block = os.urandom(1 << 19).hex().encode()
    with archive.open(info, "w") as entry:
        for _ in range(350):
            entry.write(block)
)";
    // The payload block is 524,288 random bytes written as hex, so 1 MiB of text, repeated 350
    // times. The repeats lie further apart than deflate's 32 KB window, so they don't shrink the
    // archive; what compresses is the hex, which carries 4 bits per character.
    run({"/usr/bin/python3", "-c", script, archive.string()});
    ASSERT_GT(fs::file_size(archive), 200u << 20);
    sign(archive);
    serve(archive, archive, archive.string() + ".sig");
    defaults.setBoolean(automaticKey, false);
    LinuxUpdateEngine engine(environment(), delegate);
    // The steps of checkAndInstall are written out here, because the measurement has to begin just
    // before the install and the wait needs a longer limit.
    ASSERT_FALSE(engine.start());
    engine.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.release.has_value() || !driver.failure.empty(); }));
    ASSERT_TRUE(driver.release && driver.release->installable) << driver.failure;

    // Created after the check has finished, so that the gaps belong to the install alone.
    LoopGaps gaps;
    driver.release->install();
    ASSERT_TRUE(
        waitUntil([&] { return quits > 0 || !driver.failure.empty(); }, std::chrono::seconds(sanitized ? 600 : 180)));
    // Taken before the assertions, as reading files and folders on this thread would otherwise add
    // to the gap.
    qint64 longest = gaps.longest();
    ASSERT_EQ(driver.failure, "");
    EXPECT_EQ(fs::file_size(root() / "share/caldrix/payload.txt"), 350u << 20);
    EXPECT_EQ(besideTheInstall(), std::vector<std::string>{"caldrix"});
    RecordProperty("longestGapMs", std::to_string(longest));
    // The limit is 250 ms, or 1,000 ms in a sanitized build, multiplied by the factor for a busy
    // host.
    EXPECT_LT(longest, (sanitized ? 1000 : 250) * hostCrowding()) << gaps.told();
}

// Runs in a child as nobody: a real install by the user who owns it, then the
// restart into the new program with this run's arguments.
TEST(UpdateEngineChild, DISABLED_InstallsAsThisUser) {
    // The parent test passes the path of its setup file in this variable. Run by hand without it,
    // the test stops here.
    const char *setupPath = std::getenv("CALDRIX_UPDATE_SETUP");
    ASSERT_NE(setupPath, nullptr);
    Json setup = Json::parse(readFile(setupPath));
    // The limit this run started with; the program raises its own.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A recognisable soft limit, set before raiseFileLimit so that it is the one the run appears
    // to have started with. The parent looks for 777 in the restarted program: a raised limit
    // passed on by mistake would show as another number.
    limit.rlim_cur = 777;
    setrlimit(RLIMIT_NOFILE, &limit);
    raiseFileLimit();
    offscreenApplication();
    UserDefaults defaults(QString::fromStdString(setup["settings"].get<std::string>()));
    defaults.setBoolean(automaticKey, false);
    RecordingDelegate delegate;
    RecordingDriver driver;
    int quits = 0;
    LinuxUpdateEngine::Environment environment;
    environment.feed.releaseHost = releaseHost;
    environment.feed.feedURL = setup["base"].get<std::string>() + "/updates/latest.json";
    environment.feed.currentBuild = 1;
    environment.feed.kernelRelease = "6.1.0";
    environment.feed.authorities = QSslCertificate::fromPath(QString::fromStdString(setup["authority"]));
    environment.defaults = &defaults;
    environment.publicKey = setup["key"].get<std::string>();
    // Derived from the program's path, as opposed to the fixture, which hands over the folder
    // itself.
    environment.installRoot = UpdateInstall::installRoot(setup["program"].get<std::string>());
    environment.euid = geteuid();
    // Becomes the first argument of the restarted program, whose script writes its limits to that
    // path.
    environment.arguments = {setup["output"].get<std::string>()};
    environment.driver = &driver;
    environment.quit = [&] { ++quits; };
    const std::string base = setup["base"];
    environment.address = [base](const std::string &url) {
        return base + url.substr(("https://" + releaseHost).size());
    };
    LinuxUpdateEngine engine(std::move(environment), delegate);
    ASSERT_FALSE(engine.start());
    engine.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return driver.release.has_value(); }));
    ASSERT_TRUE(driver.release->installable);
    driver.release->install();
    ASSERT_TRUE(waitUntil([&] { return quits > 0 || !driver.failure.empty(); }));
    ASSERT_EQ(driver.failure, "");
    // Carries out the restart that the fixture's tests merely read. It comes after the check for
    // failure, so a refused install starts nothing.
    UpdateRelaunch::runRequested();
}

TEST_F(UpdateEngine, InstallsEndToEndAsAnUnprivilegedUser) {
    fs::path archive = tree.path("release.zip");
    fs::path output = tree.path("out/limits");
    // The new program writes its limits to a temporary name and then renames it. The output path
    // therefore appears with its content complete, and the parent, which waits for it to exist,
    // can't read half a file.
    makeZip(archive, goodTree("#!/bin/sh\ncat /proc/self/limits > \"$1.part\" && mv \"$1.part\" \"$1\"\n"));
    sign(archive);
    serve(archive, archive, tree.path("release.zip.sig"));
    // Copied into the fixture tree, where it can be made readable for nobody without touching the
    // service's own file.
    fs::copy_file(service.authorityPath(), tree.path("ca.pem"));
    Json setup = {{"base", service.base()},
                  {"authority", tree.path("ca.pem").string()},
                  {"settings", tree.path("child/Caldrix.conf").string()},
                  {"key", readFile(tree.path("key.pub"))},
                  {"program", (root() / "bin/caldrix").string()},
                  {"output", output.string()}};
    writeFile(tree.path("setup.json"), setup.dump());
    fs::create_directories(tree.path("child"));
    fs::create_directories(tree.path("out"));
    // The child writes its settings in one folder and the new program its output in the other,
    // both as nobody, so both must belong to that user.
    own(tree.path("child"));
    own(tree.path("out"));
    // Lets nobody pass through the tree's top folder, without which neither the setup file nor the
    // install could be reached.
    chmod(tree.root().c_str(), 0755);
    for (const char *file : {"setup.json", "ca.pem"})
        chmod(tree.path(file).c_str(), 0644);
    // Runs this same test binary again, filtered to the one disabled test above, which an ordinary
    // run leaves out.
    std::vector<std::string> command = {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=UpdateEngineChild.*"};
    // Root is needed to become another user; setpriv goes in front of the command and drops the
    // user, the group and the extra groups. Without root the test is skipped.
    if (geteuid() == 0)
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    else
        GTEST_SKIP() << "needs root to act as nobody";
    CommandResult child =
        runCommand(command, {"CALDRIX_UPDATE_SETUP=" + tree.path("setup.json").string(), "QT_QPA_PLATFORM=offscreen",
                             "HOME=" + tree.path("child").string(), "XDG_CONFIG_HOME=" + tree.path("child").string()});
    ASSERT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(besideTheInstall(), std::vector<std::string>{"caldrix"});
    // The child's exit doesn't promise that the new program has finished writing, so the file is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(output); })) << "the new program started";
    std::string limits = readFile(output);
    std::size_t line = limits.find("Max open files");
    ASSERT_NE(line, std::string::npos) << limits;
    // Reads the first field after the label, which in /proc/self/limits is the soft limit; the
    // hard limit follows it.
    std::istringstream fields(limits.substr(line + std::string("Max open files").size()));
    std::string soft;
    fields >> soft;
    EXPECT_EQ(soft, "777") << "the limit the old copy was started with";
}

} // namespace
} // namespace caldrix
