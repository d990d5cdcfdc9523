#!/usr/bin/env bash
# Times whole runs of lowmode, each from an answer file on standard input,
# against an empty C++ program started the same way, and prints each run's
# median time as a ratio to the empty program's. Run it by hand (it is not a
# test), from a machine as quiet as you can get:
#
#   cmake --preset bench && cmake --build --preset bench
#   bash benchmarks/whole_run.sh [BUILD_DIR] [ROUNDS]
#
# BUILD_DIR defaults to build/bench (which builds lowmode exactly as the
# default preset does, and the empty program beside it). The runs are
#   n = 50   benchmarks/dense-50.txt: every entry of M and K nonzero, written
#            with up to 17 significant digits (the most work a run can have)
#   n = 5    examples/spring-chain.txt
# Each round times every command in turn (hyperfine, 100 runs after 10
# warm-up runs); ROUNDS (default 10) short rounds spread the machine's slow
# spells over all commands alike. Printed are each command's median time over
# the rounds and the median over the rounds of its ratio to the empty
# program, and the same from the fastest run of each. hyperfine starts the
# commands through input_shell, built beside them, which does nothing but
# open the answer file as standard input and replace itself with the
# program; hyperfine subtracts what starting it costs. (Through sh, that
# subtraction is as large and as noisy as the whole empty program.) Standard
# output goes to /dev/null, and the reports land in a scratch folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${2:-10}
command -v hyperfine > /dev/null || { echo "hyperfine is missing: sudo apt-get install -y hyperfine"; exit 1; }
lowmode=$build/src/lowmode
empty=$build/benchmarks/empty_program
shell=$build/benchmarks/input_shell
for program in "$lowmode" "$empty" "$shell"; do
  [ -x "$program" ] || { echo "$program is missing: cmake --preset bench && cmake --build --preset bench"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top/benchmarks/dense-50.txt" "$top/examples/spring-chain.txt" "$work/"
cd "$work"
# Without a terminal (setsid), lowmode's final key wait returns at once.

runs=("$empty < dense-50.txt"
      "$lowmode < dense-50.txt"
      "$lowmode < spring-chain.txt")
names=("empty program" "lowmode, n = 50" "lowmode, n = 5")
for round in $(seq "$rounds"); do
  setsid -w hyperfine --shell="$shell" --ignore-failure --warmup 10 --runs 100 --style none \
    --export-json "round-$round.json" "${runs[@]}" > /dev/null 2>&1
done

# Per command: the median over the rounds of its median time and of that
# time's ratio to the empty program's in the same round; then the fastest
# run over all rounds and its ratio to the empty program's fastest.
python3 - "$rounds" "${names[@]}" <<'PY'
import json, statistics, sys
rounds = int(sys.argv[1])
names = sys.argv[2:]
results = [json.load(open(f"round-{k}.json"))["results"] for k in range(1, rounds + 1)]
medians = [[r["median"] for r in round_] for round_ in results]
fastest = [min(round_[i]["min"] for round_ in results) for i in range(len(names))]
print(f"{'':18} {'median (ms)':>12} {'ratio':>7} {'fastest (ms)':>13} {'ratio':>7}")
for i, name in enumerate(names):
    median = statistics.median(m[i] for m in medians)
    ratio = statistics.median(m[i] / m[0] for m in medians)
    print(f"{name:18} {median * 1e3:12.3f} {ratio:7.2f} {fastest[i] * 1e3:13.3f} {fastest[i] / fastest[0]:7.2f}")
PY
