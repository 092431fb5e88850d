#!/usr/bin/env bash
# Builds both programs and starts one: ./run.sh [terraxon|terrax87] [parameters...]
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build   # the compiler and CMake; ./test.sh installs the rest
cmake --preset programs >/dev/null
cmake --build --preset programs >/dev/null
program=terraxon
case "${1:-}" in terraxon|terrax87) program=$1; shift ;; esac
exec "build/programs/$program" "$@"
