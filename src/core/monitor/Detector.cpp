/*
 * Classifies processes by matching their names, paths, arguments and bundle id against fixed
 * tables and literals. isDevelopment builds on the other two recognisers: it asks agent, then
 * framework, once the runtime table has no match. Most name tests go through basename, which drops
 * folders and case, so "/usr/bin/Node" and "node" compare equal. The folder tests, applicationPath
 * and isInstalledPluginDirectory, keep case and work on the path text without touching the file
 * system.
 */
#include "core/monitor/Detector.h"

#include "core/base/UnicodeText.h"

#include <algorithm>
#include <array>

namespace caldrix {

namespace {

constexpr std::array<std::string_view, 27> runtimes = {
    "node", "bun",     "npm",      "npx",    "pnpm",  "yarn",  "deno",  "python",         "python3",
    "ruby", "uvicorn", "gunicorn", "rails",  "vite",  "next",  "astro", "nuxt",           "tsserver",
    "tsx",  "tsc",     "jest",     "vitest", "cargo", "rustc", "swift", "swift-frontend", "go"};

struct FrameworkRow {
    std::string_view name;
    std::vector<std::string_view> keywords;
};

// Row order is the priority.
const std::array<FrameworkRow, 7> frameworks = {{
    {"Next.js", {"next", "next-server", "next-server (v"}},
    {"Vite", {"vite", "vite.js"}},
    {"Astro", {"astro", "astro.js"}},
    {"Nuxt", {"nuxt", "nuxi"}},
    {"Uvicorn", {"uvicorn"}},
    {"Rails", {"rails"}},
    {"Django", {"manage.py"}},
}};

// The one keyword that matches any token it begins ("next-server (v14.2.3)").
constexpr std::string_view versionedNextServer = "next-server (v";

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Joined with spaces into one text, so a package name is found anywhere in these arguments, also
// inside a longer path.
std::string firstFourArguments(const std::vector<std::string> &arguments) {
    std::string joined;
    std::size_t count = std::min<std::size_t>(arguments.size(), 4);
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0)
            joined += ' ';
        joined += arguments[index];
    }
    return unicode::lowercased(joined);
}

// Lexical: "." and ".." go, links are not resolved. "/" is the first
// component of an absolute path.
std::vector<std::string> standardizedComponents(std::string_view path) {
    std::vector<std::string> components;
    bool absolute = path.starts_with('/');
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::string_view piece =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // A ".." removes the component before it, so "/a/../b" becomes "/", "b". With nothing to
        // remove it is dropped in an absolute path, as the root has no parent, but kept in a
        // relative one: "../x" stays "..", "x".
        if (piece == "..") {
            if (!components.empty() && components.back() != "..")
                components.pop_back();
            else if (!absolute)
                components.emplace_back(piece);
        } else if (!piece.empty() && piece != ".") {
            components.emplace_back(piece);
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // Added last, so that no ".." in the loop above can remove the root.
    if (absolute)
        components.insert(components.begin(), "/");
    return components;
}

} // namespace

