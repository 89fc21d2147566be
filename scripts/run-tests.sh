#!/usr/bin/env bash
# Every test: the unit, gl, e2e and audio labels of the main build (under Xvfb), then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the audio mixing
# thread under ThreadSanitizer, then the fuzzers for a short fixed time.
set -euo pipefail
build=${1:-build}
build_san=${2:-build-san}
build_fuzz=${3:-build-fuzz}
build_tsan=${4:-build-tsan}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]] && command -v Xvfb >/dev/null; then
  for n in $(seq 91 120); do
    if [[ ! -e /tmp/.X$n-lock ]]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    fi
  done
  sleep 1
fi
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

echo "== tests (unit, gl, e2e, audio)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
if [[ ! -f "$build_san/build.ninja" ]]; then
  cmake -S "$root" -B "$build_san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_ENGINE_ONLY=ON >/dev/null
fi
cmake --build "$build_san" -j "$jobs" --target orva_unit_tests
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$build_san" --output-on-failure -j "$jobs" -L unit

echo "== the audio mixing thread under ThreadSanitizer"
if [[ ! -f "$build_tsan/build.ninja" ]]; then
  cmake -S "$root" -B "$build_tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_TSAN=ON -DORVA_ENGINE_ONLY=ON >/dev/null
fi
cmake --build "$build_tsan" -j "$jobs" --target orva_unit_tests
TSAN_OPTIONS=halt_on_error=1 timeout 120 "$build_tsan/tests/orva_unit_tests" --gtest_filter='AudioThread.*'

"$root/scripts/run-fuzzers.sh" "$build_fuzz"
echo "== all tests passed"
