#!/usr/bin/env bash
# lowmode-check as a user runs it: its command line and exit statuses; that
# it lists exactly what lowmode lists, creates no file and reads standard
# input as a file; that the shift it suggests for the two-span beam makes
# the real lowmode list the lowest mode; and that it foresees lowmode's stop
# at a report it cannot create.
#
#   command_test.sh LOWMODE_CHECK LOWMODE LOWMODE_ANSWERS EXAMPLES_DIR VERSION
set -u
check=$(realpath "$1")
lowmode=$(realpath "$2")
answers=$(realpath "$3")
examples=$(realpath "$4")
version=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/in"
cd "$work/run" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run ARGUMENTS...: runs lowmode-check detached from any terminal, in the
# empty folder run/; sets status.
run() {
  timeout 60 setsid -w "$check" "$@" > ../stdout 2> ../stderr
  status=$?
}

# The command line.
run
[ "$status" = 2 ] || fail "no arguments: status $status, expected 2"
grep -q '^Usage: lowmode-check \[--quiet\] \[--modes K|all\] \[--direction ones|FILE\] \[--json\] \[--\] ANSWERS$' ../stderr || fail "no arguments: no usage line"
run a.txt b.txt
[ "$status" = 2 ] || fail "two files: status $status, expected 2"
run --verbose a.txt
[ "$status" = 2 ] || fail "an unknown option: status $status, expected 2"
grep -q "unknown option '--verbose'" ../stderr || fail "an unknown option is not named"
run --help
[ "$status" = 0 ] && grep -q '^Usage: lowmode-check' ../stdout || fail "--help: status $status or no usage"
grep -q '^  --  *end the options' ../stdout || fail "--help does not tell --"
run --version
[ "$status" = 0 ] && [ "$(cat ../stdout)" = "lowmode-check $version" ] || fail "--version: $(cat ../stdout)"
run "$work/in/missing.txt"
[ "$status" = 2 ] || fail "a missing file: status $status, expected 2"
grep -q "cannot read $work/in/missing.txt (No such file or directory)" ../stderr || fail "a missing file: $(cat ../stderr)"
run "$work/in"
[ "$status" = 2 ] || fail "a folder: status $status, expected 2"
# Endless input is refused once it is far beyond any answer file, not read
# until memory runs out.
run /dev/zero
[ "$status" = 2 ] && grep -q "cannot read /dev/zero (File too large)" ../stderr || fail "/dev/zero: status $status"

# Output that cannot be written is a failure, not a verdict.
timeout 60 setsid -w "$check" "$examples/spring-chain.txt" > /dev/full 2> ../stderr
status=$?
[ "$status" = 2 ] && grep -q "cannot write standard output" ../stderr || fail "/dev/full: status $status"

# So is a pipe whose reader has gone before the output comes: the write
# fails with EPIPE and is told, rather than SIGPIPE ending the check without
# a word (status 141). The check starts with SIGPIPE's default action
# whatever this script inherited, so that it must ignore the signal itself.
(sleep 0.3; exec env --default-signal=PIPE timeout 60 "$check" "$examples/spring-chain.txt" 2> ../stderr) \
  | { exec 0<&-; sleep 1; }
status=${PIPESTATUS[0]}
[ "$status" = 2 ] && grep -qx "lowmode-check: cannot write standard output (Broken pipe)" ../stderr \
  || fail "a closed pipe: status $status: $(cat ../stderr)"
(sleep 0.3; exec env --default-signal=PIPE timeout 60 "$check" --help 2> ../stderr) | { exec 0<&-; sleep 1; }
status=${PIPESTATUS[0]}
[ "$status" = 2 ] && grep -qx "lowmode-check: cannot write standard output (Broken pipe)" ../stderr \
  || fail "--help into a closed pipe: status $status: $(cat ../stderr)"

