# Shared by the end-to-end scripts: $1 is the build folder, $2 the tests folder. Every program
# runs under `timeout`, every wait has a limit. The limits are generous: a loaded machine can
# take seconds to open a window.
#
# Each script runs on an X server of its own, started here whatever DISPLAY says: the scripts
# send key presses and mouse moves, which must never reach the desktop of whoever runs the
# tests, and no two scripts share focus. A machine without Xvfb skips them.
set -euo pipefail
build=$(cd "$1" && pwd)
tests=$(cd "$2" && pwd)
if ! command -v Xvfb >/dev/null; then
  echo "no Xvfb: skipped (scripts/setup-deps.sh installs it)"
  exit 77
fi
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d)
# The programs read option letters in their arguments only, never in their own path; they are
# still started through a link in $work (a name mktemp makes of letters and digits), which keeps
# a checkout path such as /src/ci-check out of every command line the scripts build.
ln -s "$build" "$work/build"
build=$work/build
pids=()
xvfb_pid=""
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The X server goes last, once nothing is left to draw on it.
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server writes its display number to the pipe once it accepts connections, so reading it
# is the whole wait; it picks a free number itself.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 30 -u "$display_fd" display_number; then
  echo "FAIL: the private X server did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
fi
exec {display_fd}<&-
export DISPLAY=":$display_number"
unset XAUTHORITY WAYLAND_DISPLAY

fail() {
  echo "FAIL: $*" >&2
  # A window that never appears is often an X server that went away: say so.
  if [[ -n "$xvfb_pid" ]] && ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "  (the private X server has ended: $(tail -n 3 "$work/xvfb.log"))" >&2
  fi
  exit 1
}

# start NAME COMMAND...: runs the command in the background under a time limit, with its output
# in $work/NAME.out and $work/NAME.err; its pid is in $last_pid.
start() {
  local name=$1
  shift
  timeout -k 5 60 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  last_pid=$!
  pids+=("$last_pid")
}

# finish PID [SECONDS]: waits for the program to end (stopping it after the limit) and puts its
# exit status in $exit_status (124 when it had to be stopped). Not in a subshell: only this
# shell can wait for its children.
finish() {
  local pid=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
  fi
  exit_status=0
  wait "$pid" || exit_status=$?
}

# expect_exit PID STATUS WHAT [SECONDS]
expect_exit() {
  finish "$1" "${4:-20}"
  [[ $exit_status == "$2" ]] || fail "$3: exit status $exit_status, expected $2"
}

running() { kill -0 "$1" 2>/dev/null; }

# find_window TITLE [SECONDS]: prints the id of the top-level window with that title (0 seconds
# looks once).
find_window() {
  local title=$1 limit=${2:-30} i id
  for ((i = 0; i <= limit * 10; i++)); do
    id=$(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\":" 'index($0, t) {print $1; exit}')
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# wait_for_line FILE PATTERN [SECONDS]
wait_for_line() {
  local file=$1 pattern=$2 limit=${3:-30} i
  for ((i = 0; i < limit * 10; i++)); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# window_geometry ID: prints "x y width height" of a window in root coordinates.
window_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# pixel X Y: the colour of a screen pixel as "r,g,b".
pixel() {
  import -window root "$work/screen.png"
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}

# wait_for_pixel X Y COLOUR [SECONDS]: waits until the screen pixel has that colour.
wait_for_pixel() {
  local limit=${4:-30} i
  for ((i = 0; i <= limit * 2; i++)); do
    [[ $(pixel "$1" "$2") == "$3" ]] && return 0
    sleep 0.5
  done
  return 1
}

# dismiss_error_box: waits for the "ORVA Error" box and presses Return in it.
dismiss_error_box() {
  local id
  id=$(find_window "ORVA Error" 30) || fail "no ORVA Error box appeared"
  xdotool windowfocus "$id"
  sleep 0.2
  xdotool key Return
}
