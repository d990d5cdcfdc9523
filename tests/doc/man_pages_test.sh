#!/usr/bin/env bash
# The manual pages keep program and file names whole: rendered as man shows
# them, at every width from 60 to 100 columns (80 among them) and at 120, no
# line break falls inside a name such as lowmode, lowmode-answers or
# STIFFNESS.mtx, whether the break hyphenates a word or comes after a hyphen
# the name holds.
#
#   man_pages_test.sh DOC_DIR
#
# A line that ends in a word broken off ("low‐" from hyphenation, or
# "lowmode-" at a hyphen of its own) is joined with the first word of the
# next line, and the joined word is a name when it holds "lowmode", a file
# extension (.mtx, .txt) or a slash.
set -u
doc=$1
for tool in man col; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
failed=0

for page in "$doc"/*.1; do
  name=$(basename "$page")
  for width in $(seq 60 100) 120; do
    text=$(MANWIDTH=$width MAN_KEEP_FORMATTING= man -l "$page" 2> /dev/null | col -b)
    [ -n "$text" ] || { echo "FAIL: $name renders empty at $width columns"; failed=1; continue; }
    broken=$(printf '%s\n' "$text" | awk -v hy="‐" '
      held != "" {
        first = $1
        word = held first
        if (word ~ /lowmode|\.(mtx|txt)([^A-Za-z]|$)|\//) print NR - 1 ": " held " / " first
        held = ""
      }
      {
        last = $NF
        if (last ~ (hy "$")) { held = substr(last, 1, length(last) - length(hy)) }
        else if (last ~ /[A-Za-z0-9]-$/) { held = last }
      }')
    if [ -n "$broken" ]; then
      echo "FAIL: $name at $width columns breaks a name at line $broken"
      failed=1
    fi
  done
done

[ "$failed" = 0 ] && echo "man pages passed"
exit "$failed"
