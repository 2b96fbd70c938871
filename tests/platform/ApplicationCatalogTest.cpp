/*
 * Checks how desktop entry files become a searchable list of applications, from text parsing to
 * lookup. The first tests call installRoot() and execWords() directly on tables of strings. The
 * fixture tests write entry files into a user and a system folder of a temporary tree, load them
 * afresh and inspect ids, names, resolved programs and the lookup indexes. Entries refer to small
 * executables in the tree's bin folder, which leads the search path. The last test drives the
 * catalogue itself and checks what it reports about files it skips.
 */
#include "platform/ApplicationCatalog.h"

#include "CatalogTestSupport.h"
#include "FixtureTree.h"
#include "platform/DesktopEntries.h"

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
using testing::entryText;
using testing::makeExecutable;
using testing::realPathOf;

// Returns a pointer into the loaded list, so it is valid only while that object lives. Tests
// compare it with the pointers the indexes return, which shows that both mean the same entry and
// not just an equal one. An unknown id gives null.
const DesktopEntry *entryWithId(const DesktopEntries &entries, const std::string &id) {
    for (const DesktopEntry &entry : entries.entries())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// A count, where a find would do for presence, also reveals a masked entry that was listed a
// second time.
std::size_t countWithId(const DesktopEntries &entries, const std::string &id) {
    return static_cast<std::size_t>(std::count_if(entries.entries().begin(), entries.entries().end(),
                                                  [&](const DesktopEntry &entry) { return entry.id == id; }));
}

// ---------------------------------------------------------------------------

TEST(ApplicationCatalogInstallRoot, OwnFolderOrTheExecutableItself) {
    struct Case {
        const char *executable;
        const char *root;
    };
    // The root is the first folder below a known prefix: /opt/demo/bin/demo gives /opt/demo. An
    // architecture folder counts as part of the prefix, so /usr/lib/x86_64-linux-gnu/demo/demo
    // keeps it and goes one level deeper. For a snap the revision is cut off:
    // /snap/demo/12/bin/demo gives /snap/demo. A program in a shared bin folder is its own root,
    // since the folder would lump unrelated programs together.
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
    // Runs of blanks and tabs separate words and leave no empty ones, but a quoted "" is kept as
    // an empty word. Inside quotes a backslash protects a quote, a backslash or a dollar sign:
    // "\$HOME" becomes the plain text $HOME and is not expanded. Field codes such as %f pass
    // through here and are dropped in a later step.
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
    // Sets up three kinds of command: "demo" is executable, "plain" lacks the execute bits, and
    // "alias" is a link whose real path is that of demo. Expected programs are compared with the
    // real path, since the temporary folder may itself be reached through a link.
    ApplicationCatalogEntries() {
        tree.write("bin/demo", "#!/bin/sh\n");
        makeExecutable(tree.path("bin/demo"));
        tree.write("bin/plain", "not a program\n");
        tree.makeLink("bin/alias", tree.path("bin/demo").string());
        tree.makeFolder("user/applications");
        tree.makeFolder("system/applications");
        demo = realPathOf(tree.path("bin/demo").string());
    }

    // Writes to the folder that is searched first. Writing the same name again replaces the file,
    // which the table tests rely on between cases.
    void user(const std::string &relative, const std::vector<std::string> &lines) const {
        tree.write("user/applications/" + relative, entryText(lines));
    }
    void system(const std::string &relative, const std::vector<std::string> &lines) const {
        tree.write("system/applications/" + relative, entryText(lines));
    }

    // Each call reads the files anew, so a test can change them and load again. The order of the
    // folders decides masking: the user folder comes first and wins.
    DesktopEntries load(const std::string &locale = "") const {
        DesktopEntries::Sources sources;
        sources.folders = {tree.path("user/applications").string(), tree.path("system/applications").string()};
        // The test's bin comes first, so "demo" is found there even if the system has a program of
        // that name.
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
    // The subfolder becomes part of the id, giving "kde-demo", so this file does not clash with
    // demo.desktop in the folder above.
    system("kde/demo.desktop", {"Type=Application", "Name=Kde", "Exec=demo"});
    user("a/b/c.desktop", {"Type=Application", "Name=Deep", "Exec=demo"});
    system("only-system.desktop", {"Type=Application", "Name=Only", "Exec=demo"});
    system("notes.txt", {"Type=Application", "Name=Text", "Exec=demo"});

    DesktopEntries entries = load();
    // A failed ASSERT leaves the test here, before the next line would dereference a null pointer.
    ASSERT_EQ(countWithId(entries, "demo"), 1u);
    EXPECT_EQ(entryWithId(entries, "demo")->name, "User");
    ASSERT_NE(entryWithId(entries, "kde-demo"), nullptr);
    EXPECT_EQ(entryWithId(entries, "kde-demo")->name, "Kde");
    ASSERT_NE(entryWithId(entries, "a-b-c"), nullptr);
    EXPECT_EQ(entryWithId(entries, "a-b-c")->name, "Deep");
    EXPECT_NE(entryWithId(entries, "only-system"), nullptr);
    // The four are demo, kde-demo, a-b-c and only-system. The masked system entry and notes.txt,
    // which has the wrong suffix, do not count.
    EXPECT_EQ(entries.entries().size(), 4u);
}

TEST_F(ApplicationCatalogEntries, HiddenDeletesTheEntryAndTheOneItMasks) {
    user("gone.desktop", {"Type=Application", "Name=Gone", "Exec=demo", "Hidden=true"});
    // Has neither Name nor Exec, yet it still hides the system file with the same id. A user can
    // remove a system entry this way without touching it.
    user("masked.desktop", {"Type=Application", "Hidden=true"});
    system("masked.desktop", {"Type=Application", "Name=Masked", "Exec=demo"});
    // The value decides, not the presence of the key.
    user("shown.desktop", {"Type=Application", "Name=Shown", "Exec=demo", "Hidden=false"});

    DesktopEntries entries = load();
    EXPECT_EQ(entryWithId(entries, "gone"), nullptr);
    EXPECT_EQ(entryWithId(entries, "masked"), nullptr);
    EXPECT_NE(entryWithId(entries, "shown"), nullptr);
}

TEST_F(ApplicationCatalogEntries, OnlyApplicationTypeCounts) {
    user("link.desktop", {"Type=Link", "Name=Link", "URL=https://example.invalid/"});
    user("folder.desktop", {"Type=Directory", "Name=Folder"});
    // A missing Type is not taken to mean an application.
    user("untyped.desktop", {"Name=Untyped", "Exec=demo"});
    user("app.desktop", {"Type=Application", "Name=App", "Exec=demo"});
    // Written directly because entryText() would put the usual group header on top. The keys are
    // right but stand in a foreign group, so they must be ignored.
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
    // A bare name is looked up on the path and an absolute path is tested as it is; both end as
    // the real path, so "alias" yields demo. A file without execute bits does not count, and
    // neither does a folder, although folders normally carry those bits.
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
        // Stops before the pointer is used when the entry is missing against expectation; the
        // check below then covers only the kept cases.
        ASSERT_EQ(entry != nullptr, c.kept);
        if (entry != nullptr) {
            EXPECT_EQ(entry->tryExec, c.resolved);
        }
    }
    // Without the key nothing is tested: the entry stays and its resolved path is empty.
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
    // A leading env, bare or with its path, and the assignments after it are passed over: "env
    // FOO=1 BAR=2 demo" gives demo. Unlike a failed TryExec, a program that cannot be found leaves
    // the entry in the list, with an empty program.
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
        // An unresolved program has no index key, so there is nothing to look up for it.
        if (!c.program.empty()) {
            EXPECT_EQ(entries.byProgram(c.program), entry);
        }
    }
}

