#!/usr/bin/env bash
# `cmake --install` lays out the program, the answer-file converter, the
# mode check when it is built, their manual pages and the examples under the
# prefix, and the installed programs run an installed example.
#
#   install_test.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/lowmode" ] || fail "no bin/lowmode"
head -n 1 "$prefix/share/man/man1/lowmode.1" | grep -q '^\.TH LOWMODE 1' || fail "no manual page lowmode(1)"
example="$prefix/share/doc/lowmode/examples/spring-chain.txt"
[ -f "$example" ] || fail "no examples"
(cd "$prefix" && setsid -w "$prefix/bin/lowmode" < "$example" > stdout)
[ $? = 255 ] || fail "the installed program did not complete a run"
grep -qF "lambda =       107.18" "$prefix/stdout" || fail "the installed program gave no result"

# The companion command and its page; it converts an installed example pair
# into answers the installed program completes a run with.
[ -x "$prefix/bin/lowmode-answers" ] || fail "no bin/lowmode-answers"
head -n 1 "$prefix/share/man/man1/lowmode-answers.1" | grep -q '^\.TH LOWMODE-ANSWERS 1' \
  || fail "no manual page lowmode-answers(1)"
examples="$prefix/share/doc/lowmode/examples"
"$prefix/bin/lowmode-answers" --report steel-bar-report.txt "$examples/steel-bar-24-K.mtx" \
  "$examples/steel-bar-24-M.mtx" > "$prefix/steel-bar.txt" || fail "the installed lowmode-answers refused an example"
(cd "$prefix" && setsid -w "$prefix/bin/lowmode" < steel-bar.txt > stdout)
[ $? = 255 ] || fail "the converted example did not complete a run"
grep -qF "fn =       646.6" "$prefix/stdout" || fail "the converted example gave the wrong result"
[ -f "$prefix/steel-bar-report.txt" ] || fail "the converted example wrote no report"

# lowmode-check and its page, wherever LAPACKE let it be built; the
# installed command judges an installed example.
if [ -e "$build/src/check/lowmode-check" ]; then
  [ -x "$prefix/bin/lowmode-check" ] || fail "no bin/lowmode-check"
  head -n 1 "$prefix/share/man/man1/lowmode-check.1" | grep -q '^\.TH LOWMODE-CHECK 1' \
    || fail "no manual page lowmode-check(1)"
  (cd "$prefix" && setsid -w "$prefix/bin/lowmode-check" --quiet "$examples/two-span-beam.txt" > stdout)
  [ $? = 1 ] || fail "the installed lowmode-check did not find the two-span beam's wrong mode"
  grep -qF "not the lowest mode: lowmode lists mode 2 of 6" "$prefix/stdout" || fail "the installed lowmode-check said: $(cat "$prefix/stdout")"
fi
echo "install passed"
