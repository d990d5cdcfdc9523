#!/usr/bin/env bash
# lowmode-answers' command line: usage errors end with status 2 and nothing
# on standard output; --help and --version answer on standard output with
# status 0; the options shape the answer file.
#
#   usage_test.sh LOWMODE_ANSWERS EXAMPLES_DIR VERSION
set -u
answers=$(realpath "$1")
examples=$(realpath "$2")
version=$3
malformed=$(dirname "$(realpath "$0")")/malformed
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/spring-chain-K.mtx" K.mtx
cp "$examples/spring-chain-M.mtx" M.mtx
cp K.mtx "my bar.mtx"
cp K.mtx -- "-K.mtx"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run ARGUMENTS...: sets status, out and err.
run() {
  "$answers" "$@" > stdout 2> stderr
  status=$?
  out=$(cat stdout)
  err=$(cat stderr)
}

# usage_error FIRST_LINE_OF_STDERR ARGUMENTS...
usage_error() {
  local expected=$1
  shift
  run "$@"
  [ "$status" = 2 ] || fail "$*: status $status, expected 2"
  [ -s stdout ] && fail "$*: standard output not empty"
  [ "$(head -n 1 stderr)" = "lowmode-answers: $expected" ] || fail "$*: standard error: $err"
  grep -q '^Usage: lowmode-answers ' stderr || fail "$*: no usage line on standard error"
}

usage_error "no stiffness file given"
usage_error "too many files given" K.mtx K.mtx K.mtx
usage_error "unknown option '--mass'" --mass K.mtx K.mtx
usage_error "unknown option '-r'" -r name K.mtx
usage_error "option --report needs a value" K.mtx --report
usage_error "option --shift needs a value" K.mtx --shift
for sigma in abc inf nan 1e400 "" "1,5" "2 " 0x10; do
  usage_error "--shift needs a finite number, not '$sigma'" --shift "$sigma" K.mtx
done
usage_error "the report name 'my report.txt' is not one word without blanks, as lowmode needs; choose one with --report" \
  --report "my report.txt" K.mtx
usage_error "the report name '' is not one word without blanks, as lowmode needs; choose one with --report" \
  --report= K.mtx
usage_error "the report name 'my bar-report.txt' is not one word without blanks, as lowmode needs; choose one with --report" \
  "my bar.mtx"

run --help
[ "$status" = 0 ] && [ -z "$err" ] && [ "$(head -n 1 stdout)" = "Usage: lowmode-answers [--report NAME] [--shift SIGMA] [--symmetrize] [--] STIFFNESS.mtx [MASS.mtx]" ] \
  || fail "--help: status $status, standard output: $(head -n 1 stdout), standard error: $err"
# Every form the command line takes is listed in the help, each at the start
# of an option's entry.
for form in "--report NAME" "--report=NAME" "--shift SIGMA" "--shift=SIGMA" "--symmetrize " "--help " "--version " "-- "; do
  grep -qE -- "^  (.*, )?$form" stdout || fail "--help does not list '$form'"
done
run --version
[ "$status" = 0 ] && [ -z "$err" ] && [ "$out" = "lowmode-answers $version" ] \
  || fail "--version: status $status, standard output: $out, standard error: $err"

# The default report name comes from the stiffness file's name, in whatever
# folder; without a mass file M is the identity; no shift answers 1.
run "$examples/spring-chain-K.mtx"
expected="spring-chain-K-report.txt
5
1 0 0 0 0
1 0 0 0
1 0 0
1 0
1
1600 -800 0 0 0
1600 -800 0 0
1600 -800 0
1600 -800
1600
1"
[ "$status" = 0 ] && [ "$out" = "$expected" ] && [ -z "$err" ] || fail "default report and identity mass: $status $out $err"

# Options in either spelling and place; "--" lets a file name start with "-".
usage_error "too many files given" K.mtx -- -K.mtx --report=chain.txt
usage_error "unknown option '-K.mtx'" -K.mtx
run --report=chain.txt K.mtx --shift 4e-3 -- -K.mtx
[ "$status" = 0 ] && [ "$(head -n 1 stdout)" = "chain.txt" ] && [ "$(tail -n 2 stdout | tr '\n' ' ')" = "2 0.004 " ] \
  || fail "--report=NAME, --shift SIGMA and --: status $status, output $out, error $err"

# Standard input as "-", for either file but not both. A stiffness matrix
# from it has no file name to name the report after.
"$answers" --report chain.txt K.mtx M.mtx > reference.txt
run --report chain.txt - M.mtx < K.mtx
[ "$status" = 0 ] && cmp -s stdout reference.txt && [ -z "$err" ] || fail "K from standard input: $status $err"
run --report chain.txt K.mtx - < M.mtx
[ "$status" = 0 ] && cmp -s stdout reference.txt && [ -z "$err" ] || fail "M from standard input: $status $err"
usage_error "only one file can come from standard input ('-')" --report chain.txt - - < K.mtx
usage_error "with the stiffness file from standard input ('-'), --report must name the report" - M.mtx < K.mtx

