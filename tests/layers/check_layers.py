#!/usr/bin/env python3
"""Holds the house's dependency rules against the code: every #include of ours and every
target_link_libraries call between our own targets must point the way the README says.

Run: check_layers.py <source root>. Prints each breach and exits 1 if there is any; prints a
summary of what it read otherwise, so a run that read nothing cannot pass.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()

# Which rooms each room may use. A room is a folder; its sub-folders belong to it unless they are
# rooms of their own. The order of the keys matters: the longest folder that matches wins.
ROOMS = {
    "host/context": {"host/system"},
    "host/net": set(),
    "host/crypto": set(),
    "host/system": set(),
    "host/json": set(),
    "host/framework": {"host/context", "host/system", "host/json"},
    "host/framework/services": {"host/framework", "host/context", "host/system"},
    "host/services/common": {"host/system"},
    "host/services/updater": {"host/framework", "host/framework/services", "host/context",
                              "host/system", "host/net", "host/crypto", "host/json"},
    # every other program service: its own folder, the shared one, the framework, the context and
    # the rules for JSON text from outside
    "host/services/*": {"host/services/common", "host/framework", "host/framework/services",
                        "host/context", "host/system", "host/json"},
    "src/main": {"host/*"},
    "tools/embed": {"host/context"},
}
# GTK, GDK, WebKit, JavaScriptCore and libsoup stay in the framework and the services.
TOOLKIT_HEADER = re.compile(r"#include <(gtk|gdk|webkit2|jsc|libsoup)[/.]")
TOOLKIT_ROOMS = ("host/framework", "host/services")

def room_of(path: str):
    parts = path.split("/")
    if path.startswith("host/services/") and len(parts) > 2:
        folder = "/".join(parts[:3])
        return folder if folder in ROOMS else "host/services/" + parts[2]
    best = None
    for room in ROOMS:
        if "*" in room:
            continue
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best

def allowed(source_room: str, target_room: str) -> bool:
    if target_room == source_room:
        return True
    key = source_room if source_room in ROOMS else "host/services/*"
    for rule in ROOMS[key]:
        if rule == target_room or (rule.endswith("/*") and target_room.startswith(rule[:-1])):
            return True
    return False

breaches = []
includes_read = 0
for file in sorted(list(root.glob("host/**/*")) + list(root.glob("src/**/*")) +
                   list(root.glob("tools/**/*"))):
    if file.suffix not in (".cpp", ".h", ".inc") or not file.is_file():
        continue
    rel = file.relative_to(root).as_posix()
    source_room = room_of(rel)
    if source_room is None:
        breaches.append(f"{rel}: in no room of the house")
        continue
    for number, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
        if TOOLKIT_HEADER.match(line) and not source_room.startswith(TOOLKIT_ROOMS):
            breaches.append(f"{rel}:{number}: toolkit header outside the framework and services")
        match = re.match(r'#include "((?:host|src|tests|tools)/[^"]+)"', line)
        if not match:
            continue
        includes_read += 1
        target = match.group(1)
        if target.startswith("tests/"):
            breaches.append(f"{rel}:{number}: includes test code {target}")
            continue
        target_room = room_of(target)
        if target_room is None or not allowed(source_room, target_room):
            breaches.append(f"{rel}:{number}: {source_room} may not use {target}")

# Our targets and the folder that defines each, then every link between them.
cmake_files = [p for p in root.glob("**/CMakeLists.txt")
               if not any(part in ("node_modules", "build") or part.startswith("build-")
                          for part in p.relative_to(root).parts)]
defined = {}
for cmake in cmake_files:
    folder = cmake.parent.relative_to(root).as_posix()
    for match in re.finditer(r"add_(?:library|executable)\((korvane_\w+)", cmake.read_text()):
        defined[match.group(1)] = folder
links_read = 0
for cmake in cmake_files:
    folder = cmake.parent.relative_to(root).as_posix()
    source_room = room_of(folder)
    if source_room is None:
        continue  # tests, benchmarks and the page may use any room
    text = cmake.read_text()
    for match in re.finditer(r"target_link_libraries\((\w+)([^)]*)\)", text):
        for target in re.findall(r"\bkorvane_\w+", match.group(2)):
            if target not in defined or target == "korvane_build_settings":
                continue
            links_read += 1
            target_room = room_of(defined[target])
            if target_room is None or not allowed(source_room, target_room):
                breaches.append(f"{folder}/CMakeLists.txt: {match.group(1)} ({source_room}) "
                                f"may not link {target} ({defined[target]})")

for breach in breaches:
    print(breach)
if includes_read == 0 or links_read == 0:
    print("read no includes or no links: the check ran on nothing")
    sys.exit(1)
print(f"{includes_read} includes and {links_read} links read, {len(breaches)} breaches")
sys.exit(1 if breaches else 0)
