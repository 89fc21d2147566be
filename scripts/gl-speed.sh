#!/usr/bin/env bash
# The two OpenGL back ends side by side on a private X server with Mesa's software renderer:
# for the default demo and for Blobs, the start-up (everything up to the first shown frame: the
# glyph sets and the bitmaps drawn through the draw-into-bitmap bracket) and the time of a frame
# after it. Each run is the whole player process; `--frames 1` gives the start-up, `--frames N`
# the start-up and N - 1 frames more, so a frame is the difference of the medians over N - 1.
# The back ends alternate run by run, so that a busy machine slows both alike. Prints the
# medians and the ratio ES / OpenGL 1.1.
#
#   scripts/gl-speed.sh [BUILD] [RUNS] [FRAMES]   (default: build, 5 runs, 241 frames)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
runs=${2:-5}
frames=${3:-241}
source "$root/scripts/private-display.bash"

"$build/orva" pack "$root/demos/blobs.xml" -o "$work/blobs" --player "$build/player-runtime-debug" >/dev/null
"$build/orva" pack "$root/demos/default.xml" -o "$work/default" --player "$build/player-runtime-debug" >/dev/null

# Milliseconds (to the microsecond) of one whole run.
time_run() {
  local start end
  start=$(date +%s%N)
  "$@" -w -s >/dev/null 2>"$work/run.err" || { echo "failed: $* ($(cat "$work/run.err"))" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

results=()
for game in default blobs; do
  time_run "$work/$game" --frames 1 >/dev/null  # fills the file caches
  for ((i = 0; i < runs; i++)); do
    for kind in gl es; do
      results+=("$game $kind start $(time_run "$work/$game" --gl "$kind" --frames 1)")
      results+=("$game $kind long $(time_run "$work/$game" --gl "$kind" --frames "$frames")")
    done
  done
done
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
frames = int(sys.argv[1])
runs = {}
for line in sys.stdin:
    game, kind, what, us = line.split()
    runs.setdefault((game, kind, what), []).append(int(us) / 1000)
for game in ("default", "blobs"):
    row = {}
    for kind in ("gl", "es"):
        start = statistics.median(runs[(game, kind, "start")])
        frame = (statistics.median(runs[(game, kind, "long")]) - start) / (frames - 1)
        row[kind] = (start, frame)
    (gs, gf), (es, ef) = row["gl"], row["es"]
    print(f"{game:8s} start-up: gl {gs:7.1f} ms, es {es:7.1f} ms, es/gl {es / gs:.2f}   "
          f"frame: gl {gf:6.2f} ms, es {ef:6.2f} ms, es/gl {ef / gf:.2f}")
count = len(next(iter(runs.values())))
print(f"(medians of {count} runs each; a frame is the mean over {frames - 1})")
' "$frames"
