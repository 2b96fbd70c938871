#include "ApplicationCatalog.h"
#include "ChildProcess.h"
#include "DesktopEntries.h"
#include "FixtureTree.h"
#include "cx_probe.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace caldrix {

namespace {

namespace fs = std::filesystem;

std::string realPathOf(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

void makeExecutable(const fs::path &file) {
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Lines of an entry file, each followed by a newline, below the group header.
std::string entryText(const std::vector<std::string> &lines) {
    std::string text = "[Desktop Entry]\n";
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

const DesktopEntry *entryWithId(const DesktopEntries &entries, const std::string &id) {
    for (const DesktopEntry &entry : entries.entries())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

std::size_t countWithId(const DesktopEntries &entries, const std::string &id) {
    return static_cast<std::size_t>(std::count_if(entries.entries().begin(), entries.entries().end(),
                                                  [&](const DesktopEntry &entry) { return entry.id == id; }));
}

std::optional<ApplicationDescriptor> withPid(const std::vector<ApplicationDescriptor> &list, pid_t pid) {
    for (const ApplicationDescriptor &descriptor : list)
        if (descriptor.pid == pid)
            return descriptor;
    return std::nullopt;
}

std::size_t countWithBundleId(const std::vector<ApplicationDescriptor> &list, const std::string &id) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [&](const ApplicationDescriptor &descriptor) { return descriptor.bundleID == id; }));
}

// ---------------------------------------------------------------------------

TEST(ApplicationCatalogInstallRoot, OwnFolderOrTheExecutableItself) {
    struct Case {
        const char *executable;
        const char *root;
    };
    const Case cases[] = {
        {"/opt/demo/bin/demo", "/opt/demo"},
        {"/opt/demo/demo", "/opt/demo"},
        {"/usr/lib/x86_64-linux-gnu/demo/demo", "/usr/lib/x86_64-linux-gnu/demo"},
        {"/usr/lib/aarch64-linux-gnu/demo/bin/demo", "/usr/lib/aarch64-linux-gnu/demo"},
        {"/usr/lib/demo/demo", "/usr/lib/demo"},
        {"/usr/lib/demo/bin/demo", "/usr/lib/demo"},
        {"/usr/lib64/demo/x", "/usr/lib64/demo"},
        {"/usr/local/lib/demo/x", "/usr/local/lib/demo"},
        {"/usr/share/demo/x", "/usr/share/demo"},
        {"/snap/demo/12/bin/demo", "/snap/demo"},
        {"/usr/bin/foo", "/usr/bin/foo"},
        {"/usr/local/bin/foo", "/usr/local/bin/foo"},
        {"/home/someone/bin/foo", "/home/someone/bin/foo"},
        // Nothing below the would-be root: the path is not a folder of an application.
        {"/opt/demo", "/opt/demo"},
        {"/usr/lib/demo", "/usr/lib/demo"},
        {"/usr/lib/x86_64-linux-gnu/demo", "/usr/lib/x86_64-linux-gnu/demo"},
        {"/snap/demo", "/snap/demo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(installRoot(c.executable), c.root);
    }
}

TEST(ApplicationCatalogExecWords, QuotingUndoneAndFieldCodesKept) {
    struct Case {
        const char *exec;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"demo", {"demo"}},
        {"demo %f", {"demo", "%f"}},
        {"demo  --x\t%U", {"demo", "--x", "%U"}},
        {"\"/opt/My App/demo\" %F", {"/opt/My App/demo", "%F"}},
        {"demo \"say \\\"hi\\\"\"", {"demo", "say \"hi\""}},
        {"demo \"a\\\\b\" \"\\$HOME\"", {"demo", "a\\b", "$HOME"}},
        {"demo \"\"", {"demo", ""}},
        {"env FOO=1 demo --x", {"env", "FOO=1", "demo", "--x"}},
        {"  demo  ", {"demo"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(execWords(c.exec), c.words);
    }
}

// ---------------------------------------------------------------------------

class ApplicationCatalogEntries : public ::testing::Test {
protected:
    ApplicationCatalogEntries() {
        tree.write("bin/demo", "#!/bin/sh\n");
        makeExecutable(tree.path("bin/demo"));
        tree.write("bin/plain", "not a program\n");
        tree.makeLink("bin/alias", tree.path("bin/demo").string());
        tree.makeFolder("user/applications");
        tree.makeFolder("system/applications");
        demo = realPathOf(tree.path("bin/demo").string());
    }

    void user(const std::string &relative, const std::vector<std::string> &lines) const {
        tree.write("user/applications/" + relative, entryText(lines));
    }
    void system(const std::string &relative, const std::vector<std::string> &lines) const {
        tree.write("system/applications/" + relative, entryText(lines));
    }

    DesktopEntries load(const std::string &locale = "") const {
        DesktopEntries::Sources sources;
        sources.folders = {tree.path("user/applications").string(), tree.path("system/applications").string()};
        sources.path = tree.path("bin").string() + ":/usr/bin:/bin";
        sources.messagesLocale = locale;
        return DesktopEntries::load(sources);
    }

    FixtureTree tree;
    std::string demo;
};

TEST_F(ApplicationCatalogEntries, EarlierFolderMasksAndSubfoldersJoinIntoTheId) {
    user("demo.desktop", {"Type=Application", "Name=User", "Exec=demo"});
    system("demo.desktop", {"Type=Application", "Name=System", "Exec=demo"});
    system("kde/demo.desktop", {"Type=Application", "Name=Kde", "Exec=demo"});
    user("a/b/c.desktop", {"Type=Application", "Name=Deep", "Exec=demo"});
    system("only-system.desktop", {"Type=Application", "Name=Only", "Exec=demo"});
    system("notes.txt", {"Type=Application", "Name=Text", "Exec=demo"});

    DesktopEntries entries = load();
    ASSERT_EQ(countWithId(entries, "demo"), 1u);
    EXPECT_EQ(entryWithId(entries, "demo")->name, "User");
    ASSERT_NE(entryWithId(entries, "kde-demo"), nullptr);
    EXPECT_EQ(entryWithId(entries, "kde-demo")->name, "Kde");
    ASSERT_NE(entryWithId(entries, "a-b-c"), nullptr);
    EXPECT_EQ(entryWithId(entries, "a-b-c")->name, "Deep");
    EXPECT_NE(entryWithId(entries, "only-system"), nullptr);
    EXPECT_EQ(entries.entries().size(), 4u);
}

TEST_F(ApplicationCatalogEntries, HiddenDeletesTheEntryAndTheOneItMasks) {
    user("gone.desktop", {"Type=Application", "Name=Gone", "Exec=demo", "Hidden=true"});
    user("masked.desktop", {"Type=Application", "Hidden=true"});
    system("masked.desktop", {"Type=Application", "Name=Masked", "Exec=demo"});
    user("shown.desktop", {"Type=Application", "Name=Shown", "Exec=demo", "Hidden=false"});

    DesktopEntries entries = load();
    EXPECT_EQ(entryWithId(entries, "gone"), nullptr);
    EXPECT_EQ(entryWithId(entries, "masked"), nullptr);
    EXPECT_NE(entryWithId(entries, "shown"), nullptr);
}

TEST_F(ApplicationCatalogEntries, OnlyApplicationTypeCounts) {
    user("link.desktop", {"Type=Link", "Name=Link", "URL=https://example.invalid/"});
    user("folder.desktop", {"Type=Directory", "Name=Folder"});
    user("untyped.desktop", {"Name=Untyped", "Exec=demo"});
    user("app.desktop", {"Type=Application", "Name=App", "Exec=demo"});
    tree.write("user/applications/other-group.desktop", "[Other]\nType=Application\nName=Other\nExec=demo\n");

    DesktopEntries entries = load();
    ASSERT_EQ(entries.entries().size(), 1u);
    EXPECT_EQ(entries.entries()[0].id, "app");
}

TEST_F(ApplicationCatalogEntries, TryExecThatIsNotExecutableDropsTheEntry) {
    struct Case {
        std::string tryExec;
        bool kept;
        std::string resolved;
    };
    const Case cases[] = {
        {"demo", true, demo},
        {tree.path("bin/demo").string(), true, demo},
        {"alias", true, demo},
        {"missing-program", false, ""},
        {tree.path("bin/missing").string(), false, ""},
        {"plain", false, ""},
        {tree.path("bin/plain").string(), false, ""},
        {tree.path("bin").string(), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tryExec);
        user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=demo", "TryExec=" + c.tryExec});
        DesktopEntries entries = load();
        const DesktopEntry *entry = entryWithId(entries, "demo");
        ASSERT_EQ(entry != nullptr, c.kept);
        if (entry != nullptr) {
            EXPECT_EQ(entry->tryExec, c.resolved);
        }
    }
    user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=demo"});
    DesktopEntries entries = load();
    ASSERT_NE(entryWithId(entries, "demo"), nullptr);
    EXPECT_EQ(entryWithId(entries, "demo")->tryExec, "");
}

TEST_F(ApplicationCatalogEntries, ExecProgramIsTheFirstWordResolvedOnPathAsRealPath) {
    struct Case {
        std::string exec;
        std::string program;
    };
    const Case cases[] = {
        {"demo", demo},
        {"demo %f", demo},
        {"env FOO=1 demo --x", demo},
        {"env FOO=1 BAR=2 demo", demo},
        {"/usr/bin/env FOO=1 demo", demo},
        {"\"" + tree.path("bin/demo").string() + "\" %U", demo},
        {"alias --x", demo},
        {"missing-program", ""},
        {"plain", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=" + c.exec});
        DesktopEntries entries = load();
        const DesktopEntry *entry = entryWithId(entries, "demo");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->program, c.program);
        if (!c.program.empty()) {
            EXPECT_EQ(entries.byProgram(c.program), entry);
        }
    }
}

TEST_F(ApplicationCatalogEntries, StringEscapesAreUndoneBeforeExecQuoting) {
    // A program folder with a space, written the way desktop files escape it.
    tree.write("my bin/demo", "#!/bin/sh\n");
    makeExecutable(tree.path("my bin/demo"));
    std::string quoted = tree.path("my\\sbin/demo").string();
    user("demo.desktop", {"Type=Application", "Name=My\\sDemo", "Exec=\"" + quoted + "\" --title \"a \\\\\"b\\\\\"\""});
    DesktopEntries entries = load();
    const DesktopEntry *entry = entryWithId(entries, "demo");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "My Demo");
    EXPECT_EQ(entry->program, realPathOf(tree.path("my bin/demo").string()));
}

TEST_F(ApplicationCatalogEntries, IndexesFindEntriesByProgramTryExecAndWindowClass) {
    tree.write("bin/helper", "#!/bin/sh\n");
    makeExecutable(tree.path("bin/helper"));
    user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=demo", "TryExec=helper", "StartupWMClass=DemoWin"});

    DesktopEntries entries = load();
    const DesktopEntry *entry = entryWithId(entries, "demo");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entries.byProgram(demo), entry);
    EXPECT_EQ(entries.byProgram(realPathOf(tree.path("bin/helper").string())), entry);
    EXPECT_EQ(entries.byProgram(tree.path("bin/alias").string()), nullptr); // callers pass real paths
    EXPECT_EQ(entries.byWindowClass("demowin"), entry);
    EXPECT_EQ(entries.byWindowClass("DEMOWIN"), entry);
    EXPECT_EQ(entries.byWindowClass("demo"), nullptr);
    EXPECT_EQ(entries.byProgram(""), nullptr);
}

TEST_F(ApplicationCatalogEntries, NameFollowsTheMessagesLocale) {
    user("language.desktop", {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Exec=demo"});
    user("country.desktop",
         {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Name[cs_CZ]=Ukázka CZ", "Exec=demo"});
    user("nameless.desktop", {"Type=Application", "Exec=demo"});
    struct Case {
        std::string locale;
        std::string language;
        std::string country;
    };
    const Case cases[] = {
        {"cs_CZ.UTF-8", "Ukázka", "Ukázka CZ"},
        {"cs_CZ", "Ukázka", "Ukázka CZ"},
        {"cs_SK.UTF-8", "Ukázka", "Ukázka"},
        {"cs", "Ukázka", "Ukázka"},
        {"", "Demo", "Demo"},
        {"C", "Demo", "Demo"},
        {"C.UTF-8", "Demo", "Demo"},
        {"de_DE.UTF-8", "Demo", "Demo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        DesktopEntries entries = load(c.locale);
        ASSERT_NE(entryWithId(entries, "language"), nullptr);
        ASSERT_NE(entryWithId(entries, "country"), nullptr);
        ASSERT_NE(entryWithId(entries, "nameless"), nullptr);
        EXPECT_EQ(entryWithId(entries, "language")->name, c.language);
        EXPECT_EQ(entryWithId(entries, "country")->name, c.country);
        EXPECT_EQ(entryWithId(entries, "nameless")->name, "nameless");
    }
}

// ---------------------------------------------------------------------------

// Real children of a copied shell ("demo") that wait on a FIFO nobody writes
// to, so they neither end nor start further processes.
class ApplicationCatalogLive : public ::testing::Test {
protected:
    ApplicationCatalogLive() {
        tree.makeFolder("bin");
        tree.makeFolder("user/applications");
        tree.makeFolder("system/applications");
        fs::copy_file(realPathOf("/bin/sh"), tree.path("bin/demo"));
        makeExecutable(tree.path("bin/demo"));
        demoPath = tree.path("bin/demo").string();
        demo = realPathOf(demoPath);
        hold = fifo("hold");
    }

    ~ApplicationCatalogLive() override {
        for (pid_t pid : strays)
            kill(pid, SIGKILL);
    }

    std::string fifo(const std::string &name) const {
        std::string path = tree.path(name).string();
        EXPECT_EQ(mkfifo(path.c_str(), 0666), 0);
        return path;
    }

    // Lets a child blocked reading the FIFO go on.
    static void release(const std::string &path) {
        int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        close(fd);
    }

    std::string holdScript() const { return "echo ready; read x < " + hold; }

    void writeEntry(const std::string &folder, const std::string &relative, const std::vector<std::string> &lines) {
        tree.write(folder + "/applications/" + relative, entryText(lines));
    }
    void writeDemoEntry(const std::string &folder = "user") {
        writeEntry(folder, "demo.desktop", {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Exec=demo"});
    }

    ApplicationCatalog::Environment environment(const std::string &locale = "") {
        ApplicationCatalog::Environment env;
        env.procRoot = "/proc";
        env.entries.folders = {tree.path("user/applications").string(), tree.path("system/applications").string()};
        env.entries.path = tree.path("bin").string() + ":/usr/bin:/bin";
        env.entries.messagesLocale = locale;
        env.uid = static_cast<std::uint32_t>(getuid());
        env.monotonic = [this] { return now; };
        return env;
    }

    std::unique_ptr<ChildProcess> launch(const std::vector<std::string> &arguments) {
        auto child = std::make_unique<ChildProcess>(arguments);
        EXPECT_EQ(child->readLine(), "ready");
        return child;
    }
    std::unique_ptr<ChildProcess> launchDemo() { return launch({demoPath, "-c", holdScript()}); }

    static std::optional<std::uint64_t> startOf(pid_t pid) {
        std::uint64_t start = 0;
        std::uint32_t uid = 0;
        if (cx_identity(pid, &start, &uid) != 0)
            return std::nullopt;
        return start;
    }

    FixtureTree tree;
    std::string demoPath; // as written
    std::string demo;     // real path
    std::string hold;
    std::vector<pid_t> strays; // grandchildren the test started indirectly
    double now = 1000;
};

TEST_F(ApplicationCatalogLive, ListsARunningProgramWithItsEntry) {
    writeDemoEntry();
    auto child = launchDemo();
    ApplicationCatalog catalog(environment());

    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    std::optional<ApplicationDescriptor> found = withPid(list, child->pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundleID, "demo");
    EXPECT_EQ(found->name, "Demo");
    EXPECT_EQ(found->pid, child->pid());
    ASSERT_TRUE(found->processStart.has_value());
    EXPECT_EQ(found->processStart, startOf(child->pid()));
    EXPECT_EQ(found->bundlePath, demo);
    EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
    EXPECT_FALSE(withPid(list, getpid()).has_value());
}

TEST_F(ApplicationCatalogLive, NameFollowsTheMessagesLocale) {
    writeDemoEntry();
    auto child = launchDemo();
    ApplicationCatalog catalog(environment("cs_CZ.UTF-8"));

    std::optional<ApplicationDescriptor> found = withPid(catalog.snapshot(), child->pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Ukázka");
}

TEST_F(ApplicationCatalogLive, ChildOfAnotherInstanceIsNoSecondEntry) {
    writeDemoEntry();
    // The trailing "true" keeps the outer shell from replacing itself by the inner one.
    auto parent = launch({demoPath, "-c", "echo ready; " + demoPath + " -c \"echo \\$\\$; read x < " + hold + "\"; true"});
    pid_t inner = std::stoi(parent->readLine());
    strays.push_back(inner);
    ASSERT_NE(inner, parent->pid());
    ApplicationCatalog catalog(environment());

    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    EXPECT_TRUE(withPid(list, parent->pid()).has_value());
    EXPECT_FALSE(withPid(list, inner).has_value());
    EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
    EXPECT_TRUE(catalog.descriptor(parent->pid()).has_value());
    EXPECT_FALSE(catalog.descriptor(inner).has_value());
}

TEST_F(ApplicationCatalogLive, ChildStartedBetweenRebuildsIsNoSecondEntry) {
    writeDemoEntry();
    std::string step = fifo("step");
    auto parent = launch({demoPath, "-c",
                          "echo ready; read x < " + step + "; " + demoPath + " -c \"echo \\$\\$; read x < " + hold +
                              "\"; true"});
    ApplicationCatalog catalog(environment());
    ASSERT_TRUE(withPid(catalog.snapshot(), parent->pid()).has_value());

    release(step);
    pid_t inner = std::stoi(parent->readLine());
    strays.push_back(inner);
    now += 1;
    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    EXPECT_TRUE(withPid(list, parent->pid()).has_value());
    EXPECT_FALSE(withPid(list, inner).has_value());
    EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
}

TEST_F(ApplicationCatalogLive, EndedProcessIsGoneAtTheNextCallWithoutARebuild) {
    writeDemoEntry();
    auto ending = launchDemo();
    auto staying = launchDemo();
    ApplicationCatalog catalog(environment());
    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    ASSERT_TRUE(withPid(list, ending->pid()).has_value());
    ASSERT_TRUE(withPid(list, staying->pid()).has_value());

    pid_t ended = ending->pid();
    kill(ended, SIGKILL);
    ending->wait();
    now += 1;
    list = catalog.snapshot();
    EXPECT_FALSE(withPid(list, ended).has_value());
    EXPECT_TRUE(withPid(list, staying->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, NewLaunchIsListedAtTheNextCall) {
    writeDemoEntry();
    ApplicationCatalog catalog(environment());
    std::vector<ApplicationDescriptor> before = catalog.snapshot();
    EXPECT_EQ(countWithBundleId(before, "demo"), 0u);

    auto child = launchDemo();
    now += 1;
    std::optional<ApplicationDescriptor> found = withPid(catalog.snapshot(), child->pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundleID, "demo");
    EXPECT_EQ(found->bundlePath, demo);
    EXPECT_EQ(found->processStart, startOf(child->pid()));

    // Still there at later calls, when the pid is no longer new.
    now += 1;
    EXPECT_TRUE(withPid(catalog.snapshot(), child->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, EntriesAreReadAgainOnlyOnceTheLastRebuildIsAMinuteOld) {
    auto child = launchDemo();
    ApplicationCatalog catalog(environment());
    EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());

    writeDemoEntry();
    now += 30;
    EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());
    now += 29;
    EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());
    now += 1;
    EXPECT_TRUE(withPid(catalog.snapshot(), child->pid()).has_value());

    // The rebuild at 60 s starts the next minute.
    fs::remove(tree.path("user/applications/demo.desktop"));
    now += 59;
    EXPECT_TRUE(withPid(catalog.snapshot(), child->pid()).has_value());
    now += 1;
    EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, UserEntryMasksTheSystemOne) {
    writeEntry("system", "demo.desktop", {"Type=Application", "Name=System Demo", "Exec=demo"});
    writeEntry("user", "demo.desktop", {"Type=Application", "Name=User Demo", "Exec=demo"});
    auto child = launchDemo();
    ApplicationCatalog catalog(environment());

    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    std::optional<ApplicationDescriptor> found = withPid(list, child->pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "User Demo");
    EXPECT_EQ(countWithBundleId(list, "demo"), 1u);
}

TEST_F(ApplicationCatalogLive, HiddenOrUnrunnableEntryIsUnlistedAtTheNextRebuild) {
    struct Case {
        const char *label;
        std::vector<std::string> userEntry;
    };
    const Case cases[] = {
        {"hidden", {"Type=Application", "Name=Demo", "Exec=demo", "Hidden=true"}},
        {"missing TryExec", {"Type=Application", "Name=Demo", "Exec=demo", "TryExec=missing-program"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(tree.path("user/applications/demo.desktop"));
        writeDemoEntry("system");
        auto child = launchDemo();
        ApplicationCatalog catalog(environment());
        ASSERT_TRUE(withPid(catalog.snapshot(), child->pid()).has_value());

        writeEntry("user", "demo.desktop", c.userEntry);
        now += 59;
        EXPECT_TRUE(withPid(catalog.snapshot(), child->pid()).has_value());
        now += 1;
        EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());
    }
}

TEST_F(ApplicationCatalogLive, WindowClassMatchesTheBaseNameIgnoringCase) {
    tree.write("bin/launcher", "#!/bin/sh\n");
    makeExecutable(tree.path("bin/launcher"));
    writeEntry("user", "other.desktop", {"Type=Application", "Name=Other", "Exec=launcher", "StartupWMClass=DEMO"});
    auto child = launchDemo();
    ApplicationCatalog catalog(environment());

    std::optional<ApplicationDescriptor> found = withPid(catalog.snapshot(), child->pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bundleID, "other");
    EXPECT_EQ(found->name, "Other");
    EXPECT_EQ(found->bundlePath, demo);
}

TEST_F(ApplicationCatalogLive, InterpreterRunningTheProgramAsItsScriptMatches) {
    tree.write("bin/tool", "#!/bin/sh\necho ready\nread x < " + hold + "\n");
    makeExecutable(tree.path("bin/tool"));
    writeEntry("user", "tool.desktop", {"Type=Application", "Name=Tool", "Exec=tool %f"});
    const std::string tool = tree.path("bin/tool").string();
    const std::string bin = tree.path("bin").string();
    struct Case {
        const char *label;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"absolute script", {"/bin/sh", tool}},
        {"after an option", {"/bin/sh", "-e", tool}},
        {"relative to its folder", {"/bin/sh", "-c", "cd " + bin + " && exec /bin/sh tool"}},
        {"run through its shebang", {tool}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto child = launch(c.arguments);
        ApplicationCatalog catalog(environment());
        std::optional<ApplicationDescriptor> found = withPid(catalog.snapshot(), child->pid());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->bundleID, "tool");
        EXPECT_EQ(found->bundlePath, realPathOf(tool));
    }
}

TEST_F(ApplicationCatalogLive, ScriptArgumentAfterTheFirstDoesNotMatch) {
    tree.write("bin/tool", "#!/bin/sh\n");
    makeExecutable(tree.path("bin/tool"));
    writeEntry("user", "tool.desktop", {"Type=Application", "Name=Tool", "Exec=tool"});
    // The shell's script is the inline command; the tool path is only its $0.
    auto child = launch({"/bin/sh", "-c", holdScript(), tree.path("bin/tool").string()});
    ApplicationCatalog catalog(environment());

    EXPECT_FALSE(withPid(catalog.snapshot(), child->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, OtherUsersProcessesNeverMatch) {
    writeDemoEntry();
    auto own = launchDemo();
    ApplicationCatalog::Environment env = environment();
    env.uid += 1;
    ApplicationCatalog catalog(std::move(env));

    EXPECT_FALSE(withPid(catalog.snapshot(), own->pid()).has_value());
    EXPECT_FALSE(catalog.descriptor(own->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, ProcessOfAnotherRealUserIsNotListed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    writeDemoEntry();
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree.path("bin"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    auto own = launchDemo();
    auto other = launch({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", demoPath, "-c",
                         "echo ready; while :; do sleep 1; done"});
    ApplicationCatalog catalog(environment());

    std::vector<ApplicationDescriptor> list = catalog.snapshot();
    EXPECT_TRUE(withPid(list, own->pid()).has_value());
    EXPECT_FALSE(withPid(list, other->pid()).has_value());
    EXPECT_FALSE(catalog.descriptor(other->pid()).has_value());
}

TEST_F(ApplicationCatalogLive, DescriptorDescribesOnePid) {
    writeDemoEntry();
    auto child = launchDemo();
    ApplicationCatalog fresh(environment());

    // Before any snapshot.
    std::optional<ApplicationDescriptor> described = fresh.descriptor(child->pid());
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->bundleID, "demo");
    EXPECT_EQ(described->name, "Demo");
    EXPECT_EQ(described->pid, child->pid());
    EXPECT_EQ(described->bundlePath, demo);
    EXPECT_EQ(described->processStart, startOf(child->pid()));

    std::optional<ApplicationDescriptor> listed = withPid(fresh.snapshot(), child->pid());
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, *described);

    EXPECT_FALSE(fresh.descriptor(getpid()).has_value());
    EXPECT_FALSE(fresh.descriptor(0).has_value());
    EXPECT_FALSE(fresh.descriptor(-1).has_value());
}

} // namespace

} // namespace caldrix
