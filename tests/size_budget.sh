#!/usr/bin/env bash
# The runtime games are packed with stays within its budget of 150 KB (153,600 bytes), and it
# links none of the libraries it loads when first needed.
set -euo pipefail
runtime=$1
budget=153600
size=$(stat -c %s "$runtime")
echo "player-runtime: $size bytes (budget $budget)"
((size <= budget)) || { echo "FAIL: player-runtime is $size bytes, over its budget of $budget" >&2; exit 1; }
needed=$(readelf -d "$runtime" | grep -o 'Shared library: \[[^]]*\]' || true)
for library in libSDL2 libfreetype libpng; do
  if grep -q "$library" <<<"$needed"; then
    echo "FAIL: player-runtime links $library: $needed" >&2
    exit 1
  fi
done
