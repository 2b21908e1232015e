#!/usr/bin/env bash
# The one benchmark corpus every bench script uses: a tar of /usr/include cut to 64 MiB
# (include.tar) and the C++ compiler's cc1plus, 102 573 032 bytes on Debian 12 with GCC 12.
#
#   bench/make_corpus.sh [DIR]   (default: $RORIZA_BENCH_CACHE, else /tmp/roriza-corpus)
# Makes the files in DIR once (later calls reuse them) and prints their names, one a line,
# relative to DIR, in the order they are packed.
set -euo pipefail

dir=${1:-${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}}
mkdir -p "$dir"
cd "$dir"
if [ ! -s include.tar ]; then
  tar cf - -C / usr/include 2>/dev/null | head -c $((64 << 20)) >include.tar.part || true
  mv include.tar.part include.tar
fi
if [ ! -s cc1plus ]; then
  cp "$(find /usr/lib/gcc -name cc1plus -type f | head -n 1)" cc1plus.part
  mv cc1plus.part cc1plus
fi
printf '%s\n' include.tar cc1plus
