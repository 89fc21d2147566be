#!/usr/bin/env bash
# No key tap is lost: an instant `xdotool key` (press and release a few milliseconds apart) reaches
# a game whose frames are about 40 ms apart (a slow machine or a phone) between two of its frames,
# and is seen as down for exactly one frame, every time. A small game counts its presses (the
# once-per-press idiom of the guide); 20 taps must count 20, under a recording; the recording holds
# each tap as down in one frame and up in the next, and its replay counts 20 again.
source "$(dirname "$0")/common.bash"
orva=$build/orva
cat >"$work/taps.xml" <<'XML'
<Application Caption="Taps">
  <Declarations>
    <DefineVariable Name="Taps"/><DefineVariable Name="Down"/><DefineVariable Name="WasDown"/><DefineVariable Name="I"/>
  </Declarations>
  <OnUpdate>
    <!-- Slow frames: the messages of a tap arrive together between two of them. -->
    <Expression>I = 0; while (I &lt; 4000000) { I += 1; }</Expression>
    <Expression>Down = 0;</Expression>
    <KeyPress Keys=" "><OnPressed><Expression>Down = 1;</Expression></OnPressed></KeyPress>
    <Expression>if (Down &gt; WasDown) { Taps += 1; } WasDown = Down;</Expression>
  </OnUpdate>
</Application>
XML

start taps "$orva" run "$work/taps.xml" -w -s --trace Taps --record "$work/taps.rec"
pid=$last_pid
id=$(find_window "Taps" 60) || fail "no window: $(cat "$work/taps.err")"
xdotool windowfocus "$id"
sleep 0.5
for i in $(seq 20); do
  xdotool key space
  # The next tap waits until this one has been counted (or gives up after 2 s: a lost tap).
  wait_for_line "$work/taps.err" " Taps = $i$" 2 || break
done
sleep 0.3
xdotool key Escape
expect_exit "$pid" 0 "the tapped run"
last=$(grep -oP '(?<= Taps = )[0-9]+$' "$work/taps.err" | tail -n 1)
[[ "$last" == 20 ]] || fail "20 instant taps counted ${last:-0}: $(cat "$work/taps.err")"

# In the recording, space (32) goes down in one frame and up in the very next, 20 times.
python3 - "$work/taps.rec" <<'PY' || fail "the recording does not hold 20 one-frame taps"
import struct, sys
data = open(sys.argv[1], 'rb').read()
at, frame, down_at, taps = 16, 0, None, 0
while data[at:at + 1] == b'F':
    count = struct.unpack_from('<H', data, at + 13)[0]
    for k in range(count):
        key, state = data[at + 15 + 2 * k], data[at + 16 + 2 * k]
        if key != 32: continue
        if state: down_at = frame
        else:
            if down_at != frame - 1: sys.exit('space held from frame %s to %d' % (down_at, frame))
            taps += 1
    at += 15 + 2 * count
    frame += 1
if taps != 20: sys.exit('%d taps' % taps)
PY

start replay "$orva" run "$work/taps.xml" -w -s --trace Taps --replay "$work/taps.rec"
expect_exit "$last_pid" 0 "the replay" 120
last=$(grep -oP '(?<= Taps = )[0-9]+$' "$work/replay.err" | tail -n 1)
[[ "$last" == 20 ]] || fail "the replay counted ${last:-0} taps: $(cat "$work/replay.err")"
echo "ok"
