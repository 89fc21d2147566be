#!/usr/bin/env bash
# Runs the packed Blobs demo under a private X server with Mesa's software renderer, lets it
# run for a while, and saves a screenshot (default docs/blobs.png). At about 5 seconds the two
# blobs are merged into one body.
# Usage: scripts/shot-blobs.sh [build folder] [output png] [seconds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-docs/blobs.png}
seconds=${3:-5}
game=$build/blobs
[[ -x "$game" ]] || { echo "$game was not built (cmake --build build --target blobs)" >&2; exit 1; }
for tool in Xvfb import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
source "$(dirname "$0")/private-display.bash"
"$game" -w -s 2>"$work/game.err" &
pids+=($!)
sleep "$seconds"
kill -0 "${pids[1]}" 2>/dev/null || { cat "$work/game.err" >&2; echo "the demo ended early" >&2; exit 1; }
import -window root "$out"
echo "saved $out"
