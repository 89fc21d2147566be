#!/usr/bin/env bash
# Record and replay: a run of Rocks played with key presses is recorded; its replay shows the
# same last frame, byte for byte, and so does `orva shot --replay` headless within rounding.
# Recordings that are cut short, foreign or made with another project are refused by name.
source "$(dirname "$0")/common.bash"
orva=$build/orva
rocks=$tests/../demos/rocks.xml

# The recorded run: start a game, steer and fire for a while, quit.
start rec "$orva" run "$rocks" -w --record "$work/rocks.rec" --last-frame "$work/recorded.png"
pid=$last_pid
id=$(find_window "Rocks" 60) || fail "no Rocks window: $(cat "$work/rec.err")"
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

# Headless, the same frame within rounding (another OpenGL path: EGL instead of GLX).
"$orva" shot "$rocks" --replay "$work/rocks.rec" -o "$work/shot.png" 2>"$work/shot.err" || fail "shot --replay: $(cat "$work/shot.err")"
differing=$(compare -metric AE -fuzz 1% "$work/recorded.png" "$work/shot.png" null: 2>&1) || true
[[ "$differing" == 0 ]] || fail "orva shot --replay differs from the recorded run in $differing pixels"

# Refused recordings: cut short, foreign, another project. Status 1 and a message naming it.
size=$(stat -c %s "$work/rocks.rec")
head -c $((size - 3)) "$work/rocks.rec" >"$work/short.rec"
printf 'not a recording at all' >"$work/foreign.rec"
printf '<Application Caption="Other"/>\n' >"$work/other.xml"
for case in "short.rec:$rocks:is cut short" "foreign.rec:$rocks:is not an ORVA recording" \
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
