#!/usr/bin/env bash
# The programs' command lines and the runs that must always end: unknown long options and bad
# window ids are errors (status 2), --help lists the options, the program path is never read as
# options, a fatal error where nobody can answer a box exits at once, a display that cannot be
# reached is an error, outputs never overwrite what the run reads, and a recording survives a
# killed run.
source "$(dirname "$0")/common.bash"
fixture=$tests/fixtures/platform_clear.xml
player=$build/player
saver=$build/screensaver

# run_status STATUS WHAT COMMAND...: the command ends with STATUS within 20 seconds.
run_status() {
  local want=$1 what=$2 status=0
  shift 2
  timeout 20 "$@" >"$work/out" 2>"$work/err" || status=$?
  [[ $status == "$want" ]] || fail "$what: status $status, expected $want: $(cat "$work/err")"
}

# ---- command lines: each case ends with status 2 and names what is wrong.
while IFS='|' read -r what message args; do
  [[ -z "$what" ]] && continue
  read -r -a words <<<"$args"
  run_status 2 "$what" "${words[@]}"
  grep -q -- "$message" "$work/err" || fail "$what: $(cat "$work/err")"
done <<EOF
misspelt long option|unknown option '--recrod' (try 'player --help')|$player --recrod x.rec
long option with letters|unknown option '--no-fullscreen'|$player --no-fullscreen
makers' option in a packed game|unknown option '--record'|$build/player-runtime --record x.rec
makers' option with a value|unknown option '--frames'|$build/player-runtime -w --frames 3
screen saver long option|unknown option '--bogus' (try 'screensaver --help')|$saver --bogus
/p without a number|/p needs the id|$saver /p garbage
/p without a value|/p needs the id|$saver /p
/p 0|not '0'|$saver /p 0
-window-id with letters|not '12abc'|$saver -window-id 12abc
-window-id too large|not '0x100000000'|$saver -window-id 0x100000000
EOF
run_status 0 "player --help" "$player" --help
grep -q -- "--record FILE" "$work/out" && grep -q -- "--last-frame" "$work/out" || fail "player --help: $(cat "$work/out")"
run_status 0 "screensaver --help" "$saver" --help
grep -q -- "-window-id ID" "$work/out" && grep -q "/p ID" "$work/out" || fail "screensaver --help: $(cat "$work/out")"

# ---- the program path is not an option: a game under my-sounds/ plays with sound, a screen
# saver under folders named x-c and y-a runs.
mkdir -p "$work/my-sounds" "$work/x-c/y-a"
cp "$build/player-runtime-dev" "$work/my-sounds/player"
"$build/orva" build "$fixture" -o "$work/my-sounds/orva.dat"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" run_status 0 "a game under my-sounds" \
  "$work/my-sounds/player" -w --frames 5
[[ -e "$work/sound.raw" ]] || fail "the game under my-sounds/ ran silent: $(cat "$work/err")"
cp "$saver" "$work/x-c/y-a/screensaver"
start saver "$work/x-c/y-a/screensaver"
pid=$last_pid
find_window "ORVA" 60 >/dev/null || fail "the screen saver under x-c/y-a did not run: $(cat "$work/saver.err")"
kill -TERM "$pid"
expect_exit "$pid" 0 "the screen saver under x-c/y-a"

# ---- nobody could answer a box: the message on stderr, status 1 at once.
run_status 1 "screen saver in a window that does not exist" "$saver" -window-id 0x7ffffff0
grep -q "^ORVA Error: .*no window" "$work/err" || fail "no message: $(cat "$work/err")"
mkdir -p "$work/bare"
cp "$build/player-runtime" "$work/bare/player"
SDL_VIDEODRIVER=offscreen run_status 1 "a fatal error under the offscreen driver" "$work/bare/player" -s
grep -q "^ORVA Error: No project found" "$work/err" || fail "no message: $(cat "$work/err")"
# A display that cannot be reached is an error, not a game running unseen in memory.
DISPLAY=:unreachable run_status 1 "a game without a reachable display" "$player" -w -s
grep -q '^ORVA Error: Unable to create window. (the display ":unreachable" cannot be opened)' "$work/err" ||
  fail "no message for the unreachable display: $(cat "$work/err")"

