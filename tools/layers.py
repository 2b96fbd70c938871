#!/usr/bin/env python3
"""The include rules of src/, checked before anything compiles.

Libraries point one way: probe <- core <- engine, platform <- app. Inside app
the folder shape gives the layer:
  kit      base/, text/, components/      widgets and helpers that take values
  state    every other FEATURE/           the store, feature stores, controllers
  views    FEATURE/views/                 widgets over the state
  render   render/                        the off-screen modes
  shell    shell/, main.cpp               the composition root
A file may include its own layer and the ones below it, and app's folders may
not include each other in a circle. Includes resolve as the compiler resolves
them: a quoted one beside the including file, then along the include paths
(src/ unless --build names a tree whose compile_commands.json gives them), a
bracketed one along the include paths only.

A folder does not always name its library (app/cloud and app/updates hold
sources of several), so given the build's map of libraries a file may also
include only files of its own library, of the libraries it links, and of
those these pass on (their PUBLIC and INTERFACE links), transitively. A
source belongs to the library that compiles it; a header to the library of
the source with its stem beside it, else to the library most sources of its
folder belong to, else to none (then only the folder rules apply). The map
is the JSON file the build writes (libraries.json in the build tree):
  {"LIBRARY": {"sources": [FILE...], "links": [LIBRARY...],
               "passes": [LIBRARY...]}}
with FILE absolute or relative to --root; names not in the map (Qt, system
libraries) are ignored.

    tools/layers.py [--root src] [--build build] [--libraries FILE] [--graph] [--stamp FILE]

--build reads build/libraries.json unless --libraries names another map.
Prints each broken rule as FILE:LINE and exits 1. --graph prints app's folder
graph's circles with the includes behind them. --stamp touches FILE when all
holds (the build's step).
"""

import argparse
import json
import os
import re
import shlex
import sys

# Quoted and bracketed: either form may name a file of src/.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCES = (".h", ".hpp", ".c", ".cpp")

LIBRARIES = {"probe": 0, "core": 1, "engine": 2, "platform": 2, "app": 3}
KIT = {"base", "text", "components"}
APP_LAYERS = ["kit", "state", "views", "render", "shell"]


def app_layer(folder):
    """The layer of a folder under app ("" for app itself)."""
    parts = folder.split("/") if folder else []
    if not parts:
        return "shell"
    if parts[0] == "shell":
        return "shell"
    if parts[0] == "render":
        return "render"
    if parts[0] in KIT:
        return "kit"
    if "views" in parts[1:]:
        return "views"
    return "state"


def include_paths(root, build):
    if not build:
        return [root]
    with open(os.path.join(build, "compile_commands.json")) as stream:
        commands = json.load(stream)
    paths = []
    for entry in commands:
        words = entry.get("arguments") or shlex.split(entry["command"])
        for index, word in enumerate(words):
            path = None
            if word == "-I" and index + 1 < len(words):
                path = words[index + 1]
            elif word.startswith("-I"):
                path = word[2:]
            if path:
                path = os.path.normpath(os.path.join(entry["directory"], path))
                if os.path.isdir(path) and path not in paths:
                    paths.append(path)
    return paths


def resolve(include, bases):
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(candidate):
            return candidate
    return None


