// What the project scope of the storage page derives from a scan, its filter
// and search, and the published processes; no widgets.

#include "app/storage/views/ProjectStorageItems.h"

#include "core/base/DataFolder.h"
#include "core/base/LocaleNumbers.h"
#include "core/text/TranslationCatalog.h"
#include "StorageMapFixtures.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using namespace mapfixtures;
namespace items = ProjectStorageItems;

// The fixture shares its name with the namespace under test, which it hides from here on, so the
// tests reach that namespace through the alias items. Derived fixtures take the locale override
// from here.
class ProjectStorageItems : public ::testing::Test {
protected:
    // Fixes number formatting for the test whatever the locale of the machine. Expected texts such
    // as 1.5 MB depend on the decimal point.
    void SetUp() override { localeNumbers::setLocaleOverride("en_US"); }
    // Clears the override after each test, so a later test in the same process does not inherit
    // en_US.
    void TearDown() override { localeNumbers::setLocaleOverride(std::nullopt); }
};

// Sets just the path, the owning project and the size; the other fields keep their defaults. The
// path is built below projectPath, so "/srv/tools" gives "/srv/tools/node_modules".
StorageCandidate candidate(const std::string &projectPath, std::uint64_t bytes) {
    StorageCandidate made;
    made.path = projectPath + "/node_modules";
    made.projectPath = projectPath;
    made.bytes = bytes;
    return made;
}

// web (Codex, main, with something to review), api (two Conductor members),
// tools (an added folder).
std::vector<StorageFamily> sampleFamilies() {
    StorageProject web = project("/home/me/code/web", 5 * gigabyte, "main", "Codex");
    // Web is the one sample project with a candidate, which is why the toReview rows expect web or
    // nothing.
    web.candidates = {candidate(web.path, gigabyte)};
    // The branches of the two api members differ, so a search for "feature" matches just one of
    // them and shows that one match keeps the whole family.
    StorageProject api = project("/home/me/conductor/api", 3 * gigabyte, "feature", "Conductor", true);
    StorageProject apiMain = project("/home/me/conductor/api-main", 2 * gigabyte, "main", "Conductor");
    // The branch is "trunk" and the source is "Added folder", so neither a search for "main" nor
    // the aiWorktrees filter lets tools through.
    StorageProject tools = project("/srv/tools", gigabyte, "trunk", "Added folder");
    return {family("web", {web}), family("api", {api, apiMain}), family("tools", {tools})};
}

// Each table row prints as its name.
template <class Case>
requires requires(const Case &row) {
    // Limits the printer to types with a name member, so the template does not take over the
    // printing of other values in this namespace.
    row.name;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// row types. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

// Keeps the order of the families, so comparing the result checks the order as well as which
// families passed.
std::vector<std::string> familyIdsOf(const std::vector<StorageFamily> &families) {
    std::vector<std::string> ids;
    for (const StorageFamily &each : families)
        ids.push_back(each.id);
    return ids;
}

// One search and filter combination. The ids in expected must stand in the order of
// sampleFamilies, because the comparison is between whole vectors.
struct FilterCase {
    const char *name;
    std::string filter;
    std::string query;
    std::vector<std::string> expected;
};

class ProjectStorageItemsFilter : public ProjectStorageItems, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ProjectStorageItemsFilter, KeepsWholeFamiliesThatPassSearchAndFilter) {
    const FilterCase &row = GetParam();
    // The false says that no scan is running, so the families come back in the order given: web,
    // api, tools.
    EXPECT_EQ(familyIdsOf(items::items(sampleFamilies(), false, row.filter, row.query)), row.expected);
}

