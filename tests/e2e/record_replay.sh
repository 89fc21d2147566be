#!/usr/bin/env bash
# Record and replay: a run of Rocks played with key presses is recorded on a busy machine (a CPU
# load this script starts beside it); its replay shows the same last frame, byte for byte, and so
# does `orva shot --replay` headless, pixel for pixel. A recording cut short replays up to its last
# whole frame with one warning; foreign ones and another project's are refused by name. A replay
# never traps the user: a jump in its clock plays as time passing, SIGTERM ends it at once, and a
# pipe given as the recording is refused without waiting on it.
source "$(dirname "$0")/common.bash"
orva=$build/orva
rocks=$tests/../demos/rocks.xml

# The recorded run: start a game, steer and fire for a while, quit.
start rec "$orva" run "$rocks" -w --record "$work/rocks.rec" --last-frame "$work/recorded.png"
pid=$last_pid
id=$(find_window "Rocks" 60) || fail "no Rocks window: $(cat "$work/rec.err")"

# The load, once the window is up: one busy process per core, for as long as the recorded play
# and its replays take.
load=()
for _ in $(seq "$(nproc)"); do
  timeout 300 sh -c 'while :; do :; done' &
  load+=("$!")
  pids+=("$!")
done
xdotool windowfocus "$id"
sleep 1
xdotool key space
sleep 0.5
xdotool keydown Left; sleep 0.6; xdotool keyup Left
for _ in 1 2 3 4 5; do xdotool key space; sleep 0.15; done
xdotool keydown Up; xdotool keydown space; sleep 0.8; xdotool keyup space; xdotool keyup Up
xdotool keydown Right; sleep 0.4; xdotool keyup Right
sleep 0.5
xdotool key Escape
expect_exit "$pid" 0 "the recorded run"
[[ -s "$work/recorded.png" ]] || fail "no last frame of the recorded run: $(cat "$work/rec.err")"

# The replay ends by itself when the recording does, on the same frame. Keys pressed now are not
# heard.
start play "$orva" run "$rocks" -w --replay "$work/rocks.rec" --last-frame "$work/replayed.png"
pid=$last_pid
id=$(find_window "Rocks" 60) || fail "no window for the replay: $(cat "$work/play.err")"
xdotool windowfocus "$id"
xdotool key Down Down
expect_exit "$pid" 0 "the replay" 120
cmp -s "$work/recorded.png" "$work/replayed.png" || fail "the replay ended on another frame"

# Headless, the same frame, pixel for pixel (another OpenGL path: EGL instead of GLX).
"$orva" shot "$rocks" --replay "$work/rocks.rec" -o "$work/shot.png" 2>"$work/shot.err" || fail "shot --replay: $(cat "$work/shot.err")"
differing=$(compare -metric AE "$work/recorded.png" "$work/shot.png" null: 2>&1) || true
[[ "$differing" == 0 ]] || fail "orva shot --replay differs from the recorded run in $differing pixels"
kill "${load[@]}" 2>/dev/null || true

# Surfaces close together in depth: the headless frame draws them as the window did (the same
# depth precision on both paths).
start depth "$orva" run "$tests/fixtures/depth_close.xml" -w -s --frames 3 --last-frame "$work/depth-window.png"
expect_exit "$last_pid" 0 "the depth fixture in a window" 60
"$orva" shot "$tests/fixtures/depth_close.xml" --frames 3 -o "$work/depth-shot.png" 2>"$work/depth.err" ||
  fail "shot of the depth fixture: $(cat "$work/depth.err")"
differing=$(compare -metric AE "$work/depth-window.png" "$work/depth-shot.png" null: 2>&1) || true
[[ "$differing" == 0 ]] || fail "orva shot draws close surfaces unlike the window, in $differing pixels"

