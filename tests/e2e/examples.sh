#!/usr/bin/env bash
# Every project in demos/examples/ builds without a message, and one headless frame of each at
# one second shows a picture: more than the clear colour alone. The guide has a picture of each
# example, and the sound example's sound and music render to WAV files that are not silent.
source "$(dirname "$0")/tool_common.bash"
unset DISPLAY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
examples=$tests/../demos/examples
guide=$tests/../docs/making-a-game.md

count=0
for project in "$examples"/*.xml; do
  name=$(basename "$project" .xml)
  expect_status 0 "$orva" check "$project"
  [[ ! -s "$work/out" && ! -s "$work/err" ]] || fail "$name: $(cat "$work/err")"
  expect_status 0 "$orva" shot "$project" --time 1 --size 160x120 -o "$work/$name.png"
  colours=$(convert "$work/$name.png" -format "%k" info:)
  (( colours > 2 )) || fail "$name: the frame shows $colours colours, nothing drawn"
  grep -q "examples/$name.xml" "$guide" || fail "the guide does not link $name.xml"
  [[ -f "$tests/../docs/examples/$name.png" ]] || fail "no picture docs/examples/$name.png"
  count=$((count + 1))
done
(( count >= 10 )) || fail "only $count examples"

# Sound: the note and the music are heard (peak above a hundredth of full scale).
peak() {
  python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack("<%dh" % (len(data) // 2), data)
print(max(abs(s) for s in samples))' "$1"
}
expect_status 0 "$orva" audio "$examples/sound.xml" -o "$work/pluck.wav" --sound Pluck --note 64
(( $(peak "$work/pluck.wav") > 327 )) || fail "the pluck is silent"
expect_status 0 "$orva" audio "$examples/sound.xml" -o "$work/tune.wav" --music Tune --seconds 3
(( $(peak "$work/tune.wav") > 327 )) || fail "the tune is silent"
echo "examples: ok ($count examples)"
