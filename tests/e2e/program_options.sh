#!/usr/bin/env bash
# The programs' command lines and the runs that must always end: unknown long options and bad
# window ids are errors (status 2), --help lists the options the program takes, a program calls
# itself by its file name, "--" ends the options, the program path is never read as options,
# orva run names the player it cannot start, a fatal error where nobody can answer a box exits
# at once, a missing SDL still shows the box, a display that cannot be reached is an error,
# outputs never overwrite what the run reads, a recording never holds up the game and one that
# could not be written whole fails the run, a recording without a frame is refused, and a
# recording survives a killed run.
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
cp "$build/player-runtime" "$work/mygame"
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
a packed game's own name|mygame: unknown option '--bogus' (try 'mygame --help')|$work/mygame --bogus
--gl es without the ES layer|mygame: --gl takes 'gl' only|$work/mygame --gl es
screen saver long option|unknown option '--bogus' (try 'screensaver --help')|$saver --bogus
/p without a number|/p needs the id|$saver /p garbage
/p without a value|/p needs the id|$saver /p
/p 0|not '0'|$saver /p 0
-window-id with letters|not '12abc'|$saver -window-id 12abc
-window-id too large|not '0x100000000'|$saver -window-id 0x100000000
EOF
run_status 0 "player --help" "$player" --help
grep -q -- "--record FILE" "$work/out" && grep -q -- "--last-frame" "$work/out" || fail "player --help: $(cat "$work/out")"
run_status 0 "player-runtime --help" "$build/player-runtime" --help
grep -q -- "--gl gl " "$work/out" && ! grep -qE -- "gl\|es|ES" "$work/out" && grep -q "^usage: player-runtime " "$work/out" ||
  fail "player-runtime --help offers what it does not take: $(cat "$work/out")"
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
# "--" ends the options: what follows is not read as one.
SDL_VIDEODRIVER=offscreen run_status 0 "-- ends the options" "$work/my-sounds/player" -s --frames 2 -- --bogus -f

# ---- orva run starts player-runtime-dev beside orva; when it cannot, it names the file and how
# to make it.
mkdir -p "$work/tools"
cp "$build/orva" "$build/player-runtime" "$work/tools/"
while IFS='|' read -r what setup message hint; do
  [[ -z "$what" ]] && continue
  eval "$setup"
  run_status 1 "$what" "$work/tools/orva" run "$fixture" -w -s
  grep -qF "orva run: cannot start the player '$work/tools/player-runtime-dev': $message" "$work/err" &&
    grep -qF "$hint" "$work/err" || fail "$what: $(cat "$work/err")"
done <<EOF
only player-runtime beside orva|:|there is no such file|belongs beside it
in a build folder|touch $work/tools/CMakeCache.txt|there is no such file|cmake --build $work/tools --target player-runtime-dev
not executable|cp $build/player-runtime-dev $work/tools/; chmod 644 $work/tools/player-runtime-dev|it is not executable|chmod +x
EOF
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
# Without SDL the box still shows where a display can show it, through the X library; without a
# display the message alone, at once. Status 1 and the message either way.
mkdir -p "$work/no-sdl"
: >"$work/no-sdl/libSDL2-2.0.so.0"
LD_LIBRARY_PATH=$work/no-sdl start nosdl "$work/bare/player" -w -s
pid=$last_pid
dismiss_error_box
expect_exit "$pid" 1 "a game without SDL"
grep -q "^ORVA Error: SDL 2 could not be loaded" "$work/nosdl.err" || fail "no message without SDL: $(cat "$work/nosdl.err")"
DISPLAY= LD_LIBRARY_PATH="$work/no-sdl" run_status 1 "a game without SDL or a display" "$work/bare/player" -w -s
grep -q "^ORVA Error: SDL 2 could not be loaded" "$work/err" || fail "no message without SDL: $(cat "$work/err")"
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

# ---- recordings never hold up the game: a pipe that is full (nobody reads it) stops the
# recording with one message; a file that cannot be written whole (a disk filling up, here a
# file size limit) lets the game go on and ends the run with status 1; a device that refuses the
# header is refused at once. What was written replays up to its last whole frame.
cd "$work/my-sounds"
mkfifo full.fifo
exec {hold}<>full.fifo
python3 -c 'import os, sys
fd = int(sys.argv[1]); os.set_blocking(fd, False)
try:
    while True: os.write(fd, bytes(4096))
except BlockingIOError: pass' "$hold"
while IFS='|' read -r what limit record message; do
  [[ -z "$what" ]] && continue
  SDL_VIDEODRIVER=offscreen run_status 1 "$what" bash -c "trap '' XFSZ; ulimit -f $limit; exec ./player -s --frames 300 --record $record"
  [[ $(grep -cF "Cannot write the recording \"$record\"$message" "$work/err") == 1 ]] || fail "$what: $(cat "$work/err")"
done <<'EOF'
a pipe nobody reads, full|unlimited|full.fifo| (the pipe is full
a disk filling up|2|limited.rec| (File too large): recording stopped after frame
a device that refuses the header|unlimited|/dev/full|: No space left on device
EOF
exec {hold}>&-
run_status 0 "a replay of the recording a full disk cut short" "$build/orva" shot "$fixture" --replay limited.rec \
  -o "$work/limited.png"
grep -q "is cut short (no end mark)" "$work/err" || fail "no cut-short warning: $(cat "$work/err")"
# A recording without a frame: the same refusal from orva run and orva shot.
SDL_VIDEODRIVER=offscreen run_status 0 "a short recording" ./player -s --frames 2 --record whole.rec
head -c 16 whole.rec >header.rec
SDL_VIDEODRIVER=offscreen run_status 1 "orva run --replay of a recording without a frame" "$build/orva" run "$fixture" \
  -s --replay header.rec
grep -q 'The recording "header.rec" holds no frame: there is nothing to replay' "$work/err" || fail "run: $(cat "$work/err")"
run_status 1 "orva shot --replay of a recording without a frame" "$build/orva" shot "$fixture" --replay header.rec \
  -o "$work/header.png"
grep -q 'The recording "header.rec" holds no frame: there is nothing to replay' "$work/err" || fail "shot: $(cat "$work/err")"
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
