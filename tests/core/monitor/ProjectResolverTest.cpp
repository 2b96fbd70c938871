/*
 * Lays out small folder trees on disk and checks which project the resolver finds for a folder
 * inside them. The fixture's own root plays the home folder, so a walk upwards ends inside the
 * fixture whatever lies above it. A test writes git data or marker files, calls resolve() with an
 * explicit date and compares the whole Project, or its absence. Some repositories come from the
 * git program, others are written by hand to reach contents git would not produce. The cache tests
 * change the disk between two calls, so that a stale answer and a fresh one differ.
 */
#include "core/monitor/ProjectResolver.h"

#include "ChildProcess.h"
#include "core/base/DataFolder.h"
#include "FixtureTree.h"
#include "ScopedEnv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace caldrix {
namespace {

namespace fs = std::filesystem;

// Passed as the current time, so the cache tests can age an entry by adding seconds instead of
// waiting.
const Date t0{700000000};

class ProjectResolverTest : public ::testing::Test {
protected:
    // The order of these members matters: C++ initializes them as declared, base needs the
    // existing tree, and the resolver needs base.
    FixtureTree tree;
    // Canonical, so paths git writes into worktree files match ours.
    std::string base = fs::canonical(tree.root()).string();
    // The argument is the home folder at which the walk stops.
    ProjectResolver resolver{base};

    std::string at(const std::string &relative) const { return base + "/" + relative; }

