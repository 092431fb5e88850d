#!/usr/bin/env bash
# Times terrax against PROJ's filters on the same 1,000,000 points, text in and text out, and
# prints microseconds per point and the ratios:
#
#   bench/terrax_bench.sh [POINTS]
#
#   terrax inverse -j 1 / -j 8     sheet millimetres -> degrees
#   invproj +proj=natearth         metres -> degrees (PROJ's Natural Earth projection)
#   terrax forward -j 1 / -j 8     degrees -> sheet millimetres
#   proj +proj=natearth            degrees -> metres
#
# The points are spread over the whole map, in segments of 1000. PROJ's filters come from
# Debian's proj-bin, which this script installs when it is missing (as root). Each run is timed
# fifteen times, the runs interleaved, and the fastest is kept; the machine's load is printed with
# the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
points=${1:-1000000}
if ! command -v invproj >/dev/null; then
  [ "$(id -u)" -eq 0 ] || { echo "needs proj-bin (sudo apt-get install proj-bin)" >&2; exit 1; }
  apt-get install -y -qq proj-bin >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release --target terrax_cli terrax_gdal >/dev/null
terrax=build/release/terrax/terrax
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Degrees over the map (longitudes -139.9 to 219.9, latitudes -89.9 to 89.9), a terminator after
# every 1000 points; the same points on the sheet, made by terrax itself; and the same in metres
# of PROJ's projection for invproj.
awk -v n="$points" 'BEGIN {
  srand(1);
  for (i = 1; i <= n; i++) {
    printf "%.6f %.6f\n", -139.9 + 359.8 * rand(), -89.9 + 179.8 * rand();
    if (i % 1000 == 0) print "-9999";
  }
}' > "$tmp/lonlat.xy"
grep -v -- -9999 "$tmp/lonlat.xy" > "$tmp/lonlat.txt"
"$terrax" forward -q "$tmp/lonlat.xy" -o "$tmp/sheet.xy"
proj +proj=natearth +lon_0=40 +R=6371000 -f '%.6f' < "$tmp/lonlat.txt" > "$tmp/metres.txt"

# The six runs are interleaved, one round after another, and the fastest time of each is kept, so
# that every run meets the same moments of the machine's load. The clock is the shell's own (no
# process started around a command), since an 8-job run lasts only some tens of milliseconds.
rounds=15
commands=(
  "$terrax inverse -q -j 1 $tmp/sheet.xy"
  "$terrax inverse -q -j 8 $tmp/sheet.xy"
  "invproj +proj=natearth +lon_0=40 +R=6371000 -f %.9f $tmp/metres.txt"
  "$terrax forward -q -j 1 $tmp/lonlat.xy"
  "$terrax forward -q -j 8 $tmp/lonlat.xy"
  "proj +proj=natearth +lon_0=40 +R=6371000 -f %.6f $tmp/lonlat.txt"
)
best=()
for ((round = 0; round < rounds; round++)); do
  for i in "${!commands[@]}"; do
    start=$EPOCHREALTIME
    ${commands[$i]} > /dev/null
    end=$EPOCHREALTIME
    t=$(( ${end/./} - ${start/./} ))  # microseconds
    if [ -z "${best[$i]:-}" ] || [ "$t" -lt "${best[$i]}" ]; then best[$i]=$t; fi
  done
done
inv1=$(echo "${best[0]} / 1000000" | bc -l)
inv8=$(echo "${best[1]} / 1000000" | bc -l)
invproj=$(echo "${best[2]} / 1000000" | bc -l)
fwd1=$(echo "${best[3]} / 1000000" | bc -l)
fwd8=$(echo "${best[4]} / 1000000" | bc -l)
projfwd=$(echo "${best[5]} / 1000000" | bc -l)

echo "== $points points, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v n="$points" -v i1="$inv1" -v i8="$inv8" -v ip="$invproj" -v f1="$fwd1" -v f8="$fwd8" \
    -v fp="$projfwd" 'BEGIN {
  us = 1e6 / n;
  printf "%-24s %10s %8s\n", "run", "us/point", "ratio";
  printf "%-24s %10.3f\n", "invproj (natearth)", ip * us;
  printf "%-24s %10.3f %8.3f  (of invproj)\n", "terrax inverse -j 1", i1 * us, i1 / ip;
  printf "%-24s %10.3f %8.2fx (of -j 1)\n", "terrax inverse -j 8", i8 * us, i1 / i8;
  printf "%-24s %10.3f\n", "proj (natearth)", fp * us;
  printf "%-24s %10.3f %8.3f  (of proj)\n", "terrax forward -j 1", f1 * us, f1 / fp;
  printf "%-24s %10.3f %8.2fx (of -j 1)\n", "terrax forward -j 8", f8 * us, f1 / f8;
}'
