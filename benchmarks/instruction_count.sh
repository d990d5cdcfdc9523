#!/usr/bin/env bash
# Counts the instructions of one whole dense n = 50 run (benchmarks/dense-50.txt
# on standard input, output to /dev/null) with callgrind, from the valgrind
# package. The count is deterministic, so it is the figure to steer by on a
# noisy machine; time ratios then confirm it. Run it by hand:
#
#   cmake --preset default && cmake --build build/default
#   bash benchmarks/instruction_count.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/default, the user build: GCC, -O2, baseline
# x86-64. (valgrind cannot run AVX-512 code, so a -march=native build may
# not run under it at all.) The run is detached from any terminal (setsid),
# so lowmode's final key wait returns at once. Printed are the whole run's
# count and the solve stage's share (iterate_lowest_mode, inclusive).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/default}" && pwd)
lowmode=$build/src/lowmode
command -v valgrind > /dev/null || { echo "valgrind is missing: sudo apt-get install -y valgrind"; exit 1; }
[ -x "$lowmode" ] || { echo "$lowmode is missing: cmake --preset default && cmake --build build/default"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/benchmarks/dense-50.txt" "$work/"
cd "$work"
setsid -w valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$lowmode" < dense-50.txt > /dev/null \
  2> valgrind.log || true
total=$(awk '/^(summary|totals):/ {print $2; exit}' callgrind.out)
[ -n "$total" ] || { cat valgrind.log; exit 1; }
stage=$(callgrind_annotate --inclusive=yes callgrind.out 2> /dev/null |
        awk '/iterate_lowest_mode/ && !found {gsub(",", "", $1); found = $1} END {print found}')
printf 'whole dense n = 50 run: %d instructions\n' "$total"
[ -z "$stage" ] || awk -v s="$stage" -v t="$total" 'BEGIN {printf "of which the solve stage: %d (%.0f%%)\n", s, 100 * s / t}'