// "b ma" matches because the end of "web" and the start of "main" meet across one space in the
// joined text. " web " matches nothing, as no text has a space on both sides of that word. With
// aiWorktrees and "main", api stays through its second member. With toReview and "api" the search
// passes but the filter does not, so the result is empty.
INSTANTIATE_TEST_SUITE_P(ProjectStorageItems, ProjectStorageItemsFilter,
                         ::testing::Values(
                             // The joined text always holds spaces, and the query is never trimmed.
                             FilterCase{"spaceKeepsEvery", items::allProjects, " ", {"web", "api", "tools"}},
                             FilterCase{"acrossNameAndBranch", items::allProjects, "b ma", {"web"}},
                             FilterCase{"ignoresCase", items::allProjects, "WEB", {"web"}},
                             FilterCase{"oneMemberKeepsFamily", items::allProjects, "feature", {"api"}},
                             FilterCase{"matchesPath", items::allProjects, "/srv/", {"tools"}},
                             FilterCase{"untrimmedMisses", items::allProjects, " web ", {}},
                             FilterCase{"toReviewDropsZero", items::toReview, "", {"web"}},
                             FilterCase{"agentSourcesOnly", items::aiWorktrees, "", {"web", "api"}},
                             FilterCase{"unknownFilterShowsAll", "Something else", "", {"web", "api", "tools"}},
                             FilterCase{"filterAndSearchCombine", items::aiWorktrees, "main", {"web", "api"}},
                             FilterCase{"filterAndSearchBothNeeded", items::toReview, "api", {}}),
                         [](const auto &info) { return std::string(info.param.name); });

// The aiWorktrees filter compares the source label as it is written: "conductor" in lower case is
// left out, though the text search ignores case. Claude Code and Cursor pass, while an added
// folder does not.
TEST_F(ProjectStorageItems, AgentSourcesAreExactLabels) {
    std::vector<StorageFamily> families = {family("lower", {project("/p/lower", gigabyte, "main", "conductor")}),
                                           family("added", {project("/p/added", gigabyte, "main", "Added folder")}),
                                           family("claude", {project("/p/claude", gigabyte, "main", "Claude Code")}),
                                           family("cursor", {project("/p/cursor", gigabyte, "main", "Cursor")})};
    EXPECT_EQ(familyIdsOf(items::items(families, false, items::aiWorktrees, "")),
              (std::vector<std::string>{"claude", "cursor"}));
}