TEST_F(ApplicationCatalogEntries, ExecWordsToStartHaveTheFieldCodesDropped) {
    struct Case {
        std::string exec;
        std::vector<std::string> words;
    };
    // A word that is only a field code disappears, while a code inside a word is cut out of it:
    // "--open=%u" leaves "--open=". A doubled percent sign becomes one and is not read again, so
    // "%%f" gives the text "%f" and not a dropped code. A lone percent sign at the end stays. A
    // quoted empty word survives because it held no code. Shell syntax has no meaning here:
    // "$(touch x)" is just split at the blank into two plain words.
    const Case cases[] = {
        {"demo %U", {"demo"}},
        {"demo %f %F %u %U %d %D %n %N %i %c %k %v %m", {"demo"}},
        {"demo --open=%u --x", {"demo", "--open=", "--x"}},
        {"demo 100%% %%f", {"demo", "100%", "%f"}},
        {"demo \"%%\" 50%", {"demo", "%", "50%"}},
        {"demo \"\" %f", {"demo", ""}},
        {"\"/opt/My App/demo\" --title \"a b\" %F", {"/opt/My App/demo", "--title", "a b"}},
        {"env FOO=1 demo %u", {"env", "FOO=1", "demo"}},
        {"demo $(touch x) ; rm", {"demo", "$(touch", "x)", ";", "rm"}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec);
        user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=" + c.exec});
        DesktopEntries entries = load();
        const DesktopEntry *entry = entryWithId(entries, "demo");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->exec, c.words);
    }
}

