#!/usr/bin/env bash
# Prints `points` random points (longitude, latitude in degrees) over the whole sheet in segments
# of 1 to 2500 points, each ended by the -9999 line, from the random seed `seed`: the input that
# tools/makexy takes to the sheet for the benchmarks and the profile training.
#
#   bench/randomsegments.sh points seed
set -euo pipefail
awk -v n="$1" -v seed="$2" 'BEGIN { srand(seed); done = 0
  while (done < n) { len = 1 + int(rand() * 2500); if (done + len > n) len = n - done
    for (k = 0; k < len; k++) printf "%.6f %.6f\n", -180 + 360 * rand(), -89.9 + 179.8 * rand()
    print "-9999"; done += len } }'
