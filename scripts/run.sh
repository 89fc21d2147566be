#!/usr/bin/env bash
# What `make run` does at this stage of the engine: a self-check of the tool chain.
set -euo pipefail
build=${1:-build}
"$build/orva" --help
