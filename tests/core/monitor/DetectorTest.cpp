/*
 * Pins down how Detector classifies processes and paths from plain text: executable, name,
 * arguments, bundle identifier and folder names. Most suites pair a case struct with a table, and
 * one parameterised body runs the function on each row, so a new rule is covered by adding a row.
 * Rows share no state and may stand in any order; the order that counts is that of the rules
 * inside Detector, which some rows probe by matching two rules at once. Agents and frameworks are
 * checked first because recognising one also turns some isDevelopment rows true.
 */
#include "core/monitor/Detector.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace caldrix {
namespace {

using Arguments = std::vector<std::string>;

// Holds the package folder as part of a longer path, as a script path given to node would, so the
// match has to be made inside the argument.
constexpr const char *claudePackage = "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js";

// ---- agent ---------------------------------------------------------------

struct AgentCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits or underscores; the test framework rejects other names.
    const char *label;
    std::string name;
    // Empty when the path is unknown, and only then does the name decide.
    std::string executable;
    Arguments arguments;
    std::optional<std::string> bundleID;
    // Empty when no agent may be recognised.
    std::optional<std::string> expected;
};

// Needs no set-up, since the functions under test depend on their arguments alone.
class DetectorAgent : public testing::TestWithParam<AgentCase> {};

TEST_P(DetectorAgent, RecognisesTheAgent) {
    const AgentCase &c = GetParam();
    EXPECT_EQ(Detector::agent(c.name, c.executable, c.arguments, c.bundleID), c.expected);
}

// The rows fix three limits. The package is searched in the first four arguments, so it is found
// at index 3 and missed at index 4. Identifiers are compared without regard to case, whole for
// Codex but by containment for OpenCode and Conductor. When two rules match, the earlier one wins:
// opencode.conductor contains both words and gives OpenCode.
const AgentCase agentCases[] = {
    {"NameWithoutExecutable", "claude", "", {}, std::nullopt, "Claude Code"},
    {"ExecutableLastComponentLowerCased", "Claude", "/usr/local/bin/Claude", {}, std::nullopt, "Claude Code"},
    // The executable decides when it is known; the name is not a fallback.
    {"ExecutableWinsOverName", "claude", "/usr/bin/node", {}, std::nullopt, std::nullopt},
    {"ExecutableMustEqualNotContain", "claude-wrapper", "/usr/bin/claude-wrapper", {}, std::nullopt, std::nullopt},
    {"ClaudePackageInArguments", "node", "/usr/bin/node", {"node", claudePackage}, std::nullopt, "Claude Code"},
    {"ClaudePackageAsFourthArgument",
     "node",
     "/usr/bin/node",
     {"node", "--a", "--b", claudePackage},
     std::nullopt,
     "Claude Code"},
    {"ClaudePackageOnlyAsFifthArgument",
     "node",
     "/usr/bin/node",
     {"node", "--a", "--b", "--c", claudePackage},
     std::nullopt,
     std::nullopt},
    {"ArgumentsLowerCased",
     "node",
     "/usr/bin/node",
     {"node", "/x/@Anthropic-AI/Claude-Code/cli.js"},
     std::nullopt,
     "Claude Code"},
    {"CodexBundleWhateverTheExecutable", "Helper", "/opt/codex-desktop/helper", {}, "com.openai.codex", "Codex"},
    {"CodexBundleUpperCase", "Helper", "/opt/x/helper", {}, "COM.OpenAI.Codex", "Codex"},
    {"CodexBundleMustEqual", "Helper", "/opt/x/helper", {}, "com.openai.codex.helper", std::nullopt},
    {"CodexExecutable", "codex", "/usr/local/bin/codex", {}, std::nullopt, "Codex"},
    {"CodexPackage",
     "node",
     "/usr/bin/node",
     {"node", "/usr/lib/node_modules/@openai/codex/bin/codex.js"},
     std::nullopt,
     "Codex"},
    {"GeminiExecutable", "gemini", "/usr/bin/gemini", {}, std::nullopt, "Gemini CLI"},
    {"GeminiPackage",
     "node",
     "/usr/bin/node",
     {"node", "/lib/node_modules/@google/gemini-cli/dist/index.js"},
     std::nullopt,
     "Gemini CLI"},
    {"CursorAgentExecutable", "cursor-agent", "/usr/bin/cursor-agent", {}, std::nullopt, "Cursor"},
    {"CursorExecutable", "Cursor", "/opt/Cursor/Cursor", {}, std::nullopt, "Cursor"},
    {"CursorBundle", "app", "/opt/x/app", {}, "com.todesktop.230313mzl4w4u92", "Cursor"},
    {"OpenCodeExecutable", "opencode", "/usr/bin/opencode", {}, std::nullopt, "OpenCode"},
    {"OpenCodeBundleMixedCase", "app", "/opt/x/app", {}, "ai.OpenCode.Desktop", "OpenCode"},
    {"OpenCodeBundleUpperCase", "app", "/opt/x/app", {}, "dev.OPENCODE", "OpenCode"},
    {"ChatGPTBundle", "app", "/opt/x/app", {}, "com.openai.chat", "ChatGPT"},
    {"ClaudeDesktopBundle", "app", "/opt/x/app", {}, "com.anthropic.claudefordesktop", "Claude Desktop"},
    {"ConductorExecutable", "conductor", "/usr/bin/conductor", {}, std::nullopt, "Conductor"},
    {"ConductorBundleContains", "app", "/opt/x/app", {}, "build.Conductor.app", "Conductor"},
    // Earlier rules win over later ones.
    {"ClaudeBeforeCodexBundle", "claude", "/usr/bin/claude", {}, "com.openai.codex", "Claude Code"},
    {"CodexBeforeOpenCodeBundle", "codex", "/usr/bin/codex", {}, "ai.opencode.desktop", "Codex"},
    {"OpenCodeBeforeConductor", "app", "/opt/x/app", {}, "opencode.conductor", "OpenCode"},
    {"PlainProcess", "bash", "/usr/bin/bash", {"bash", "-l"}, std::nullopt, std::nullopt},
};

