#!/usr/bin/env bash
# Converts the same 1,000,000 points with TERRAXON and TERRAX87 from the command line, with one
# job and with every core, without a terminal and once in a pseudo-terminal with the screen drawn,
# and inverts as many points of PROJ's natearth with invproj; prints microseconds per point, the
# ratio of each run to invproj's, and whether the outputs of 1 and all jobs are the same bytes.
#
#   bench/faithful_bench.sh [--pgo] [points]     (run by hand; invproj from Debian's proj-bin)
#
# With --pgo the programs are also built with profile-guided optimisation (scripts/pgo.sh) and
# measured as terrax87+pgo and terraxon+pgo beside the ordinary build's.
#
# Every run is timed whole (start, reading, converting, writing, exit) with the file in the page
# cache; the best of three is shown. Without a terminal the programs run in a session of their
# own (setsid), as from cron; with one, script(1) gives them a pseudo-terminal whose output is
# thrown away.
set -euo pipefail
cd "$(dirname "$0")/.."
pgo=no
if [[ ${1:-} == --pgo ]]; then
  pgo=yes
  shift
fi
points=${1:-1000000}
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target terraxon terrax87 makexy >/dev/null
bin=$PWD/build/release
programs=(terrax87 terraxon)
declare -A path=([terrax87]=$bin/terrax87 [terraxon]=$bin/terraxon)
if [[ $pgo == yes ]]; then
  scripts/pgo.sh >/dev/null
  programs=(terrax87 terrax87+pgo terraxon terraxon+pgo)
  path[terrax87+pgo]=$PWD/build/pgo/terrax87
  path[terraxon+pgo]=$PWD/build/pgo/terraxon
fi
all=$(nproc)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Segments of 1 to 2500 points spread over the whole sheet.
bench/randomsegments.sh "$points" 20261222 | "$bin/tools/makexy" >"$tmp/points.xy"

# Nanoseconds of the best of three runs of the command line "$@".
best() {
  local b=0 k s e
  for k in 1 2 3; do
    s=$(date +%s%N)
    "$@"
    e=$(date +%s%N)
    if ((b == 0 || e - s < b)); then b=$((e - s)); fi
  done
  echo "$b"
}

plain() { # program jobs
  (cd "$tmp" && TERRAX_JOBS=$2 setsid -w "${path[$1]}" points.xy -Fasc </dev/null >/dev/null 2>&1)
}
drawn() { # program jobs
  (cd "$tmp" && TERRAX_JOBS=$2 script -qec "${path[$1]} points.xy -Fasc" /dev/null </dev/null >/dev/null)
}

awk 'BEGIN { srand(20261222); for (k = 0; k < '"$points"'; k++)
             printf "%.6f %.6f\n", -180 + 360 * rand(), -80 + 160 * rand() }' |
  proj +proj=natearth +R=6371008 -f %.2f >"$tmp/natearth.xy"
invproj_ns=$(best sh -c "invproj +proj=natearth +R=6371008 -f %.6f <'$tmp/natearth.xy' >/dev/null")

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $all cores, $points points"
printf '%-13s %-9s %5s %10s %12s\n' program screen jobs us/point 'of invproj'
printf '%-13s %-9s %5s %10.3f %12.3f\n' invproj none 1 "$(awk -v t="$invproj_ns" -v n="$points" 'BEGIN { print t / n / 1000 }')" 1
same=yes
for program in "${programs[@]}"; do
  for mode in plain drawn; do
    for jobs in 1 "$all"; do
      ns=$(best "$mode" "$program" "$jobs")
      awk -v t="$ns" -v n="$points" -v p="$invproj_ns" -v a="$program" -v m="$mode" -v j="$jobs" \
        'BEGIN { printf "%-13s %-9s %5s %10.3f %12.3f\n", a, (m == "plain" ? "none" : "pty"), j,
                 t / n / 1000, t / p }'
      cp "$tmp/points.DAT" "$tmp/$program.$mode.$jobs.DAT"
    done
    cmp -s "$tmp/$program.$mode.1.DAT" "$tmp/$program.$mode.$all.DAT" || same=no
  done
done
echo "outputs of 1 and $all jobs the same bytes: $same"
if [[ $pgo == yes ]]; then
  same=yes
  for program in terrax87 terraxon; do
    cmp -s "$tmp/$program.plain.1.DAT" "$tmp/$program+pgo.plain.1.DAT" || same=no
  done
  echo "outputs of the ordinary and the pgo build the same bytes: $same"
fi
