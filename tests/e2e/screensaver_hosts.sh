#!/usr/bin/env bash
# The screen saver under X11 desktops' screen-saver frameworks: -window-id (decimal or 0x-hex)
# and XSCREENSAVER_WINDOW draw the demo into the host's window at its full size, keys and mouse
# there do not end it, and SIGTERM or SIGINT end it with status 0.
source "$(dirname "$0")/common.bash"
helper=$build/orva_x11_helper

timeout 200 "$helper" host 180 >"$work/host.out" &
pids+=($!)
wait_for_line "$work/host.out" "^[0-9]" || fail "no host window"
host=$(head -1 "$work/host.out")
read -r hx hy _ < <(window_geometry "$host")
# The host is white until something draws into it.
wait_for_pixel $((hx + 300)) $((hy + 200)) "255,255,255" || fail "the host is not white"

# host_runs NAME SIGNAL COMMAND...: the saver draws into the host (its far corner too: full
# size), ignores a key and a mouse move there, and ends with status 0 on the signal.
host_runs() {
  local name=$1 signal=$2
  shift 2
  start "$name" "$@"
  local pid=$last_pid i drawn=""
  for ((i = 0; i < 60; i++)); do
    [[ $(pixel $((hx + 310)) $((hy + 230))) != "255,255,255" ]] && drawn=1 && break
    sleep 0.5
  done
  [[ -n "$drawn" ]] || fail "$name: nothing drawn into the host: $(cat "$work/$name.err")"
  xdotool mousemove $((hx + 20)) $((hy + 20)); sleep 0.2; xdotool mousemove $((hx + 200)) $((hy + 150))
  xdotool key a
  sleep 0.5
  running "$pid" || fail "$name: ended on input in the host"
  kill -"$signal" "$pid"
  expect_exit "$pid" 0 "$name: $signal" 5
  # Back to white for the next case.
  xdotool windowunmap --sync "$host"; xdotool windowmap --sync "$host"
  sleep 0.3
}

host_runs decimal TERM "$build/screensaver" -window-id "$host"
host_runs hex INT "$build/screensaver" -window-id "$(printf '0x%x' "$host")"
XSCREENSAVER_WINDOW=$(printf '0x%x' "$host") host_runs xscreensaver TERM "$build/screensaver" -root

# A wrong id is a usage error, before anything opens.
start badid "$build/screensaver" -window-id nonsense
expect_exit "$last_pid" 2 "-window-id nonsense"
grep -q "needs a window id, a whole decimal or 0x-hexadecimal number from 1, not 'nonsense'" "$work/badid.err" || fail "no message: $(cat "$work/badid.err")"
echo "screensaver_hosts: ok"
