#!/usr/bin/env bash
# orva run --trace: the named values of a running game come out on standard error, each time
# they change, with the game time; a name the project does not have is refused before anything
# runs, with a suggestion; the player alone cannot resolve names.
source "$(dirname "$0")/common.bash"
orva=$build/orva
cat >"$work/count.xml" <<'XML'
<Application Caption="Trace">
  <Declarations><DefineVariable Name="Count"/></Declarations>
  <OnUpdate>
    <Timer Interval="0.1"><OnTimer><Expression>Count += 1; Ship.Position.X = Count * 2;</Expression></OnTimer></Timer>
  </OnUpdate>
  <Content><Model Name="Ship"/></Content>
</Application>
XML

start traced "$orva" run "$work/count.xml" -w -s --trace Count,Ship.Position.X
pid=$last_pid
id=$(find_window "Trace" 60) || fail "no window: $(cat "$work/traced.err")"
for _ in $(seq 100); do
  grep -q "Count = 5$" "$work/traced.err" && break
  sleep 0.1
done
xdotool windowfocus "$id"
xdotool key Escape
expect_exit "$pid" 0 "the traced run"
err=$work/traced.err
# Every line: the time, the name, the value. Each value is printed once when it changes, in order.
grep -vE '^[0-9]+\.[0-9]{3} (Count|Ship\.Position\.X) = -?[0-9.e+-]+$' "$err" && fail "lines not in the trace form"
# The timer adds one at most once a frame, so Count goes up by one from line to line; the X
# written beside it is twice as much, at the same time.
awk '$2 == "Count" { if (seen && $4 != last + 1) bad = 1; last = $4; seen = 1; time[$1] = $4 }
     $2 == "Ship.Position.X" { if ($4 != 2 * time[$1]) bad = 1 }
     END { exit bad || last < 5 }' "$err" || fail "Count and X traced wrongly: $(cat "$err")"
# The times grow.
sort -n -c <(grep -oP '^[0-9.]+(?= Count)' "$err") || fail "the trace times go back"

# Unknown names stop orva run before the game starts; the player alone refuses names.
status=0
"$orva" run "$work/count.xml" --trace Cont 2>"$work/bad.err" || status=$?
[[ $status == 1 ]] && grep -q "unknown name 'Cont'; did you mean 'Count'?" "$work/bad.err" ||
  fail "an unknown name was not refused: status $status, $(cat "$work/bad.err")"
status=0
"$build/player-runtime-dev" --trace Count 2>"$work/player.err" || status=$?
[[ $status == 2 ]] && grep -q "orva run GAME.xml --trace Count" "$work/player.err" ||
  fail "player --trace NAME: status $status, $(cat "$work/player.err")"
# A value that changes on every frame prints at most 20 lines per second of game time per name;
# a line after a gap counts the changes left out, nothing is counted twice, and the last value is
# printed when the game ends. The run is a recording of 240 frames of 1/60 s (4 s of game time,
# whatever the machine's frame rate), made here.
"$orva" build "$work/count.xml" -o "$work/count.orva"
python3 - "$work/count.orva" "$work/busy.rec" <<'PY'
import struct, sys
image = open(sys.argv[1], 'rb').read()
h = 0x811C9DC5
for b in image:
    h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
out = b'ORVAREC\n' + struct.pack('<II', 1, h)
for frame in range(240):
    out += b'F' + struct.pack('<fffH', (frame + 1) / 60, 0, 0, 0)
out += b'E' + struct.pack('<I', 240)
open(sys.argv[2], 'wb').write(out)
PY
start busy "$orva" run "$work/count.xml" -w -s --replay "$work/busy.rec" --trace App.Time
expect_exit "$last_pid" 0 "a replay of 240 frames" 120
err=$work/busy.err
grep -vE '^[0-9]+\.[0-9]{3} App\.Time = [0-9.e+-]+( \([0-9]+ changes left out\))?$' "$err" && fail "lines not in the trace form"
awk '{ t = $1; if (NR == 1 || t - start >= 0.998) { start = t; n = 0 } if (++n > 20) over = NR  # (times are rounded)
       left = ($5 ~ /^\(/) ? substr($5, 2) + 0 : 0; total += 1 + left; gaps += left > 0; last = $4 }
     END { bad = over && over != NR  # the line at the end comes whatever the rate
           if (bad || gaps < 3 || total != 240 || last != 4) { print NR, total, gaps, bad, last; exit 1 } }' "$err" ||
  fail "App.Time was not held to 20 lines a second: $(cat "$err")"
echo "ok"