TEST_F(ApplicationCatalogEntries, OnlyDBusActivatableTrueMarksAnEntryActivatable) {
    struct Case {
        const char *line;
        bool activatable;
    };
    // Blanks around the equals sign are allowed, but the value must be exactly "true" in lower
    // case, and a key that merely ends in the same name does not count.
    const Case cases[] = {
        {"DBusActivatable=true", true},  {"DBusActivatable = true", true}, {"DBusActivatable=false", false},
        {"DBusActivatable=True", false}, {"DBusActivatable=1", false},     {"X-DBusActivatable=true", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Activatable applications need no Exec line.
        user("org.example.Demo.desktop", {"Type=Application", "Name=Demo", c.line});
        DesktopEntries entries = load();
        const DesktopEntry *entry = entryWithId(entries, "org.example.Demo");
        // Holds in the false cases too: an entry without Exec stays listed whether or not it is
        // activatable.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->dbusActivatable, c.activatable);
        EXPECT_TRUE(entry->exec.empty());
    }
    // An entry without the key at all is not activatable.
    user("org.example.Demo.desktop", {"Type=Application", "Name=Demo", "Exec=demo"});
    DesktopEntries plain = load();
    ASSERT_NE(entryWithId(plain, "org.example.Demo"), nullptr);
    EXPECT_FALSE(entryWithId(plain, "org.example.Demo")->dbusActivatable);
}

TEST_F(ApplicationCatalogEntries, StringEscapesAreUndoneBeforeExecQuoting) {
    // A program folder with a space, written the way desktop files escape it.
    tree.write("my bin/demo", "#!/bin/sh\n");
    makeExecutable(tree.path("my bin/demo"));
    // This is text for the file, not a folder on disk: the characters "\s" must turn into the
    // blank of "my bin" before the path is looked up.
    std::string quoted = tree.path("my\\sbin/demo").string();
    // Two layers are undone in turn. In the file the title reads "a \\"b\\"". The string escapes
    // turn each double backslash into one, giving "a \"b\"", and the quoting rules then give a
    // "b". In the opposite order the first inner quote would end the word too early.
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
    // One entry gets three different keys: its program, its TryExec helper and its window class.
    // Each of them must lead back to the same entry.
    user("demo.desktop", {"Type=Application", "Name=Demo", "Exec=demo", "TryExec=helper", "StartupWMClass=DemoWin"});

    DesktopEntries entries = load();
    const DesktopEntry *entry = entryWithId(entries, "demo");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entries.byProgram(demo), entry);
    EXPECT_EQ(entries.byProgram(realPathOf(tree.path("bin/helper").string())), entry);
    EXPECT_EQ(entries.byProgram(tree.path("bin/alias").string()), nullptr); // callers pass real paths
    // Window classes match whatever their case: the entry says DemoWin, and both spellings find
    // it.
    EXPECT_EQ(entries.byWindowClass("demowin"), entry);
    EXPECT_EQ(entries.byWindowClass("DEMOWIN"), entry);
    // The id and the program name are no substitute for the window class in this index.
    EXPECT_EQ(entries.byWindowClass("demo"), nullptr);
    EXPECT_EQ(entries.byProgram(""), nullptr);
}

