#!/usr/bin/env bash
# The browser tests: builds the web runtime (scripts/build-web.sh), installs the test's npm
# packages into tests/web/node_modules from the lock file when they are missing, and runs
# web_tests.mjs in Debian's headless Chromium. Arguments: BUILD SOURCE_TESTS (as CTest passes).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in emcmake node npm /usr/bin/chromium-headless-shell; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
"$root/scripts/build-web.sh" "$build" >/dev/null
if [[ ! -d "$root/tests/web/node_modules/playwright-core" ]]; then
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$root/tests/web"
exec timeout 300 node web_tests.mjs "$build" "$root"
