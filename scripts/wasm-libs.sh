#!/usr/bin/env bash
# Builds the libraries the compiler needs (zlib, libpng, pugixml) for wasm with Debian's
# emscripten, from Debian's own source packages, into a cache outside the tree:
#   scripts/wasm-libs.sh            prints the install prefix (building it first if needed)
# The versions are pinned here, and only here; a second run with the same versions builds
# nothing. ORVA_CACHE (default ~/.cache/orva) names the cache.
set -euo pipefail

# Debian 12's versions; the prefix's name carries them, so a change rebuilds.
ZLIB_VERSION=1:1.2.13.dfsg-1
LIBPNG_VERSION=1.6.39-2+deb12u5
PUGIXML_VERSION=1.13-0.2
SUITE=bookworm

cache=${ORVA_CACHE:-$HOME/.cache/orva}
tag=$(printf '%s_%s_%s' "$ZLIB_VERSION" "$LIBPNG_VERSION" "$PUGIXML_VERSION" | tr ':+~' '___')
prefix="$cache/wasm-libs/$tag"
if [[ -f "$prefix/.done" ]]; then
  echo "$prefix"
  exit 0
fi
command -v emcmake >/dev/null || { echo "wasm-libs: emscripten is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# A private apt configuration with Debian's source index, so that the machine's own sources
# stay as they are; apt checks the packages against the archive's signed index.
apt_dir="$cache/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $SUITE main" \
  >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
[[ $(id -u) -eq 0 ]] || apt_options[-1]=APT::Sandbox::User=$(id -un)
echo "wasm-libs: fetching the Debian sources of zlib, libpng and pugixml" >&2
apt-get "${apt_options[@]}" update -qq >&2

work=$(mktemp -d "$cache/wasm-libs-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get "${apt_options[@]}" source -qq "zlib=$ZLIB_VERSION" "libpng1.6=$LIBPNG_VERSION" "pugixml=$PUGIXML_VERSION" >&2

stage="$work/prefix"
configure() {  # configure SOURCE [CMAKE OPTION...]
  local source=$1
  shift
  emcmake cmake -S "$source" -B "$source/build-wasm" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" -DBUILD_SHARED_LIBS=OFF -Wno-dev "$@" >/dev/null
  cmake --build "$source/build-wasm" >/dev/null
  cmake --install "$source/build-wasm" >/dev/null
}
echo "wasm-libs: building them for wasm into $prefix" >&2
# zlib's CMake file needs the Windows resource Debian's source leaves out: its own script.
(cd zlib-*/ && emconfigure ./configure --static --prefix="$stage" >/dev/null && emmake make -s libz.a >/dev/null &&
  emmake make -s install-libs-only install-headers >/dev/null 2>&1 || emmake make -s install >/dev/null)
configure "$(echo libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$stage/lib/libz.a" -DZLIB_INCLUDE_DIR="$stage/include" -DM_LIBRARY=
# The web build has no exceptions; XPath is not used.
configure "$(echo pugixml-*/)" -DPUGIXML_BUILD_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=-DPUGIXML_NO_EXCEPTIONS -DPUGIXML_NO_XPATH -fno-exceptions"

mkdir -p "$(dirname "$prefix")"
rm -rf "$prefix"
mv "$stage" "$prefix"
touch "$prefix/.done"
echo "$prefix"