TEST_F(ProjectStorageItems, IdOrderWhileScanningAndTheScansOrderAfter) {
    // The input is b, c, a, which is not id order. The first call must therefore sort by id to
    // give a, b, c, and the second must leave the order alone to give b, c, a.
    std::vector<StorageFamily> families = {family("b", {project("/p/b", 3 * gigabyte)}),
                                           family("c", {project("/p/c", 2 * gigabyte)}),
                                           family("a", {project("/p/a", gigabyte)})};
    EXPECT_EQ(familyIdsOf(items::items(families, true, items::allProjects, "")),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(familyIdsOf(items::items(families, false, items::allProjects, "")),
              (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(ProjectStorageItems, MembersLargestFirstTiesByPath) {
    // The input order is small, z, a. Size moves the two projects of 2 GB ahead of small, and the
    // tie between them is settled by path, so /p/a comes before /p/z.
    StorageFamily group =
        family("g", {project("/p/small", gigabyte), project("/p/z", 2 * gigabyte), project("/p/a", 2 * gigabyte)});
    std::vector<std::string> paths;
    for (const StorageProject &member : items::orderedMembers(group))
        paths.push_back(member.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/p/a", "/p/z", "/p/small"}));
}

// One state of the page with the title and message it should show. The withProjects flag matters
// to the message alone, since emptyTitle is not given the scan.
struct EmptyCase {
    const char *name;
    std::string query;
    std::string filter;
    bool scanning;
    bool withProjects;
    std::string title;
    std::string message;
};

class ProjectStorageItemsEmpty : public ProjectStorageItems, public ::testing::WithParamInterface<EmptyCase> {};

// Several reasons for an empty page can hold at once, and the rows fix which one wins. A search or
// a filter goes before a running scan, as searchWhileScanning shows, and a running scan goes
// before the texts about finished results.
TEST_P(ProjectStorageItemsEmpty, FirstRowThatApplies) {
    const EmptyCase &row = GetParam();
    // Starts without projects. A single project is enough to move the message from the discovery
    // hint to the one about unmeasured folders.
    StorageScan scan;
    if (row.withProjects)
        scan.projects = {project("/p/a", gigabyte)};
    EXPECT_EQ(items::emptyTitle(row.query, row.filter, row.scanning), row.title);
    EXPECT_EQ(items::emptyMessage(row.query, row.filter, row.scanning, scan), row.message);
}

const std::string nothingHere = "Nothing here.";
const std::string tryAnother = "Try another search or show all projects.";
// Expected in two places: for a finished scan that found no projects, and for no scan at all.
const std::string discovered = "Conductor, Codex and Cursor worktrees are discovered automatically. Add your "
                               "projects folder to look elsewhere.";

INSTANTIATE_TEST_SUITE_P(
    ProjectStorageItems, ProjectStorageItemsEmpty,
    ::testing::Values(EmptyCase{"search", "x", items::allProjects, false, true, nothingHere, tryAnother},
                      EmptyCase{"filter", "", items::toReview, false, true, nothingHere, tryAnother},
                      EmptyCase{"searchWhileScanning", "x", items::allProjects, true, true, nothingHere, tryAnother},
                      EmptyCase{"scanning", "", items::allProjects, true, false, "Measuring the first folders\u2026",
                                "The map fills in as the scan runs."},
                      EmptyCase{"scanWithProjects", "", items::allProjects, false, true, "No measured space here.",
                                "Unmeasured folders are listed in List view."},
                      EmptyCase{"scanWithoutProjects", "", items::allProjects, false, false, "No measured space here.",
                                discovered}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProjectStorageItems, NoScanNamesTheAgentFolders) {
    // A missing scan must give the same text as a scan without projects, so emptyMessage has to
    // accept nullopt.
    EXPECT_EQ(items::emptyMessage("", items::allProjects, false, std::nullopt), discovered);
}

TEST_F(ProjectStorageItems, CountsTheWholeScanAndStatusNamesTheTime) {
    StorageScan scan;
    // Just the first project is a worktree. Clearing its flag below takes the count from 1 to 0
    // and nothing else changes.
    scan.projects = {project("/p/a", gigabyte, "main", "Codex", true), project("/p/b", gigabyte)};
    // Both projects get the same repository, which puts them in one group. Their paths alone, /p/a
    // and /p/b, would not relate them.
    scan.projects[0].repository = "/p/repo";
    scan.projects[1].repository = "/p/repo";
    EXPECT_EQ(items::countsText(scan), "1 group \u00B7 1 worktree");
    scan.projects[0].worktree = false;
    // Zero takes the plural form "worktrees", while one takes the singular.
    EXPECT_EQ(items::countsText(scan), "1 group \u00B7 0 worktrees");

    // The time is passed in during a scan as well, but the text leaves it out until the scan has
    // ended.
    EXPECT_EQ(items::statusText(true, Date::fromUnix(1767623400), "en_US", "Europe/Prague"),
              "Scanning \u00B7 No automatic cleanup");
    // 14:30 UTC on 5 January 2026; Prague is an hour ahead in winter.
    EXPECT_EQ(items::statusText(false, Date::fromUnix(1767623400), "en_US", "Europe/Prague"),
              "Scanned 3:30\u202FPM \u00B7 No automatic cleanup");
}

// One process checked against the project at /a/b. An empty cwd stands for a process whose working
// folder is not known, which leaves the executable's path to decide.
struct ActiveCase {
    const char *name;
    std::string executable;
    std::optional<std::string> cwd;
    bool expected;
};

class ProjectStorageItemsActive : public ProjectStorageItems, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(ProjectStorageItemsActive, PathIsTheProjectOrBelowIt) {
    const ActiveCase &row = GetParam();
    ProcessSample process;
    process.executable = row.executable;
    process.cwd = row.cwd;
    // The braces make a list of one process, so the answer depends on this row alone.
    EXPECT_EQ(items::active(project("/a/b", gigabyte), {process}), row.expected);
}

// siblingPrefix guards the folder boundary: "/a/bc" starts with the letters of "/a/b" but is not
// below it, so a plain prefix test would wrongly report it as active. executableInside has no cwd
// and still counts, so either path is enough.
INSTANTIATE_TEST_SUITE_P(ProjectStorageItems, ProjectStorageItemsActive,
                         ::testing::Values(ActiveCase{"cwdInside", "/usr/bin/node", "/a/b/src", true},
                                           ActiveCase{"cwdIsProject", "/usr/bin/node", "/a/b", true},
                                           ActiveCase{"siblingPrefix", "/usr/bin/node", "/a/bc", false},
                                           ActiveCase{"executableInside", "/a/b/bin/server", std::nullopt, true},
                                           ActiveCase{"neither", "/usr/bin/node", "/tmp", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProjectStorageItems, NoProcessesIsNotActive) {
    EXPECT_FALSE(items::active(project("/a/b", gigabyte), {}));
}

TEST_F(ProjectStorageItems, LiveProjectsHoldEachProjectOnce) {
    // The last sample, none, keeps an empty project and must add nothing to the result.
    ProcessSample first, second, third, none;
    first.project = Project("/a/b", std::nullopt, "b", "main");
    second.project = Project("/a/b", std::nullopt, "b", "main");
    // The same root on another branch counts as another project. Of the four samples, two are
    // equal, one differs by branch and one has no project, which gives 2.
    third.project = Project("/a/b", std::nullopt, "b", "feature");
    EXPECT_EQ(items::liveProjects({first, second, third, none}).size(), 2u);
}

// A path and a home folder, with the text expected after shortening. The expected text equals path
// in the rows where home must not be replaced.
struct HomeCase {
    const char *name;
    std::string path;
    std::string home;
    std::string expected;
};

class ProjectStorageItemsHome : public ProjectStorageItems, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(ProjectStorageItemsHome, OnlyALeadingHomeFolderIsShortened) {
    EXPECT_EQ(homeAbbreviated(GetParam().path, GetParam().home), GetParam().expected);
}

// "/home/meg/x" begins with the letters of "/home/me" but lies in another folder, so it stays
// whole. A home of "/" shortens nothing, although every absolute path lies below it.
INSTANTIATE_TEST_SUITE_P(ProjectStorageItems, ProjectStorageItemsHome,
                         ::testing::Values(HomeCase{"below", "/home/me/.codex/worktrees", "/home/me",
                                                    "~/.codex/worktrees"},
                                           HomeCase{"home", "/home/me", "/home/me", "~"},
                                           HomeCase{"longerName", "/home/meg/x", "/home/me", "/home/meg/x"},
                                           HomeCase{"notLeading", "/data/home/me/x", "/home/me", "/data/home/me/x"},
                                           HomeCase{"rootHome", "/home/me/x", "/", "/home/me/x"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The file date is given as seconds before fixedNow, so no row depends on the real clock.
struct ChangedCase {
    const char *name;
    double secondsBefore;
    std::string locale;
    std::string expected;
};

class ProjectStorageItemsChanged : public ProjectStorageItems, public ::testing::WithParamInterface<ChangedCase> {};

// Monday 5 January 2026, 14:30 UTC.
const Date fixedNow = Date::fromUnix(1767623400);

TEST_P(ProjectStorageItemsChanged, NamesTheLargestUnitThatDiffers) {
    const ChangedCase &row = GetParam();
    StorageProject changed = project("/p/a", gigabyte);
    // Subtracting seconds gives the earlier date: 86400 leads to 4 January at 14:30 UTC, which is
    // yesterday in Prague too.
    changed.lastModified = fixedNow - row.secondsBefore;
    EXPECT_EQ(items::changedText(changed, fixedNow, row.locale, "Europe/Prague"), row.expected);
}

// 10800 seconds before 14:30 UTC is 11:30 on the same day, so that row counts hours and not days.
// The Czech row has just the relative part in Czech; the words "Files changed" are left for the
// translation catalogue.
INSTANTIATE_TEST_SUITE_P(ProjectStorageItems, ProjectStorageItemsChanged,
                         ::testing::Values(ChangedCase{"dayBefore", 86400, "en_US", "Files changed yesterday"},
                                           ChangedCase{"dayBeforeCzech", 86400, "cs_CZ", "Files changed v\u010Dera"},
                                           ChangedCase{"twoDays", 2 * 86400, "en_US", "Files changed 2 days ago"},
                                           ChangedCase{"threeHours", 3 * 3600, "en_US", "Files changed 3 hours ago"},
                                           ChangedCase{"sameSecond", 0, "en_US", "Files changed now"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A project without a modification date yields nullopt, not a text with an empty or invented date.
TEST_F(ProjectStorageItems, NoDateNoChangedText) {
    EXPECT_EQ(items::changedText(project("/p/a", gigabyte), fixedNow, "en_US"), std::nullopt);
}

TEST_F(ProjectStorageItems, ChangedTextReadsWholeInCzech) {
    // Reads the catalogue from the source tree. Binary mode hands the UTF-8 bytes to the parser
    // unchanged.
    std::ifstream stream(std::filesystem::path(CALDRIX_SOURCE_DIR) / "resources" / "cs.json", std::ios::binary);
    // The empty braces are a default-built iterator, which marks the end of the stream, so the
    // whole file goes into the string.
    const TranslationCatalog catalogue =
        TranslationCatalog::fromJson(std::string(std::istreambuf_iterator<char>(stream), {}));
    // The key already holds the Czech word for yesterday inside an English sentence, the form
    // changedText gives for cs_CZ. The catalogue must turn all of it into one Czech sentence.
    EXPECT_EQ(catalogue.translate("Files changed v\u010Dera"), "Soubory zm\u011Bn\u011Bny v\u010Dera");
}

TEST_F(ProjectStorageItems, FamilyLinesAndRowTexts) {
    StorageFamily five = family("f", {project("/p/a", gigabyte, "main", "Codex", true), project("/p/b", gigabyte),
                                      project("/p/c", 0), project("/p/d", 0), project("/p/e", 0)});
    // Marks members 2, 3 and 4 as not yet measured, leaving two of the five, hence "2/5 folders
    // measured".
    for (std::size_t at = 2; at < 5; ++at) {
        five.members[at].measured = false;
        five.members[at].partial = true;
    }
    EXPECT_EQ(items::familyStatus(five, false), "2/5 folders measured");
    // The second argument tells whether the family is open. While folders are still unmeasured the
    // progress text takes precedence, so both states read the same.
    EXPECT_EQ(items::familyStatus(five, true), "2/5 folders measured");
    // One of the five members is a worktree, so the line counts 1 and not the size of the family.
    EXPECT_EQ(items::sourcesLine(five), "Codex \u00B7 1 worktree");
    StorageFamily whole = family("g", {project("/p/a", gigabyte)});
    EXPECT_EQ(items::familyStatus(whole, false), "Combined size \u00B7 Expand to see each folder");
    EXPECT_EQ(items::familyStatus(whole, true), "Combined size");

    StorageProject shared = project("/c/shared", gigabyte, "main");
    // A project whose path equals its container stands for the files its members share, and this
    // makes its title "Shared files" in place of its branch.
    shared.container = "/c/shared";
    StorageProject member = project("/c/shared/web", gigabyte, "feature", "Conductor");
    member.container = "/c/shared";
    EXPECT_EQ(items::projectTitle(shared, true), "Shared files");
    // Inside a family the branch tells members apart, so it becomes the title. Outside one, the
    // next line expects the folder name instead.
    EXPECT_EQ(items::projectTitle(member, true), "feature");
    EXPECT_EQ(items::projectTitle(member, false), "web");
    // Units are decimal, so 1,500,000 bytes read as 1.5 MB. The flag adds the sign for "at least",
    // used when the size is not complete.
    EXPECT_EQ(items::sizeText(1'500'000, true), "\u2265 1.5\u00A0MB");
    EXPECT_EQ(items::sizeText(1'500'000, false), "1.5\u00A0MB");
}

TEST_F(ProjectStorageItems, BucketTotalsCountEveryProjectAndEveryBucket) {
    StorageScan empty;
    // An empty scan must still yield an entry for each bucket. The loop alone would pass on an
    // empty map, so the size is checked after it.
    for (const auto &[bucket, bytes] : items::bucketTotals(empty))
        EXPECT_EQ(bytes, 0u) << rawValue(bucket);
    EXPECT_EQ(items::bucketTotals(empty).size(), 4u);

    StorageScan scan;
    scan.projects = {project("/p/a", gigabyte), project("/p/b", 2 * gigabyte)};
    // An unmeasured project still counts: the files total below is 1 + 2 = 3 GB.
    scan.projects[1].measured = false;
    // Together with the 5 in the other project this would overflow. Plain unsigned addition would
    // wrap round to 4, but the total must stay at the largest value.
    scan.projects[1].buckets[StorageBucket::dependencies] = UINT64_MAX;
    scan.projects[0].buckets[StorageBucket::dependencies] = 5;
    const StorageBuckets totals = items::bucketTotals(scan);
    EXPECT_EQ(totals.at(StorageBucket::files), 3 * gigabyte);
    EXPECT_EQ(totals.at(StorageBucket::dependencies), UINT64_MAX);
    // No project was given git bytes, yet the key has to exist, because at() throws when it is
    // missing.
    EXPECT_EQ(totals.at(StorageBucket::git), 0u);
}

} // namespace
} // namespace caldrix
