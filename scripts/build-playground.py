#!/usr/bin/env python3
"""Writes the playground, a static site, into BUILD/web/playground:

    scripts/build-playground.py BUILD

BUILD is the native build (orva) holding web_runtime/ with the runtime (orva.js, orva.wasm) and
the compiler (orva_compile.js, orva_compile.wasm). The site gets the page and its script from
tools/web/playground, both wasm modules, every demo and example of demos/ with the files they
read (projects/, listed in projects/index.json), and two pages cut out of what `orva pack --web`
writes, so that the playground's games start and download exactly as packed games do:

    frame.html        the folder page, its files handed over by the playground
    single-file.html  the --single-file page with @FILES@, @WASM@ and @RUNTIME@ left open
"""
import base64
import gzip
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def fail(message: str) -> None:
    sys.exit(f"build-playground: {message}")


def cut(text: str, start: str, end: str, replacement: str) -> str:
    """Replaces what lies between the first `start` and the `end` after it (both kept)."""
    at = text.find(start)
    stop = text.find(end, at + len(start)) if at >= 0 else -1
    if at < 0 or stop < 0:
        fail(f"the packed page has no '{start.strip()}' ... '{end.strip()}': pack --web changed its page")
    return text[: at + len(start)] + replacement + text[stop:]


def replace_once(text: str, old: str, new: str) -> str:
    if text.count(old) != 1:
        fail(f"the packed page has {text.count(old)} of '{old.strip()}', not one: pack --web changed its page")
    return text.replace(old, new)


def packed_pages(orva: pathlib.Path, runtime: pathlib.Path, out: pathlib.Path) -> None:
    with tempfile.TemporaryDirectory() as work:
        project = pathlib.Path(work) / "t.xml"
        project.write_text('<Application Caption="@TITLE@" ResolutionIndex="Screen640x480"/>\n')
        site = pathlib.Path(work) / "site"
        single = pathlib.Path(work) / "single.html"
        for extra, target in (([], site), (["--single-file"], single)):
            subprocess.run([str(orva), "pack", "--web", str(project), "-o", str(target), "--player", str(runtime), *extra],
                           check=True)
        folder_page = (site / "index.html").read_text()
        single_page = single.read_text()

    # The game frame: its files are the playground's (blob: addresses of the image and the data
    # files), and the playground is told what happens in it.
    frame = cut(folder_page, "var ORVA_FILES = ", ";\n(function()", "parent.orvaPlayground.gameFiles(window)")
    frame = replace_once(frame, 'if (params.has("capture")) Module.orvaCapture = [];\n',
                         'if (params.has("capture")) Module.orvaCapture = [];\n'
                         "  parent.orvaPlayground.attach(window, Module);\n")
    (out / "frame.html").write_text(frame)

    wasm = base64.b64encode((runtime / "orva.wasm").read_bytes()).decode()
    page = cut(single_page, "var ORVA_FILES = ", ";\n(function()", "@FILES@")
    page = replace_once(page, '<canvas id="canvas" width="640" height="480">',
                        '<canvas id="canvas" width="@WIDTH@" height="@HEIGHT@">')
    page = replace_once(page, wasm, "@WASM@")
    page = cut(page, "<script>orvaRun();</script>\n<script>\n", "\n</script>\n</body>", "@RUNTIME@")
    (out / "single-file.html").write_text(page)


def data_files(xml: pathlib.Path) -> list[str]:
    """The files beside a project that it reads: File attributes (compiled into the image) and
    FileName ones (read by the game), with the numbered files a FileNameFloatRef may ask for."""
    folder = xml.parent
    text = xml.read_text()  # not read as XML: a project may hold what only the compiler accepts
    names = set()
    for match in re.finditer(r'\b(?:File|FileName)\s*=\s*"([^"]*)"', text):
        if (folder / match.group(1)).is_file():
            names.add(match.group(1))
    for tag in re.finditer(r"<File\b[^>]*>", text):
        stem = re.search(r'\bFileName\s*=\s*"([^"]*)"', tag.group(0))
        if stem and "FileNameFloatRef" in tag.group(0):
            for candidate in folder.glob(stem.group(1) + "*"):
                if re.fullmatch(re.escape(stem.group(1)) + r"-?\d+", candidate.name):
                    names.add(candidate.name)
    return sorted(names)


def main() -> None:
    if len(sys.argv) != 2:
        fail("usage: build-playground.py BUILD")
    build = pathlib.Path(sys.argv[1]).resolve()
    runtime = build / "web_runtime"
    out = build / "web" / "playground"
    if out.exists():
        shutil.rmtree(out)
    (out / "projects").mkdir(parents=True)
    for name in ("orva.js", "orva.wasm", "orva_compile.js", "orva_compile.wasm"):
        if not (runtime / name).is_file():
            fail(f"{runtime / name} is missing (scripts/build-web.sh builds it)")
        shutil.copyfile(runtime / name, out / name)
    for source in sorted((ROOT / "tools" / "web" / "playground").iterdir()):
        shutil.copyfile(source, out / source.name)
    packed_pages(build / "orva", runtime, out)

    # Demos first, then the examples, each with the files it reads.
    projects = []
    for group, folder in (("Demos", ROOT / "demos"), ("Examples", ROOT / "demos" / "examples")):
        for xml in sorted(folder.glob("*.xml")):
            target = out / "projects" / xml.stem
            target.mkdir()
            shutil.copyfile(xml, target / xml.name)
            files = data_files(xml)
            for name in files:
                (target / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(xml.parent / name, target / name)
            projects.append({"group": group, "name": xml.stem, "text": xml.name, "files": files})
    (out / "projects" / "index.json").write_text(json.dumps(projects, indent=1) + "\n")
    # What a first visit loads: the page, both modules, the first project and the game's frame.
    first = ["index.html", "playground.css", "playground.js", "orva_compile.js", "orva_compile.wasm", "orva.js",
             "orva.wasm", "frame.html", "projects/index.json", "projects/default/default.xml"]
    raw = sum((out / name).stat().st_size for name in first)
    packed = sum(len(gzip.compress((out / name).read_bytes(), 9, mtime=0)) for name in first)
    print(f"web: {out}/index.html (a first visit loads {raw:,} bytes, {packed:,} gzip -9)")


if __name__ == "__main__":
    main()