# ---- outputs of the player: never over what the run reads, nor over each other; a pipe is
# written into without waiting for its reader.
mkdir -p "$work/game"
cp "$build/player-runtime-dev" "$work/game/player"
printf '<Application Caption="Named"><Declarations><DefineConstant Name="N" Value="1"/></Declarations><Content><File Name="Level" FileName="level.dat"/><File Name="Sub" FileName="sub/lvl" FileNameFloatRef="N"/><File Name="R" FileName="r" FileNameFloatRef="N"/></Content></Application>\n' \
  >"$work/named.xml"
"$build/orva" build "$work/named.xml" -o "$work/game/orva.dat"
printf 'level' >"$work/game/level.dat"
mkdir -p "$work/game/sub"
printf 'lvl' >"$work/game/sub/lvl1"
cd "$work/game"
while IFS='|' read -r what args; do
  [[ -z "$what" ]] && continue
  read -r -a words <<<"$args"
  SDL_VIDEODRIVER=offscreen run_status 1 "$what" ./player -w -s "${words[@]}"
  grep -q "refusing to write" "$work/err" || fail "$what: $(cat "$work/err")"
done <<'EOF'
--record over the project|--record orva.dat
--record over a data file|--record level.dat
--record over the program|--record player
--last-frame over the recording|--record run.rec --last-frame run.rec
--record over a numbered data file in a folder|--record sub/lvl1
--last-frame over a numbered data file not there yet|--last-frame sub/lvl2
--record over a numbered data file by another path|--record ./sub/../r5
EOF
[[ $(cat level.dat) == level && $(cat sub/lvl1) == lvl && ! -e run.rec && ! -e sub/lvl2 ]] || fail "a refused output was written"
# A name that only starts like a numbered data file (the game reads r1, r-2...) is no data file.
SDL_VIDEODRIVER=offscreen run_status 0 "--record run.rec beside a game that reads r<number>" ./player -w -s --frames 2 --record run.rec
rm run.rec
"$build/orva" dump orva.dat >/dev/null 2>&1 || fail "orva.dat was damaged"
mkfifo run.fifo
run_status 0 "--record into a pipe nobody reads" ./player -w -s --frames 3 --record run.fifo
[[ -p run.fifo ]] || fail "the pipe was replaced"
cd - >/dev/null

# ---- SIGTERM and SIGINT end the player within half a second, even a game that never finishes
# its frame (a loop without end in its code).
mkdir -p "$work/busy"
cp "$build/player-runtime" "$work/busy/player"
"$build/orva" build "$tests/fixtures/endless_loop.xml" -o "$work/busy/orva.dat"
for signal in TERM INT; do
  start busy "$work/busy/player" -w -s
  pid=$last_pid
  find_window "endless loop" 60 >/dev/null || fail "the busy game did not start: $(cat "$work/busy.err")"
  sleep 0.5
  sent=$(date +%s%N)
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  took=$((($(date +%s%N) - sent) / 1000000))
  [[ $status == 0 ]] || fail "SIG$signal in a frame without end: status $status"
  # Half a second is the aim (0.7 s measured at a load of 20 on 2 cores, up to 3.4 s when the
  # machine is throttled); the bound tells an end from a hang.
  ((took < 5000)) || fail "SIG$signal took $took ms to end a busy game"
done

# ---- a recording survives a killed run and replays up to its last frame, with a warning.
start killed "$player" -w -s --record "$work/killed.rec"
pid=$last_pid
find_window "ORVA" 60 >/dev/null || fail "no window for the recorded run: $(cat "$work/killed.err")"
sleep 1
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
run_status 0 "a shot of a killed run's recording" "$build/orva" shot "$tests/../demos/default.xml" \
  --replay "$work/killed.rec" -o "$work/killed.png"
grep -q "is cut short (no end mark): it replays up to frame" "$work/err" || fail "no warning: $(cat "$work/err")"
echo "program_options: ok"
