#!/usr/bin/env bash
# Runs solve_stage_bench RUNS times (default 3), each a separate process with
# the benchmarks' repetitions interleaved at random, and prints for each run
# the fastest of 10 repetitions of every row in µs, with the stage's ratios
# to OpenBLAS's and the reference LAPACK's dsygvx and to its floor, all from
# that one run. Run it by hand:
#
#   cmake --preset bench && cmake --build --preset bench
#   bash benchmarks/fetch_openblas.sh
#   bash benchmarks/solve_stage_table.sh [BUILD_DIR] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
runs=${2:-3}
bench=$build/benchmarks/solve_stage_bench
[ -x "$bench" ] || { echo "$bench is missing: cmake --preset bench && cmake --build --preset bench"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for run in $(seq "$runs"); do
  "$bench" --benchmark_enable_random_interleaving=true --benchmark_format=json \
    --benchmark_out="$work/run-$run.json" --benchmark_out_format=json > /dev/null 2> "$work/run-$run.log" ||
    { cat "$work/run-$run.log"; exit 1; }
  python3 - "$work/run-$run.json" "$run" <<'PY'
import json, re, sys
data = json.load(open(sys.argv[1]))
fastest, errors = {}, {}
for b in data["benchmarks"]:
    m = re.match(r"BM_(\w+)/(\d+)", b["name"])
    if not m:
        continue
    row, n = m.group(1), int(m.group(2))
    if b.get("error_occurred"):
        errors[row] = b.get("error_message", "failed")
    elif b.get("aggregate_name") == "min":
        fastest[(row, n)] = b["real_time"] / 1e3  # ns -> µs
print(f"run {sys.argv[2]}: fastest of 10, µs ({data['context'].get('openblas core', 'OpenBLAS not loaded')})")
for row, why in sorted(errors.items()):
    print(f"  {row}: {why}")
print(f"{'n':>3} {'stage':>8} {'reference':>10} {'OpenBLAS':>9} {'floor':>7}  {'/OpenBLAS':>9} {'/reference':>10} {'/floor':>7}")
for n in sorted({n for _, n in fastest}):
    get = lambda row: fastest.get((row, n), float("nan"))
    stage, ref, ob, floor = get("solve_stage"), get("dsygvx_reference"), get("dsygvx_openblas"), get("floor")
    print(f"{n:>3} {stage:8.2f} {ref:10.2f} {ob:9.2f} {floor:7.2f}  {stage / ob:9.2f} {stage / ref:10.2f} {stage / floor:7.2f}")
PY
done
