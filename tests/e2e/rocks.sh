#!/usr/bin/env bash
# Plays the packed Rocks demo under an X server of its own (so that key focus is never shared
# with tests running beside it), with real key presses from xdotool, and checks screenshots:
# the title, the ship moving while an arrow key is held, shots after the space bar, the game-over
# screen once the ship has been hit three times, a new game after space, and the exit on Escape.
# Text: the title's instructions and, during play, the score.
# $1 is the build folder, $2 the tests folder. Every wait has a limit.
set -euo pipefail
build=$(cd "$1" && pwd)
game=$build/rocks
[[ -x "$game" ]] || { echo "FAIL: $game was not built" >&2; exit 1; }
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done

# The private X server, scratch folder and clean-up shared with the screenshot scripts.
source "$(dirname "$0")/../../scripts/private-display.bash"
fail() {
  echo "FAIL: $*" >&2
  [[ -f "$work/game.err" ]] && sed 's/^/  game: /' "$work/game.err" >&2
  [[ -f "$work/last.png" ]] && cp "$work/last.png" "${TMPDIR:-/tmp}/rocks-e2e-failure.png" &&
    echo "  last screenshot: ${TMPDIR:-/tmp}/rocks-e2e-failure.png" >&2
  exit 1
}

timeout 280 "$game" -w -s >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
pids+=("$game_pid")
window=""
for ((i = 0; i < 200; i++)); do
  window=$(timeout 5 xdotool search --name '^Rocks$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended at start"
  sleep 0.1
done
[[ -n "$window" ]] || fail "no game window"
timeout 5 xdotool windowfocus "$window" || true

# Screenshot of the window's 800 x 600 frame.
shot() { timeout 20 import -window "$window" "$work/last.png"; }
# measure REGION FX: the share (0..1) of the region's pixels for which FX holds and their mean
# X (0..1 across the region; -1 when there are none), on the region sampled at half size, which
# keeps the pixel expressions fast on a busy machine.
measure() {
  convert "$work/last.png" -crop "$1" +repage -sample 50% -fx "$2" \( +clone -fx 'u * i / w' \) \
    -format '%[fx:mean] ' info: | awk '{ if ($1 > 0) printf "%.5f %.4f", $1, $2 / $1; else printf "0 -1" }'
}
share() { measure "$1" "$2" | cut -d' ' -f1; }
centre() { measure "$1" "$2" | cut -d' ' -f2; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
press() { timeout 5 xdotool keydown "$1"; sleep "$2"; timeout 5 xdotool keyup "$1"; }

# Colours: the ship is light blue, shots yellow, the logo orange, "GAME OVER" red, text cream
# (as red as it is green, a little less blue: neither the white stars nor the brown rocks).
ship_fx='b > 0.7 && b > r + 0.2'
shot_fx='r > 0.85 && g > 0.8 && b < 0.5'
logo_fx='r > 0.85 && g > 0.35 && g < 0.8 && b < 0.4'
over_fx='r > 0.8 && g < 0.3 && b < 0.3'
text_fx='r > 0.6 && g > r - 0.05 && b < r - 0.08 && b > r * 0.6'
ship_band=800x170+0+430
upper=800x350+0+70  # below the score and the spare ships
panel=800x160+0+110
start_line=800x50+0+350  # "PRESS SPACE TO START"
score_line=300x50+0+5    # "SCORE 0" at the top left

# wait_for REGION FX SHARE SECONDS: takes screenshots until the share exceeds SHARE.
wait_for() {
  local deadline=$((SECONDS + $4))
  while ((SECONDS < deadline)); do
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended"
    shot
    above "$(share "$1" "$2")" "$3" && return 0
    sleep 0.3
  done
  return 1
}

wait_for "$panel" "$logo_fx" 0.01 60 || fail "no title logo"
wait_for "$start_line" "$text_fx" 0.01 10 || fail "no instructions under the title"
above "$(share "$score_line" "$text_fx")" 0.002 && fail "the score shows on the title screen"
echo "title: ok"

press space 0.2
wait_for "$ship_band" "$ship_fx" 0.002 20 || fail "no ship after space on the title"
wait_for "$score_line" "$text_fx" 0.01 10 || fail "no score at the top left during play"
echo "score: ok"

# The ship moves while an arrow is held: the key stays down until the ship has moved or four
# seconds have passed, so that a slow frame rate cannot hide the press. A new ship cannot be
# hit for two seconds (it blinks meanwhile), so each try starts as soon as a ship shows; a rock
# that takes the ship later only costs a try.
moved=""
tries=""
for attempt in 1 2 3 4; do
  wait_for "$ship_band" "$ship_fx" 0.002 20 || { tries+=" (no ship at ${SECONDS}s)"; continue; }
  x0=$(centre "$ship_band" "$ship_fx")
  if above "$x0" 0.5; then key=Left sign=-1; else key=Right sign=1; fi
  timeout 5 xdotool keydown "$key"
  deadline=$((SECONDS + 4))
  x1=-1
  while ((SECONDS < deadline)); do
    sleep 0.2
    shot
    x1=$(centre "$ship_band" "$ship_fx")
    [[ $x1 != -1 ]] && above "$(awk -v a="$x0" -v b="$x1" -v s="$sign" 'BEGIN { print (b - a) * s }')" 0.12 && break
  done
  timeout 5 xdotool keyup "$key"
  tries+=" $key:$x0->$x1"
  if [[ $x1 != -1 ]] && above "$(awk -v a="$x0" -v b="$x1" -v s="$sign" 'BEGIN { print (b - a) * s }')" 0.12; then
    moved="$key: $x0 -> $x1"
    break
  fi
done
[[ -n "$moved" ]] || fail "the ship did not move while an arrow was held (tries:$tries)"
echo "ship moves: ok ($moved)"

# No shot before the space bar, shots while it is held (held until they show, at most 4 s).
shot
above "$(share "$upper" "$shot_fx")" 0.0003 && fail "shots before the space bar"
# A rock that takes the ship meanwhile stops the shots until a new ship comes: that costs a try.
fired=""
for attempt in 1 2 3; do
  wait_for "$ship_band" "$ship_fx" 0.002 20 || continue
  timeout 5 xdotool keydown space
  if wait_for "$upper" "$shot_fx" 0.0003 4; then fired=yes; fi
  timeout 5 xdotool keyup space
  [[ -n "$fired" ]] && break
done
[[ -n "$fired" ]] || fail "no shot after the space bar"
echo "shots: ok"

# Left alone, the ship is hit three times and the game ends.
wait_for "$panel" "$over_fx" 0.02 200 || fail "no game-over screen"
echo "game over: ok"

# Space starts a new game after a moment; Escape quits with status 0.
sleep 2
press space 0.2
for ((i = 0; i < 30; i++)); do
  shot
  above "$(share "$panel" "$over_fx")" 0.02 || break
  sleep 0.3
done
wait_for "$ship_band" "$ship_fx" 0.002 20 || fail "no new game after space"
echo "new game: ok"
press Escape 0.2
for ((i = 0; i < 100; i++)); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
status=0
wait "$game_pid" || status=$?
[[ $status == 0 ]] || fail "exit status $status after Escape"
echo "rocks: ok"