# A report name that leads to an input file, which lowmode would overwrite,
# however the name is spelt and whether given or derived. Another file, of
# the same contents or the same name elsewhere, is the user's to overwrite.
mkdir sub
cp K.mtx sub/K.mtx
cp K.mtx copy.mtx
ln -s K.mtx link.mtx
ln K.mtx hard.mtx
cp M.mtx K-report.txt
here=../$(basename "$work")
overwrites() {
  usage_error "the report name '$1' is the input file '$2', which lowmode would overwrite; choose another with --report" \
    "${@:3}"
}
overwrites K.mtx K.mtx --report K.mtx K.mtx
overwrites ./K.mtx K.mtx --report ./K.mtx K.mtx
overwrites "$here/sub/../K.mtx" K.mtx --report "$here/sub/../K.mtx" K.mtx
overwrites link.mtx K.mtx --report link.mtx K.mtx
overwrites hard.mtx K.mtx --report hard.mtx K.mtx
overwrites M.mtx M.mtx --report M.mtx K.mtx M.mtx
overwrites K-report.txt K-report.txt K.mtx K-report.txt
overwrites K.mtx - --report K.mtx - < K.mtx
for report in copy.mtx sub/K.mtx; do
  run --report "$report" K.mtx
  [ "$status" = 0 ] && [ "$(head -n 1 stdout)" = "$report" ] || fail "--report $report: $status $err"
done

# A report name that leads to the file standard output goes to: lowmode
# would overwrite its own answers. "> FILE" has created the file before the
# command starts, and ">>" leads there too. A file of that name in another
# folder is another file.
ln -s ans.txt ans-link.txt
to_standard_output() {
  local report=$1 output=$2 redirect=$3
  shift 3
  rm -f "$output"
  if [ "$redirect" = ">>" ]; then "$answers" "$@" >> "$output" 2> stderr; else "$answers" "$@" > "$output" 2> stderr; fi
  status=$?
}
for case in "ans.txt ans.txt --report ans.txt K.mtx" "./ans.txt ans.txt --report=./ans.txt K.mtx" \
  "ans-link.txt ans.txt --report ans-link.txt K.mtx" "ans.txt ans.txt --report ans.txt K.mtx M.mtx" \
  "K-report.txt K-report.txt K.mtx"; do
  read -r report output arguments <<< "$case"
  for redirect in ">" ">>"; do
    to_standard_output "$report" "$output" "$redirect" $arguments
    [ "$status" = 2 ] && [ ! -s "$output" ] \
      && [ "$(head -n 1 stderr)" = "lowmode-answers: the report name '$report' is standard output, the answer file that lowmode would overwrite as it reads it; choose another with --report" ] \
      || fail "$arguments $redirect $output: status $status, $(wc -c < "$output") bytes written, $(head -n 1 stderr)"
  done
done
to_standard_output ans.txt sub/ans.txt ">" --report ans.txt K.mtx
[ "$status" = 0 ] && [ "$(head -n 1 sub/ans.txt)" = "ans.txt" ] || fail "--report ans.txt > sub/ans.txt: status $status, $(cat stderr)"

# --symmetrize takes a general file symmetric to rounding as (A + A^T)/2 and
# tells on standard error how large the differences it averaged were.
cp "$malformed/general-rounding.mtx" G.mtx
run --symmetrize --report g.txt G.mtx
expected="g.txt
3
1 0 0
1 0
1
1600.0000000000002 -800 5.684341886080802e-14
1600 -800
800
1"
[ "$status" = 0 ] && [ "$out" = "$expected" ] \
  && [ "$err" = "G.mtx: took (A + A^T)/2; the largest difference averaged, at (1, 2), was 1.4e-16 of max|a|" ] \
  || fail "--symmetrize: $status $out $err"

# Output that cannot be written is a failure, not a silent loss: into a full
# device, or into a pipe whose reader has gone (made here with a FIFO whose
# only reader is closed, and SIGPIPE at its default whatever this script
# inherited).
"$answers" K.mtx > /dev/full 2> stderr
status=$?
[ "$status" = 1 ] && grep -qx "lowmode-answers: cannot write standard output (No space left on device)" stderr \
  || fail "writing to a full device: status $status, $(cat stderr)"
mkfifo fifo
exec 3<> fifo 4> fifo 3<&-
for args in K.mtx --help; do
  env --default-signal=PIPE "$answers" $args >&4 2> stderr
  status=$?
  [ "$status" = 1 ] && grep -qx "lowmode-answers: cannot write standard output (Broken pipe)" stderr \
    || fail "$args into a closed pipe: status $status, $(cat stderr)"
done
exec 4>&-

[ $failed = 0 ] && echo "usage passed"
exit $failed