std::string Detector::basename(std::string_view path) {
    std::string_view last;
    std::size_t end = path.size();
    // Walks back over trailing slashes until a component is not empty. For "/usr/bin/" the first
    // pass finds nothing after the last slash, and the second yields "bin". For "/" the loop ends
    // with last empty and the whole text is returned.
    while (end > 0) {
        std::size_t slash = path.rfind('/', end - 1);
        std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        if (begin < end) {
            last = path.substr(begin, end - begin);
            break;
        }
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
    return unicode::lowercased(last.empty() ? path : last);
}

// The tests run from top to bottom and the first match wins, so their order matters when a process
// fits more than one, such as an executable named "claude" inside another agent's bundle.
std::optional<std::string> Detector::agent(std::string_view name, std::string_view executable,
                                           const std::vector<std::string> &arguments,
                                           const std::optional<std::string> &bundleID) {
    std::string exe = basename(executable.empty() ? name : executable);
    // An absent bundle id becomes an empty text, which equals or contains none of the ids below.
    std::string bundle = bundleID ? unicode::lowercased(*bundleID) : std::string();
    std::string args = firstFourArguments(arguments);
    if (exe == "claude" || contains(args, "@anthropic-ai/claude-code"))
        return "Claude Code";
    if (exe == "codex" || bundle == "com.openai.codex" || contains(args, "@openai/codex"))
        return "Codex";
    if (exe == "gemini" || contains(args, "@google/gemini-cli"))
        return "Gemini CLI";
    if (exe == "cursor-agent" || bundle == "com.todesktop.230313mzl4w4u92" || exe == "cursor")
        return "Cursor";
    if (exe == "opencode" || contains(bundle, "opencode"))
        return "OpenCode";
    if (bundle == "com.openai.chat")
        return "ChatGPT";
    if (bundle == "com.anthropic.claudefordesktop")
        return "Claude Desktop";
    if (exe == "conductor" || contains(bundle, "conductor"))
        return "Conductor";
    return std::nullopt;
}

std::optional<std::string> Detector::framework(const std::vector<std::string> &arguments, std::string_view name) {
    std::vector<std::string> tokens;
    tokens.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        tokens.push_back(basename(argument));
    // The name goes in whole, without basename, so a slash in it does not cut it.
    tokens.push_back(unicode::lowercased(name));
    // Rows are the outer loop, so table order beats argument order: the arguments "vite", "next"
    // give "Next.js".
    for (const FrameworkRow &row : frameworks)
        for (const std::string &token : tokens)
            for (std::string_view keyword : row.keywords)
                if (token == keyword || (keyword == versionedNextServer && token.starts_with(versionedNextServer)))
                    return std::string(row.name);
    return std::nullopt;
}

bool Detector::isDevelopment(std::string_view executable, std::string_view name,
                             const std::vector<std::string> &arguments) {
    // Inside a macOS-style bundle only agents count; the text rule stays for
    // paths that carry it.
    if (contains(executable, ".app/Contents/") && !contains(executable, "/Python.app/Contents/"))
        return agent(name, executable, arguments, std::nullopt).has_value();
    // Falls back to the name when the executable path is empty. The "python3." prefix accepts
    // versioned interpreters such as "python3.12" without a table entry for each.
    std::string base = basename(executable.empty() ? name : executable);
    if (std::find(runtimes.begin(), runtimes.end(), base) != runtimes.end() || base.starts_with("python3."))
        return true;
    // Reached for executables outside the table, which can still count through their arguments:
    // one started with "manage.py" is recognised as Django.
    return agent(name, executable, arguments, std::nullopt) || framework(arguments, name);
}

// Returns the root as it was given, including any trailing slashes, so the result can be matched
// against the entries of installRoots. Trimming affects only the comparison.
std::optional<std::string> Detector::applicationPath(std::string_view path,
                                                     const std::vector<std::string> &installRoots) {
    const std::string *outermost = nullptr;
    std::size_t outermostLength = 0;
    for (const std::string &root : installRoots) {
        std::string_view trimmed = root;
        while (trimmed.ends_with('/'))
            trimmed.remove_suffix(1);
        if (trimmed.empty())
            continue; // "" and "/" hold nothing
        // The slash test keeps "/opt/app" from holding "/opt/apple/run". Reading
        // path[trimmed.size()] is in range, because equality is tested first and a path that
        // starts with the root but differs from it must be longer.
        bool holds = path == trimmed || (path.starts_with(trimmed) && path[trimmed.size()] == '/');
        // Roots that hold the same path are prefixes of it, so the shortest is the outermost.
        // Between equal lengths the earlier entry stays.
        if (holds && (outermost == nullptr || trimmed.size() < outermostLength)) {
            outermost = &root;
            outermostLength = trimmed.size();
        }
    }
    return outermost == nullptr ? std::nullopt : std::optional<std::string>(*outermost);
}

bool Detector::isInstalledPluginDirectory(const std::optional<std::string> &path) {
    // A cheap text test first, so that most paths are never split into components.
    if (!path || (!contains(*path, "/.claude/") && !contains(*path, "/.codex/")))
        return false;
    // Standardizing first lets "/home/u/.claude/plugins/x/../cache" match, and keeps
    // "/home/u/.claude/plugins/cache/../x" from matching.
    std::vector<std::string> components = standardizedComponents(*path);
    if (components.size() < 3)
        return false;
    // The three names must follow one another directly. The bound index + 2 keeps the last lookup
    // inside the list.
    for (std::size_t index = 0; index + 2 < components.size(); ++index)
        if ((components[index] == ".claude" || components[index] == ".codex") && components[index + 1] == "plugins" &&
            components[index + 2] == "cache")
            return true;
    return false;
}

} // namespace caldrix
