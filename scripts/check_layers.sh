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
# includes the toolkit or a header of the upper one. Tests, benchmarks and fuzz targets
# follow the layer of what they test: tests/<folder>/ that of <folder>; tests/support/
# is foundation (gui_environment: display); bench/ and tests/fuzz/ are client_core.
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
}
toolkit_layers = {"display", "client", "app"}

# Third-party headers by the layers that may include them; test frameworks are allowed in
# test code only. Anything else in <> is the C/C++ library or POSIX, allowed everywhere.
third_party = [
    (re.compile(r"^(wx|gtk|gdk|glib|X11)/|^(gtk|gdk|glib)[^/]*\.h$"), "the toolkit",
     toolkit_layers),
    (re.compile(r"^openssl/"), "OpenSSL", {"net"}),
    (re.compile(r"^zlib\.h$|^zconf\.h$"), "zlib", {"net"}),
    (re.compile(r"^portaudio\.h$"), "PortAudio", {"sound"}),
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

includes_cache = {}
def includes(path):
    if path not in includes_cache:
        found = []
        try:
            for number, line in enumerate(open(path, errors="replace"), 1):
                m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
                if m:
                    found.append((number, m.group(1), m.group(2)))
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
                elif kind == '"' and source_layer(header) == upper:
                    layer = upper
    layer_cache[path] = layer
    return layer

def file_layer(path):
    parts = path.split("/")
    if parts[0] == "tests":
        if parts[1] == "support":
            return "display" if parts[2].startswith("gui_environment") else "foundation"
        if parts[1] == "fuzz":
            return "client_core"
        if parts[1] in ("display", "client"):
            return "client" if parts[1] == "client" else "display"
        return parts[1] if parts[1] in below else None
    if parts[0] == "bench":
        return "client_core"
    return source_layer(path)

def is_test_code(path):
    return path.startswith("tests/") or path.startswith("bench/")

roots = ["foundation", "net", "sound", "display", "client", "app", "tests", "bench"]
files = []
for root in roots:
    for directory, _, names in os.walk(root):
        for name in names:
            if name.endswith((".cpp", ".h")):
                files.append(os.path.join(directory, name))

breaches = []
for path in sorted(files):
    layer = file_layer(path)
    if layer is None:
        continue
    for number, kind, header in includes(path):
        if kind == '"':
            if header.startswith("tests/"):
                if not is_test_code(path):
                    breaches.append(f"{path}:{number}: {layer} includes {header} (test code)")
                continue
            target = source_layer(header)
            if target is None:
                continue  # not a header of a library folder (a generated file)
            if target not in below[layer]:
                breaches.append(f"{path}:{number}: {layer} includes {header} "
                                f"(a header of {target}, which {layer} may not use)")
        else:
            for pattern, what, layers in third_party:
                if not pattern.search(header):
                    continue
                if layers is None:
                    ok = is_test_code(path)
                else:
                    ok = layer in layers
                if not ok:
                    breaches.append(f"{path}:{number}: {layer} includes <{header}> "
                                    f"({what}, which {layer} may not use)")
                break

for line in breaches:
    print(line)
if breaches:
    print(f"check_layers: {len(breaches)} include(s) break the layer rule")
    sys.exit(1)
print(f"check_layers: {len(files)} files, every include follows the layer rule")
PY
