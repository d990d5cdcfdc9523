#!/usr/bin/env bash
# Installs what the tests need, where it is missing, then builds the
# developer preset (GCC, warnings as errors) and runs every test:
#
#   bash scripts/test.sh
#
# Packages come from Debian's archive (scripts/install-missing.sh). A German
# locale (decimal comma) is generated, so that the test that the printed
# digits ignore the process locale runs instead of being skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the developer build and its tests need: the build tools, GoogleTest
# and GoogleMock, LAPACK (the reference of the accuracy tests
# and of lowmode-check), tmux (terminal tests), GNU time (peak memory of the
# hostile-input tests) and the locale definitions.
bash scripts/install-missing.sh cmake ninja-build g++ googletest libgtest-dev libgmock-dev liblapack-dev python3 tmux time locales

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "== generating the locale de_DE.UTF-8"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

cmake --workflow --preset dev
