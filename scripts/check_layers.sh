#!/usr/bin/env bash
# The layering check: every #include of our sources must point at the file's own layer or
# a layer below it, and toolkit or third-party headers may appear only in the layers that
# may use them (the rule at the top of CMakeLists.txt). Prints each breach as
# "file:line: <layer> includes <header> (<why>)" and exits 1 when there is any.
#
# Layers of a file: foundation/, net/ and sound/ are one layer each, app/ is app. In
# display/ and client/ a file belongs to the library that builds it (display_model or
# display, client_core or client, by the source lists of their CMakeLists.txt); a header
# belongs with its .cpp, and a header without one is in the lower library unless it
# includes the toolkit or a header of the upper one. A source of a test, benchmark or fuzz
# program may include what the libraries it links may include (a source shared by several
# programs: what all of them may); test_support is foundation, screen_capture may also use
# Xlib to read the test display back, and a test header goes with
# its .cpp, else with its folder (tests/<layer>/).
#
# A quoted include names its header from the top of the tree: a library folder's header
# ("net/dns.h"), or in test code a header of tests/ or bench/. Anything else ("../x.h", a
# bare "x.h") is refused, since the check could not place it. An include in <> whose path
# starts with a library folder (<net/dns.h>, <client/session.h>) is one of our headers too
# (every library has the top of the tree on its include path) and is checked the same way.
# An include the check cannot read, such as one that names a macro, is refused.
set -euo pipefail
cd "$(dirname "$0")/.."

python3 - "$@" <<'PY'
import os, re, sys

# What each layer may include from this repository (itself included).
below = {
    "foundation": {"foundation"},
    "net": {"foundation", "net"},
    "sound": {"foundation", "sound"},
    "display_model": {"foundation", "display_model"},
    "display": {"foundation", "display_model", "display"},
    "client_core": {"foundation", "net", "sound", "display_model", "client_core"},
    "client": {"foundation", "net", "sound", "display_model", "display", "client_core",
               "client"},
    "app": {"foundation", "net", "sound", "display_model", "display", "client_core",
            "client", "app"},
    # Test tooling that reads the test display's pixels: foundation and Xlib.
    "screen_capture": {"foundation", "screen_capture"},
}
toolkit_layers = {"display", "client", "app"}

# Third-party headers by the layers that may include them; test frameworks are allowed in
# test code only. Anything else in <> is the C/C++ library or POSIX, allowed everywhere.
third_party = [
    # The screen tests' own X connection reads the display back (Xlib, not the toolkit).
    (re.compile(r"^X11/"), "Xlib", toolkit_layers | {"screen_capture"}),
    (re.compile(r"^(wx|gtk|gdk|glib|pango)/|^(gtk|gdk|glib)[^/]*\.h$"), "the toolkit",
     toolkit_layers),
    (re.compile(r"^openssl/"), "OpenSSL", {"net"}),
    (re.compile(r"^zlib\.h$|^zconf\.h$"), "zlib", {"net"}),
    (re.compile(r"^portaudio\.h$"), "PortAudio", {"sound"}),
    # PortAudio's back ends, for their message handlers.
    (re.compile(r"^(alsa|jack)/"), "ALSA and JACK", {"sound"}),
    (re.compile(r"^(tremor/|ivorbis)"), "Tremor", {"sound"}),
    (re.compile(r"^ogg/"), "libogg", {"sound"}),
    (re.compile(r"^(gtest|gmock)/"), "GoogleTest", None),
    (re.compile(r"^benchmark/"), "Google Benchmark", None),
]

def cmake_sources(folder):
    """Library name -> set of source base names, from add_library blocks."""
    path = os.path.join(folder, "CMakeLists.txt")
    result = {}
    if not os.path.exists(path):
        return result
    text = open(path).read()
    for m in re.finditer(r"add_library\((\w+)[^)]*?STATIC([^)]*)\)", text):
        names = set()
        for token in m.group(2).split():
            if token.endswith(".cpp") and "/" not in token:
                names.add(token[:-4])
        result[m.group(1)] = names
    return result

split_folders = {"display": ("display_model", "display"), "client": ("client_core", "client")}
library_of = {}  # (folder, base name) -> library
for folder, (lower, upper) in split_folders.items():
    for library, names in cmake_sources(folder).items():
        layer = upper if library == upper else lower
        for n in names:
            library_of[(folder, n)] = layer

project_folders = ("foundation", "net", "sound", "display", "client", "app")

def is_project_header(header):
    """Whether an include in <> names one of our headers: its path starts with a library folder."""
    return header.split("/", 1)[0] in project_folders and "/" in header

includes_cache = {}
def includes(path):
    """(line number, kind, header) of each include. Kinds: '"' quoted, "ours" one of our
    headers in <>, '<' any other in <>, '?' one the check cannot read (with the rest of
    its line in place of the header)."""
    if path not in includes_cache:
        found = []
        try:
            for number, line in enumerate(open(path, errors="replace"), 1):
                directive = re.match(r'\s*#\s*include(?:_next)?\b\s*(.*)', line)
                if not directive:
                    continue
                m = re.match(r'(?:"([^"]+)"|<([^>]+)>)\s*(?://.*|/\*.*)?$', directive.group(1))
                if not m:
                    found.append((number, "?", directive.group(1).strip()))
                elif m.group(1) is not None:
                    found.append((number, '"', m.group(1)))
                elif is_project_header(m.group(2)):
                    found.append((number, "ours", m.group(2)))
                else:
                    found.append((number, "<", m.group(2)))
        except FileNotFoundError:
            pass
        includes_cache[path] = found
    return includes_cache[path]

