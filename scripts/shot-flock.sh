#!/usr/bin/env bash
# Takes the README's screenshot of the Flock demo: the packed game under a private Xvfb, the
# mouse moved to lead the flock, then a shot of the window. Usage:
#   scripts/shot-flock.sh [BUILD_FOLDER] [OUTPUT_PNG] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-demos/flock-shot.png}
seconds=${3:-6}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
[[ -x "$build/flock" && -f "$build/flock.dat" ]] || { echo "build the flock target first" >&2; exit 1; }

source "$(dirname "$0")/private-display.bash"

timeout 120 "$build/flock" -w -s 2>"$work/game.err" &
pids+=($!)
window=""
for ((i = 0; i < 300; i++)); do
  window=$(xdotool search --name '^Flock$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "no Flock window: $(cat "$work/game.err")" >&2; exit 1; }
# Lead the flock in a slow circle around the middle of the window, then rest on the right.
read -r x y w h < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
steps=$((seconds * 10))
for ((i = 0; i < steps; i++)); do
  mx=$(awk -v i="$i" -v n="$steps" -v x="$x" -v w="$w" 'BEGIN {printf "%d", x + w / 2 + w * 0.28 * cos(6.283 * i / n)}')
  my=$(awk -v i="$i" -v n="$steps" -v y="$y" -v h="$h" 'BEGIN {printf "%d", y + h / 2 - h * 0.25 * sin(6.283 * i / n)}')
  xdotool mousemove "$mx" "$my"
  sleep 0.1
done
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
