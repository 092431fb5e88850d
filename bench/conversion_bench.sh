#!/usr/bin/env bash
# Times the file conversion of 1,000,000 points with both programs' code and prints points per
# second, nanoseconds per point and the share of the whole run spent outside xy2c.
#
#   bench/conversion_bench.sh
#
# The whole run is timed with the console in its terminal mode, drawing the progress line on a
# pseudo-terminal (script(1)) as the program would. Where PROJ's invproj is installed (Debian's
# proj-bin), its natearth inverse is timed on as many points and compared with TERRAX87's run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target terraxon_bench terrax87_bench >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Field `key` of the benchmark named `name` in a Google Benchmark JSON file.
field() {
  awk -v want="\"$2\"" -v key="\"$3\"" '
    $1 == "\"name\":" { name = $2; sub(/,$/, "", name) }
    name == want && $1 == key ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$1"
}

declare -A wholerun
for build in terraxon terrax87; do
  script -qec "build/release/bench/${build}_bench --benchmark_filter='ConvertFile|ReadWrite|InverseOnly|ProgressLine' \
    --benchmark_min_time=0.1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out=$tmp/$build.json --benchmark_out_format=json" /dev/null >/dev/null
  echo "== $build (medians of 3 runs, 1,000,000 points)"
  printf '%-22s %12s %10s\n' benchmark points/s ns/point
  for b in ConvertFile/ascii:1 ConvertFile/ascii:0 ReadWrite/ascii:1 ReadWrite/ascii:0 InverseOnly ProgressLine; do
    printf '%-22s %12.0f %10.1f\n' "$b" "$(field "$tmp/$build.json" "${b}_median" points/s)" \
      "$(field "$tmp/$build.json" "${b}_median" ns/point)"
  done
  whole=$(field "$tmp/$build.json" ConvertFile/ascii:1_median ns/point)
  inverse=$(field "$tmp/$build.json" InverseOnly_median ns/point)
  readwrite=$(field "$tmp/$build.json" ReadWrite/ascii:1_median ns/point)
  screen=$(field "$tmp/$build.json" ProgressLine_median ns/point)
  awk -v w="$whole" -v i="$inverse" -v rw="$readwrite" -v s="$screen" 'BEGIN {
    printf "outside xy2c: %.1f%% of the whole ASCII run (%.1f of %.1f ns per point)\n",
           100 * (w - i) / w, w - i, w
    printf "reading and writing alone %.1f%%, the screen alone %.1f%% of the whole ASCII run\n",
           100 * rw / w, 100 * s / w }'
  wholerun[$build]=$whole
done

if command -v invproj >/dev/null && command -v proj >/dev/null; then
  awk 'BEGIN { srand(20261222); for (k = 0; k < 1000000; k++)
               printf "%.6f %.6f\n", -180 + 360 * rand(), -80 + 160 * rand() }' |
    proj +proj=natearth +R=6371008 -f %.2f >"$tmp/natearth.xy"
  start=$(date +%s%N)
  invproj +proj=natearth +R=6371008 -f %.6f <"$tmp/natearth.xy" >/dev/null
  end=$(date +%s%N)
  awk -v ns="$((end - start))" -v t="${wholerun[terrax87]}" \
    'BEGIN { p = ns / 1e6; printf "invproj natearth: %.1f ns per point; TERRAX87 whole run: %.1f ns per point (%.2f times as fast)\n", p, t, p / t }'
else
  echo "invproj not installed (Debian: apt-get install proj-bin): no comparison"
fi
