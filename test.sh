#!/usr/bin/env bash
# Builds and runs every test: the optimised build, then the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the source format check.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
for preset in release sanitize; do
  echo "== $preset =="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "== format =="
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
echo "format clean"
