#!/usr/bin/env bash
# The screen-saver variant of the window layer and loop (orva_window_probe screensaver):
# full screen by default, ends on a key press or a mouse jump of more than 5 pixels but not on
# a slow drift, and runs inside a host window given with /p, which only Escape or the host
# closing it ends.
source "$(dirname "$0")/common.bash"
probe=$build/orva_window_probe
helper=$build/orva_x11_helper

# Full screen; a slow drift of 2 pixels per move goes on, a jump of 6 ends it with status 0.
start drift "$probe" screensaver
pid=$last_pid
wait_for_line "$work/drift.out" "fullscreen=1" || fail "screen saver not full screen"
sleep 0.3
for _ in 1 2 3 4 5 6 7 8; do
  xdotool mousemove_relative 2 1
  sleep 0.15
done
sleep 0.3
running "$pid" || fail "ended on a slow drift"
xdotool mousemove_relative -- 6 0
expect_exit "$pid" 0 "6-pixel jump"

# A key press ends it at once.
start key "$probe" screensaver
pid=$last_pid
wait_for_line "$work/key.out" "frame" || fail "no frame"
xdotool keydown a
expect_exit "$pid" 0 "key press"
xdotool keyup a

# "w" is not forced: /w gives a window.
start window "$probe" screensaver /w
pid=$last_pid
wait_for_line "$work/window.out" "fullscreen=0" || fail "/w did not give a window"
kill -TERM "$pid"
expect_exit "$pid" 0 "SIGTERM"

# A preview inside a host window (decimal id, then hexadecimal): the host's size, the frame
# drawn in the host, keys and mouse moves ignored, Escape ends it.
timeout 150 "$helper" host 120 >"$work/host.out" &
pids+=($!)
wait_for_line "$work/host.out" "^[0-9]" || fail "no host window"
host=$(head -1 "$work/host.out")
read -r hx hy _ < <(window_geometry "$host")
for id in "$host" "$(printf '0x%x' "$host")"; do
  start preview "$probe" screensaver /p "$id"
  pid=$last_pid
  wait_for_line "$work/preview.out" "size=320x240 fullscreen=0" || fail "preview in $id: $(head -1 "$work/preview.out")"
  wait_for_pixel $((hx + 160)) $((hy + 120)) "51,102,204" || fail "frame not drawn in the host"
  xdotool mousemove $((hx + 10)) $((hy + 10))
  sleep 0.2
  xdotool mousemove $((hx + 100)) $((hy + 100))
  xdotool windowfocus "$host"
  xdotool keydown a; sleep 0.3; xdotool keyup a
  wait_for_line "$work/preview.out" "key a up" || fail "keys do not reach the preview"
  running "$pid" || fail "preview ended on input"
  xdotool key Escape
  expect_exit "$pid" 0 "Escape in the preview"
done

# The host destroying its window ends the preview with status 0.
timeout 60 "$helper" host 15 >"$work/host2.out" &
pids+=($!)
wait_for_line "$work/host2.out" "^[0-9]" || fail "no host window"
start gone "$probe" screensaver /p "$(head -1 "$work/host2.out")"
pid=$last_pid
wait_for_line "$work/gone.out" "frame" || fail "no preview frame: $(cat "$work/gone.err")"
expect_exit "$pid" 0 "host destroyed its window" 40
[[ ! -s "$work/gone.err" ]] || fail "errors when the host went: $(cat "$work/gone.err")"

# /p without a number is no preview for the window layer (the screensaver program refuses it
# first, see program_options.sh).
start nopreview "$probe" screensaver /p
pid=$last_pid
wait_for_line "$work/nopreview.out" "fullscreen=1" || fail "/p alone did not run full screen"
kill -TERM "$pid"
expect_exit "$pid" 0 "SIGTERM"

# A host id that names no window is a clear error, on standard error only: no box waits for
# someone to answer it.
start badhost "$probe" screensaver /p 12345
pid=$last_pid
expect_exit "$pid" 1 "preview in a missing window"
! find_window "ORVA Error" 0 >/dev/null || fail "an error box waits for a preview's error"
grep -q "ORVA Error: Unable to create window" "$work/badhost.err" || fail "no message for a missing host"
echo "screen saver loop: ok"
