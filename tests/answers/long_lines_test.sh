#!/usr/bin/env bash
# lowmode-answers reads its files in bounded pieces: a 100 MB line of fields
# and a 100 MB field are refused, and a 100 MB comment line is skipped, each
# within 64 MiB of address space. The input comes through standard input,
# generated as it is read.
#
#   long_lines_test.sh LOWMODE_ANSWERS
set -u
shopt -s lastpipe  # convert, last in each pipeline, runs in this shell
answers=$(realpath "$1")
# AddressSanitizer reserves terabytes of address space, so no limit fits it:
# there the inputs are only checked for what they give.
limit=65536
if ASAN_OPTIONS=help=1 "$answers" --version 2>&1 > /dev/null | grep -q AddressSanitizer; then
  echo "built with AddressSanitizer: no memory limit"
  limit=unlimited
fi
size=100000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# convert LABEL STATUS STDOUT STDERR: converts standard input under the limit.
convert() {
  (ulimit -v $limit && exec "$answers" --report r.txt -) > "$work/stdout" 2> "$work/stderr"
  local status=$?
  if [ "$status" != "$2" ] || [ "$(cat "$work/stdout")" != "$3" ] || [ "$(cat "$work/stderr")" != "$4" ]; then
    echo "FAIL: $1: status $status, standard output: $(head -c 200 "$work/stdout"), standard error: $(head -c 300 "$work/stderr")"
    failed=1
  fi
}

head="%%%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n"
{ printf "$head"; yes 1 | tr '\n' ' ' | head -c $size; } |
  convert "a line of fields" 1 "" "-:3: an entry must be 'ROW COLUMN VALUE'; this line has more than 3 fields"
{ printf "${head}1 1 "; head -c $size /dev/zero | tr '\0' 7; } |
  convert "one field" 1 "" "-:3: field '$(printf '7%.0s' $(seq 40))'... is longer than 4096 bytes"
{ printf "$head%%"; head -c $size /dev/zero | tr '\0' c; printf '\n1 1 2\n2 2 3\n'; } |
  convert "a comment line" 0 "$(printf 'r.txt\n2\n1 0\n1\n2 0\n3\n1')" ""

[ $failed = 0 ] && echo "long lines passed"
exit $failed
