#!/usr/bin/env bash
# lowmode-answers refuses each faulty file with status 1, one line
# "FILE:LINE: what is wrong" on standard error and nothing at all on standard
# output, not even the part of the answer file that was already converted.
#
#   refusals_test.sh LOWMODE_ANSWERS MALFORMED_DIR
#
# MALFORMED_DIR holds one small file per fault (and two sound ones,
# stiffness-3.mtx and mass-2.mtx, to pair with them).
set -u
answers=$(realpath "$1")
cd "$2" || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# refused EXPECTED_STDERR ARGUMENTS...
refused() {
  local expected=$1
  shift
  "$answers" "$@" > "$work/stdout" 2> "$work/stderr"
  local status=$?
  local problems=""
  [ "$status" = 1 ] || problems+=" status $status, expected 1;"
  [ -s "$work/stdout" ] && problems+=" standard output not empty;"
  [ "$(cat "$work/stderr")" = "$expected" ] || problems+=" standard error: $(head -c 300 "$work/stderr");"
  if [ -n "$problems" ]; then
    echo "FAIL: $*:$problems"
    echo "      expected: $expected"
    failed=1
  fi
}

# The banner.
refused "empty.mtx:1: empty file: expected the %%MatrixMarket banner" empty.mtx
refused "no-banner.mtx:1: not a Matrix Market file: the first line must be the %%MatrixMarket banner" no-banner.mtx
refused "short-banner.mtx:1: the banner must read '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'" short-banner.mtx
refused "vector-object.mtx:1: object 'vector' is not read; only 'matrix' is" vector-object.mtx
refused "unknown-format.mtx:1: format 'sparse' is not read; only 'coordinate' and 'array' are" unknown-format.mtx
refused "complex-field.mtx:1: field 'complex' is not read; only 'real' and 'integer' are" complex-field.mtx
refused "pattern-field.mtx:1: field 'pattern' is not read; only 'real' and 'integer' are" pattern-field.mtx
refused "skew-symmetric.mtx:1: symmetry 'skew-symmetric' is not read; only 'symmetric' and 'general' are" \
  skew-symmetric.mtx
refused "hermitian.mtx:1: symmetry 'hermitian' is not read; only 'symmetric' and 'general' are" hermitian.mtx

# The size line.
refused "missing-size-line.mtx:3: end of file before the size line" missing-size-line.mtx
refused "size-line-short.mtx:2: the size line must be 'ROWS COLUMNS ENTRIES' (whole numbers)" size-line-short.mtx
refused "size-line-not-integer.mtx:2: the size line must be 'ROWS COLUMNS' (whole numbers)" size-line-not-integer.mtx
refused "not-square.mtx:2: the matrix is 3 by 4; it must be square" not-square.mtx
refused "n-one.mtx:2: n = 1 is outside 2..50" n-one.mtx
refused "n-fifty-one.mtx:2: n = 51 is outside 2..50" n-fifty-one.mtx

# The entries.
refused "index-out-of-range.mtx:4: index (4, 1) is outside 1..3" index-out-of-range.mtx
refused "index-zero.mtx:4: index (0, 0) is outside 1..3" index-zero.mtx
refused "index-not-integer.mtx:4: the row and column of an entry must be whole numbers, not '2.0' and '1'" \
  index-not-integer.mtx
refused "value-not-a-number.mtx:4: value 'abc' is not a number" value-not-a-number.mtx
# Quoted file text is cut after 40 bytes and shows control bytes escaped.
refused "value-control-bytes.mtx:3: value '\\x1B[2J\\x00$(printf 'x%.0s' $(seq 35))'... is not a number" \
  value-control-bytes.mtx
refused "value-inf.mtx:3: value 'inf' is not a finite number" value-inf.mtx
refused "value-nan.mtx:4: value 'NaN' is not a finite number" value-nan.mtx
refused "value-too-large.mtx:3: value '1e400' is beyond the largest double" value-too-large.mtx
refused "integer-field-decimal.mtx:4: value '2.5' is not an integer (the field is 'integer')" integer-field-decimal.mtx
refused "entry-missing-value.mtx:4: an entry must be 'ROW COLUMN VALUE'; this line has 2 fields" entry-missing-value.mtx
refused "duplicates-overflow.mtx:5: the duplicates of entry (1, 1) add up beyond the largest double" \
  duplicates-overflow.mtx
refused "too-few-entries.mtx:5: end of file after 2 of the 3 entries" too-few-entries.mtx
refused "too-many-entries.mtx:5: more entries than the 2 given on the size line" too-many-entries.mtx
refused "array-too-few.mtx:7: end of file after 5 of the 6 values" array-too-few.mtx
refused "array-too-many.mtx:7: more values than the 4 of a 2 by 2 array" array-too-many.mtx
refused "array-row-per-line.mtx:3: an array holds one value per line; this line has more" array-row-per-line.mtx

# A general file that is not exactly symmetric: the pair that differs most
# (the first in row order of the upper triangle among equals), at the line of
# its later entry, and its difference relative to the largest magnitude. In
# the array, values go column by column, so (1, 2) is the third. Within
# 1e-8 of max|a| the message offers --symmetrize, which takes no more.
refused "general-not-symmetric.mtx:9: not symmetric: (1, 3) is 1 but (3, 1) is 2, the largest difference: 0.2 of max|a|" \
  general-not-symmetric.mtx
refused "general-not-symmetric.mtx:9: not symmetric: (1, 3) is 1 but (3, 1) is 2, the largest difference: 0.2 of max|a|; --symmetrize averages only up to 1e-08 of max|a|" \
  --symmetrize general-not-symmetric.mtx
refused "general-missing-mirror.mtx:3: not symmetric: (1, 2) is 3 but (2, 1) is 0, the largest difference: 1 of max|a|" \
  general-missing-mirror.mtx
refused "general-array-not-symmetric.mtx:5: not symmetric: (1, 2) is 3 but (2, 1) is 2, the largest difference: 0.25 of max|a|" \
  general-array-not-symmetric.mtx
refused "general-rounding.mtx:7: not symmetric: (1, 2) is -800.0000000000001 but (2, 1) is -799.9999999999999, the largest difference: 1.4e-16 of max|a|; --symmetrize averages up to 1e-08 of max|a|" \
  general-rounding.mtx

# The mass file: its own faults, and an n other than the stiffness file's,
# blamed on its size line. The stiffness matrix was converted by then, yet
# nothing may be written.
refused "too-few-entries.mtx:5: end of file after 2 of the 3 entries" stiffness-3.mtx too-few-entries.mtx
refused "mass-2.mtx:3: n = 2 differs from n = 3 of the stiffness matrix 'stiffness-3.mtx'" stiffness-3.mtx mass-2.mtx

# Standard input is named "-", for either file.
refused "-:5: end of file after 2 of the 3 entries" --report r.txt - < too-few-entries.mtx
refused "-:3: n = 2 differs from n = 3 of the stiffness matrix 'stiffness-3.mtx'" stiffness-3.mtx - < mass-2.mtx

# Files that cannot be read at all.
refused "absent.mtx: cannot open (No such file or directory)" absent.mtx
refused ".: cannot read (Is a directory)" stiffness-3.mtx .

[ $failed = 0 ] && echo "refusals passed"
exit $failed
