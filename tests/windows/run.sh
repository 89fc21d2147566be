#!/usr/bin/env bash
# The Windows tests: cross-builds the programs (scripts/build-windows.sh) and runs them under
# Wine on a private Xvfb, in a Wine prefix kept in ~/.cache/orva/wine (made once, ~30 s).
#   tests/windows/run.sh [BUILD] [WINDOWS_BUILD]
# - the default demo's frame from player.exe (a recorded run) against the Linux orva shot of
#   the same recording: the text is drawn with another font (a system font through GDI instead
#   of DejaVu through FreeType), so the bound is 98% of the pixels within one level;
# - no sound device (Wine without a sound card): the game runs silent with one warning;
# - orva.scr /s runs full screen until the mouse moves; /c and /a end at once with status 0; /p HWND draws inside a host window made by a
#   small test program (tests/windows/preview_host.cpp) and ends with 0 when the host closes;
# - an output's left-over temporaries of an ended run removed;
# - player-runtime.exe runs an orva.dat beside it;
# - a game packed with orva pack --windows, played with keys from xdotool, and its recording
#   replayed on Linux.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
windows=${2:-build-windows}
for tool in Xvfb wine wineboot wineserver; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$root/scripts/build-windows.sh" "$build" "$windows" >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "FAIL: the Windows programs did not build" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
windows=$(cd "$windows" && pwd)

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$log"
}
trap cleanup EXIT
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
exec {display_fd}<&-
export DISPLAY=":$display_number"
unset XAUTHORITY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
export WINEPREFIX=${ORVA_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/orva/wine} WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1
fi
# A server left from an earlier run of this prefix belongs to another display.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
# The first Wine process starts services that would hold a caller's output pipe open: start
# the server and one throw-away process first.
wineserver -p 60
wine cmd /c exit 0 >/dev/null 2>&1 || true

fail() { echo "FAIL: $*" >&2; exit 1; }
passed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
# Wine maps / to drive Z:.
win() { echo "Z:$1"; }

# The default demo: a recorded run under Wine, its last frame against orva shot's. Beside the
# recording, a temporary left by an ended run (older than this run) is removed; one newer than
# this run is kept.
touch -d '1 hour ago' "$work/.default.rec.orva999999.abcdef"
touch -d '1 hour' "$work/.default.rec.orva999998.ghijkl"
timeout 120 wine "$windows/player.exe" -w -s --frames 20 --record "$(win "$work/default.rec")" \
  --last-frame "$(win "$work/windows.png")" >"$work/player.out" 2>&1 || fail "player.exe: $(cat "$work/player.out")"
# (Looked at before orva shot writes into the same folder on Linux.)
[[ ! -e "$work/.default.rec.orva999999.abcdef" && -e "$work/.default.rec.orva999998.ghijkl" ]] ||
  fail "left-over temporaries beside an output: $(ls -a "$work")"
left_over_checked="an output's left-over temporary from an ended run removed, a newer one kept"
SDL_VIDEODRIVER=offscreen "$build/orva" shot "$root/demos/default.xml" --replay "$work/default.rec" -o "$work/linux.png" \
  >"$work/shot.out" 2>&1 || fail "orva shot --replay: $(cat "$work/shot.out")"
result=$("$build/orva_png_compare" "$work/windows.png" "$work/linux.png" || true)
share=$(echo "$result" | grep -o '^[0-9.]*' || echo 0)
awk -v s="$share" 'BEGIN { exit !(s >= 98.0) }' || fail "default demo, Windows against Linux: $result"
pass "default demo frame under Wine against Linux: $result"
pass "$left_over_checked"

# No sound card under Wine: DirectSoundCreate answers an error; the game runs silent.
timeout 120 wine "$windows/player.exe" -w --frames 5 >"$work/sound.out" 2>&1 || fail "player.exe without -s: $(cat "$work/sound.out")"
grep -q "no audio device: running silent" "$work/sound.out" || fail "no sound device: $(cat "$work/sound.out")"
pass "no sound device: $(grep -m1 'no audio device' "$work/sound.out")"

# The screen saver's configure and about requests end at once with status 0.
for option in /c /a; do
  timeout 60 wine "$windows/orva.scr" "$option" >"$work/scr.out" 2>&1 || fail "orva.scr $option: status $?"
