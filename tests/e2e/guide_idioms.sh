#!/usr/bin/env bash
# The idioms the guide teaches do what it says: a KeyPress runs on every frame the key is held,
# and the once-per-press form counts presses; a key held into a new state does not fire there
# until it is pressed again; two collisions in one frame run the list twice, and the guarded form
# counts one; particles take PColor, not the material's colour; a lit face to the camera shows
# 1.4 x colour + 0.1, an unlit one its colour. Key input comes from recordings made here, so the
# frames are the same on any machine.
source "$(dirname "$0")/common.bash"
orva=$build/orva
idioms=$tests/fixtures/idioms

# record PROJECT OUT FRAMES [FRAME:KEY:STATE]...: a recording of FRAMES frames of 1/60 s.
record() {
  "$orva" build "$1" -o "$work/image.orva"
  python3 - "$work/image.orva" "$2" "$3" "${@:4}" <<'PY'
import struct, sys
image = open(sys.argv[1], 'rb').read()
h = 0x811C9DC5
for b in image:
    h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
changes = {}
for item in sys.argv[4:]:
    frame, key, state = (int(x) for x in item.split(':'))
    changes.setdefault(frame, []).append((key, state))
frames = int(sys.argv[3])
out = b'ORVAREC\n' + struct.pack('<II', 1, h)
for frame in range(frames):
    pairs = changes.get(frame, [])
    out += b'F' + struct.pack('<fffH', (frame + 1) / 60, 0, 0, len(pairs))
    for key, state in pairs:
        out += struct.pack('<BB', key, state)
out += b'E' + struct.pack('<I', frames)
open(sys.argv[2], 'wb').write(out)
PY
}

# last NAME FILE: the last traced value of NAME.
last() { awk -v name="$1" '$2 == name { value = $4 } END { print value }' "$2"; }

# Space (key 32) held for 10 frames, then for 5: 15 frames held, 2 presses.
record "$idioms/keys.xml" "$work/keys.rec" 60 10:32:1 20:32:0 30:32:1 35:32:0
start keys "$orva" run "$idioms/keys.xml" -w -s --replay "$work/keys.rec" --trace Held,Presses
expect_exit "$last_pid" 0 "keys" 60
[[ $(last Held "$work/keys.err") == 15 && $(last Presses "$work/keys.err") == 2 ]] ||
  fail "keys: $(cat "$work/keys.err")"

# Space held from the title into play for 20 frames, then pressed once more.
record "$idioms/states.xml" "$work/states.rec" 60 10:32:1 30:32:0 40:32:1 45:32:0
start states "$orva" run "$idioms/states.xml" -w -s --replay "$work/states.rec" --trace NaiveShots,Shots
expect_exit "$last_pid" 0 "states" 60
naive=$(last NaiveShots "$work/states.err")
[[ $naive -gt 5 && $(last Shots "$work/states.err") == 1 ]] || fail "states: $(cat "$work/states.err")"

# Two rocks on the ship in the first frame.
start collisions "$orva" run "$idioms/collisions.xml" -w -s --frames 10 --trace Hits,Lost
expect_exit "$last_pid" 0 "collisions" 60
[[ $(last Hits "$work/collisions.err") == 2 && $(last Lost "$work/collisions.err") == 1 ]] ||
  fail "collisions: $(cat "$work/collisions.err")"

# Colours, headless: green particles of a red material, lit grey 0.5 at 0.8, unlit at 0.5.
unset DISPLAY
"$orva" shot "$idioms/colours.xml" --time 1 -o "$work/colours.png"
pixel_at() { convert "$work/colours.png" -format "%[pixel:p{$1}]" info:; }
[[ $(pixel_at 200,300) == "srgb(0,255,0)" ]] || fail "particles: $(pixel_at 200,300)"
[[ $(pixel_at 400,300) =~ ^srgb\((204|205),(204|205),(204|205)\)$ ]] || fail "lit grey: $(pixel_at 400,300)"
[[ $(pixel_at 600,300) =~ ^srgb\((127|128),(127|128),(127|128)\)$ ]] || fail "unlit grey: $(pixel_at 600,300)"
echo "guide_idioms: ok (held $naive frames into play)"
