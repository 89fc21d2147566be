#!/usr/bin/env bash
# Builds the web runtime with Debian's emscripten and packs the demos for the browser:
#   scripts/build-web.sh [BUILD]
# BUILD (default build) is the native build: orva and web_glyphs are built there first. The
# runtime lands in BUILD/web_runtime (orva.js, orva.wasm, where orva pack --web looks for it),
# the demos in BUILD/web/NAME/index.html, Rocks also as BUILD/web/rocks.html (--single-file), the
# playground (the compiler in the page, orva_compile.js + .wasm) in BUILD/web/playground.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${JOBS:-$(nproc)}
command -v emcmake >/dev/null || { echo "build-web: emscripten is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }

[[ -f "$build/build.ninja" ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target orva web_glyphs

# Debian's emscripten runs its tools with the system's node; its optimizer needs Debian's
# JavaScript modules on the path.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
runtime="$build/web_runtime"
# The playground's compiler links zlib, libpng and pugixml built for wasm (cached outside the tree).
wasm_libs=$("$root/scripts/wasm-libs.sh")
if [[ ! -f "$runtime/build.ninja" ]] || ! grep -qx "ORVA_WASM_LIBS:PATH=$wasm_libs" "$runtime/CMakeCache.txt"; then
  emcmake cmake -S "$root" -B "$runtime" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DORVA_NATIVE_BUILD="$build" \
    -DORVA_WASM_LIBS="$wasm_libs" >/dev/null
fi
cmake --build "$runtime" -j "$jobs" --target orva_web orva_compile

mkdir -p "$build/web"
for demo in default rocks flock blobs; do
  "$build/orva" pack --web "$root/demos/$demo.xml" -o "$build/web/$demo" --player "$runtime"
done
"$build/orva" pack --web --single-file "$root/demos/rocks.xml" -o "$build/web/rocks.html" --player "$runtime"
echo "web: $build/web/{default,rocks,flock,blobs}/index.html and $build/web/rocks.html"
python3 "$root/scripts/build-playground.py" "$build"
