#!/usr/bin/env bash
# Ctrl-C and SIGTERM end every orva command at once, in every phase of its work (compiling,
# building content, a project's code that never returns, frames, sound, writing, replaying,
# playing), with the status a shell expects (130, 143), the player of orva run ending with it,
# and no temporary file of orva's left anywhere.
source "$(dirname "$0")/common.bash"
orva=$build/orva
cd "$work"

printf '<Application Caption="plain" ResolutionIndex="Screen640x480"/>\n' >plain.xml
sed 's/OnUpdate/OnBegin/g' "$tests/fixtures/endless_loop.xml" >begin.xml
python3 - <<'PY'
bitmap = ('<Bitmap WidthCode="Size1024" HeightCode="Size1024"><Producers><BitmapExpression>'
          '<Expression>Pixel.R = X * Y; Pixel.G = X;</Expression></BitmapExpression></Producers></Bitmap>')
open("content.xml", "w").write('<Application Caption="content" ResolutionIndex="Screen640x480"><Content>' +
                               bitmap * 80 + '</Content></Application>\n')
open("large.xml", "w").write('<Application><Content>' + '<Material/>' * 1500000 + '</Content></Application>\n')
PY
printf '<Application Caption="data"><Content><File Name="Bars" FileName="bars.dat"/></Content></Application>\n' >data.xml
head -c 100000000 /dev/zero >bars.dat
mkdir -p runtime
printf 'js' >runtime/orva.js
printf 'wasm' >runtime/orva.wasm
# A recording of an hour of play: replayed at its pace, it outlasts the test.
"$orva" build plain.xml -o plain.orva
python3 - <<'PY'
import struct
image = open("plain.orva", "rb").read()
h = 2166136261
for b in image:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
frames = 216000
with open("hour.rec", "wb") as out:
    out.write(b"ORVAREC\n" + struct.pack("<II", 1, h))
    for i in range(frames):
        out.write(b"F" + struct.pack("<fffH", (i + 1) / 60.0, 0, 0, 0))
    out.write(b"E" + struct.pack("<I", frames))
PY

# A temporary file or folder of orva's: ".NAME.orvaPID.XXXXXX".
leftovers() { find "$work" -name '.*.orva[0-9]*.??????'; }

# interrupt SIGNAL WHAT READY COMMAND...: starts the command, waits until the shell test READY
# holds (at most 10 s), sends the signal and checks the status, that it ended in time (the aim is
# half a second; 5 s only tells an end from a hang, after which it is killed), that the player
# orva run started ended with it, and that no temporary file is left.
interrupt() {
  local signal=$1 what=$2 ready=$3 i
  shift 3
  "$@" >"$work/signal.out" 2>"$work/signal.err" &
  local pid=$!
  pids+=("$pid")
  for ((i = 0; i < 1000; i++)); do
    eval "$ready" && break
    sleep 0.01
  done
  kill -0 "$pid" 2>/dev/null || fail "$what: the command ended before the signal: $(cat "$work/signal.err")"
  local child
  child=$(cut -d' ' -f1 "/proc/$pid/task/$pid/children" 2>/dev/null || true)
  local sent status=0 took
  sent=$(date +%s%N)
  kill -"$signal" "$pid"
  (sleep 5; kill -KILL "$pid" 2>/dev/null) &
  local guard=$!
  wait "$pid" || status=$?
  took=$((($(date +%s%N) - sent) / 1000000))
  kill "$guard" 2>/dev/null || true
  wait "$guard" 2>/dev/null || true
  local want=130
  [[ $signal == TERM ]] && want=143
  ((took < 5000)) || fail "$what: SIG$signal took $took ms"
  [[ $status == "$want" ]] || fail "$what: SIG$signal gave status $status, expected $want: $(cat "$work/signal.err")"
  if [[ -n "$child" ]] && kill -0 "$child" 2>/dev/null; then fail "$what: the player outlived orva"; fi
  [[ -z $(leftovers) ]] || fail "$what: temporary files left: $(leftovers)"
  echo "$what, SIG$signal: $took ms"
}

while IFS='|' read -r signal what ready command; do
  [[ -z "$signal" ]] && continue
  eval "interrupt $signal \"\$what\" \"\$ready\" $command"
done <<'EOF'
INT|compiling a large project|sleep 0.15|"$orva" check large.xml
TERM|building content|sleep 1|"$orva" shot content.xml -o content.png
INT|code without end in OnBegin|sleep 1|"$orva" shot begin.xml -o begin.png
TERM|code without end in OnBegin|sleep 1|"$orva" shot begin.xml -o begin.png
INT|running frames|sleep 1|"$orva" shot plain.xml -o last.png --frames 5000000
TERM|rendering sound|sleep 0.2|"$orva" audio "$tests/fixtures/audio_game.xml" --music Tune --seconds 600 -o tune.wav
INT|writing a site|[[ -n $(leftovers) ]]|"$orva" pack --web data.xml -o site --player runtime
TERM|writing a site|[[ -n $(leftovers) ]]|"$orva" pack --web data.xml -o site --player runtime
TERM|replaying|sleep 1.5|"$orva" run plain.xml -w -s --replay hour.rec
INT|playing|sleep 1.5|"$orva" run plain.xml -w -s
TERM|playing|sleep 1.5|"$orva" run plain.xml -w -s
INT|watching|sleep 1.5|"$orva" run --watch plain.xml -w -s
EOF
[[ ! -e content.png && ! -e begin.png && ! -e tune.wav ]] || fail "an interrupted command wrote its output"

# A temporary file or site folder that an ended run left (a power cut, SIGKILL) is removed by the
# next run that writes beside it; one of a process still running is not.
mkdir -p stale/.site.orva999999999.GhIjKl/game
touch stale/.site.orva999999999.GhIjKl/game/orva.dat
touch -d '1 hour ago' stale/.out.orva.orva999999999.AbCdEf stale/.out.orva.orva$$.AbCdEf stale/.site.orva999999999.GhIjKl
"$orva" build plain.xml -o stale/out.orva
[[ ! -e stale/.out.orva.orva999999999.AbCdEf ]] || fail "a stale temporary file was left"
[[ ! -e stale/.site.orva999999999.GhIjKl ]] || fail "a stale temporary folder was left"
[[ -e stale/.out.orva.orva$$.AbCdEf ]] || fail "the temporary file of a running process was removed"
echo "orva_signals: ok"
