#!/usr/bin/env bash
# The browser tests: builds the web runtime (scripts/build-web.sh), installs the test's npm
# packages into tests/web/node_modules from the lock file when they are missing, and runs
# web_tests.mjs in Debian's headless Chromium. Argument: the native build folder (default build).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in emcmake node npm /usr/bin/chromium-headless-shell; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$root/scripts/build-web.sh" "$build" >"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "FAIL: the web runtime did not build" >&2
  exit 1
fi
# Packing never writes over what it reads: the project itself as the page, and a folder whose
# game/ files would land on the project's own data file.
work=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp "$root/demos/flock.xml" "$root/demos/flock.dat" "$work/game/"
for out in "$work/game/flock.xml --single-file" "$work"; do
  set -- $out
  if "$build/orva" pack --web "$work/game/flock.xml" -o "$@" 2>"$work/err"; then
    echo "FAIL: orva pack --web -o $out wrote over its input" >&2; exit 1
  fi
  grep -q "same file" "$work/err" || { cat "$work/err" >&2; echo "FAIL: orva pack --web -o $out: no message" >&2; exit 1; }
done
cmp -s "$root/demos/flock.xml" "$work/game/flock.xml" && cmp -s "$root/demos/flock.dat" "$work/game/flock.dat" ||
  { echo "FAIL: orva pack --web changed its inputs" >&2; exit 1; }
[[ ! -e "$work/index.html" ]] || { echo "FAIL: orva pack --web wrote part of a refused folder" >&2; exit 1; }

if [[ ! -d "$root/tests/web/node_modules/playwright-core" ]]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$root/tests/web"
timeout 600 node web_tests.mjs "$build" "$root"
