#!/usr/bin/env bash
# Unpacks Debian's OpenBLAS (libopenblas0-pthread) into a folder of its own,
# for solve_stage_bench's OpenBLAS row, WITHOUT installing it:
#
#   bash benchmarks/fetch_openblas.sh [DEST]      (DEST defaults to build/openblas)
#
# Installing libopenblas0 would switch Debian's libblas.so.3/liblapack.so.3
# alternatives to OpenBLAS, which would silently move the reference-LAPACK
# row, the accuracy tests and the check command onto threaded OpenBLAS. So
# the package is only downloaded (apt-get download, no root needed beyond
# what apt needs to fetch) and unpacked with dpkg -x; the system's
# alternatives are untouched. The benchmark then loads
#   DEST/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0
# by that path (or the path in LOWMODE_OPENBLAS). It needs libgfortran5,
# which the reference LAPACK already brings.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$top/build/openblas}
library=$dest/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0
if [ -e "$library" ]; then
  echo "$library"
  exit 0
fi
mkdir -p "$dest"
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
# apt drops root to the _apt user to download; let it write there.
chmod 777 "$download"
(cd "$download" && apt-get download -q libopenblas0-pthread > /dev/null)
dpkg -x "$download"/libopenblas0-pthread_*.deb "$dest"
[ -e "$library" ] || { echo "fetch_openblas: $library is not in the package" >&2; exit 1; }
echo "$library"