// Packages that ship several entries for one program: the program's own
// entry names it, whatever the files' order.
TEST_F(ApplicationCatalogEntries, EntryChoiceNamesEachProgramByItsOwnEntry) {
    // Four programs, each claimed by two entries, and each pair decided by a different rule.
    for (const char *program : {"thunar", "xed", "notes-bin", "solo"}) {
        tree.write(std::string("bin/") + program, "#!/bin/sh\n");
        makeExecutable(tree.path(std::string("bin/") + program));
    }
    // The file manager: its id is the program's name.
    system("thunar-bulk-rename.desktop", {"Type=Application", "Name=Bulk Rename", "Exec=thunar --bulk-rename %F"});
    // Wins although both entries run the same program with arguments, because its id equals the
    // program's file name.
    system("thunar.desktop", {"Type=Application", "Name=File Manager", "Exec=thunar %U"});
    // An editor with a "new window" entry: the one that runs it plainly.
    system("a-xed-new-window.desktop", {"Type=Application", "Name=New Editor Window", "Exec=xed --new-window"});
    // Its only argument is a field code, so it counts as a plain start. The rival's id sorts
    // first, so picking by order alone would give the wrong name.
    system("org.x.editor.desktop", {"Type=Application", "Name=Text Editor", "Exec=xed %U"});
    // An id unlike the program, claimed through its window class.
    system("a-notes-sync.desktop", {"Type=Application", "Name=Notes Sync", "Exec=notes-bin"});
    // Wins against an entry that starts the program with no arguments at all and sorts first, so a
    // matching window class ranks above a plain start.
    system("com.example.Notes.desktop",
           {"Type=Application", "Name=Notes", "Exec=notes-bin --profile main %U", "StartupWMClass=notes-bin"});
    // Only helpers: the first by id, as before.
    system("solo-b.desktop", {"Type=Application", "Name=Solo B", "Exec=solo --b"});
    // Written after solo-b, yet expected to win, so the order of writing plays no part.
    system("solo-a.desktop", {"Type=Application", "Name=Solo A", "Exec=solo --a"});

    DesktopEntries entries = load();
    struct Case {
        const char *program;
        const char *name;
    };
    for (Case c : {Case{"thunar", "File Manager"}, Case{"xed", "Text Editor"}, Case{"notes-bin", "Notes"},
                   Case{"solo", "Solo A"}}) {
        SCOPED_TRACE(c.program);
        std::string path = realPathOf(tree.path(std::string("bin/") + c.program).string());
        const DesktopEntry *entry = entries.byProgram(path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, c.name);
        // The index by install root must choose by the same rules as the index by program, or one
        // application would show two names depending on how it was found.
        const DesktopEntry *byRoot = entries.byInstallRoot(installRoot(path));
        ASSERT_NE(byRoot, nullptr);
        EXPECT_EQ(byRoot->name, c.name);
    }
}

