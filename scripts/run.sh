#!/usr/bin/env bash
# What `make run` does: the player on its embedded default demo, in a window. Escape ends it.
set -euo pipefail
build=${1:-build}
exec "$build/player" -w "${@:2}"
