#!/usr/bin/env bash
# The runtime games are packed with stays within its budget of 150 KB (153,600 bytes), and
# neither it nor player-runtime-dev beside it links a library it loads when first needed (X11,
# SDL, FreeType): a link entry would stop the program in the loader, before it could say what is
# missing.
set -euo pipefail
runtime=$1
budget=153600
size=$(stat -c %s "$runtime")
echo "player-runtime: $size bytes (budget $budget)"
((size <= budget)) || { echo "FAIL: player-runtime is $size bytes, over its budget of $budget" >&2; exit 1; }
# needs PROGRAM LIBRARY...: fails when the program's dynamic section names one of the libraries.
needs() {
  local program=$1 needed library
  shift
  needed=$(readelf -d "$program" | grep -o 'Shared library: \[[^]]*\]' || true)
  for library in "$@"; do
    if grep -q "\[$library" <<<"$needed"; then
      echo "FAIL: $(basename "$program") links $library: $needed" >&2
      exit 1
    fi
  done
}
needs "$runtime" libX11 libSDL2 libfreetype libpng
dev=$(dirname "$runtime")/player-runtime-dev
[[ -e "$dev" ]] && needs "$dev" libX11 libSDL2 libfreetype
echo "no link entries for X11, SDL or FreeType"
