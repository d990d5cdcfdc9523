#!/usr/bin/env bash
# Times whole runs of lowmode, each from an answer file on standard input,
# against an empty C++ program (built with the compiler's default, dynamic,
# linking) started the same way, and prints each run's median time and its
# ratio to the empty program's. Run it by hand (it is not a test), from a
# machine as quiet as you can get:
#
#   cmake --preset bench && cmake --build --preset bench
#   bash benchmarks/whole_run.sh [BUILD_DIR] [ROUNDS] [RUNS]
#
# BUILD_DIR defaults to build/bench (which builds lowmode exactly as the
# default preset does, the empty program and the timer beside it). The runs are
#   n = 50   benchmarks/dense-50.txt: every entry of M and K nonzero, written
#            with up to 17 significant digits (the most work a run can have);
#            each run replaces the report the last one wrote
#   n = 50, new report   the same, but the last run's report is removed
#            (untimed) before each run, so the run creates its report. On a
#            file system that discards freed blocks at once (ext4 mounted
#            with "discard", as on the development machine), truncating the
#            last run's report costs the replacing run a tenth of a
#            millisecond or more
#   n = 5    examples/spring-chain.txt
#   lowmode-check, n = 50   the check of benchmarks/dense-50.txt (where the
#            build has LAPACK), to be compared with "lowmode, n = 50"
#   check --modes all   the same with --modes all --direction ones: every
#            mode refined and placed, and a shift planned and tried for each
# process_timer times each whole process plainly, from spawning it to having
# waited for it, with nothing subtracted, so no time can come out zero or
# negative. ROUNDS (default 10) rounds each start every program RUNS (default
# 100) times, interleaved run by run; printed are each program's median over
# the rounds of its median time and of that time's ratio to the empty
# program's in the same round, and the fastest run of each with its ratio.
# (hyperfine cannot be used plainly here: without a shell, which it would
# time and subtract, it gives the program no standard input.) Standard output
# goes to /dev/null, each process starts without a terminal (so lowmode's
# final key wait returns at once), and the reports land in a scratch folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-10}
runs=${3:-100}
lowmode=$build/src/lowmode
empty=$build/benchmarks/empty_program
timer=$build/benchmarks/process_timer
for program in "$lowmode" "$empty" "$timer"; do
  [ -x "$program" ] || { echo "$program is missing: cmake --preset bench && cmake --build --preset bench"; exit 1; }
done

check=$build/src/check/lowmode-check
check_row=()
[ -x "$check" ] && check_row=("lowmode-check, n = 50" "$check -" dense-50.txt -
  "check --modes all" "$check --modes all --direction ones -" dense-50.txt -)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/benchmarks/dense-50.txt" "$top/examples/spring-chain.txt" "$work/"
mkdir "$work/fresh"
sed '1s|^|fresh/|' "$top/benchmarks/dense-50.txt" > "$work/fresh/dense-50.txt"
cd "$work"
"$timer" "$rounds" "$runs" \
  "empty program" "$empty" dense-50.txt - \
  "lowmode, n = 50" "$lowmode" dense-50.txt - \
  "n = 50, new report" "$lowmode" fresh/dense-50.txt fresh/dense-50-report.txt \
  "lowmode, n = 5" "$lowmode" spring-chain.txt - \
  "${check_row[@]}"
