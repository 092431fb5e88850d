#!/usr/bin/env bash
# Builds both programs and starts one: ./run.sh [terraxon|terrax87] [parameters...]
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target terraxon terrax87 >/dev/null
program=terraxon
case "${1:-}" in terraxon|terrax87) program=$1; shift ;; esac
exec "build/release/$program" "$@"
