#!/usr/bin/env bash
# Every test: the unit, gl, e2e and audio labels of the main build, the browser tests of the web
# runtime (tests/web/run.sh builds it with emscripten), the Windows tests under Wine
# (tests/windows/run.sh cross-builds with mingw-w64), then the unit tests and a
# short Rocks game under AddressSanitizer and UndefinedBehaviorSanitizer with leak checks on,
# the audio mixing thread and a whole player run on the disk audio driver under
# ThreadSanitizer, then the fuzzers for a short fixed time.
#
# Display tests run on a private Xvfb started here (the e2e scripts start one each), whatever
# DISPLAY says: nothing is ever drawn on, or typed into, the caller's desktop. Programs that
# need no input use SDL's offscreen driver and no X server at all.
set -euo pipefail
build=${1:-build}
build_san=${2:-build-san}
build_fuzz=${3:-build-fuzz}
build_tsan=${4:-build-tsan}
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
work=$(mktemp -d)

xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
# Xvfb picks a free display itself and writes its number once it accepts connections: reading
# the number is the whole wait.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r -t 30 -u "$display_fd" display_number || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
exec {display_fd}<&-
export DISPLAY=":$display_number"
unset XAUTHORITY WAYLAND_DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
lsan_supp="$root/tests/lsan.supp"

echo "== tests (unit, gl, e2e, audio) on private display $DISPLAY"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

echo "== browser tests: the web runtime in headless Chromium"
"$root/tests/web/run.sh" "$build"

echo "== Windows tests: the programs cross-built with mingw-w64, run under Wine"
"$root/tests/windows/run.sh" "$build" "$root/build-windows"

# run_offscreen SECONDS NAME PROGRAM...: runs a program without any display for a few seconds,
# ends it with SIGTERM and fails unless it ended with status 0.
run_offscreen() {
  local seconds=$1 name=$2 status=0
  shift 2
  SDL_VIDEODRIVER=offscreen "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
  if [[ $status != 0 ]]; then
    cat "$work/$name.err" >&2
    echo "FAIL: $name ended with status $status" >&2
    exit 1
  fi
}

echo "== unit tests and a Rocks game under AddressSanitizer + UndefinedBehaviorSanitizer, leak checks on"
cmake -S "$root" -B "$build_san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_ENGINE_ONLY=OFF >/dev/null
cmake --build "$build_san" -j "$jobs" --target orva_unit_tests orva player-runtime
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$lsan_supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir "$build_san" --output-on-failure -j "$jobs" -L unit
mkdir -p "$work/rocks"
cp "$build_san/player-runtime" "$work/rocks/player"
"$build_san/orva" build "$root/demos/rocks.xml" -o "$work/rocks/orva.dat"
run_offscreen 15 rocks-asan "$work/rocks/player" -w -s
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== the audio mixing thread and a whole player run under ThreadSanitizer"
cmake -S "$root" -B "$build_tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_TSAN=ON -DORVA_ENGINE_ONLY=OFF >/dev/null
cmake --build "$build_tsan" -j "$jobs" --target orva_unit_tests orva player-runtime
export TSAN_OPTIONS="halt_on_error=1:exitcode=66"
timeout 120 "$build_tsan/tests/orva_unit_tests" --gtest_filter='AudioThread.*'
# The audio fixture plays a note at once and a music after four seconds; the disk driver writes
# what the mixing thread queued, so the run also shows that sound came out.
mkdir -p "$work/audio"
cp "$build_tsan/player-runtime" "$work/audio/player"
"$build_tsan/orva" build "$root/tests/fixtures/audio_game.xml" -o "$work/audio/orva.dat"
# Mesa's software rasterizer draws on the main thread (LP_NUM_THREADS=0): its worker threads'
# fences are uninstrumented and show as races that are not ours.
LP_NUM_THREADS=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio/capture.raw" \
  run_offscreen 6 audio-tsan "$work/audio/player" -w
captured=$(stat -c %s "$work/audio/capture.raw" 2>/dev/null || echo 0)
# 22,050 frames of 4 bytes a second: at least two seconds must have been written.
((captured >= 2 * 88200)) || { echo "FAIL: the player under ThreadSanitizer wrote $captured bytes of sound" >&2; exit 1; }
python3 - "$work/audio/capture.raw" <<'EOF' || { echo "FAIL: the captured sound is silent" >&2; exit 1; }
import sys, array
samples = array.array("h", open(sys.argv[1], "rb").read())
sys.exit(0 if max(abs(s) for s in samples) > 1000 else 1)
EOF
unset TSAN_OPTIONS

"$root/scripts/run-fuzzers.sh" "$build_fuzz"
echo "== all tests passed"