TEST_F(ApplicationCatalogEntries, NameFollowsTheMessagesLocale) {
    user("language.desktop", {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Exec=demo"});
    user("country.desktop", {"Type=Application", "Name=Demo", "Name[cs]=Ukázka", "Name[cs_CZ]=Ukázka CZ", "Exec=demo"});
    // With no Name in any language, the id serves as the name in every locale.
    user("nameless.desktop", {"Type=Application", "Exec=demo"});
    struct Case {
        std::string locale;
        std::string language;
        std::string country;
    };
    // The encoding after the dot is ignored. The country form is tried first, then the language,
    // then the plain Name: cs_CZ finds Name[cs_CZ], while cs_SK has no line of its own and falls
    // back to Name[cs]. An empty locale, C and a language without a translation all give the plain
    // Name.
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

TEST_F(ApplicationCatalogEntries, FilesThatAreNoEntriesAreSkippedAndMaskNothing) {
    system("demo.desktop", {"Type=Application", "Name=System", "Exec=demo"});
    // The comment alone is 70 * 1024 = 71680 bytes, above the cap of 65536. The file is otherwise
    // a valid entry with the same id as the system one, so only its size keeps it from masking.
    user("demo.desktop", {"Type=Application", "Name=Huge", "Exec=demo", "Comment=" + std::string(70 * 1024, 'x')});
    // Opening a FIFO for reading normally blocks until a writer comes, so the loader must turn it
    // away without waiting or this test would hang.
    ASSERT_EQ(mkfifo(tree.path("user/applications/pipe.desktop").c_str(), 0600), 0);
    // The link has an ordinary name but leads to the FIFO, so the type of the target has to be
    // checked and not just that of the link.
    tree.makeLink("user/applications/link.desktop", tree.path("user/applications/pipe.desktop").string());
    // 61440 bytes of comment plus a few short lines stay below 65536.
    user("small.desktop", {"Type=Application", "Name=Small", "Exec=demo", "Comment=" + std::string(60 * 1024, 'x')});

    DesktopEntries entries = load();
    ASSERT_NE(entryWithId(entries, "demo"), nullptr);
    EXPECT_EQ(entryWithId(entries, "demo")->name, "System") << "the skipped user entry masks nothing";
    EXPECT_NE(entryWithId(entries, "small"), nullptr) << "under the cap";
    EXPECT_EQ(entryWithId(entries, "pipe"), nullptr);
    std::string folder = tree.path("user/applications").string();
    // The comparison covers order as well: the skipped files are expected sorted by path, however
    // the folder lists them.
    EXPECT_EQ(entries.skipped(), (std::vector<SkippedEntry>{{folder + "/demo.desktop", "larger than 64 KiB"},
                                                            {folder + "/link.desktop", "not a regular file"},
                                                            {folder + "/pipe.desktop", "not a regular file"}}));
}

TEST_F(ApplicationCatalogEntries, ACatalogueTellsAboutEachSkippedFileOnce) {
    ASSERT_EQ(mkfifo(tree.path("user/applications/pipe.desktop").c_str(), 0600), 0);
    std::vector<std::string> lines;
    ApplicationCatalog::Environment environment;
    // One folder and no search path are enough, since no file here is a valid entry with a program
    // to resolve.
    environment.entries.folders = {tree.path("user/applications").string()};
    // The callback writes to the local "lines", which is declared before the catalogue and
    // therefore outlives it.
    environment.report = [&](const std::string &line) { lines.push_back(line); };
    ApplicationCatalog catalog(std::move(environment));
    catalog.loadNow();
    // The second load meets the same FIFO again and must add no line.
    catalog.loadNow();
    std::string pipe = tree.path("user/applications/pipe.desktop").string();
    EXPECT_EQ(lines, std::vector<std::string>{"caldrix: " + pipe + " skipped (not a regular file)"});
    ASSERT_EQ(mkfifo(tree.path("user/applications/later.desktop").c_str(), 0600), 0);
    // Only the new file is reported; the one already told about stays silent although it is
    // skipped again.
    catalog.loadNow();
    // Guards the access to the second line below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "caldrix: " + tree.path("user/applications/later.desktop").string() + " skipped (not a regular file)");
}

} // namespace

} // namespace caldrix
