#!/usr/bin/env bash
# orva new: the starter it writes builds without a message and plays at once. Headless frames
# show the title, then (replaying a space press) the play state, where holding the right arrow
# moves the player to the right. An existing file is never overwritten.
source "$(dirname "$0")/tool_common.bash"
unset DISPLAY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
game=$work/game.xml

expect_status 0 "$orva" new "$game"
grep -q "orva run" "$work/out" || fail "orva new does not say how to play the game"
expect_status 0 "$orva" check "$game"
[[ ! -s "$work/out" && ! -s "$work/err" ]] || fail "the starter does not check clean: $(cat "$work/err")"

# Never over an existing file; wrong command lines.
echo "my own game" >"$work/mine.xml"
expect_status 1 "$orva" new "$work/mine.xml"
grep -q "exists" "$work/err" || fail "no word on the existing file"
[[ $(cat "$work/mine.xml") == "my own game" ]] || fail "orva new changed an existing file"
expect_status 1 "$orva" new "$work/no/such/folder/game.xml"
expect_status 2 "$orva" new
expect_status 2 "$orva" new a.xml b.xml

# A recording (the format of player --record): one frame every 1/60 s; the space bar (32)
# pressed on frame 10 and let go on frame 14; the right arrow (39) held from frame 40 when
# $1 is "right". The project hash is FNV-1a of the built image.
expect_status 0 "$orva" build "$game" -o "$work/game.orva"
record() {
  python3 - "$work/game.orva" "$1" "$2" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
h = 2166136261
for b in image:
    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
out = bytearray(b"ORVAREC\n" + struct.pack("<II", 1, h))
frames = 100
for i in range(frames):
    changes = []
    if i == 10: changes.append((32, 1))
    if i == 14: changes.append((32, 0))
    if i == 40 and sys.argv[2] == "right": changes.append((39, 1))
    out += b"F" + struct.pack("<fffH", i / 60.0, 0.0, 0.0, len(changes))
    for key, state in changes: out += struct.pack("<BB", key, state)
out += b"E" + struct.pack("<I", frames)
open(sys.argv[3], "wb").write(out)
PY
}
record still "$work/still.rec"
record right "$work/right.rec"

# The mean column of the player's pixels (red high, blue low: yellow to orange), or "none".
orange_x() {
  convert "$1" ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
w, h = int(fields[1]), int(fields[2])
pixels = fields[4][-w * h * 3:]
xs = [i // 3 % w for i in range(0, len(pixels), 3)
      if pixels[i] > 180 and pixels[i + 2] < 150]
print(sum(xs) // len(xs) if len(xs) > 20 else "none")'
}

expect_status 0 "$orva" shot "$game" --time 0.1 --size 320x240 -o "$work/title.png"
expect_status 0 "$orva" shot "$game" --replay "$work/still.rec" --size 320x240 -o "$work/still.png"
expect_status 0 "$orva" shot "$game" --replay "$work/right.rec" --size 320x240 -o "$work/right.png"
[[ $(orange_x "$work/title.png") == none ]] || fail "the player shows on the title screen"
still=$(orange_x "$work/still.png")
right=$(orange_x "$work/right.png")
[[ $still != none ]] || fail "space did not start the play state with the player in it"
(( still > 140 && still < 180 )) || fail "the player does not start in the middle (column $still of 320)"
(( right > still + 40 )) || fail "the right arrow did not move the player (column $still, then $right)"
echo "new_game: ok (player at column $still, then $right)"
