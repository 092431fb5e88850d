#!/usr/bin/env bash
# Times `terrax plot` on large inputs and prints the time and the size of each picture.
#
#   bench/plot_bench.sh [POINTS]      (default 200000)
#
# Two inputs of POINTS points each: a random walk in longitude and latitude over the whole map
# (--lonlat, carried to the sheet and cut at the edge), and the same walk in sheet millimetres
# (each point checked by the inverse). Each is drawn as SVG and as PNG at 96 and 150 dpi; the
# times are the best of 3 runs.
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-200000}
cmake --preset release >/dev/null
cmake --build --preset release --target terrax_cli >/dev/null
terrax=build/release/terrax/terrax
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Segments of 1000 points: a walk of 0.2 degree steps, kept off the poles.
awk -v n="$points" 'BEGIN {
  srand(15); lon = 40; lat = 0
  for (i = 0; i < n; ++i) {
    if (i % 1000 == 0) { if (i > 0) print "-9999"; lon = -140 + 360 * rand(); lat = -80 + 160 * rand() }
    lon += 0.4 * (rand() - 0.5); lat += 0.4 * (rand() - 0.5)
    if (lat > 89) lat = 89; if (lat < -89) lat = -89
    printf "%.4f %.4f\n", lon, lat
  }
  print "-9999" }' > "$tmp/walk.lonlat"
# The same points on the sheet, through the converter's own forward run of the plot: the SVG's
# coordinates are not needed, so the sheet file is made by a plain forward series in awk.
awk 'function fwd(lon, lat,   d, f, d2, d3, p2, p4) {
    pi = 3.141592653589793; f = lat * pi / 180; d = (lon - 40) * pi / 180
    d2 = d * d; d3 = d2 * d; p2 = f * f; p4 = p2 * p2
    Y = (6366927995.0 * f + 234641741.8 * f * d2 - 94229585.2 * f * p2 * d2 + 23131445.1 * p4 * f * d2) / 48e6
    X = (5371771740.6 * d - 1487638498.8 * p2 * d + 372496080.0 * p4 * d - 94756618.4 * p4 * p2 * d \
         - 6180779.6 * p2 * d3 + 1236741.6 * p4 * d3) / 48e6 }
  $1 == "-9999" { print; next }
  { lon = $1; while (lon < -140) lon += 360; while (lon > 220) lon -= 360; fwd(lon, $2); printf "%.3f %.3f\n", X, Y }' \
  "$tmp/walk.lonlat" > "$tmp/walk.xy"

best() {  # best wall time of 3 runs of the command, in seconds
  local t b=999
  for _ in 1 2 3; do
    t=$( { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; } )
    b=$(awk -v a="$b" -v t="$t" 'BEGIN { print (t < a) ? t : a }')
  done
  echo "$b"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $points points per input"
printf '%-28s %8s %12s\n' picture seconds bytes
for input in lonlat xy; do
  opt=(); [ "$input" = lonlat ] && opt=(--lonlat)
  for out in svg 96.png 150.png; do
    dpi=(); case $out in *.png) dpi=(--dpi "${out%.png}");; esac
    file="$tmp/walk-$input.${out##*.}"
    t=$(best "$terrax" plot "${opt[@]}" "${dpi[@]}" "$tmp/walk.$input" -o "$file")
    printf '%-28s %8s %12s\n' "$input -> $out" "$t" "$(stat -c %s "$file")"
  done
done
