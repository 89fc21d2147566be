#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time (ORVA_FUZZ_SECONDS,
# 60 by default), seeded from the checked-in seeds and, for the reader and the running engine,
# from every fixture and demo compiled by the tool chain. The corpus lives in
# BUILD/corpus/TARGET and grows from run to run; each run's log is BUILD/logs/TARGET.log and
# crash inputs land in BUILD/artifacts/TARGET/. Any crash fails the run.
# ORVA_FUZZ_TARGETS="fuzz_reader fuzz_engine" picks targets; ORVA_FUZZ_NICE=19 runs them niced;
# ORVA_FUZZ_TIMEOUT (30 s) is the wall-clock limit of one input, which a niced run on a busy
# machine needs raised.
set -euo pipefail
# Absolute, since each target runs inside the build folder with its corpus path.
build_fuzz=$(realpath -m "${1:-build-fuzz}")
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${ORVA_FUZZ_SECONDS:-60}
shopt -s nullglob
if [[ -n "${ORVA_FUZZ_TARGETS:-}" ]]; then
  names=($ORVA_FUZZ_TARGETS)
else
  names=()
  for src in "$root"/tests/fuzz/*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
[[ ${#names[@]} -eq 0 ]] && exit 0
echo "== fuzzers (${seconds}s each)"
if [[ ! -f "$build_fuzz/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build_fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVA_FUZZ=ON -DORVA_ENGINE_ONLY=ON >/dev/null
fi
cmake --build "$build_fuzz" -j "$(nproc)" --target orva "${names[@]}"

# Every text fixture and demo, compiled now so that the seeds follow the format as it changes.
# A project the compiler rejects is a fault of its own test, not of the fuzzers: it is skipped
# with a note.
compiled="$build_fuzz/seeds/compiled"
mkdir -p "$compiled"
for xml in "$root"/tests/fixtures/*.xml "$root"/demos/*.xml; do
  out="$compiled/$(basename "$(dirname "$xml")")-$(basename "$xml" .xml).orva"
  ASAN_OPTIONS=detect_leaks=0 "$build_fuzz/orva" build "$xml" -o "$out" >/dev/null 2>"$build_fuzz/seeds/compile.err" ||
    echo "   (seed $xml did not compile: $(head -n1 "$build_fuzz/seeds/compile.err"))"
done
binary_seeds=("$compiled" "$root/tests/fixtures/reader" "$root/tests/fuzz/seeds/fuzz_reader")
for dat in "$root"/demos/*.dat; do cp "$dat" "$compiled/"; done

nice_cmd=()
[[ -n "${ORVA_FUZZ_NICE:-}" ]] && nice_cmd=(nice -n "$ORVA_FUZZ_NICE")
for name in "${names[@]}"; do
  corpus="$build_fuzz/corpus/$name"
  artifacts="$build_fuzz/artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$build_fuzz/logs"
  seeds=()
  [[ -d "$root/tests/fuzz/seeds/$name" ]] && seeds+=("$root/tests/fuzz/seeds/$name")
  case $name in
    fuzz_reader | fuzz_engine) seeds+=("${binary_seeds[@]}") ;;
  esac
  log="$build_fuzz/logs/$name.log"
  # Leak checks stay off here: an input that ends through FatalError leaves what it built, which
  # the real program never frees either (it exits). The unit tests run with leak checks on.
  status=0
  (cd "$build_fuzz" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
     "${nice_cmd[@]}" "./$name" -max_total_time="$seconds" -timeout="${ORVA_FUZZ_TIMEOUT:-30}" -rss_limit_mb=4096 -detect_leaks=0 \
     -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "${seeds[@]}") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n1 || true)
  echo "   $name: ${runs:-?} runs, ${cov:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs"
  if [[ $status != 0 ]]; then
    tail -n 60 "$log" >&2
    echo "FAIL: $name found a fault (log $log, input in $artifacts/)" >&2
    exit 1
  fi
done
