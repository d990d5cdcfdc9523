#!/usr/bin/env bash
# Runs lowmode on one end-to-end case and compares what a user gets with what
# the case expects, byte for byte.
#
#   run_case.sh LOWMODE CASE_DIR
#
# CASE_DIR holds:
#   input            the answers, fed on standard input
#   expected-stdout  everything printed
#   expected-status  the exit status
#   expected-report  (optional) the report file report.txt afterwards; when it
#                    is missing, the run must not create report.txt
#
# The program runs in a new session, detached from any terminal, so its final
# key wait returns at once (a normal run then ends with status 255). It runs
# in an empty folder, which is where report.txt lands.
#
# The case then runs again on consoles that are lost: standard output closed
# at start, a pipe whose reader has gone before the first write, and a full
# device. Each such run must end with the same status and leave the same
# report. SIGPIPE is set back to its default for every run, so that a program
# that left it so dies of it here even when the caller ignores it.
set -u
lowmode=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# run CONSOLE: runs the case in the folder $work/CONSOLE with standard output
# sent to CONSOLE: stdout (a file of that name), closed, gone-reader or full.
run() {
  mkdir "$work/$1"
  cd "$work/$1" || exit 1
  local start=(env --default-signal=PIPE setsid -w "$lowmode")
  case $1 in
  stdout) "${start[@]}" < "$case_dir/input" > stdout 2> stderr ;;
  closed) "${start[@]}" < "$case_dir/input" >&- 2> stderr ;;
  gone-reader)
    # A FIFO opened for reading and writing lets the write end open without
    # waiting; closing the only reader then leaves a pipe nobody reads.
    mkfifo fifo
    exec 3<> fifo 4> fifo 3<&-
    "${start[@]}" < "$case_dir/input" >&4 2> stderr
    ;;
  full) "${start[@]}" < "$case_dir/input" > /dev/full 2> stderr ;;
  esac
  local status=$?
  exec 4>&-
  cd "$work" || exit 1
  check "$1" "$status"
}

# check CONSOLE STATUS: the exit status, standard error and the report of the
# run on CONSOLE.
check() {
  local console=$1 status=$2 dir=$work/$1
  if [ "$status" != "$(cat "$case_dir/expected-status")" ]; then
    echo "$console: exit status $status, expected $(cat "$case_dir/expected-status")"
    failed=1
  fi
  if [ -s "$dir/stderr" ]; then
    echo "$console: unexpected output on standard error:"
    head -c 2000 "$dir/stderr"
    failed=1
  fi
  if [ -f "$case_dir/expected-report" ]; then
    if [ ! -f "$dir/report.txt" ]; then
      echo "$console: report.txt was not created"
      failed=1
    elif ! cmp -s "$case_dir/expected-report" "$dir/report.txt"; then
      echo "$console: report differs:"
      diff "$case_dir/expected-report" "$dir/report.txt" | head -n 40
      failed=1
    fi
  elif [ -e "$dir/report.txt" ]; then
    echo "$console: report.txt was created, but the case expects none"
    failed=1
  fi
}

run stdout
if ! cmp -s "$case_dir/expected-stdout" "$work/stdout/stdout"; then
  echo "standard output differs:"
  diff "$case_dir/expected-stdout" "$work/stdout/stdout" | head -n 40
  failed=1
fi
for console in closed gone-reader full; do run "$console"; done
exit $failed
