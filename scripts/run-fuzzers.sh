#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed time, seeded from the
# checked-in corpus. Any crash fails the run.
set -euo pipefail
# Absolute, since each target runs inside the build folder with its corpus path.
build_fuzz=$(realpath -m "${1:-build-fuzz}")
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${ORVA_FUZZ_SECONDS:-60}
shopt -s nullglob
targets=("$root"/tests/fuzz/*.cpp)
[[ ${#targets[@]} -eq 0 ]] && exit 0
echo "== fuzzers (${seconds}s each)"
if [[ ! -f "$build_fuzz/build.ninja" ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build_fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVA_FUZZ=ON -DORVA_ENGINE_ONLY=ON >/dev/null
fi
for src in "${targets[@]}"; do
  name=$(basename "$src" .cpp)
  cmake --build "$build_fuzz" -j "$(nproc)" --target "$name"
  corpus="$build_fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="$root/tests/fuzz/seeds/$name"
  [[ -d "$seeds" ]] || seeds=""
  (cd "$build_fuzz" && ASAN_OPTIONS=detect_leaks=0 "./$name" -max_total_time="$seconds" -timeout=10 \
     -print_final_stats=0 "$corpus" $seeds)
done
