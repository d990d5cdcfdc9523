#!/usr/bin/env bash
# Each shipped example also comes as a Matrix Market pair (NAME-K.mtx, and
# NAME-M.mtx where M is not the identity). Converted by lowmode-answers with
# the hand-written answer file's report name, it must make lowmode print the
# same console output, end with the same status and write the same report,
# byte for byte, as the hand-written NAME.txt. A shifted run is compared the
# same way against the hand-written answers with the shift answered.
#
#   round_trip_test.sh LOWMODE LOWMODE_ANSWERS EXAMPLES_DIR
#
# lowmode runs in a new session, detached from any terminal, so its final key
# wait returns at once (status 255).
set -u
lowmode=$(realpath "$1")
answers=$(realpath "$2")
examples=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run_lowmode DIR ANSWER_FILE: runs lowmode in the empty folder DIR.
run_lowmode() {
  mkdir -p "$1"
  (cd "$1" && setsid -w "$lowmode" < "$2" > stdout 2> stderr; echo $? > status)
}

# compare LABEL HAND_WRITTEN_ANSWERS CONVERTER_ARGUMENTS...
compare() {
  local label=$1 hand=$2
  shift 2
  local report
  report=$(head -n 1 "$hand")
  local dir="$work/$label"
  mkdir -p "$dir"
  if ! "$answers" --report "$report" "$@" > "$dir/converted.txt" 2> "$dir/convert-stderr"; then
    fail "$label: lowmode-answers refused: $(cat "$dir/convert-stderr")"
    return
  fi
  run_lowmode "$dir/hand" "$hand"
  run_lowmode "$dir/converted" "$dir/converted.txt"
  [ "$(cat "$dir/hand/status")" = 255 ] || fail "$label: the hand-written answers did not complete a run"
  for file in status stdout stderr "$report"; do
    if [ ! -f "$dir/converted/$file" ]; then
      fail "$label: the converted answers left no $file"
    elif ! cmp -s "$dir/hand/$file" "$dir/converted/$file"; then
      fail "$label: $file differs"
      diff "$dir/hand/$file" "$dir/converted/$file" | head -n 20
    fi
  done
}

for name in spring-chain shear-building shear-building-10 steel-bar-24; do
  hand="$examples/$name.txt"
  mass=()
  [ -f "$examples/$name-M.mtx" ] && mass=("$examples/$name-M.mtx")
  compare "$name" "$hand" "$examples/$name-K.mtx" "${mass[@]}"
done

# With a shift: the hand-written answers end with 2 and sigma instead of 1.
sed '$ s/^1$/2\n390.5/' "$examples/spring-chain.txt" > "$work/spring-chain-shifted.txt"
compare spring-chain-shifted "$work/spring-chain-shifted.txt" --shift 390.5 \
  "$examples/spring-chain-K.mtx" "$examples/spring-chain-M.mtx"
grep -q "lambda =          400" "$work/spring-chain-shifted/hand/stdout" \
  || fail "the shifted run did not find the second mode"

[ $failed = 0 ] && echo "round trip passed"
exit $failed
