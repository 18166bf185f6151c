#!/usr/bin/env python3
"""Checks the layering of src/ from its #include lines.

Every file of src/ belongs to a part (a folder; each host folder is a part of its own). A part may
include only the parts the table below allows it: lower layers never include higher ones, so the
parts cannot include each other in a circle, and a host never includes another host. Besides:
src/hosts/ holds host folders only; src/core and src/platform include no header of the operating
system (only the C++ standard library's), so that they compile for any system; no file includes
itself through others.

Usage: include_rules.py SOURCE-ROOT   (the folder that holds src/). Exit status 0 when every rule
holds, 1 with one line per broken rule otherwise.
"""
import os
import re
import sys

# Part -> the parts it may include besides itself. The order is the layering, lowest first.
ALLOWED = {
    "system": [],
    "platform": ["system"],
    "core": ["platform", "system"],
    "analysis": ["platform"],
    "picture": ["platform", "system"],
    "screen": ["picture", "platform", "system"],
    "run": ["core", "platform", "system", "analysis", "picture"],
    "hosts/*": ["run", "screen", "picture", "core", "platform", "system", "analysis"],
    "app": ["hosts/*", "run", "screen", "picture", "core", "platform", "system", "analysis"],
    "screensaver": ["hosts/*", "run", "screen", "picture", "core", "platform", "system", "analysis"],
}

# Parts that must compile on any operating system: only the C++ standard library's headers.
PORTABLE = {"core", "platform"}
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal
cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution
filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|inc)$")


def part_of(path):
    """The part of a path relative to src/: 'hosts/window' for a host's file, else its first folder."""
    pieces = path.split("/")
    if pieces[0] == "hosts":
        return "hosts/" + pieces[1] if len(pieces) > 2 else "hosts"
    return pieces[0] if len(pieces) > 1 else ""


def allowed_parts(part):
    if part.startswith("hosts/"):
        return set(ALLOWED["hosts/*"])
    return set(ALLOWED.get(part, []))


def may_include(source_part, target_part):
    if target_part == source_part:
        return True
    allowed = allowed_parts(source_part)
    if target_part.startswith("hosts/"):
        return "hosts/*" in allowed
    return target_part in allowed


def table_circles():
    """Circles in the table itself (a part allowed to reach itself through others)."""
    found = []

    def reach(start, part, seen):
        for nxt in ALLOWED.get(part, []):
            if nxt == start:
                found.append(start)
            elif nxt not in seen:
                seen.add(nxt)
                reach(start, nxt, seen)

    for part in ALLOWED:
        reach(part, part, set())
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    src = os.path.join(sys.argv[1], "src")
    files = {}
    for folder, _, names in os.walk(src):
        for name in names:
            if SOURCE.search(name):
                path = os.path.relpath(os.path.join(folder, name), src).replace(os.sep, "/")
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    files[path] = INCLUDE.findall(f.read())
    if not files:
        print(f"no sources under {src}", file=sys.stderr)
        return 2

    broken = []
    for part in table_circles():
        broken.append(f"the table lets '{part}' include itself through other parts")
    graph = {}
    for path, includes in sorted(files.items()):
        part = part_of(path)
        if part == "hosts":
            broken.append(f"src/{path}: src/hosts/ holds host folders only")
        elif part != "" and not part.startswith("hosts/") and part not in ALLOWED:
            broken.append(f"src/{path}: the folder '{part}' is not in the table of include rules")
        graph[path] = []
        for kind, name in includes:
            if kind == "<":
                if part in PORTABLE and name not in STANDARD_HEADERS:
                    broken.append(f"src/{path}: includes <{name}>, not a C++ standard header ({part} stays portable)")
                continue
            if name not in files:
                continue  # a generated file or one beside the includer; the build finds those
            graph[path].append(name)
            target = part_of(name)
            if not may_include(part, target):
                broken.append(f"src/{path}: includes \"{name}\" ({part} may not include {target})")

    # Files that include themselves through others.
    state = {}
    stack = []

    def visit(path):
        state[path] = 1
        stack.append(path)
        for nxt in graph.get(path, []):
            if state.get(nxt) == 1:
                circle = stack[stack.index(nxt):] + [nxt]
                broken.append("include circle: " + " -> ".join("src/" + p for p in circle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[path] = 2

    for path in sorted(graph):
        if path not in state:
            visit(path)

    for line in broken:
        print(line)
    edges = sum(len(v) for v in graph.values())
    print(f"{len(files)} files, {edges} includes within src/: "
          f"{'every rule holds' if not broken else str(len(broken)) + ' broken'}")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
