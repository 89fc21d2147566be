#!/usr/bin/env python3
"""Checks that folders are layers: a file includes headers of its own folder and of the folders
below it only, only platform/ includes SDL, X11 or FreeType headers, and a folder's private
headers (the OpenGL ES layer behind the gl table) are included from that folder only. Checks
too that back ends stay in their own files: a back end's files are those its
cmake/backends/<name>.cmake names; only they test which platform they are built for (#ifdef
_WIN32, __EMSCRIPTEN__...), and the header of one (platform/sdl_window.h beside sdl_window.cpp)
is included by platform/ files only, never by the portable ones or a layer above.

    scripts/check-layers.py [ROOT]

Prints one line per fault (file:line: what) and exits 1 when there is any.
"""
import pathlib
import re
import sys

# Lowest first. A folder may include from the folders before it in this list.
LAYERS = [
    "math",
    "platform",
    "core",
    "expr",
    "gl",
    "bitmaps",
    "models",
    "render",
    "audio",
    "animation",
    "implicit",
    "app",
    "programs",
    "authoring",
    "tools",
]

# Folders that sit above every layer: they may include anything of the engine.
HARNESSES = ["tests", "bench"]

# Window-system, sound and font libraries: platform/ wraps them for everyone else.
SYSTEM_HEADER = re.compile(r'#\s*include\s*[<"](SDL[^>"]*|SDL2/[^>"]*|X11/[^>"]*|ft2build\.h|freetype/[^>"]*)[>"]')
# The platform's own tests drive SDL and X11 directly (key codes, controller buttons, a stand-in
# desktop).
SYSTEM_HEADER_ALLOWED = {"tests/unit/window_test.cpp", "tests/unit/gamepad_test.cpp", "tests/helpers/x11_helper.cpp"}

# Headers that only their own folder (and the harnesses) may include: nothing above gl/ may know
# which back end fills the gl table.
PRIVATE_HEADERS = {"gl/gles.h": "gl"}

# A test of the platform a file is built for.
PLATFORM_TEST = re.compile(r"#\s*(if|ifdef|ifndef|elif)\b.*\b(__EMSCRIPTEN__|_WIN32|_WIN64|__MINGW32__|__MINGW64__|__linux__|__APPLE__|__GLIBC__|__unix__)\b")
# ORVA_<NAME>_FILES names files in platform/, ORVA_<NAME>_PROGRAM_FILES files from the root.
BACK_END_LIST = re.compile(r"set\(ORVA_[A-Z0-9]+_(PROGRAM_)?FILES\s+([^)]*)\)")


def back_end_files(root: pathlib.Path) -> set[str]:
    """The files every back end names, from the root."""
    files = set()
    for cmake in sorted((root / "cmake" / "backends").glob("*.cmake")):
        for listed in BACK_END_LIST.finditer(cmake.read_text()):
            folder = "" if listed.group(1) else "platform/"
            files.update(folder + name for name in listed.group(2).split())
    return files


PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([a-z_]+)/[^"]+"')


def check(root: pathlib.Path) -> list[str]:
    faults = []
    rank = {name: i for i, name in enumerate(LAYERS)}
    own = back_end_files(root)
    own_headers = {name.rsplit(".", 1)[0] + ".h" for name in own}
    for folder in LAYERS + HARNESSES:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".S"):
                continue
            relative = path.relative_to(root).as_posix()
            if relative.startswith("tests/fixtures/"):
                continue  # sample trees, some with faults on purpose
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                if folder not in HARNESSES and relative not in own and PLATFORM_TEST.search(line):
                    faults.append(f"{relative}:{number}: tests the platform it is built for, which only a back end's own files may")
                system = SYSTEM_HEADER.search(line)
                if system and folder != "platform" and relative not in SYSTEM_HEADER_ALLOWED:
                    faults.append(f"{relative}:{number}: includes <{system.group(1)}>, which only platform/ may use")
                used = PROJECT_INCLUDE.search(line)
                if not used or folder in HARNESSES:
                    continue
                header = line[line.index('"') + 1 : line.rindex('"')]
                if header in own_headers and header != relative[:-4] + ".h" and relative not in own:
                    faults.append(f"{relative}:{number}: includes {header}, a back end's own header, which only that back end's files may use")
                if header in PRIVATE_HEADERS and folder != PRIVATE_HEADERS[header]:
                    faults.append(f"{relative}:{number}: includes {header}, which only {PRIVATE_HEADERS[header]}/ may use")
                target = used.group(1)
                if target not in rank:
                    faults.append(f"{relative}:{number}: includes from {target}/, which is no layer")
                elif rank[target] > rank[folder]:
                    faults.append(f"{relative}:{number}: {folder}/ includes from {target}/, a layer above it")
    return faults


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s); the order is in scripts/check-layers.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
