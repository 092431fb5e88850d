#!/usr/bin/env bash
# The builds that packagers and other developers run, each from a fresh clone of this repository's
# committed HEAD, built and tested: CMake's own Release and Debug builds without the presets, and
# a build with Debian's package flags (dpkg-buildflags, as debhelper passes them). Warnings are
# counted, not errors. Run by hand: scripts/builds.sh [jobs [release|debug|debian ...]]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-4}
shift || true
wanted=${*:-release debug debian}
work=$(mktemp -d "${TMPDIR:-/tmp}/terrax-builds-XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$repo" "$work/src"
echo "fresh clone of $(git -C "$work/src" rev-parse --short HEAD)"

failed=0
build() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name: $* =="
  if ! cmake -S "$work/src" -B "$work/$name" "$@" >"$work/$name.configure.log" 2>&1; then
    tail -20 "$work/$name.configure.log"
    failed=1
    return
  fi
  if ! cmake --build "$work/$name" -j "$jobs" >"$work/$name.build.log" 2>&1; then
    grep -E 'error' "$work/$name.build.log" | head -20
    failed=1
    return
  fi
  echo "warnings: $(grep -c 'warning:' "$work/$name.build.log" || true)"
  grep -m 5 'warning:' "$work/$name.build.log" || true
  if ! ctest --test-dir "$work/$name" -j "$jobs" --output-on-failure >"$work/$name.test.log" 2>&1; then
    grep -E 'tests passed|\*\*\*|Failed' "$work/$name.test.log" | head -30
    failed=1
  else
    grep -E 'tests passed' "$work/$name.test.log"
  fi
  echo "$name: $((SECONDS - start)) s"
}

for name in $wanted; do
  case $name in
    release) build release -DCMAKE_BUILD_TYPE=Release ;;
    debug) build debug -DCMAKE_BUILD_TYPE=Debug ;;
    debian)
      CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" build debian -DCMAKE_BUILD_TYPE=None
      ;;
    *) echo "unknown build: $name" >&2; failed=1 ;;
  esac
done
exit $failed
