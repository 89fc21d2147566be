#!/usr/bin/env bash
# Cross-builds the Windows programs with Debian's mingw-w64 (posix-threads variant):
#   scripts/build-windows.sh [BUILD] [WINDOWS_BUILD]
# BUILD (default build) is the native build, whose orva compiles the default demo first;
# WINDOWS_BUILD (default build-windows) receives player.exe, orva.scr and player-runtime.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
windows=${2:-build-windows}
mkdir -p "$build" "$windows"
build=$(cd "$build" && pwd)
windows=$(cd "$windows" && pwd)
jobs=${JOBS:-$(nproc)}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "build-windows: mingw-w64 is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }

[[ -f "$build/build.ninja" ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target orva orva_png_compare

if [[ ! -f "$windows/build.ninja" ]]; then
  cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64.cmake" -DORVA_NATIVE_BUILD="$build" >/dev/null
fi
cmake --build "$windows" -j "$jobs"