def includes(root, paths):
    """(source, line, target) for each include that lands under root, both
    relative to root."""
    for directory, folders, names in os.walk(root):
        folders.sort()
        for name in sorted(names):
            if not name.endswith(SOURCES):
                continue
            file = os.path.join(directory, name)
            with open(file, encoding="utf-8") as stream:
                for number, line in enumerate(stream, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quoted, bracketed = match.groups()
                    # A bracketed name is looked up along the include paths only.
                    if quoted:
                        target = resolve(quoted, [os.path.dirname(file)] + paths)
                    else:
                        target = resolve(bracketed, paths)
                    if target and os.path.commonpath([target, root]) == root:
                        yield os.path.relpath(file, root), number, os.path.relpath(target, root)


def place(path):
    """(library, app folder or None) of a file relative to root."""
    parts = path.split("/")
    library = parts[0] if len(parts) > 1 else ""
    folder = "/".join(parts[1:-1]) if library == "app" else None
    return library, folder


def broken_rule(source, target):
    library, folder = place(source)
    target_library, target_folder = place(target)
    if library not in LIBRARIES or target_library not in LIBRARIES:
        return None
    if library != target_library:
        if LIBRARIES[target_library] >= LIBRARIES[library]:
            return f"{library} may not include {target_library}"
        return None
    if library != "app":
        return None
    layer, target_layer = app_layer(folder), app_layer(target_folder)
    if APP_LAYERS.index(target_layer) > APP_LAYERS.index(layer):
        return f"{layer} ({folder or 'app'}) may not include {target_layer} ({target_folder})"
    return None


def libraries(root, path):
    """(owner, reach): each file's library, relative to root, and the
    libraries each library's files may include."""
    with open(path) as stream:
        table = json.load(stream)
    owner = {}
    for library, entry in table.items():
        for source in entry.get("sources", []):
            file = os.path.normpath(os.path.join(root, source))
            if os.path.commonpath([file, root]) == root:
                owner[os.path.relpath(file, root)] = library

    # Headers are not compiled: they go with the source of their stem, or
    # with their folder's most common library.
    by_stem, by_folder = {}, {}
    for source, library in owner.items():
        by_stem[os.path.splitext(source)[0]] = library
        counts = by_folder.setdefault(os.path.dirname(source), {})
        counts[library] = counts.get(library, 0) + 1
    for directory, folders, names in os.walk(root):
        for name in names:
            file = os.path.relpath(os.path.join(directory, name), root)
            if not name.endswith(SOURCES) or file in owner:
                continue
            library = by_stem.get(os.path.splitext(file)[0])
            if library is None and os.path.dirname(file) in by_folder:
                counts = by_folder[os.path.dirname(file)]
                library = min(counts, key=lambda name: (-counts[name], name))
            if library is not None:
                owner[file] = library

    passed = {}

    def passes(library, seen):
        if library not in passed:
            found = set()
            for name in table.get(library, {}).get("passes", []):
                if name in table and name not in seen:
                    found |= {name} | passes(name, seen | {name})
            passed[library] = found
        return passed[library]

    reach = {}
    for library, entry in table.items():
        reach[library] = {library}
        for name in entry.get("links", []) + entry.get("passes", []):
            if name in table:
                reach[library] |= {name} | passes(name, {library, name})
    return owner, reach


def strongly_connected(graph):
    # Tarjan's algorithm, iterative so a deep graph cannot overflow the stack.
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    for start in sorted(graph):
        if start in index:
            continue
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(sorted(graph[start])))]
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                groups.append(sorted(group))
    return groups


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.join(here, "..", "src"))
    parser.add_argument("--build")
    parser.add_argument("--libraries")
    parser.add_argument("--graph", action="store_true")
    parser.add_argument("--stamp")
    arguments = parser.parse_args()
    root = os.path.normpath(os.path.abspath(arguments.root))
    if not os.path.isdir(root):
        print(f"{root}: no such folder", file=sys.stderr)
        return 2

    map_file = arguments.libraries
    if not map_file and arguments.build:
        map_file = os.path.join(arguments.build, "libraries.json")
    owner, reach = {}, {}
    if map_file:
        if not os.path.isfile(map_file):
            print(f"{map_file}: no map of the libraries; configure the build", file=sys.stderr)
            return 2
        owner, reach = libraries(root, map_file)

    broken = []
    graph = {}
    behind = {}
    for source, line, target in includes(root, include_paths(root, arguments.build)):
        rule = broken_rule(source, target)
        library, target_library = owner.get(source), owner.get(target)
        if not rule and library and target_library and target_library not in reach.get(library, ()):
            rule = f"{library} does not link {target_library}"
        if rule:
            broken.append(f"{source}:{line}: includes {target}: {rule}")
        library, folder = place(source)
        target_library, target_folder = place(target)
        if library == "app" and target_library == "app":
            graph.setdefault(folder, set())
            graph.setdefault(target_folder, set())
            if folder != target_folder:
                graph[folder].add(target_folder)
                behind.setdefault((folder, target_folder), []).append(f"{source}:{line}")

    for group in strongly_connected(graph):
        if len(group) < 2:
            continue
        members = set(group)
        broken.append("app folders include each other in a circle: " + " ".join(group))
        if arguments.graph:
            for (folder, target), lines in sorted(behind.items()):
                if folder in members and target in members:
                    broken.extend(f"  {folder} -> {target}: {line}" for line in lines)

    for line in broken:
        print(line)
    if broken:
        return 1
    if arguments.graph:
        print(f"{len(graph)} app folders, no circle")
    if arguments.stamp:
        with open(arguments.stamp, "w"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
