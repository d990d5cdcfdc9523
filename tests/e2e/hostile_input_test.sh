#!/usr/bin/env bash
# Hostile answers must not crash lowmode or cost it unbounded memory or time.
#
#   hostile_input_test.sh LOWMODE CASE [sanitized]
#
# CASE is one of: long-name, endless-zeros, long-number, blank-lines,
# letters, truncated. Each feeds the real program (detached from any
# terminal) and checks its exit status, that it wrote nothing to standard
# error, and the peak memory GNU time measured. The cases of input far larger
# than memory should hold keep the program within SMALL_KB (64 MB) whatever
# the input's size; a sanitized build, whose sanitizer runtime holds memory
# of its own, is held to the looser bounds only (third argument "sanitized").
set -u
lowmode=$1
case_name=$2
sanitized=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

SMALL_KB=65536

# small: the 64 MB bound, or the loose MAX_KB in a sanitized build.
small() { if [ "$sanitized" = sanitized ]; then echo "$1"; else echo "$SMALL_KB"; fi; }

# run INPUT_FILE EXPECTED_STATUS MAX_KB: runs the program on INPUT_FILE; sets
# seconds to the run's elapsed time. Outside sanitized builds (whose runtime
# reserves far more address space than it uses) the run's address space is
# capped at 4 GB, so that a program whose memory grows with endless input
# fails here instead of taking the machine's memory.
run() {
  local input=$1 expected=$2 max_kb=$3 status peak
  (
    [ "$sanitized" = sanitized ] || ulimit -v 4000000
    exec timeout 120 /usr/bin/time -f '%M %e' -o peak.txt setsid -w "$lowmode" < "$input" > stdout 2> stderr
  )
  status=$?
  read -r peak seconds < <(tail -n 1 peak.txt)
  [ "$status" = "$expected" ] || fail "$input: exit status $status, expected $expected"
  [ -s stderr ] && fail "$input: wrote to standard error: $(head -c 500 stderr)"
  [ "$peak" -le "$max_kb" ] || fail "$input: peak memory ${peak} KB, bound ${max_kb} KB"
}

# The start of the message for a name no file can have: the name's first
# PATH_MAX bytes (given as text), an ellipsis, and why.
too_long() { printf ' Cannot create output file: %s\xe2\x80\xa6 (name too long) \n' "$1"; }

answers() { printf 'report.txt\n2\n1 0 1\n2 -1 2\n1\n'; }

case $case_name in
long-name)
  # A 100 MB report name: read only as far as the system's limit on a path,
  # refused at once as too long, and shown cut there; the rest is never read.
  path_max=$(getconf PATH_MAX /)
  head -c 100000000 /dev/zero | tr '\0' 'a' > name.txt
  run name.txt 1 "$(small 800000)"
  grep -qxF "$(too_long "$(head -c "$path_max" name.txt)")" stdout || fail "no 'name too long' message with the name's first $path_max bytes"
  size=$(wc -c < stdout)
  [ "$size" -lt $((path_max + 1000)) ] || fail "more than the name's first $path_max bytes printed ($size bytes)"
  ;;
endless-zeros)
  # Endless NUL bytes, as from /dev/zero: a report name that never ends. The
  # run ends within seconds with status 1, the name refused as too long.
  run /dev/zero 1 "$(small 200000)"
  [ "${seconds%.*}" -lt 10 ] || fail "/dev/zero: took $seconds s"
  grep -q "(name too long)" stdout || fail "no 'name too long' message"
  ;;
long-number)
  # A 300 MB number for M(1,1), 1.333... with 300 million threes: read as
  # 4/3 correctly rounded, in memory that does not grow with it, and the run
  # completes.
  { printf 'report.txt 2 1.'; head -c 300000000 /dev/zero | tr '\0' '3'; printf ' 0 1 2 -1 2 1\n'; } > number.txt
  run number.txt 255 "$(small 200000)"
  grep -q "^ 1       1.333          0 $" report.txt || fail "M(1,1) is not echoed as 1.333: $(grep -a -m 1 '^ 1 ' report.txt)"
  grep -q "lambda =      0.84861 " stdout || fail "no lambda of the pencil with M(1,1) = 4/3"
  ;;
blank-lines)
  # A million blank lines between the file name and n are skipped.
  { printf 'report.txt\n'; yes '  ' | head -n 1000000; printf '2\n1 0 1\n2 -1 2\n1\n'; } > blanks.txt
  run blanks.txt 255 200000
  grep -q "7.07107e-001" report.txt || fail "no results after the blank lines"
  ;;
letters)
  # A stream of letters where the matrices should be: every entry fails at
  # once, K stays zero and the first pivot stops the run.
  { printf 'report.txt 2 '; head -c 20000000 /dev/zero | tr '\0' 'x'; } > letters.txt
  run letters.txt 1 200000
  grep -q "diagonal term  0 0 equals zero" stdout || fail "no pivot message"
  ;;
truncated)
  # The answers cut off at every byte: each run ends with status 1 (no name,
  # an illegal n, a pivot stop) or 255 (a complete run), never a crash.
  answers > full.txt
  size=$(wc -c < full.txt)
  for ((cut = 0; cut <= size; cut++)); do
    head -c "$cut" full.txt > cut.txt
    rm -f report.txt
    timeout 30 setsid -w "$lowmode" < cut.txt > stdout 2> stderr
    status=$?
    case $status in 1|255) ;; *) fail "cut at $cut: exit status $status" ;; esac
    [ -s stderr ] && fail "cut at $cut: wrote to standard error"
  done
  ;;
*)
  echo "unknown case $case_name"; exit 2 ;;
esac
exit $failed