done
pass "orva.scr /c and /a end with status 0"

# /s: full screen, still running after its first frames, ended by moving the mouse, status 0.
wine "$windows/orva.scr" /s >"$work/saver.out" 2>&1 &
saver_pid=$!
sleep 6
kill -0 "$saver_pid" 2>/dev/null || fail "orva.scr /s ended by itself: $(cat "$work/saver.out")"
xdotool mousemove 10 10; sleep 0.5; xdotool mousemove 400 300
for _ in $(seq 1 40); do kill -0 "$saver_pid" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$saver_pid" 2>/dev/null; then kill "$saver_pid"; fail "orva.scr /s: a mouse move did not end it"; fi
wait "$saver_pid" || fail "orva.scr /s ended with status $?: $(cat "$work/saver.out")"
pass "orva.scr /s runs full screen and a mouse move ends it with status 0"

# /p HWND: the saver draws inside a window another program made, and ends when it closes.
result=$(timeout 120 wine "$windows/orva_preview_host.exe" "$(win "$windows/orva.scr")" 2>&1 | tr -d '\r') ||
  fail "orva.scr /p: $result"
pass "orva.scr /p HWND: $result"

# The runtime runs the orva.dat beside it.
mkdir -p "$work/game"
cp "$windows/player-runtime.exe" "$work/game/"
"$build/orva" build "$root/demos/rocks.xml" -o "$work/game/orva.dat" >/dev/null
timeout 120 wine "$work/game/player-runtime.exe" -w -s --frames 5 >"$work/runtime.out" 2>&1 ||
  fail "player-runtime.exe with orva.dat: $(cat "$work/runtime.out")"
pass "player-runtime.exe runs the orva.dat beside it"

# A game packed with orva pack --windows, played with real keys from xdotool: Return starts it,
# the arrows move the ship, the space bar fires. Its recording, replayed by orva shot on Linux,
# gives the frame the Windows run ended on, and that frame is no longer the title.
"$build/orva" pack --windows "$root/demos/rocks.xml" -o "$work/rocks.exe" --player "$windows/player-runtime.exe" >/dev/null ||
  fail "orva pack --windows"
wine "$work/rocks.exe" -w -s --record "$(win "$work/rocks.rec")" --last-frame "$(win "$work/rocks.png")" \
  >"$work/rocks.out" 2>&1 &
rocks_pid=$!
window=""
for _ in $(seq 1 60); do
  window=$(xdotool search --name '^Rocks$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.5
done
[[ -n "$window" ]] || fail "rocks.exe: no window (Wine maps its window within a few seconds)"
sleep 2
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Return
sleep 1
xdotool keydown --window "$window" Left
sleep 0.5
xdotool keyup --window "$window" Left
for _ in 1 2 3; do xdotool key --window "$window" space; sleep 0.3; done
xdotool key --window "$window" Escape
wait "$rocks_pid" || fail "rocks.exe ended with status $?: $(cat "$work/rocks.out")"
SDL_VIDEODRIVER=offscreen "$build/orva" shot "$root/demos/rocks.xml" --replay "$work/rocks.rec" -o "$work/rocks-linux.png" \
  >"$work/shot.out" 2>&1 || fail "orva shot --replay of the Windows recording: $(cat "$work/shot.out")"
result=$("$build/orva_png_compare" "$work/rocks.png" "$work/rocks-linux.png" || true)
share=$(echo "$result" | grep -o '^[0-9.]*' || echo 0)
awk -v s="$share" 'BEGIN { exit !(s >= 98.0) }' || fail "Rocks, Windows run against its Linux replay: $result"
SDL_VIDEODRIVER=offscreen "$build/orva" shot "$root/demos/rocks.xml" --frames 1 -o "$work/title.png" >/dev/null 2>&1
if "$build/orva_png_compare" "$work/rocks.png" "$work/title.png" >/dev/null; then
  fail "rocks.exe: the keys did not reach the game (it ended on its title)"
fi
pass "packed rocks.exe played with keys under Wine, its replay on Linux alike: $result"

echo "$passed passed, 0 failed"
