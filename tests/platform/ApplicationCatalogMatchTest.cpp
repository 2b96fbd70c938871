// The catalogue's matching rules over fixture trees of /proc, its one-pid
// descriptor, and its entries loading on the worker.
#include "CatalogTestSupport.h"
#include "EventLoop.h"
#include "FixtureTree.h"
#include "platform/ApplicationCatalog.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <QCoreApplication>
#include <thread>

namespace caldrix {
namespace {

using namespace std::chrono_literals;
using testing::realPathOf;
using testing::withPid;

// The user the fixture catalogues work for; a process with any other uid, such as ownUid + 1, must
// not be listed.
constexpr std::uint32_t ownUid = 1000;

// Builds the sample a pass would see from the same facts the one-pid lookup returns, so both
// routes can be compared. The first part of the identity is constant here, so identities differ
// only by pid and start time; a missing start becomes 0.
ProcessSample sample(const ProcessFacts &facts) {
    ProcessSample::Fields fields;
    fields.id = ProcessIdentity{1'700'000'000, facts.pid, facts.start.value_or(0)};
    fields.parentPID = facts.parent;
    fields.uid = facts.uid;
    fields.executable = facts.executable;
    return ProcessSample(std::move(fields));
}

// Holds a made-up process table in processes and its /proc files in tree. A pass turns the table
// into samples, runs them through matches with the catalogue's matcher, and hands the result to
// the catalogue, whose snapshot is then checked.
class ApplicationCatalogMatching : public ::testing::Test {
protected:
    // A catalogue over given entries and the fixture's /proc.
    std::unique_ptr<ApplicationCatalog> catalogue(std::vector<DesktopEntry> entries) {
        ApplicationCatalog::Environment environment;
        environment.procRoot = tree.path("proc").string();
        environment.uid = ownUid;
        // Time stands still, so no reload becomes due in the middle of a test.
        environment.monotonic = [] { return 0.0; };
        // The entries are copied into the loader and the sources ignored, so each load gives the
        // same set.
        environment.load = [entries](const DesktopEntries::Sources &, const std::atomic<bool> &) {
            return DesktopEntries::fromEntries(entries);
        };
        // Looks the table up afresh on each call, so later edits to processes are seen; an unknown
        // pid gives no facts. The lambda holds this, so the catalogue must not outlive the
        // fixture.
        environment.process = [this](std::int32_t pid) -> std::optional<ProcessFacts> {
            for (const ProcessFacts &facts : processes)
                if (facts.pid == pid)
                    return facts;
            return std::nullopt;
        };
        auto made = std::make_unique<ApplicationCatalog>(std::move(environment));
        // Without this the entries would come from the worker some time after construction, and
        // the first pass could find no matcher.
        made->loadNow();
        return made;
    }

    // Adds a process and its /proc folder, into which a test can then write cmdline, environ or
    // links. The executable itself is not created. The returned reference is good only until the
    // next call, as the vector may reallocate.
    ProcessFacts &process(std::int32_t pid, const std::string &executable, std::int32_t parent = 1,
                          std::uint32_t uid = ownUid) {
        // The start time is derived from the pid to keep it distinct: pid 100 starts at
        // 1'700'000'000'000'100.
        processes.push_back({pid, parent, uid, 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(pid), executable});
        tree.makeFolder("proc/" + std::to_string(pid));
        return processes.back();
    }

    // The matches of one pass over every fixture process.
    std::vector<ApplicationDescriptor> matched(const ApplicationMatching &with) {
        std::vector<ProcessSample> samples;
        for (const ProcessFacts &facts : processes)
            samples.push_back(sample(facts));
        return matches.applications(samples, with);
    }

    // The applications of one pass over every fixture process.
    std::vector<ApplicationDescriptor> pass(ApplicationCatalog &catalog) {
        // update stores what the pass matched and snapshot reads it back; descriptor(pid) is the
        // other route and goes through environment.process instead.
        catalog.update(matched(catalog.matching()));
        return catalog.snapshot();
    }

    FixtureTree tree;
    std::vector<ProcessFacts> processes;
    // Kept across passes on purpose: it remembers earlier results by identity, which the tests
    // that count matcher calls depend on.
    ApplicationMatches matches;
};

TEST_F(ApplicationCatalogMatching, PassRecordsGiveTheDescriptorsOfEachRule) {
    // These two files must exist so that their real paths can be resolved. Entries and
    // expectations use the real paths, so a temporary folder behind a symlink does not break the
    // comparison.
    tree.write("bin/tool.py", "print()\n");
    tree.write("images/Notes.AppImage", "");
    std::string script = realPathOf(tree.path("bin/tool.py").string());
    std::string appImage = realPathOf(tree.path("images/Notes.AppImage").string());
    // An entry without a program can only be matched another way: by its id, its snap name or its
    // window class.
    auto entry = [](std::string id, std::string program = {}) {
        DesktopEntry made;
        made.id = id;
        made.name = "Name of " + id;
        made.program = std::move(program);
        return made;
    };
    std::vector<DesktopEntry> entries{
        entry("editor", "/opt/editor/bin/editor"),
        entry("office", "/usr/lib/x86_64-linux-gnu/office/program/soffice.bin"),
        entry("org.gnome.Maps"),
        entry("firefox_firefox"),
        entry("notes", appImage),
        entry("tool", script),
        entry("terminal"),
    };
    // The indices refer to the list above, firefox_firefox at 3 and terminal at 6; inserting an
    // entry before them means changing these too.
    entries[3].snap = "firefox";
    // Lower case here against /usr/bin/Kitty for pid 107: the match ignores case.
    entries[6].wmClass = "kitty";

    process(100, "/opt/editor/bin/editor");
    process(101, "/opt/editor/bin/editor", 100); // started by the first editor
    process(102, "/usr/lib/x86_64-linux-gnu/office/program/soffice.bin");
    // This path is the one inside the sandbox and says nothing about the host. The id comes from
    // .flatpak-info, and the expected root is its app-path cut off after the application's id.
    process(103, "/app/bin/gnome-maps");
    tree.write("proc/103/root/.flatpak-info",
               "[Application]\nname=org.gnome.Maps\n\n[Instance]\n"
               "app-path=/var/lib/flatpak/app/org.gnome.Maps/x86_64/stable/0123abc/files\n");
    // The expected root, /snap/firefox, leaves out the revision folder 4536, so it stays the same
    // across updates.
    process(104, "/snap/firefox/4536/usr/lib/firefox/firefox");
    process(105, "/tmp/.mount_NotesX1/usr/bin/notes");
    using namespace std::string_literals;
    // The executable lies in a temporary mount that no entry names, so the APPIMAGE variable has
    // to lead to the entry. The s suffix keeps the NUL separators, where a plain C string would
    // end at the first one.
    tree.write("proc/105/environ", "HOME=/home/u\0APPIMAGE="s + appImage + "\0APPDIR=/tmp/.mount_NotesX1\0"s);
    process(106, "/usr/bin/python3.11");
    // The length is given because the constructor would otherwise stop at the first NUL and leave
    // just "python3". It counts 8 + 3 + 8 = 19 bytes, each argument with its terminator.
    tree.write("proc/106/cmdline", std::string("python3\0-u\0tool.py\0", 19));
    // tool.py is a relative operand, so it can be found only through the process's working folder;
    // the option -u before it has to be passed over.
    tree.makeLink("proc/106/cwd", tree.path("bin").string());
    process(107, "/usr/bin/Kitty");
    process(108, "/usr/bin/cat");
    process(109, "/opt/editor/bin/editor", 1, ownUid + 1); // another user's

    std::unique_ptr<ApplicationCatalog> catalog = catalogue(entries);
    std::vector<ApplicationDescriptor> listed = pass(*catalog);
    // No id means that the process must not be listed, and root is then unused.
    struct Expected {
        std::int32_t pid;
        std::optional<std::string> id;
        std::string root;
    };
    // Roots differ by rule. /opt/editor/bin/editor gives /opt/editor, and the office path is cut
    // below the architecture folder, not at /usr/lib. A script is its own root, and so is a lone
    // executable in /usr/bin.
    const Expected expected[] = {
        {100, "editor", "/opt/editor"},
        {101, std::nullopt, ""}, // part of the editor that started it
        {102, "office", "/usr/lib/x86_64-linux-gnu/office"},
        {103, "org.gnome.Maps", "/var/lib/flatpak/app/org.gnome.Maps"},
        {104, "firefox_firefox", "/snap/firefox"},
        {105, "notes", "/tmp/.mount_NotesX1"},
        {106, "tool", script},
        {107, "terminal", "/usr/bin/Kitty"},
        {108, std::nullopt, ""},
        {109, std::nullopt, ""},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.pid);
        std::optional<ApplicationDescriptor> found = withPid(listed, e.pid);
        ASSERT_EQ(found.has_value(), e.id.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->bundleID, *e.id);
        EXPECT_EQ(found->name, "Name of " + *e.id);
        EXPECT_EQ(found->bundlePath, e.root);
        EXPECT_EQ(found->processStart, 1'700'000'000'000'000ULL + static_cast<std::uint64_t>(e.pid));
        EXPECT_EQ(catalog->descriptor(e.pid), found) << "the one-pid descriptor follows the same rules";
    }
    // Ten processes less 101, 108 and 109; the count also catches a process listed twice, which
    // the lookups by pid would not show.
    EXPECT_EQ(listed.size(), 7u);
    // The loop skips unlisted processes before it compares descriptors, so the child process is
    // checked on the one-pid route here.
    EXPECT_FALSE(catalog->descriptor(101).has_value());
}

// Entries in the shapes a stock Debian desktop ships: the interpreter's own
// entry (Terminal, NoDisplay), a terminal editor, a deleted entry, one for
// another desktop, a plain application, one launched as a script and a
// flatpak. Only applications a person launches from a menu claim processes.
class CatalogueEntries : public ApplicationCatalogMatching {
protected:
    // Unlike the handmade entries above, these are read from real desktop files, so parsing,
    // program lookup and the claiming rules are all exercised.
    CatalogueEntries() {
        for (const char *program : {"python3.11", "vim", "hiddenapp", "xfsettings", "notes"}) {
            tree.write(std::string("bin/") + program, "#!/bin/sh\n");
            testing::makeExecutable(tree.path(std::string("bin/") + program));
        }
        // Its interpreter line makes meld a Python script: a running meld shows python as its
        // executable and can be told apart only by its command line.
        tree.write("bin/meld", "#!/usr/bin/python3\n");
        testing::makeExecutable(tree.path("bin/meld"));
        writeEntry("python3.11.desktop", {"Type=Application", "Name=Python (v3.11)", "Exec=python3.11", "Terminal=true",
                                          "NoDisplay=true", "Icon=python3.11"});
        writeEntry("vim.desktop", {"Type=Application", "Name=Vim", "Exec=vim %F", "Terminal=true"});
        writeEntry("hidden.desktop", {"Type=Application", "Name=Hidden", "Exec=hiddenapp", "Hidden=true"});
        writeEntry("xfce-settings.desktop",
                   {"Type=Application", "Name=Settings", "Exec=xfsettings", "OnlyShowIn=XFCE;"});
        writeEntry("org.example.Notes.desktop", {"Type=Application", "Name=Notes", "Exec=notes %U"});
        writeEntry("org.gnome.meld.desktop", {"Type=Application", "Name=Meld", "Exec=meld %F"});
        writeEntry("org.gnome.Maps.desktop", {"Type=Application", "Name=Maps",
                                              "Exec=/usr/bin/flatpak run org.gnome.Maps", "X-Flatpak=org.gnome.Maps"});
        // Exec names such as notes are looked up in the tree's own bin folder, so the result does
        // not hang on what the host has installed.
        DesktopEntries::Sources sources;
        sources.folders = {tree.path("applications").string()};
        sources.path = tree.path("bin").string();
        loaded = DesktopEntries::load(sources);
    }

    // The file name without .desktop becomes the entry's id, as the expected ids below show.
    void writeEntry(const std::string &name, const std::vector<std::string> &lines) {
        tree.write("applications/" + name, testing::entryText(lines));
    }
    std::string bin(const std::string &program) const { return realPathOf(tree.path("bin/" + program).string()); }

    DesktopEntries loaded;
};

TEST_F(CatalogueEntries, OnlyMenuApplicationsClaimProcessesAndInterpretersOnlyThroughTheirScript) {
    using namespace std::string_literals;
    const std::string python = bin("python3.11");
    process(200, python);
    // -m names a module, not a script file, so there is no path to compare with an entry's
    // program.
    tree.write("proc/200/cmdline", "python3\0-m\0http.server\0"s + "8123\0"s);
    process(201, python);
    // The script is given by its absolute path, so unlike tool.py in the earlier test it needs no
    // cwd link.
    tree.write("proc/201/cmdline", "python3.11\0"s + bin("meld") + "\0"s);
    process(202, python); // an interactive interpreter, no operands
    tree.write("proc/202/cmdline", "python3.11\0"s);
    process(203, "/usr/bin/python3"); // a flatpak's own interpreter
    tree.write("proc/203/root/.flatpak-info", "[Application]\nname=org.gnome.Maps\n\n[Instance]\n"
                                              "app-path=/var/lib/flatpak/app/org.gnome.Maps/x86_64/stable/abc/files\n");
    process(204, bin("vim"));
    process(205, bin("hiddenapp"));
    process(206, bin("xfsettings"));
    process(207, bin("notes"));

    // The loaded entries are passed on as they are, including those that claim nothing, so the
    // matcher itself has to leave them out.
    std::unique_ptr<ApplicationCatalog> catalog = catalogue(loaded.entries());
    std::vector<ApplicationDescriptor> listed = pass(*catalog);
    const std::pair<std::int32_t, std::optional<std::string>> expected[] = {
        {200, std::nullopt},     // a server run by the system's interpreter is no application
        {201, "org.gnome.meld"}, // the interpreter running a menu application's script
        {202, std::nullopt},        {203, "org.gnome.Maps"}, // a sandboxed interpreter is its sandbox's application
        {204, std::nullopt},                                 // a terminal program belongs to its terminal
        {205, std::nullopt},                                 // Hidden deletes the entry
        {206, "xfce-settings"}, // shown on another desktop, but still the program's application
        {207, "org.example.Notes"},
    };
    for (const auto &[pid, id] : expected) {
        SCOPED_TRACE(pid);
        std::optional<ApplicationDescriptor> found = withPid(listed, pid);
        ASSERT_EQ(found.has_value(), id.has_value());
        if (found) {
            EXPECT_EQ(found->bundleID, *id);
        }
    }
}

TEST_F(CatalogueEntries, EntriesThatClaimNothingStillGiveIconsAndNames) {
    // The two lookups differ: byInstallRoot finds an entry that claims no processes, so its name
    // and icon stay usable, while byProgram, asked for the same path, returns null.
    const DesktopEntry *python = loaded.byInstallRoot(bin("python3.11"));
    ASSERT_NE(python, nullptr);
    EXPECT_EQ(python->name, "Python (v3.11)");
    EXPECT_EQ(python->icon, "python3.11");
    EXPECT_FALSE(python->claimsProcesses);
    EXPECT_EQ(loaded.byProgram(bin("python3.11")), nullptr);
    EXPECT_EQ(loaded.byProgram(bin("vim")), nullptr);
    ASSERT_NE(loaded.byProgram(bin("notes")), nullptr);
    EXPECT_TRUE(loaded.byProgram(bin("notes"))->claimsProcesses);
}

TEST_F(ApplicationCatalogMatching, EachIdentityIsMatchedOnceAGenerationAndGoneOnesLeave) {
    DesktopEntry editor;
    editor.id = "editor";
    editor.program = "/opt/editor/bin/editor";
    std::unique_ptr<ApplicationCatalog> catalog = catalogue({editor});
    process(100, "/opt/editor/bin/editor");
    process(200, "/usr/bin/cat");
    int calls = 0;
    ApplicationMatching matching = catalog->matching();
    // Counts each call and then forwards it to the real matcher. The generation is copied along,
    // because it tells matches whether its remembered results still hold.
    ApplicationMatching counted{[&](const ProcessFacts &facts) { return ++calls, matching.match(facts); },
                                matching.generation};
    auto run = [&](const ApplicationMatching &with) { return matched(with); };
    EXPECT_EQ(run(counted).size(), 1u);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(run(counted).size(), 1u);
    // This covers pid 200 as well: having matched nothing is remembered just like a match.
    EXPECT_EQ(calls, 2) << "known identities are not read again";
    process(300, "/opt/editor/bin/editor");
    EXPECT_EQ(run(counted).size(), 2u);
    EXPECT_EQ(calls, 3) << "only the new one";
    // Removes pid 100, which leaves 200 and 300. Only 300 matches, and those two are the ones
    // matched again when the generation moves on.
    processes.erase(processes.begin());
    EXPECT_EQ(run(counted).size(), 1u);
    counted.generation += 1;
    run(counted);
    EXPECT_EQ(calls, 3 + 2) << "new entries match everything afresh";
    // A default matching has no match function, and the pass must then give nothing instead of
    // calling it.
    EXPECT_TRUE(run(ApplicationMatching{}).empty()) << "no entries loaded yet";
}

// A launcher script that execs its program keeps its pid and start time: the
// program is matched at the next pass, not when the entries next change.
using ExecRematch = ApplicationCatalogMatching;

// The suite name is an alias of the matching fixture, so this test gets the same table and
// helpers.
TEST_F(ExecRematch, AProcessThatRunsAnotherProgramIsMatchedAgain) {
    DesktopEntry editor;
    editor.id = "editor";
    editor.program = "/opt/editor/bin/editor";
    std::unique_ptr<ApplicationCatalog> catalog = catalogue({editor});
    process(100, "/usr/bin/sh");
    // Taken once and reused, so the generation is the same in all three passes; only the changed
    // executable can cause the new match.
    ApplicationMatching matching = catalog->matching();
    auto run = [&] { return matched(matching); };
    EXPECT_TRUE(run().empty());
    processes.front().executable = "/opt/editor/bin/editor"; // the same identity after exec
    std::vector<ApplicationDescriptor> found = run();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().pid, 100);
    processes.front().executable = "/usr/bin/true";
    EXPECT_TRUE(run().empty()) << "and let go when it runs something else";
}

TEST_F(ApplicationCatalogMatching, ADescriptorReadsOnlyThatPidAndItsParents) {
    // A thousand bystanders, pids 2 to 1001, that a scan of the whole table would read and so add
    // to the list checked at the end.
    for (std::int32_t pid = 2; pid < 1002; ++pid)
        processes.push_back({pid, 1, ownUid, std::nullopt, "/usr/bin/cat"});
    // The chain to follow is 5000, 4000, 3000, 1. Parents matter because a process started by its
    // own application counts as part of it, as with pid 101 above.
    processes.push_back({5000, 4000, ownUid, 1, "/opt/editor/bin/editor"});
    processes.push_back({4000, 3000, ownUid, 1, "/usr/bin/bash"});
    processes.push_back({3000, 1, ownUid, 1, "/usr/bin/systemd"});
    processes.push_back({1, 0, 0, 1, "/usr/lib/systemd/systemd"});
    DesktopEntry editor;
    editor.id = "editor";
    editor.program = "/opt/editor/bin/editor";
    std::vector<std::int32_t> read;
    ApplicationCatalog::Environment environment;
    environment.procRoot = tree.path("proc").string();
    environment.uid = ownUid;
    environment.load = [editor](const DesktopEntries::Sources &, const std::atomic<bool> &) {
        return DesktopEntries::fromEntries({editor});
    };
    environment.process = [&](std::int32_t pid) -> std::optional<ProcessFacts> {
        // Recorded before the lookup, so a read of a pid that does not exist would show up too.
        read.push_back(pid);
        for (const ProcessFacts &facts : processes)
            if (facts.pid == pid)
                return facts;
        return std::nullopt;
    };
    ApplicationCatalog counted(std::move(environment));
    counted.loadNow();

    std::optional<ApplicationDescriptor> found = counted.descriptor(5000);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundlePath, "/opt/editor");
    // Compares the order as well as the set: each pid is read once, from the process upwards, and
    // the walk ends at pid 1 without asking for its parent 0.
    EXPECT_EQ(read, (std::vector<std::int32_t>{5000, 4000, 3000, 1}));
}

// Entries whose second load is held until the test releases it, as a slow
// file would hold it; it ends early once cancelled, as the loader does
// between files.
class HeldEntries {
public:
    // The loader holds this, so the HeldEntries must outlive the catalogue that uses it.
    std::function<DesktopEntries(const DesktopEntries::Sources &, const std::atomic<bool> &)> source() {
        return [this](const DesktopEntries::Sources &, const std::atomic<bool> &cancelled) {
            DesktopEntry entry;
            entry.id = "editor";
            entry.program = ++loads == 1 ? "/opt/old/editor" : "/opt/new/editor";
            // The first load is not held, because catalogue() relies on loadNow having finished
            // when it returns.
            if (loads > 1) {
                loadThread = std::this_thread::get_id();
                while (!released && !cancelled)
                    std::this_thread::sleep_for(1ms);
                // Stored on either way out of the loop, so it is true only if the cancel had been
                // set by then, not after a plain release.
                sawCancel = cancelled.load();
            }
            return DesktopEntries::fromEntries({entry});
        };
    }

