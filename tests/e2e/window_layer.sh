#!/usr/bin/env bash
# The window layer and frame loop on a project built in code (orva_window_probe): window
# placement and size, the frame on the screen, keys and mouse buttons through the key map, the
# mouse in project space, and every way the player's loop ends.
source "$(dirname "$0")/common.bash"
probe=$build/orva_window_probe
read -r root_w root_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

# A centred window with an 800x600 client area showing the frame.
start win "$probe" -s
pid=$last_pid
id=$(find_window Probe) || fail "no window"
read -r x y w h < <(window_geometry "$id")
[[ "$w $h" == "800 600" ]] || fail "client area $w x $h"
[[ "$x $y" == "$(((root_w - 800) / 2)) $(((root_h - 600) / 2))" ]] || fail "window at $x,$y"
wait_for_line "$work/win.out" "fullscreen=0" || fail "no frame"
wait_for_pixel $((x + 400)) $((y + 300)) "51,102,204" || fail "frame not on screen: $(pixel $((x + 400)) $((y + 300)))"

# The mouse outside reads as the nearest edge pixel; inside it maps to -1..1 with Y up.
xdotool mousemove 0 0
wait_for_line "$work/win.out" "mouse -1.000 1.000" || fail "mouse outside the window not clamped"
xdotool mousemove $((x + 400)) $((y + 300))
wait_for_line "$work/win.out" "mouse 0.000 0.000" || fail "mouse at the centre"

# Keys and buttons through the key map: letters, digits, arrows, mouse buttons.
xdotool windowfocus "$id"
xdotool keydown a; sleep 0.3; xdotool keyup a
xdotool keydown 9; sleep 0.3; xdotool keyup 9
xdotool keydown Up; sleep 0.3; xdotool keyup Up
xdotool keydown Right; sleep 0.3; xdotool keyup Right
xdotool mousedown 1; sleep 0.3; xdotool mouseup 1
xdotool mousedown 3; sleep 0.3; xdotool mouseup 3
for event in "key a down" "key a up" "key 9 down" "key ^ down" "key ^ up" "key > down" "key { down" "key { up" "key } down"; do
  wait_for_line "$work/win.out" "$event" || fail "no '$event'"
done

# Pressing Escape does not end the loop; releasing it does, with status 0.
xdotool keydown Escape
sleep 0.5
running "$pid" || fail "ended on the Escape press"
xdotool keyup Escape
expect_exit "$pid" 0 "Escape release"

# Closing the window ends the loop with status 0.
start close "$probe" -s
pid=$last_pid
id=$(find_window Probe) || fail "no window"
wait_for_line "$work/close.out" "frame" || fail "no frame"
"$build/orva_x11_helper" close "$id"
expect_exit "$pid" 0 "closing the window"

# -f gives full screen; -w wins over -f; -F is not an option.
# Each case writes a file of its own: the shell empties a reused one only once the new program
# has started, so a line left by the case before could be taken for the new program's.
n=0
for case in "-f:1" "-f -w:0" "-w -f:0" "-F:0"; do
  args=${case%:*}
  n=$((n + 1))
  start "opts$n" "$probe" -s $args
  pid=$last_pid
  wait_for_line "$work/opts$n.out" "fullscreen=${case#*:}" || fail "'$args' gave $(grep -o 'fullscreen=.' "$work/opts$n.out")"
  kill -TERM "$pid"
  expect_exit "$pid" 0 "SIGTERM with '$args'"
done
echo "window layer: ok"
