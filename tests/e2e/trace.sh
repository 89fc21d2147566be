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
"$build/player-runtime" --trace Count 2>"$work/player.err" || status=$?
[[ $status == 2 ]] && grep -q "orva run GAME.xml --trace Count" "$work/player.err" ||
  fail "player --trace NAME: status $status, $(cat "$work/player.err")"
echo "ok"
