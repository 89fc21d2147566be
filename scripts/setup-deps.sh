#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Runs as root directly, otherwise through sudo. Quiet and quick when everything is present.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libsdl2-dev libfreetype-dev fonts-dejavu-core libpugixml-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgl1 libgl1-mesa-dri xvfb xauth xfonts-base xdotool x11-utils imagemagick
  python3
  # The web runtime and its browser tests (npm packages go into tests/web/node_modules).
  emscripten chromium-headless-shell
  # The playground's compiler: zlib, libpng and pugixml from Debian's sources (scripts/wasm-libs.sh).
  dpkg-dev
  # The Windows programs: the posix-threads mingw-w64 compiler, and Wine to test them.
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# npm comes with some node packages and not with Debian's.
command -v npm >/dev/null || missing+=(npm)

[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