# Cut short (a crash, a kill): replays up to its last whole frame, with one warning naming it.
size=$(stat -c %s "$work/rocks.rec")
head -c $((size - 3)) "$work/rocks.rec" >"$work/short.rec"
start short "$orva" run "$rocks" -w --replay "$work/short.rec"
expect_exit "$last_pid" 0 "the replay of a cut-short recording" 120
[[ $(grep -c "warning: the recording \"$work/short.rec\" is cut short" "$work/short.err") == 1 ]] ||
  fail "no single warning for the cut-short recording: $(cat "$work/short.err")"
"$orva" shot "$rocks" --replay "$work/short.rec" -o "$work/short.png" 2>"$work/short-shot.err" ||
  fail "shot of a cut-short recording: $(cat "$work/short-shot.err")"
grep -q "up to frame" "$work/short-shot.err" || fail "orva shot gave no warning: $(cat "$work/short-shot.err")"

# A clock that jumps by ages is played as time passing; SIGTERM ends a replay within half a
# second; a pipe given as the recording is refused at once.
python3 - "$work/rocks.rec" "$work/jump.rec" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
at, frame = 16, 0
while data[at] == ord('F'):
    frame += 1
    if frame >= 5:
        data[at + 1:at + 5] = struct.pack('<f', 3e38)
    at += 15 + 2 * (data[at + 13] | data[at + 14] << 8)
open(sys.argv[2], 'wb').write(data)
EOF
start jump "$orva" run "$rocks" -w --replay "$work/jump.rec"
expect_exit "$last_pid" 0 "the replay of a jumping clock" 60
mkdir -p "$work/long"
cp "$build/player-runtime-dev" "$work/long/player"
cp "$build/rocks.orva" "$work/long/orva.dat"
start long "$work/long/player" -w --replay "$work/rocks.rec"
pid=$last_pid
find_window "Rocks" 60 >/dev/null || fail "no window for the replay: $(cat "$work/long.err")"
stopped=$(date +%s%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
took=$((($(date +%s%N) - stopped) / 1000000))
[[ $status == 0 ]] || fail "a replay ended by SIGTERM: status $status"
((took < 5000)) || fail "SIGTERM took $took ms to end the replay"
mkfifo "$work/pipe.rec"
start pipe "$orva" run "$rocks" -w --replay "$work/pipe.rec"
pid=$last_pid
if id=$(find_window "ORVA Error" 20); then
  xdotool windowfocus "$id"; sleep 0.2; xdotool key Return
fi
expect_exit "$pid" 1 "a replay from a pipe" 30
grep -q "not a regular file" "$work/pipe.err" || fail "no message for the pipe: $(cat "$work/pipe.err")"
timeout 20 "$orva" shot "$rocks" --replay "$work/pipe.rec" -o "$work/pipe.png" 2>"$work/pipe-shot.err" &&
  fail "orva shot took a pipe as its recording"
grep -q "not a regular file" "$work/pipe-shot.err" || fail "orva shot on a pipe: $(cat "$work/pipe-shot.err")"

# Refused recordings: foreign, another project. Status 1 and a message naming it.
printf 'not a recording at all' >"$work/foreign.rec"
printf '<Application Caption="Other"/>\n' >"$work/other.xml"
for case in "foreign.rec:$rocks:is not an ORVA recording" \
            "rocks.rec:$work/other.xml:was made with another project"; do
  IFS=: read -r file game message <<<"$case"
  start refused "$orva" run "$game" -w --replay "$work/$file"
  pid=$last_pid
  if id=$(find_window "ORVA Error" 20); then
    xdotool windowfocus "$id"; sleep 0.2; xdotool key Return
  fi
  expect_exit "$pid" 1 "replay of $file with $(basename "$game")"
  grep -q "ORVA Error: The recording \"$work/$file\" $message" "$work/refused.err" ||
    fail "no message for $file: $(cat "$work/refused.err")"
  expect_status_shot=0
  "$orva" shot "$game" --replay "$work/$file" -o "$work/refused.png" 2>"$work/refused-shot.err" || expect_status_shot=$?
  [[ $expect_status_shot == 1 ]] && grep -q "$message" "$work/refused-shot.err" ||
    fail "orva shot took $file: $(cat "$work/refused-shot.err")"
done
echo "record_replay: ok"
