#!/usr/bin/env bash
# Peak resident memory of the packer, which streams its inputs, each measured with
# /usr/bin/time -v: packing one file of 1.5 GiB and a tree of 10 000 small files at every
# method on the default thread count (one per online CPU), then the first 512 MiB of that file
# and the tree at methods 1 to 3 on 1, 2, 4, 8 and all the CPUs' threads, with the line through
# those peaks:
# the memory that does not depend on the thread count, and what each thread adds. The goal is
# the first under 64 MiB at every method; the script ends with status 1 when one is above.
#
#   bench/pack_memory_bench.sh [BUILD_DIR]   (default: build)
#
# The inputs are made from bench/make_corpus.sh's corpus (cached in $RORIZA_BENCH_CACHE, default
# /tmp/roriza-corpus) in a temporary folder that is removed at the end.
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_built_packer build "${1:-}"
[ -x /usr/bin/time ] || bench_install time

limit_kib=$((64 * 1024))
work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-packmem-XXXXXX")
trap 'rm -rf "$work"' EXIT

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
# Peak KiB and wall time of one pack into out.zep: "peak seconds". The arguments are the
# packer's, out.zep among them.
measure() {
  /usr/bin/time -v -o "$work/time.txt" "$pack" -q --archive-only "$@" 2>/dev/null ||
    { echo "packing $* failed" >&2; exit 1; }
  rm -f out.zep
  awk -F': ' '/Maximum resident set size/ {p = $2} /Elapsed \(wall clock\)/ {w = $2}
    END {print p, w}' "$work/time.txt"
}

echo "== on the default thread count ($(nproc) CPUs)"
printf '%-8s %-6s %12s %10s\n' input method "peak KiB" time
for input in big.bin tree; do
  for method in 0 1 2 3; do
    read -r peak wall < <(measure --method "$method" out.zep "$input")
    printf '%-8s %-6s %12s %10s\n' "$input" "$method" "$peak" "$wall"
  done
done

# A file of 512 MiB, and the tree, on several thread counts.
head -c $((512 << 20)) big.bin >long.bin
counts=(1 2 4 8)
[ "$(nproc)" -gt 8 ] && counts+=("$(nproc)")
status=0
echo
echo "== by thread count: peak KiB"
printf '%-8s %-6s' input method
printf ' %8s' "${counts[@]}"
printf '   %12s %12s\n' "fixed KiB" "KiB/thread"
for input in long.bin tree; do
  for method in 1 2 3; do
    peaks=()
    for t in "${counts[@]}"; do
      read -r peak _ < <(measure --method "$method" --threads "$t" out.zep "$input")
      peaks+=("$peak")
    done
    # Least squares: peak = fixed + threads * per_thread.
    read -r fixed per_thread < <(python3 - "${counts[*]}" "${peaks[*]}" <<'PY'
import sys
x = [float(v) for v in sys.argv[1].split()]
y = [float(v) for v in sys.argv[2].split()]
n = len(x)
mx, my = sum(x) / n, sum(y) / n
slope = sum((a - mx) * (b - my) for a, b in zip(x, y)) / sum((a - mx) ** 2 for a in x)
print(round(my - slope * mx), round(slope))
PY
)
    printf '%-8s %-6s' "$input" "$method"
    printf ' %8s' "${peaks[@]}"
    printf '   %12s %12s\n' "$fixed" "$per_thread"
    [ "$fixed" -lt "$limit_kib" ] || status=1
  done
done
[ $status -eq 0 ] && echo "the fixed part is under $limit_kib KiB at every method" ||
  echo "a fixed part is $limit_kib KiB or more"
exit $status
