#!/usr/bin/env bash
# The programs on their three project sources and without one: orva.dat beside a copy of the
# player, a packed single-file game, the default demo linked into player and screensaver, and
# the error box when no project exists. Also the screen saver's /c and /a, which open nothing.
source "$(dirname "$0")/common.bash"
fixture=$tests/fixtures/platform_clear.xml

# No project at all: the box, dismissed with a key, then status 1 and the message on stderr.
mkdir -p "$work/bare"
cp "$build/player-runtime" "$work/bare/player"
start bare "$work/bare/player" -s
pid=$last_pid
dismiss_error_box
expect_exit "$pid" 1 "no project"
grep -q "^ORVA Error: No project found" "$work/bare.err" || fail "no message: $(cat "$work/bare.err")"

# orva.dat beside a copy of the player: its 640x480 window, cleared red; Escape ends it.
mkdir -p "$work/dat"
cp "$build/player-runtime" "$work/dat/player"
"$build/orva" build "$fixture" -o "$work/dat/orva.dat"
start dat "$work/dat/player" -s
pid=$last_pid
id=$(find_window "Clear Test") || fail "orva.dat not run: $(cat "$work/dat.err")"
read -r x y w h < <(window_geometry "$id")
[[ "$w $h" == "640 480" ]] || fail "window $w x $h for resolution 0"
wait_for_pixel $((x + 320)) $((y + 240)) "255,0,0" || fail "not cleared red"
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "Escape"

# The same from a folder whose path is longer than 256 bytes: the player finds orva.dat beside
# itself and shows two frames (a frame limit is an option of the makers' runtime).
deep="$work/dat/$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})"
mkdir -p "$deep"
cp "$build/player-runtime-dev" "$deep/player"
cp "$work/dat/orva.dat" "$deep/"
start deep "$deep/player" -s -w --frames 2
expect_exit "$last_pid" 0 "orva.dat beside a player at a long path ($(cat "$work/deep.err"))"

# A packed game runs the image appended to it; closing its window ends it.
"$build/orva" pack "$fixture" -o "$work/packed" --player "$build/player-runtime"
start packed "$work/packed" -s
pid=$last_pid
id=$(find_window "Clear Test") || fail "packed game not run: $(cat "$work/packed.err")"
"$build/orva_x11_helper" close "$id"
expect_exit "$pid" 0 "closing the packed game"

# The player's own demo, in a window even with -f before -w.
start demo "$build/player" -s -f -w
pid=$last_pid
id=$(find_window "ORVA" 60) || fail "no demo window: $(cat "$work/demo.err")"
read -r x y w h < <(window_geometry "$id")
[[ "$w $h" == "800 600" && "$x" -gt 0 ]] || fail "demo window at $x,$y size $w x $h"
kill -TERM "$pid"
expect_exit "$pid" 0 "SIGTERM"

# --frames ends the run by itself once that many frames have been shown; a bad count is refused.
start frames "$build/player" -s -w --frames 3
expect_exit "$last_pid" 0 "--frames 3" 60
start frames_bad "$build/player" -s -w --frames 0
expect_exit "$last_pid" 2 "--frames 0"
grep -q "frame count from 1" "$work/frames_bad.err" || fail "--frames 0: $(cat "$work/frames_bad.err")"

# The screen saver: /c and /a end at once with status 0 and no window; otherwise the demo full
# screen, ended by a key press.
for option in /c /a -c; do
  start config "$build/screensaver" "$option"
  expect_exit "$last_pid" 0 "screensaver $option"
  [[ ! -s "$work/config.err" ]] || fail "screensaver $option: $(cat "$work/config.err")"
  ! find_window "ORVA" 0 >/dev/null || fail "screensaver $option opened a window"
done
start saver "$build/screensaver"
pid=$last_pid
id=$(find_window "ORVA" 60) || fail "no screen saver window"
read -r x y _ < <(window_geometry "$id")
[[ "$x $y" == "0 0" ]] || fail "screen saver window at $x,$y"
sleep 1
xdotool key space
expect_exit "$pid" 0 "key press in the screen saver"
echo "programs: ok"
