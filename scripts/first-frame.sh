#!/usr/bin/env bash
# Times start to first presented frame: the player on the default demo (everything it shows is
# generated at start) against a project with nothing to generate, on a private X server with
# Mesa's software renderer. Each run is the whole process (`player --frames 1`: it ends once the
# first frame is shown); the two alternate so that a busy machine slows both alike. Prints the
# medians and their ratio.
#
#   scripts/first-frame.sh [BUILD] [RUNS]     (build folder, default build; runs, default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
runs=${2:-15}
source "$root/scripts/private-display.bash"

cat >"$work/empty.xml" <<'XML'
<Application Caption="empty" ResolutionIndex="Screen800x600"/>
XML
"$build/orva" pack "$work/empty.xml" -o "$work/empty" --player "$build/player-runtime-dev" >/dev/null

# Milliseconds of one run of the command.
time_run() {
  local start end
  start=$(date +%s%N)
  "$@" -w -s --frames 1 >/dev/null 2>"$work/run.err" || { echo "failed: $* ($(cat "$work/run.err"))" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

demo=()
empty=()
time_run "$build/player" >/dev/null  # the first run fills the file caches for both
for ((i = 0; i < runs; i++)); do
  demo+=("$(time_run "$build/player")")
  empty+=("$(time_run "$work/empty")")
done
python3 - "${demo[*]}" "${empty[*]}" <<'PY'
import statistics, sys
demo = [int(x) / 1000 for x in sys.argv[1].split()]
empty = [int(x) / 1000 for x in sys.argv[2].split()]
d, e = statistics.median(demo), statistics.median(empty)
print(f"first frame, median of {len(demo)}: default demo {d:.1f} ms, empty project {e:.1f} ms, ratio {d / e:.2f}")
PY
