#!/usr/bin/env bash
# Peak resident memory of the packer, which streams its inputs: packing one file of 1.5 GiB and
# a tree of 10 000 small files, at every method, each measured with /usr/bin/time -v. The goal
# is under 64 MiB in every case; the script ends with status 1 when one is above.
#
#   bench/pack_memory_bench.sh [BUILD_DIR]   (default: build)
#
# The inputs are made from bench/make_corpus.sh's corpus (cached in $RORIZA_BENCH_CACHE, default
# /tmp/roriza-corpus) in a temporary folder that is removed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pack=$build/roriza-pack
[ -x "$pack" ] || { echo "no $pack: build first" >&2; exit 1; }
if [ ! -x /usr/bin/time ]; then
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y time >/dev/null
fi

limit_kib=$((64 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-packmem-XXXXXX")
trap 'rm -rf "$work"' EXIT

cache=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}
mapfile -t corpus < <("$root/bench/make_corpus.sh" "$cache")

# One file of 1.5 GiB: the corpus files one after the other, again and again.
big=$work/big.bin
target=$((1536 << 20))
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt "$target" ]; do
  for f in "${corpus[@]}"; do cat "$cache/$f" >>"$big"; done
done
truncate -s "$target" "$big"

# 10 000 small files of 100 to 8000 bytes in 100 folders, cut from the corpus.
mkdir "$work/tree"
(
  cd "$work/tree"
  head -c $((40 << 20)) "$cache/${corpus[0]}" >source
  offset=0
  for d in $(seq -w 0 99); do
    mkdir "d$d"
    for f in $(seq -w 0 99); do
      size=$((100 + (offset * 7919) % 7900))
      dd if=source of="d$d/f$f" bs="$size" count=1 skip="$offset" iflag=skip_bytes status=none
      offset=$((offset + size))
    done
  done
  rm source
)

cd "$work"
status=0
printf '%-8s %-6s %12s %10s\n' input method "peak KiB" seconds
for input in big.bin tree; do
  for method in 0 1 2 3; do
    report=$work/time.txt
    /usr/bin/time -v -o "$report" "$pack" -q --method "$method" --archive-only \
      out.zep "$input" 2>/dev/null || { echo "packing $input failed" >&2; exit 1; }
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report")
    printf '%-8s %-6s %12s %10s\n' "$input" "$method" "$peak" "$wall"
    [ "$peak" -lt "$limit_kib" ] || status=1
    rm -f out.zep
  done
done
[ $status -eq 0 ] && echo "every run under $limit_kib KiB" || echo "a run used $limit_kib KiB or more"
exit $status
