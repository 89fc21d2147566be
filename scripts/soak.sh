#!/usr/bin/env bash
# Soak test (not part of `make test`): the screen saver, and the player on every demo, each run
# for SOAK_SECONDS (600 by default) on a private Xvfb, with the resident memory sampled every
# SOAK_INTERVAL seconds (10). After the first minute (SOAK_SETTLE) the resident memory may grow
# by at most SOAK_LIMIT_KB (1024): the median of the last minute's samples against the median of
# the minute after settling. Medians, because a program that gives memory back (large blocks go
# back to the system when freed) moves up and down by a megabyte or two from sample to sample
# while its level stays where it is; the highest sample is printed beside them. Prints each
# program's samples and a summary line; exits 1 if any program grew more, ended early, or failed.
#   scripts/soak.sh [BUILD]          (BUILD holds player, player-runtime, screensaver, orva)
#   SOAK_ONLY="rocks screensaver"    runs only those
set -euo pipefail
build=$(realpath "${1:-build}")
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${SOAK_SECONDS:-600}
interval=${SOAK_INTERVAL:-10}
settle=${SOAK_SETTLE:-60}
limit_kb=${SOAK_LIMIT_KB:-1024}
for program in player-runtime screensaver orva; do
  [[ -x "$build/$program" ]] || { echo "FAIL: $build/$program is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }

source "$root/scripts/private-display.bash"
program_pid=""

# Every demo packed as a single-file game beside the data files it reads.
names=()
for xml in "$root"/demos/*.xml; do
  name=$(basename "$xml" .xml)
  mkdir -p "$work/$name"
  cp "$root"/demos/*.dat "$work/$name/" 2>/dev/null || true
  "$build/orva" pack "$xml" -o "$work/$name/$name" --player "$build/player-runtime" >/dev/null
  names+=("$name")
done
names+=(screensaver)

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

failed=0
summary=()
for name in "${names[@]}"; do
  [[ -z "${SOAK_ONLY:-}" || " $SOAK_ONLY " == *" $name "* ]] || continue
  if [[ $name == screensaver ]]; then
    (cd "$work" && exec "$build/screensaver") >"$work/$name.out" 2>"$work/$name.err" &
  else
    (cd "$work/$name" && exec "./$name" -w) >"$work/$name.out" 2>"$work/$name.err" &
  fi
  program_pid=$!
  pids+=("$program_pid")
  samples=()
  ended=""
  for ((t = interval; t <= seconds; t += interval)); do
    sleep "$interval"
    kb=$(rss_kb "$program_pid")
    if [[ -z "$kb" ]]; then ended="ended after ${t}s: $(head -c 300 "$work/$name.err")"; break; fi
    samples+=("$kb")
  done
  kill -TERM "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
  echo "$name: RSS kB every ${interval}s: ${samples[*]}"
  if [[ -n "$ended" ]]; then
    summary+=("$name: FAIL, $ended")
    failed=1
  elif ((${#samples[@]} * interval < settle + 120)); then
    summary+=("$name: FAIL, ran shorter than the settling time and two minutes")
    failed=1
  else
    # first: median of the minute after settling; last: median of the last minute; peak: the
    # highest sample after settling.
    read -r first last peak < <(python3 -c '
import statistics, sys
interval, settle = int(sys.argv[1]), int(sys.argv[2])
kb = [int(x) for x in sys.argv[3:]]
after = [k for i, k in enumerate(kb) if (i + 1) * interval >= settle]
window = max(1, 60 // interval)
print(int(statistics.median(after[:window])), int(statistics.median(after[-window:])), max(after))
' "$interval" "$settle" "${samples[@]}")
    growth=$((last - first))
    verdict=ok
    ((growth > limit_kb)) && { verdict=FAIL; failed=1; }
    summary+=("$name: $verdict, ${#samples[@]} samples, median RSS ${first} kB in the minute after ${settle}s, ${last} kB in the last minute, growth $growth kB (limit $limit_kb), highest ${peak} kB")
  fi
done
echo "== soak summary (${seconds}s each)"
printf '%s\n' "${summary[@]}"
exit $failed