    // Runs git inside the folder, so relative arguments such as "../wt" start there. System and
    // user configuration are shut out, which is why the commit identity has to be given on the
    // command line. A failed ASSERT leaves this helper but not the calling test, which runs on
    // with the failure recorded.
    void git(const std::string &folder, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {
            "git", "-c", "safe.directory=*", "-c", "user.name=t", "-c", "user.email=t@t", "-C", at(folder)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        CommandResult result = runCommand(command, {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"});
        ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
            << "git failed: " << ::testing::PrintToString(arguments) << "\n"
            << result.output;
    }

    // Returns the raw output without looking at the exit status, so a caller has to check the
    // text. A trailing newline is still in it.
    std::string gitOutput(const std::string &folder, std::vector<std::string> arguments) const {
        std::vector<std::string> command = {"git", "-c", "safe.directory=*", "-C", at(folder)};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runCommand(command, {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"}).output;
    }

    // The branch is named explicitly because git's default name can differ. HEAD names main even
    // before the first commit, so most tests need none; adding a worktree or detaching HEAD needs
    // a commit to point at.
    void initRepository(const std::string &folder, bool withCommit = false) const {
        tree.makeFolder(folder);
        git(folder, {"init", "-q", "-b", "main"});
        if (withCommit)
            git(folder, {"commit", "-q", "--allow-empty", "-m", "x"});
    }

    // A .git folder written by hand: only HEAD.
    void fakeGitFolder(const std::string &folder, const std::string &head = "ref: refs/heads/main\n") const {
        tree.write(folder + "/.git/HEAD", head);
    }

    // Opening a FIFO for reading normally blocks until a writer appears, and no test provides one.
    // A resolver that simply opened such a path would hang the test instead of failing it.
    void makeFifo(const std::string &relative) const {
        tree.makeFolder(fs::path(relative).parent_path().string());
        ASSERT_EQ(::mkfifo(at(relative).c_str(), 0600), 0);
    }

    // Starts with a slash so that it can be appended to a folder name: nested(3) is "/d1/d2/d3",
    // and nested(0) is empty.
    static std::string nested(int depth) {
        std::string path;
        for (int level = 1; level <= depth; ++level)
            path += "/d" + std::to_string(level);
        return path;
    }
};

// The project's name comes from the repository, not from the root: a worktree at wt that belongs
// to app is still called "app".
Project gitProject(const std::string &root, const std::string &repository, const std::string &worktree) {
    return Project(root, repository, fs::path(repository).filename().string(), worktree);
}

// Without git there is no repository, the name is that of the folder with the marker, and a fixed
// text takes the place of the branch.
Project localProject(const std::string &root) {
    return Project(root, std::nullopt, fs::path(root).filename().string(), "Local project");
}

// --- git working copies made by git itself ---

using ProjectResolverGit = ProjectResolverTest;

// The marker in app/web is met first on the way up, yet the repository above it decides. Starting
// at the repository root itself has to give the same project.
TEST_F(ProjectResolverGit, SubfolderWithPackageJsonResolvesToRepositoryRoot) {
    initRepository("app");
    tree.write("app/web/package.json", "{}");
    tree.makeFolder("app/web/src");

    EXPECT_EQ(resolver.resolve(at("app/web/src"), t0), gitProject(at("app"), at("app"), "main"));
    EXPECT_EQ(resolver.resolve(at("app"), t0), gitProject(at("app"), at("app"), "main"));
}

// In a linked worktree .git is a file that leads to data inside the main copy. The root stays the
// worktree and the branch is its own, while the repository is the main copy.
TEST_F(ProjectResolverGit, LinkedWorktreeNamesTheMainCopy) {
    initRepository("app", true);
    git("app", {"worktree", "add", "-q", "-b", "topic", "../wt"});
    tree.makeFolder("wt/src");

    EXPECT_EQ(resolver.resolve(at("wt/src"), t0), gitProject(at("wt"), at("app"), "topic"));
    EXPECT_EQ(resolver.resolve(at("app"), t0), gitProject(at("app"), at("app"), "main"));
}

TEST_F(ProjectResolverGit, DetachedHeadGivesShortCommitId) {
    initRepository("app", true);
    git("app", {"checkout", "-q", "--detach"});
    // The output is at least 40 hexadecimal digits and a newline. The size check makes sure that a
    // commit id was printed before its first eight digits become the expected label.
    std::string commit = gitOutput("app", {"rev-parse", "HEAD"});
    ASSERT_GE(commit.size(), 40u);

    EXPECT_EQ(resolver.resolve(at("app"), t0), gitProject(at("app"), at("app"), commit.substr(0, 8)));
}

// A marker is at most a fallback: the walk has to go on past app/pkg, because a .git may still
// follow higher up.
TEST_F(ProjectResolverGit, GitAboveBeatsNearerMarker) {
    initRepository("app");
    tree.write("app/pkg/Cargo.toml", "");
    tree.makeFolder("app/pkg/src/deep");

    EXPECT_EQ(resolver.resolve(at("app/pkg/src/deep"), t0), gitProject(at("app"), at("app"), "main"));
}

TEST_F(ProjectResolverGit, DotSegmentsAreRemovedBeforeWalking) {
    initRepository("app");
    tree.makeFolder("app/a/b");

    // The path reduces to app/a/b. The expected root is the clean spelling, without any of the
    // dots or the final slash.
    auto project = resolver.resolve(at("app/./a/../a/b/"), t0);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->root, at("app"));
}

// --- branch labels from hand-written HEAD files ---

struct HeadCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char *title;
    std::string head;
    std::string label;
};

class ProjectResolverHead : public ProjectResolverTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(ProjectResolverHead, LabelFromHead) {
    // No commondir is written, so the repository has to be the folder itself whatever HEAD
    // contains.
    fakeGitFolder("repo", GetParam().head);
    auto project = resolver.resolve(at("repo"), t0);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->worktree, GetParam().label);
    EXPECT_EQ(project->repository, at("repo"));
}

// Surrounding blanks are cut first. A refs/heads/ reference then gives the rest of its name,
// slashes included, and other text gives its first eight code points: the tag reference becomes
// "ref: ref", and nine two-byte letters become eight, 16 bytes. Empty or invalid text gives
// "worktree". The reference in the cap cases is 20 characters long, so the padding makes exactly
// 8192 bytes, which are accepted, and 8193, which are refused even though the extra byte is a
// blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectResolverHead,
    ::testing::Values(HeadCase{"Branch", "ref: refs/heads/main\n", "main"},
                      HeadCase{"BranchWithSlash", "ref: refs/heads/feature/login\n", "feature/login"},
                      HeadCase{"SurroundingBlanks", "  ref: refs/heads/dev \r\n\n", "dev"},
                      HeadCase{"DetachedCommit", "0123456789abcdef0123456789abcdef01234567\n", "01234567"},
                      HeadCase{"OtherRefIsNotABranch", "ref: refs/tags/v1\n", "ref: ref"},
                      HeadCase{"ShortText", "abc\n", "abc"},
                      HeadCase{"EightCodePointsNotBytes",
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                               "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
                      HeadCase{"Empty", "", "worktree"}, HeadCase{"OnlyBlanks", " \n\t\n", "worktree"},
                      HeadCase{"InvalidUtf8", "ref: refs/heads/\xFF\xFE\n", "worktree"},
                      HeadCase{"AtCap", "ref: refs/heads/main" + std::string(8192 - 20, ' '), "main"},
                      HeadCase{"OverCap", "ref: refs/heads/main" + std::string(8193 - 20, ' '), "worktree"}),
    [](const auto &info) { return std::string(info.param.title); });

// A .git folder is enough to make a repository. An absent HEAD costs the label, not the project.
TEST_F(ProjectResolverTest, MissingHeadGivesWorktree) {
    tree.makeFolder("repo/.git");
    EXPECT_EQ(resolver.resolve(at("repo"), t0), gitProject(at("repo"), at("repo"), "worktree"));
}

// --- .git files and commondir written by hand ---

using ProjectResolverGitFile = ProjectResolverTest;

// The gitdir path starts from w and leads to main/.git/worktrees/w. From there commondir goes up
// two levels to main/.git, whose parent is the repository. The label comes from the HEAD in the
// worktree's own git folder, hence "topic" and not "main".
TEST_F(ProjectResolverGitFile, RelativeGitdirResolvesAgainstTheWorktree) {
    fakeGitFolder("main");
    tree.write("main/.git/worktrees/w/HEAD", "ref: refs/heads/topic\n");
    tree.write("main/.git/worktrees/w/commondir", "../..\n");
    tree.write("w/.git", "gitdir: ../main/.git/worktrees/w\n");

    EXPECT_EQ(resolver.resolve(at("w"), t0), gitProject(at("w"), at("main"), "topic"));
}

// This git folder has no commondir, the layout git uses for submodules. The repository therefore
// remains sub, although its data lies elsewhere.
TEST_F(ProjectResolverGitFile, AbsoluteGitdirIsUsedUnchanged) {
    tree.write("store/modules/sub/HEAD", "ref: refs/heads/lib\n");
    tree.write("sub/.git", "gitdir: " + at("store/modules/sub") + "\n");

    EXPECT_EQ(resolver.resolve(at("sub"), t0), gitProject(at("sub"), at("sub"), "lib"));
}

// The contents "pad" and "bad" are keywords that the test replaces, because the real text needs
// the fixture's path, unknown when the cases are listed.
struct GitFileCase {
    const char *title;
    std::string content;
};

class ProjectResolverBadGitFile : public ProjectResolverTest, public ::testing::WithParamInterface<GitFileCase> {};

// The named git folder is valid, so following it would change repository and label.
TEST_P(ProjectResolverBadGitFile, FallsBackToOwnGitPath) {
    fakeGitFolder("main");
    tree.write("main/.git/worktrees/w/HEAD", "ref: refs/heads/topic\n");
    tree.write("main/.git/worktrees/w/commondir", "../..\n");
    std::string gitdir = "gitdir: " + at("main/.git/worktrees/w") + "\n";
    std::string content = GetParam().content;
    // Both variants begin with a correct gitdir line, so one can be refused only for its size and
    // the other only for its encoding: the byte FF cannot occur in UTF-8.
    if (content == "pad")
        content = gitdir + std::string(1 << 20, '\n');
    else if (content == "bad")
        content = gitdir + "\xFF";
    tree.write("w/.git", content);

    // A regular .git file ends the walk even when its content is useless. The folder counts as its
    // own repository, and with no git folder to read a HEAD from, the label is the fallback.
    EXPECT_EQ(resolver.resolve(at("w"), t0), gitProject(at("w"), at("w"), "worktree"));
}

// The path in NoPrefix would lead to the valid git folder, so the absent "gitdir:" is the sole
// reason to refuse it.
INSTANTIATE_TEST_SUITE_P(Cases, ProjectResolverBadGitFile,
                         ::testing::Values(GitFileCase{"OneMegabyte", "pad"}, GitFileCase{"InvalidUtf8", "bad"},
                                           GitFileCase{"NoPrefix", "../main/.git/worktrees/w\n"},
                                           GitFileCase{"Empty", ""}),
                         [](const auto &info) { return std::string(info.param.title); });

// --- markers without git ---

class ProjectResolverMarker : public ProjectResolverTest, public ::testing::WithParamInterface<const char *> {};

// The marker is empty and two levels above the start: its presence counts, not its content.
TEST_P(ProjectResolverMarker, MarkerFileMakesLocalProject) {
    tree.write(std::string("proj/") + GetParam(), "");
    tree.makeFolder("proj/src/lib");
    EXPECT_EQ(resolver.resolve(at("proj/src/lib"), t0), localProject(at("proj")));
}

INSTANTIATE_TEST_SUITE_P(Markers, ProjectResolverMarker,
                         ::testing::Values("package.json", "Package.swift", "Cargo.toml", "pyproject.toml", "go.mod",
                                           "Gemfile"),
                         [](const auto &info) {
                             // GoogleTest does not accept dots in parameter names, so "go.mod"
                             // becomes "go_mod".
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

using ProjectResolverMarkers = ProjectResolverTest;

// A folder with a marker's name is as good as a file.
TEST_F(ProjectResolverMarkers, MarkerFolderCounts) {
    tree.makeFolder("proj/Package.swift");
    tree.makeFolder("proj/src");
    EXPECT_EQ(resolver.resolve(at("proj/src"), t0), localProject(at("proj")));
}

// Both outer and outer/inner hold a marker. Without git the first one met on the way up is kept.
TEST_F(ProjectResolverMarkers, NearestMarkerFolderWins) {
    tree.write("outer/package.json", "{}");
    tree.write("outer/inner/go.mod", "");
    tree.makeFolder("outer/inner/cmd/tool");
    EXPECT_EQ(resolver.resolve(at("outer/inner/cmd/tool"), t0), localProject(at("outer/inner")));
}

TEST_F(ProjectResolverMarkers, NoMarkerGivesAbsent) {
    tree.makeFolder("plain/folder");
    EXPECT_EQ(resolver.resolve(at("plain/folder"), t0), std::nullopt);
    // A folder that does not exist is no error; it has no project either.
    EXPECT_EQ(resolver.resolve(at("does/not/exist"), t0), std::nullopt);
}

// --- where the walk stops ---

using ProjectResolverWalk = ProjectResolverTest;

// The home folder holds both a repository and a marker here, so an absent result comes from where
// the walk starts, not from a lack of things to find.
TEST_F(ProjectResolverWalk, HomeAndRootAreAbsent) {
    tree.write("package.json", "{}");
    fakeGitFolder(".");
    EXPECT_EQ(resolver.resolve(base, t0), std::nullopt);
    EXPECT_EQ(resolver.resolve(base + "/", t0), std::nullopt);
    EXPECT_EQ(resolver.resolve("/", t0), std::nullopt);
}

// Starting below home must give the same answer as starting at it: the walk ends before looking
// into home.
TEST_F(ProjectResolverWalk, HomeFolderItselfIsNeverExamined) {
    tree.write("package.json", "{}");
    tree.makeFolder("notes/drafts");
    EXPECT_EQ(resolver.resolve(at("notes/drafts"), t0), std::nullopt);
}

// The repository lies above this narrower home. From notes the walk ends at home and does not
// reach it; from elsewhere, a sibling of home, nothing stops it earlier.
TEST_F(ProjectResolverWalk, NothingAboveHomeIsExamined) {
    fakeGitFolder("outer");
    tree.makeFolder("outer/home/notes");
    ProjectResolver homed(at("outer/home"));
    EXPECT_EQ(homed.resolve(at("outer/home/notes"), t0), std::nullopt);
    // Outside that home the same repository is found.
    tree.makeFolder("outer/elsewhere");
    EXPECT_EQ(homed.resolve(at("outer/elsewhere"), t0), gitProject(at("outer"), at("outer"), "main"));
}

// $HOME as people write it: the walk stops at the home folder however it is
// spelled, so a dotfiles repository or a package.json there is no project.
class HomeNormalized : public ProjectResolverTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(HomeNormalized, SameProjectsAsTheCleanForm) {
    fakeGitFolder(".");
    tree.write("package.json", "{}");
    tree.makeFolder("notes/drafts");
    tree.write("code/app/Cargo.toml", "");
    std::string spelled = GetParam();
    // This first value serves the "leadingSlashes" case, which has no branch below: "/tmp/x"
    // becomes "//tmp/x".
    std::string home = base.substr(0, 1) + "/" + base.substr(1); // "//" in front of the first name
    // For a base of "/tmp/x" the three branches give "/tmp/x/", "/tmp//x" and "/tmp/./x/.".
    if (spelled == "trailingSlash")
        home = base + "/";
    else if (spelled == "doubledSlash")
        home = base.substr(0, base.rfind('/')) + "//" + base.substr(base.rfind('/') + 1);
    else if (spelled == "dotSegment")
        home = base.substr(0, base.rfind('/')) + "/./" + base.substr(base.rfind('/') + 1) + "/.";
    // Has to be set before the resolver without an argument is built below, since that one is
    // expected to take its home from the environment.
    ScopedEnv environment("HOME", home.c_str());
    EXPECT_EQ(homeFolder(), base);
    ProjectResolver fromEnvironment;
    EXPECT_EQ(fromEnvironment.resolve(at("notes/drafts"), t0), std::nullopt) << home;
    EXPECT_EQ(fromEnvironment.resolve(base, t0), std::nullopt) << home;
    // Guards against a home match that is too wide: a project below home is still found.
    EXPECT_EQ(fromEnvironment.resolve(at("code/app"), t0), localProject(at("code/app"))) << home;
    // A home passed to the constructor needs the same clean-up as one from the environment.
    ProjectResolver given(home);
    EXPECT_EQ(given.resolve(at("notes/drafts"), t0), std::nullopt) << home;
}

INSTANTIATE_TEST_SUITE_P(, HomeNormalized,
                         ::testing::Values("trailingSlash", "doubledSlash", "dotSegment", "leadingSlashes"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_F(ProjectResolverWalk, PluginCacheFoldersAreAbsent) {
    for (std::string agent : {".claude", ".codex"}) {
        std::string folder = "u/" + agent + "/plugins/cache/tool/1.0";
        // The folder has both git data and a marker, so its path alone can make the result absent.
        // The agent folder lies under u, which shows that it need not be directly in home.
        fakeGitFolder(folder);
        tree.write(folder + "/package.json", "{}");
        tree.makeFolder(folder + "/src");
        EXPECT_EQ(resolver.resolve(at(folder), t0), std::nullopt) << agent;
        EXPECT_EQ(resolver.resolve(at(folder + "/src"), t0), std::nullopt) << agent;
    }
    // Not a cache folder: the plug-in's own source is a project.
    fakeGitFolder("u/.claude/plugins/mine");
    EXPECT_TRUE(resolver.resolve(at("u/.claude/plugins/mine"), t0));
}

// From nested(29) the walk looks at d29 down to d1, which is 29 folders, and then at repo as the
// thirtieth. One level deeper, repo would be the thirty-first and is not reached.
TEST_F(ProjectResolverWalk, StartFolderAndTwentyNineAncestorsAreExamined) {
    fakeGitFolder("repo");
    tree.makeFolder("repo" + nested(30));
    EXPECT_EQ(resolver.resolve(at("repo" + nested(29)), t0), gitProject(at("repo"), at("repo"), "main"));
    EXPECT_EQ(resolver.resolve(at("repo" + nested(30)), t0), std::nullopt);
}

// The same limit of thirty folders holds for markers, so the search for them cannot go further
// than the one for git.
TEST_F(ProjectResolverWalk, MarkerDepthLimit) {
    tree.write("proj/Gemfile", "");
    tree.makeFolder("proj" + nested(30));
    EXPECT_EQ(resolver.resolve(at("proj" + nested(29)), t0), localProject(at("proj")));
    EXPECT_EQ(resolver.resolve(at("proj" + nested(30)), t0), std::nullopt);
}

// --- the cache ---

using ProjectResolverCache = ProjectResolverTest;

// The lifetime counts from the discovery. The calls at 29 and 29.999 seconds do not renew it,
// otherwise the one at exactly 30 would still answer from the cache.
TEST_F(ProjectResolverCache, EntryLivesLessThanThirtySeconds) {
    tree.makeFolder("proj/src");
    std::string path = at("proj/src");
    EXPECT_EQ(resolver.resolve(path, t0), std::nullopt);
    fakeGitFolder("proj");
    EXPECT_EQ(resolver.resolve(path, t0 + 29), std::nullopt) << "an absent result is cached";
    EXPECT_EQ(resolver.resolve(path, t0 + 29.999), std::nullopt);
    EXPECT_EQ(resolver.resolve(path, t0 + 30), gitProject(at("proj"), at("proj"), "main"));
}

// Within the lifetime the answer comes from memory, so a repository that was deleted meanwhile is
// still reported.
TEST_F(ProjectResolverCache, FoundProjectIsCachedToo) {
    fakeGitFolder("proj");
    std::string path = at("proj");
    ASSERT_TRUE(resolver.resolve(path, t0));
    fs::remove_all(at("proj/.git"));
    EXPECT_TRUE(resolver.resolve(path, t0 + 29));
    EXPECT_EQ(resolver.resolve(path, t0 + 30), std::nullopt);
}

// The discovery at t0 + 30 stores a new date. At t0 + 59 the entry is 29 seconds old and still
// serves; counted from t0 it would have expired and the deleted repository would be missed.
TEST_F(ProjectResolverCache, RediscoveryRestartsTheLifetime) {
    tree.makeFolder("proj");
    std::string path = at("proj");
    resolver.resolve(path, t0);
    fakeGitFolder("proj");
    ASSERT_TRUE(resolver.resolve(path, t0 + 30));
    fs::remove_all(at("proj/.git"));
    EXPECT_TRUE(resolver.resolve(path, t0 + 59));
    EXPECT_EQ(resolver.resolve(path, t0 + 60), std::nullopt);
}

// An entry dated later than the call has a negative age. It must not count as young, or a clock
// set back would keep it alive for as long as the clock lags.
TEST_F(ProjectResolverCache, ClockSetBackRediscovers) {
    tree.makeFolder("proj");
    std::string path = at("proj");
    EXPECT_EQ(resolver.resolve(path, t0), std::nullopt);
    fakeGitFolder("proj");
    EXPECT_TRUE(resolver.resolve(path, t0 - 1));
}

// The two spellings name one folder but get separate entries. The new spelling looks at the disk
// and finds the repository, while the old one keeps its absent result.
TEST_F(ProjectResolverCache, KeyedByPathAsPassed) {
    tree.makeFolder("proj");
    resolver.resolve(at("proj"), t0);
    fakeGitFolder("proj");
    EXPECT_TRUE(resolver.resolve(at("proj/"), t0 + 1));
    EXPECT_EQ(resolver.resolve(at("proj"), t0 + 1), std::nullopt);
    EXPECT_EQ(resolver.cacheSize(), 2u);
}

TEST_F(ProjectResolverCache, InvalidateEmptiesTheCache) {
    tree.makeFolder("proj");
    resolver.resolve(at("proj"), t0);
    fakeGitFolder("proj");
    // The entry is a second old at the next call, so without this the absent result would still be
    // served.
    resolver.invalidate();
    EXPECT_EQ(resolver.cacheSize(), 0u);
    EXPECT_TRUE(resolver.resolve(at("proj"), t0 + 1));
}

// The first path and 2000 missing ones make 2001 entries, which are still kept: the size is
// checked before a new entry is added. The next new path finds more than 2000, empties the cache
// and stores itself, leaving one.
TEST_F(ProjectResolverCache, EmptiedWhenItHoldsMoreThanTwoThousand) {
    tree.makeFolder("proj");
    std::string first = at("proj");
    resolver.resolve(first, t0);
    for (int index = 1; index < 2001; ++index)
        resolver.resolve(at("missing/" + std::to_string(index)), t0);
    EXPECT_EQ(resolver.cacheSize(), 2001u);

    resolver.resolve(at("missing/last"), t0);
    EXPECT_EQ(resolver.cacheSize(), 1u);

    // The first entry went with the rest.
    fakeGitFolder("proj");
    // The old absent entry would still be within its lifetime, so finding the repository proves
    // that it is gone.
    EXPECT_TRUE(resolver.resolve(first, t0 + 1));
}

// --- hostile files: none may block or be read past the cap ---

using ProjectResolverHostile = ProjectResolverTest;

// Each HEAD fails in its own way: the FIFO would block, /dev/zero has no end, the sparse file is
// too big and the folder cannot be read as a file. In each case the repository is still recognized
// and just the label falls back.
TEST_F(ProjectResolverHostile, HeadThatIsNotASmallRegularFileGivesWorktree) {
    tree.makeFolder("fifo/.git");
    makeFifo("fifo/.git/HEAD");
    tree.makeFolder("zero/.git");
    tree.makeLink("zero/.git/HEAD", "/dev/zero");
    tree.write("sparse/.git/HEAD", "ref: refs/heads/main\n");
    // Grows the file to 100 MiB, mostly without using disk space. It still begins with a valid
    // reference, so reading just the start and ignoring the size could wrongly give "main".
    fs::resize_file(at("sparse/.git/HEAD"), 100u << 20);
    tree.makeFolder("folder/.git/HEAD");

    for (std::string name : {"fifo", "zero", "sparse", "folder"})
        EXPECT_EQ(resolver.resolve(at(name), t0), gitProject(at(name), at(name), "worktree")) << name;
}

// An unusable commondir is treated like an absent one. HEAD is still read, so the label stays
// "topic" and does not fall back.
TEST_F(ProjectResolverHostile, CommondirThatIsNotARegularFileLeavesRepository) {
    fakeGitFolder("zero", "ref: refs/heads/topic\n");
    tree.makeLink("zero/.git/commondir", "/dev/zero");
    fakeGitFolder("fifo", "ref: refs/heads/topic\n");
    makeFifo("fifo/.git/commondir");

    for (std::string name : {"zero", "fifo"})
        EXPECT_EQ(resolver.resolve(at(name), t0), gitProject(at(name), at(name), "topic")) << name;
}

TEST_F(ProjectResolverHostile, GitFileLinkedToDeviceIsPassedOver) {
    fakeGitFolder("repo");
    tree.makeLink("repo/sub/.git", "/dev/zero");
    EXPECT_EQ(resolver.resolve(at("repo/sub"), t0), gitProject(at("repo"), at("repo"), "main"));
}

// After the unusable .git is passed over, the same folder still has to be checked for markers.
TEST_F(ProjectResolverHostile, GitFifoIsPassedOverForAMarker) {
    tree.write("proj/package.json", "{}");
    makeFifo("proj/.git");
    EXPECT_EQ(resolver.resolve(at("proj"), t0), localProject(at("proj")));
}

// The link exists but its target does not, so it counts as no .git at all.
TEST_F(ProjectResolverHostile, DanglingGitLinkIsPassedOver) {
    tree.write("proj/pyproject.toml", "");
    tree.makeLink("proj/.git", at("nowhere"));
    EXPECT_EQ(resolver.resolve(at("proj"), t0), localProject(at("proj")));
}

// A FIFO does not count as a marker although a folder does, so the walk goes on to outer.
TEST_F(ProjectResolverHostile, MarkerFifoIsPassedOver) {
    tree.write("outer/package.json", "{}");
    makeFifo("outer/inner/package.json");
    EXPECT_EQ(resolver.resolve(at("outer/inner"), t0), localProject(at("outer")));
}

// The repository is the folder that holds the link, not the place in store to which it leads.
TEST_F(ProjectResolverHostile, GitLinkToFolderIsFollowed) {
    tree.write("store/repo.git/HEAD", "ref: refs/heads/main\n");
    tree.makeLink("repo/.git", at("store/repo.git"));
    EXPECT_EQ(resolver.resolve(at("repo"), t0), gitProject(at("repo"), at("repo"), "main"));
}

} // namespace
} // namespace caldrix