# Every example: the listing is lowmode's console listing byte for byte, and
# no file appears where the check runs (lowmode would create its report).
for answers_file in "$examples"/*.txt; do
  name=$(basename "$answers_file")
  (cd "$work/in" && setsid -w "$lowmode" < "$answers_file" > lowmode.out)
  run "$answers_file"
  [ "$status" = 0 ] || [ "$status" = 1 ] || fail "$name: status $status"
  [ -s ../stderr ] && fail "$name: standard error: $(cat ../stderr)"
  expected=$(sed -n '/^ Eigenvalue $/,/^  [0-9]* .*e[-+][0-9]* $/p' "$work/in/lowmode.out")
  listed=$(sed -n '/^The listing being checked$/,/^Checks$/p' ../stdout | sed -n '/^ Eigenvalue $/,/^  [0-9]* .*e[-+][0-9]* $/p')
  [ -n "$expected" ] && [ "$expected" = "$listed" ] || fail "$name: the listing differs from lowmode's"
  [ -z "$(ls -A)" ] || fail "$name: files appeared: $(ls -A)"
  rm -f "$work/in"/*-report.txt
done

# The shipped examples: the spring chain is fine, the two-span beam is not.
run "$examples/spring-chain.txt"
[ "$status" = 0 ] || fail "spring chain: status $status, expected 0"
beam="$examples/two-span-beam.txt"
run "$beam"
[ "$status" = 1 ] || fail "two-span beam: status $status, expected 1"
cp ../stdout ../beam.out

# --quiet prints the verdict alone: the full output's last line.
run --quiet "$beam"
[ "$status" = 1 ] || fail "--quiet: status $status, expected 1"
[ "$(wc -l < ../stdout)" = 1 ] && [ "$(cat ../stdout)" = "$(tail -n 1 ../beam.out)" ] \
  || fail "--quiet does not print the verdict line alone: $(cat ../stdout)"

# A name with a line end in it still gives one line.
cp "$beam" "$work/in/two
lines.txt"
run --quiet "$work/in/two
lines.txt"
[ "$(wc -l < ../stdout)" = 1 ] && grep -q "^$work/in/two?lines.txt: not the lowest mode" ../stdout \
  || fail "a name with a line end: $(cat ../stdout)"

# Standard input reads like the file, to its end; places name it.
timeout 60 setsid -w "$check" - < "$beam" > ../stdin.out 2> ../stderr
status=$?
[ "$status" = 1 ] || fail "standard input: status $status, expected 1"
[ "$(sed "s|$beam|(standard input)|g" ../beam.out)" = "$(cat ../stdin.out)" ] \
  || fail "standard input is not read like the file"

# The suggested shift, typed into the real lowmode, lists the lowest mode.
sigma=$(sed -n 's/.*answer the shift question with 2, then \([-0-9.e+]*\) (tried: lowmode then lists lambda \([-0-9.e+]*\), converged)\.$/\1/p' ../beam.out)
lambda=$(sed -n 's/.*(tried: lowmode then lists lambda \([-0-9.e+]*\), converged)\.$/\1/p' ../beam.out)
if [ -z "$sigma" ] || [ -z "$lambda" ]; then
  fail "two-span beam: no shift suggested: $(tail -n 1 ../beam.out)"
else
  "$answers" --report shifted-report.txt --shift "$sigma" "$examples/two-span-beam-K.mtx" \
    "$examples/two-span-beam-M.mtx" > "$work/in/shifted.txt" || fail "lowmode-answers refused the shift $sigma"
  (cd "$work/in" && setsid -w "$lowmode" < shifted.txt > lowmode.out)
  grep -q "^   lambda = *$lambda $" "$work/in/lowmode.out" || fail "with the shift $sigma lowmode does not list $lambda"
  run "$work/in/shifted.txt"
  [ "$status" = 0 ] || fail "with the shift $sigma: status $status, expected 0: $(tail -n 1 ../stdout)"
fi

# A report lowmode cannot create, in a folder that does not exist or named
# like a folder: lowmode stops there with status 1, and the check, run from
# the same folder, says so with status 1. Neither creates a thing.
mkdir -p "$work/stop/sub"
for name in missing/r.txt sub; do
  { echo "$name"; tail -n +2 "$examples/spring-chain.txt"; } > "$work/in/stop.txt"
  (cd "$work/stop" && timeout 60 setsid -w "$check" "$work/in/stop.txt" > ../stdout 2> ../stderr)
  status=$?
  [ "$status" = 1 ] || fail "report $name: status $status, expected 1"
  grep -q "^$work/in/stop.txt: lowmode stops: Cannot create output file: '$name' (" ../stdout \
    || fail "report $name: $(tail -n 1 ../stdout)"
  (cd "$work/stop" && timeout 60 setsid -w "$lowmode" < "$work/in/stop.txt" > ../lowmode.out 2>&1)
  status=$?
  [ "$status" = 1 ] && grep -q "Cannot create output file: $name (" ../lowmode.out \
    || fail "report $name: lowmode does not stop (status $status) as the check says"
  [ "$(ls -A "$work/stop")" = sub ] && [ -z "$(ls -A "$work/stop/sub")" ] || fail "report $name: files appeared"
done

[ "$failed" = 0 ] && echo "command passed"
exit $failed