    std::atomic<int> loads{0};
    std::atomic<bool> released{false};
    std::atomic<bool> sawCancel{false};
    // Not atomic, unlike its neighbours: a test may read it only once the second load has ended.
    std::thread::id loadThread;
};

class ApplicationCatalogRefresh : public ::testing::Test {
protected:
    std::unique_ptr<ApplicationCatalog> catalogue() {
        coreApplication();
        ApplicationCatalog::Environment environment;
        // With no /proc to read, only the executable path can decide a match.
        environment.procRoot = "/nonexistent";
        environment.uid = ownUid;
        // Reads the member on each call, so a test moves time on by adding to now and never waits
        // the 60 seconds.
        environment.monotonic = [this] { return now; };
        environment.load = held.source();
        auto made = std::make_unique<ApplicationCatalog>(std::move(environment));
        made->loadNow();
        return made;
    }

    // Asks the matcher about one made-up process of the own user. A matching without a function,
    // as before the first load, counts as no match.
    static std::optional<ApplicationMatch> editorOf(const ApplicationMatching &matching, const std::string &path) {
        return matching.match ? matching.match(ProcessFacts{7, 1, ownUid, 1, path}) : std::nullopt;
    }

    // A fixture member, while each test keeps its catalogue in a local variable: the catalogue
    // goes first and its worker never sees a destroyed source.
    HeldEntries held;
    double now = 1000;
};

TEST_F(ApplicationCatalogRefresh, AHeldLoadKeepsThePreviousMatcherUntilItEnds) {
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();
    EXPECT_TRUE(editorOf(catalog->matching(), "/opt/old/editor"));
    // The first load was at 1000, so 1059 is too early and 1060 is exactly due. Asking for
    // matching() is what starts the load, so the call is needed although its result is dropped.
    now += 59;
    catalog->matching();
    EXPECT_EQ(held.loads, 1) << "a load is due 60 s after the last";
    now += 1;
    // The call that starts the reload still returns the old matcher, and its generation is the
    // mark to compare with later.
    ApplicationMatching during = catalog->matching();
    EXPECT_TRUE(waitUntil([&] { return held.loads == 2; }));
    // The main thread goes on turning, and passes take the previous matcher.
    for (int turn = 0; turn < 20; ++turn) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(catalog->matching().generation, during.generation);
    EXPECT_TRUE(editorOf(catalog->matching(), "/opt/old/editor"));
    EXPECT_EQ(held.loads, 2) << "no second load while one runs";

    held.released = true;
    // Waits on the generation instead of on the load count, which already rises when a load
    // begins.
    ASSERT_TRUE(waitUntil([&] { return catalog->matching().generation != during.generation; }));
    EXPECT_NE(held.loadThread, std::this_thread::get_id()) << "loaded on the worker";
    EXPECT_TRUE(editorOf(catalog->matching(), "/opt/new/editor"));
    // The new entries replace the old ones; they are not added to them.
    EXPECT_FALSE(editorOf(catalog->matching(), "/opt/old/editor"));
}

TEST_F(ApplicationCatalogRefresh, DestroyedDuringAHeldLoadItCallsNothingBack) {
    std::unique_ptr<ApplicationCatalog> catalog = catalogue();
    now += 60;
    catalog->matching();
    ASSERT_TRUE(waitUntil([&] { return held.loads == 2; }));
    // released is never set in this test, so the cancel is the only way out for the load. That
    // sawCancel can be read right afterwards shows that the destructor waited for the worker.
    catalog.reset(); // waits only for the load to notice the cancel
    EXPECT_TRUE(held.sawCancel);
    // Gives any call still queued for the destroyed catalogue the chance to run and fail here.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
}

TEST_F(ApplicationCatalogRefresh, EntriesNeverLoadOnTheCallingThread) {
    coreApplication();
    std::thread::id loader;
    ApplicationCatalog::Environment environment;
    environment.load = [&](const DesktopEntries::Sources &, const std::atomic<bool> &) {
        loader = std::this_thread::get_id();
        return DesktopEntries();
    };
    ApplicationCatalog catalog(std::move(environment));
    EXPECT_TRUE(catalog.entries()->entries().empty()) << "nothing before the first load ends";
    // Uses the test's own pid, which certainly exists, so the missing descriptor is not due to a
    // missing process.
    EXPECT_FALSE(catalog.descriptor(getpid()).has_value());
    ASSERT_TRUE(waitUntil([&] { return !catalog.loading(); }));
    EXPECT_NE(loader, std::this_thread::get_id());
    // The loader returned no entries at all, yet there is a matcher: loaded but empty is a
    // different state from not loaded.
    EXPECT_TRUE(catalog.matching().match) << "a matcher once loaded";
}

} // namespace
} // namespace caldrix