layer_cache = {}
def source_layer(path):
    """The layer of a file of a library folder, or None outside them."""
    if path in layer_cache:
        return layer_cache[path]
    parts = path.split("/")
    layer = None
    if len(parts) == 2 and parts[0] in ("foundation", "net", "sound", "app"):
        layer = parts[0]
    elif len(parts) == 2 and parts[0] in split_folders:
        folder, name = parts[0], os.path.splitext(parts[1])[0]
        lower, upper = split_folders[folder]
        layer = library_of.get((folder, name))
        if layer is None:
            layer_cache[path] = lower  # provisional, so include cycles end
            layer = lower
            for _, kind, header in includes(path):
                if kind == "<" and re.match(r"(wx|gtk|gdk|X11)/", header):
                    layer = upper
                elif kind in ('"', "ours") and source_layer(header) == upper:
                    layer = upper
    layer_cache[path] = layer
    return layer

# Test, benchmark and fuzz programs: the sources of each and the libraries it links.
library_layer = {"foundation": "foundation", "net": "net", "sound": "sound",
                 "display_model": "display_model", "display_resources": "display_model",
                 "display": "display", "client_core": "client_core", "client": "client",
                 "test_support": "foundation", "screen_capture": "screen_capture"}
program_files = {}  # source path -> list of allowed-layer sets, one per program
def add_program(folder, sources, libraries):
    allowed = set()
    for library in libraries:
        if library in library_layer:
            allowed |= below[library_layer[library]]
    for source in sources:
        if source.endswith(".cpp") and "$" not in source:
            path = os.path.normpath(os.path.join(folder, source))
            program_files.setdefault(path, []).append(allowed)

def read_programs(folder):
    path = os.path.join(folder, "CMakeLists.txt")
    if not os.path.exists(path):
        return
    text = re.sub(r"#[^\n]*", "", open(path).read())
    for m in re.finditer(r"quendris_test\((\w+)(.*?)\)", text, re.S):
        body = m.group(2)
        sources = re.search(r"SOURCES(.*?)(LIBS|$)", body, re.S)
        libraries = re.search(r"LIBS(.*)", body, re.S)
        add_program(folder, sources.group(1).split() if sources else [],
                    (libraries.group(1).split() if libraries else []) + ["test_support"])
    for m in re.finditer(r"quendris_fuzz_target\((\w+)\s+(\w+)\s*\)", text):
        add_program(folder, [m.group(1) + ".cpp"], [m.group(2)])
    links = {}
    for m in re.finditer(r"target_link_libraries\((\w+)([^)]*)\)", text):
        links.setdefault(m.group(1), []).extend(m.group(2).split())
    for m in re.finditer(r"add_(?:executable|library)\((\w+)([^)]*)\)", text):
        if m.group(1) == "${name}":
            continue
        sources = [t for t in m.group(2).split() if t.endswith(".cpp")]
        add_program(folder, sources, links.get(m.group(1), []) + [m.group(1)])

for folder in ("tests", "tests/fuzz", "bench"):
    read_programs(folder)

def program_layer(path):
    """(label, allowed layers) of a test or benchmark file, or None."""
    sets = program_files.get(path)
    if sets is None and path.endswith(".h"):
        sets = program_files.get(path[:-2] + ".cpp")
    if sets is None:
        parts = path.split("/")
        if len(parts) == 3 and parts[0] == "tests" and parts[1] in below:
            sets = [below[parts[1]]]
    if sets is None:
        return None
    allowed = set.intersection(*sets)
    return "the test program", allowed

def file_layer(path):
    """(label, allowed layers for our headers, layers whose third-party headers it may use)."""
    if path.startswith(("tests/", "bench/")):
        found = program_layer(path)
        if found is None:
            return None
        label, allowed = found
        return label, allowed, allowed
    layer = source_layer(path)
    if layer is None:
        return None
    return layer, below[layer], {layer}

def is_test_code(path):
    return path.startswith(("tests/", "bench/"))

roots = ["foundation", "net", "sound", "display", "client", "app", "tests", "bench"]
files = []
for root in roots:
    for directory, _, names in os.walk(root):
        for name in names:
            if name.endswith((".cpp", ".h")):
                files.append(os.path.join(directory, name))

breaches = []
for path in sorted(files):
    found = file_layer(path)
    if found is None:
        continue
    label, allowed, own = found
    for number, kind, header in includes(path):
        if kind == "?":
            breaches.append(f"{path}:{number}: {label} has an include the check cannot read "
                            f"({header or 'nothing'}): name the header in \"\" from the top")
            continue
        shown = f"<{header}>" if kind == "ours" else header
        if kind in ('"', "ours"):
            if header.startswith(("tests/", "bench/")):
                if not is_test_code(path):
                    breaches.append(f"{path}:{number}: {label} includes {header} (test code)")
                continue
            target = source_layer(header)
            if target is None:
                # "../x.h", a bare "x.h" or a deeper path would escape the check.
                written = shown if kind == "ours" else f'"{header}"'
                breaches.append(f"{path}:{number}: {label} includes {written} (not a "
                                f"header of a library folder: name it from the top)")
                continue
            if target not in allowed:
                breaches.append(f"{path}:{number}: {label} includes {shown} "
                                f"(a header of {target}, which {label} may not use)")
        else:
            for pattern, what, layers in third_party:
                if not pattern.search(header):
                    continue
                ok = is_test_code(path) if layers is None else bool(own & layers)
                if not ok:
                    breaches.append(f"{path}:{number}: {label} includes <{header}> "
                                    f"({what}, which {label} may not use)")
                break

for line in breaches:
    print(line)
if breaches:
    print(f"check_layers: {len(breaches)} include(s) break the layer rule")
    sys.exit(1)
print(f"check_layers: {len(files)} files, every include follows the layer rule")
PY
