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
if [[ ! -d "$root/tests/web/node_modules/playwright-core" ]]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$root/tests/web"
timeout 300 node web_tests.mjs "$build" "$root"
