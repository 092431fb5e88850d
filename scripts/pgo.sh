#!/usr/bin/env bash
# Builds TERRAXON and TERRAX87 with profile-guided optimisation (GCC): first programs that record
# where their time goes, then a run of each over a generated X/Y file (ASCII and ATLAS output,
# with one job and with two), then the programs again, optimised with that record. Their results
# are the same bits as the ordinary build's; they convert faster.
#
#   scripts/pgo.sh [points]     (run by hand; default 200000 training points)
#
# The programs (and the xydump tools, to compare the bits) are left in build/pgo. The training
# programs end through _Exit like the others, so they write their profile just before.
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-200000}
dir=build/pgo
jobs=${PGO_BUILD_JOBS:-4}
targets=(terraxon terrax87 terraxon_xydump terrax87_xydump)
configure() {
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTERRAX_TESTS=OFF -DTERRAX_BENCH=OFF \
    -DTERRAX_CONVERTER=OFF -DTERRAX_PYTHON=OFF -DTERRAX_PGO="$1" >/dev/null
}

configure generate
rm -rf "$dir/profile"
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" makexy >/dev/null

train=$(mktemp -d)
trap 'rm -rf "$train"' EXIT
# Segments of 1 to 2500 points over the whole sheet, and a few beyond its edges.
bench/randomsegments.sh "$points" 7 | "$dir/tools/makexy" >"$train/train.xy"
for program in terraxon terrax87; do
  for format in -Fasc -Fatl; do
    for jobs in 1 2; do
      (cd "$train" && TERRAX_JOBS=$jobs setsid -w "$OLDPWD/$dir/$program" train.xy "$format" \
        </dev/null >/dev/null 2>&1)
    done
  done
done
if ! compgen -G "$dir/profile/*.gcda" >/dev/null; then
  echo "pgo.sh: the training runs wrote no profile into $dir/profile" >&2
  exit 1
fi

configure use
cmake --build "$dir" -j "$jobs" --target "${targets[@]}" >/dev/null
echo "built $dir/terraxon and $dir/terrax87 with the profile of $points points"
