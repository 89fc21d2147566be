#!/usr/bin/env bash
# Takes the README's screenshots of the demos under a private X server: the default demo (the
# player's own project) and Rocks (title screen and a moment of play), as small PNGs.
#   scripts/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
# Needs Xvfb, xdotool and ImageMagick (scripts/setup-deps.sh installs them) and a built `player`
# and `rocks` (cmake --build build --target player rocks).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
for program in player rocks; do
  [[ -x "$build/$program" ]] || { echo "screenshots: $build/$program was not built" >&2; exit 1; }
done

source "$(dirname "$0")/private-display.bash"

# window TITLE: the id of the program's window, waiting for it at most 30 seconds.
window() {
  local id i
  for ((i = 0; i < 300; i++)); do
    id=$(timeout 5 xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "screenshots: no window titled $1" >&2
  return 1
}
# shot WINDOW NAME: the window's frame, halved, as NAME.png.
shot() {
  timeout 20 import -window "$1" "$work/full.png"
  convert "$work/full.png" -resize 50% -strip "$out/$2.png"
  echo "screenshots: $out/$2.png"
}

timeout 120 "$build/player" -w -s >"$work/player.log" 2>&1 &
pid=$!
pids+=("$pid")
id=$(window ORVA)
sleep 8  # the textures build, the pods move into view, embers rise
shot "$id" default
kill "$pid" 2>/dev/null || true

timeout 120 "$build/rocks" -w -s >"$work/rocks.log" 2>&1 &
pid=$!
pids+=("$pid")
id=$(window Rocks)
timeout 5 xdotool windowfocus "$id" || true
sleep 5  # a few rocks fall past the title
shot "$id" rocks-title
# Play: the ship fires for a while, so that rocks break into sparks and the score counts.
timeout 5 xdotool keydown space
sleep 0.3
timeout 5 xdotool keyup space
sleep 1
timeout 5 xdotool keydown space
sleep 3
# Of a few frames, the one with the most sparks (orange: green well below red, little blue).
best=-1
for ((i = 0; i < 12; i++)); do
  timeout 20 import -window "$id" "$work/play$i.png"
  sparks=$(convert "$work/play$i.png" -sample 50% -fx 'r > 0.5 && g > r * 0.25 && g < r * 0.75 && b < r * 0.35' \
    -format '%[fx:mean]' info:)
  if awk -v a="$sparks" -v b="$best" 'BEGIN { exit !(a > b) }'; then
    best=$sparks
    cp "$work/play$i.png" "$work/full.png"
  fi
  sleep 0.2
done
timeout 5 xdotool keyup space
convert "$work/full.png" -resize 50% -strip "$out/rocks-play.png"
echo "screenshots: $out/rocks-play.png"
kill "$pid" 2>/dev/null || true