// The empty prefix leaves the suite name bare, and the lambda puts the row's label in place of a
// running number, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(, DetectorAgent, testing::ValuesIn(agentCases),
                         [](const testing::TestParamInfo<AgentCase> &info) { return std::string(info.param.label); });

// ---- framework -----------------------------------------------------------

struct FrameworkCase {
    const char *label;
    Arguments arguments;
    // Matched as well as the arguments; some rows have nothing but a name to go on.
    std::string name;
    std::optional<std::string> expected;
};

class DetectorFramework : public testing::TestWithParam<FrameworkCase> {};

TEST_P(DetectorFramework, RecognisesTheFramework) {
    const FrameworkCase &c = GetParam();
    // Arguments come first and the name second here, unlike the calls to agent and isDevelopment.
    EXPECT_EQ(Detector::framework(c.arguments, c.name), c.expected);
}

// Arguments are cut to their last path component and compared as whole words:
// /srv/app/node_modules/.bin/vite gives vite and matches, while vite.config.js and nextjs-helper
// do not. When two frameworks are present, the order of the rules decides and not that of the
// arguments, so vite with next gives Next.js both ways round. A version after next-server does not
// prevent a match.
const FrameworkCase frameworkCases[] = {
    {"VersionedNextServerName", {}, "next-server (v14.2.3)", "Next.js"},
    {"VersionedNextServerNameUpperCase", {}, "Next-Server (V15.0.1)", "Next.js"},
    {"NextServerName", {}, "next-server", "Next.js"},
    {"DjangoManagePy", {"python3", "manage.py", "runserver"}, "python3", "Django"},
    {"ViteConfigAlone", {"vite.config.js"}, "node", std::nullopt},
    {"ViteAndNext", {"vite", "next"}, "node", "Next.js"},
    {"NextAndVite", {"next", "vite"}, "node", "Next.js"},
    {"ViteInNodeModulesBin", {"node", "/srv/app/node_modules/.bin/vite"}, "node", "Vite"},
    {"ViteJs", {"node", "vite.js"}, "node", "Vite"},
    {"AstroBeforeNuxt", {"nuxi", "astro"}, "node", "Astro"},
    {"Nuxi", {"node", "nuxi", "dev"}, "node", "Nuxt"},
    {"Uvicorn", {"/usr/bin/python3", "/venv/bin/uvicorn", "main:app"}, "python3", "Uvicorn"},
    {"RailsNameLowerCased", {}, "Rails", "Rails"},
    // The name stays whole: it is not cut to its last component.
    {"NameIsNotReducedToLastComponent", {}, "/usr/bin/vite", std::nullopt},
    {"KeywordMustEqualToken", {"node", "nextjs-helper"}, "node", std::nullopt},
    {"Nothing", {}, "", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(, DetectorFramework, testing::ValuesIn(frameworkCases),
                         [](const testing::TestParamInfo<FrameworkCase> &info) {
                             // The label is turned into a std::string because the test framework
                             // expects that type from a name generator.
                             return std::string(info.param.label);
                         });

// ---- isDevelopment -------------------------------------------------------

struct DevelopmentCase {
    const char *label;
    // Also tells whether the process lies inside an application bundle, which narrows what counts
    // as development.
    std::string executable;
    std::string name;
    Arguments arguments;
    // True when the process is a known runtime, an agent or a framework, subject to the stricter
    // rule for bundles.
    bool expected;
};

class DetectorIsDevelopment : public testing::TestWithParam<DevelopmentCase> {};

TEST_P(DetectorIsDevelopment, Classifies) {
    const DevelopmentCase &c = GetParam();
    // The executable takes precedence over the name here too: bash with the name node is not
    // development.
    EXPECT_EQ(Detector::isDevelopment(c.executable, c.name, c.arguments), c.expected);
}

// Outside a bundle one sign is enough. Pythonw is no listed runtime, so it is refused alone but
// accepted with manage.py, which marks it as Django; env is accepted through vite in the same way.
// Inside a bundle node and vite no longer count, while the Cursor agent does. The interpreter in
// Python.app is accepted although its path looks like a bundle's.
const DevelopmentCase developmentCases[] = {
    {"VersionedPython", "/usr/local/bin/python3.12", "python3.12", {}, true},
    {"Pythonw", "/usr/bin/pythonw", "pythonw", {}, false},
    {"PythonwRunningDjango", "/usr/bin/pythonw", "pythonw", {"pythonw", "manage.py", "runserver"}, true},
    {"RuntimeUpperCase", "/opt/bin/Node", "Node", {}, true},
    {"LastRuntimeOfTheTable", "/usr/local/go/bin/go", "go", {}, true},
    {"RuntimeByNameWithoutExecutable", "", "cargo", {}, true},
    {"ExecutableWinsOverName", "/usr/bin/bash", "node", {}, false},
    {"AgentOutsideBundle", "/usr/local/bin/codex", "codex", {}, true},
    {"FrameworkOutsideBundle", "/usr/bin/env", "env", {"env", "vite"}, true},
    {"PlainTool", "/usr/bin/grep", "grep", {"grep", "-r", "x"}, false},
    // Inside a bundle only agents count.
    {"NodeInsideBundle", "/Applications/Foo.app/Contents/MacOS/node", "node", {}, false},
    {"FrameworkInsideBundle", "/Applications/Foo.app/Contents/MacOS/Foo", "Foo", {"Foo", "vite"}, false},
    {"CursorInsideBundle", "/Applications/Cursor.app/Contents/MacOS/Cursor", "Cursor", {}, true},
    {"PythonAppInterpreter",
     "/Library/Frameworks/Python.framework/Versions/3.12/Resources/Python.app/Contents/MacOS/Python",
     "Python",
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(, DetectorIsDevelopment, testing::ValuesIn(developmentCases),
                         [](const testing::TestParamInfo<DevelopmentCase> &info) {
                             return std::string(info.param.label);
                         });

// ---- applicationPath -----------------------------------------------------

struct ApplicationPathCase {
    const char *label;
    // The executable or folder to place; it may equal a root or lie below one.
    std::string path;
    // Candidate folders in no particular order: the nested rows are listed both ways round and
    // must give the same answer.
    std::vector<std::string> roots;
    // The root exactly as it was passed in, including a trailing slash, so a caller can look it up
    // among its own roots.
    std::optional<std::string> expected;
};

class DetectorApplicationPath : public testing::TestWithParam<ApplicationPathCase> {};

TEST_P(DetectorApplicationPath, FindsTheOutermostHoldingRoot) {
    const ApplicationPathCase &c = GetParam();
    EXPECT_EQ(Detector::applicationPath(c.path, c.roots), c.expected);
}

// A root holds a path only at a component boundary: /opt/Foo holds /opt/Foo/bin/foo but not
// /opt/Foobar/x, which a plain prefix test would accept. Of two nested holders the outer one wins.
// An empty root and a lone slash are skipped, because they would otherwise hold every absolute
// path and hide the real root.
const ApplicationPathCase applicationPathCases[] = {
    {"EqualToRoot", "/opt/Foo", {"/opt/Foo"}, "/opt/Foo"},
    {"UnderRoot", "/opt/Foo/bin/foo", {"/opt/Foo"}, "/opt/Foo"},
    {"SiblingWithCommonPrefix", "/opt/Foobar/x", {"/opt/Foo"}, std::nullopt},
    {"SiblingBesideTheHoldingRoot", "/opt/Foobar/x", {"/opt/Foo", "/opt/Foobar"}, "/opt/Foobar"},
    {"NestedOuterFirst", "/opt/Foo/lib/Bar/bar", {"/opt/Foo", "/opt/Foo/lib/Bar"}, "/opt/Foo"},
    {"NestedInnerFirst", "/opt/Foo/lib/Bar/bar", {"/opt/Foo/lib/Bar", "/opt/Foo"}, "/opt/Foo"},
    {"EmptyRootHoldsNothing", "/opt/Foo/bin/foo", {""}, std::nullopt},
    {"SlashRootHoldsNothing", "/opt/Foo/bin/foo", {"/"}, std::nullopt},
    {"SlashRootDoesNotShadowRealRoot", "/opt/Foo/bin/foo", {"/", "", "/opt/Foo"}, "/opt/Foo"},
    {"NoMatch", "/usr/bin/ls", {"/opt/Foo", "/opt/Bar"}, std::nullopt},
    {"NoRoots", "/usr/bin/ls", {}, std::nullopt},
    {"RootWithTrailingSlash", "/opt/Foo/bin/foo", {"/opt/Foo/"}, "/opt/Foo/"},
    {"RootWithTrailingSlashEqualToPath", "/opt/Foo", {"/opt/Foo/"}, "/opt/Foo/"},
    {"RootWithTrailingSlashSibling", "/opt/Foobar/x", {"/opt/Foo/"}, std::nullopt},
    {"RootLongerThanPath", "/opt", {"/opt/Foo"}, std::nullopt},
    {"CaseSensitive", "/opt/foo/bin/foo", {"/opt/Foo"}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(, DetectorApplicationPath, testing::ValuesIn(applicationPathCases),
                         [](const testing::TestParamInfo<ApplicationPathCase> &info) {
                             return std::string(info.param.label);
                         });

// ---- isInstalledPluginDirectory ------------------------------------------

struct PluginCase {
    const char *label;
    // May be absent, which must read as false just as an empty text does.
    std::optional<std::string> path;
    bool expected;
};

class DetectorPluginDirectory : public testing::TestWithParam<PluginCase> {};

TEST_P(DetectorPluginDirectory, Classifies) {
    const PluginCase &c = GetParam();
    EXPECT_EQ(Detector::isInstalledPluginDirectory(c.path), c.expected);
}

// Dot segments are resolved before the folders are compared. So plugins/x/../cache/y becomes
// plugins/cache/y and counts, while plugins/cache/../marketplaces/z becomes plugins/marketplaces/z
// and does not. The cache folder itself counts as well as what lies below it, but cache must
// follow plugins directly, under one of the two agent folders.
const PluginCase pluginCases[] = {
    {"CodexCache", "/home/u/.codex/plugins/cache", true},
    {"ClaudeCache", "/home/u/.claude/plugins/cache", true},
    {"BelowCache", "/home/u/.claude/plugins/cache/vendor/plugin/1.0", true},
    {"CacheWithTrailingSlash", "/home/u/.claude/plugins/cache/", true},
    {"PluginsFolder", "/home/u/.claude/plugins", false},
    {"AgentFolderWithoutSlashAfter", "/home/u/.claude", false},
    {"DotDotRemovedBeforeComparing", "/home/u/.claude/plugins/x/../cache/y", true},
    {"DotSegmentsRemoved", "/home/u/./.codex/./plugins/cache", true},
    {"DotDotLeavesCache", "/home/u/.claude/plugins/cache/../marketplaces/z", false},
    {"Marketplaces", "/home/u/.claude/plugins/marketplaces/z", false},
    {"OtherAgentFolder", "/home/u/.gemini/plugins/cache", false},
    // Linux names are case-sensitive.
    {"UpperCaseAgentFolder", "/home/u/.Claude/plugins/cache", false},
    {"UpperCasePlugins", "/home/u/.codex/Plugins/cache", false},
    {"CacheNotDirectlyBelow", "/home/u/.claude/plugins/extra/cache", false},
    {"Absent", std::nullopt, false},
    {"Empty", "", false},
};

INSTANTIATE_TEST_SUITE_P(, DetectorPluginDirectory, testing::ValuesIn(pluginCases),
                         [](const testing::TestParamInfo<PluginCase> &info) { return std::string(info.param.label); });

// ---- basename ------------------------------------------------------------

TEST(DetectorBasename, LastComponentLowerCased) {
    // These rows carry no label; the path itself identifies a failure, so unlike the tables above
    // they may contain any characters.
    struct Case {
        std::string path;
        std::string expected;
    };
    // Trailing and doubled slashes are ignored, so a//b// gives b. Lower-casing goes beyond ASCII,
    // and the result can have more characters than the input: the last row turns one capital
    // letter into two code points, so code that relies on equal lengths would break.
    const Case cases[] = {
        {"/usr/local/bin/Claude", "claude"},
        {"Node", "node"},
        {"/usr/lib/", "lib"},
        {"a//b//", "b"},
        {"", ""},
        {"///", "///"}, // no component: the whole text
        {"/opt/ÉDITEUR", "éditeur"},
        // The full mapping: dotted capital I lower-cases to i and a combining dot.
        {"/opt/İSTANBUL", "i\u0307stanbul"},
    };
    for (const Case &c : cases) {
        // Adds the path to the failure message, since all rows share the single check below.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Detector::basename(c.path), c.expected);
    }
}

} // namespace
} // namespace caldrix
