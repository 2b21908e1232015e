#!/usr/bin/env bash
# Extraction and testing speed of the self-extractor against gzip on one corpus, in one run:
# extracting everything (roriza -y) against `gzip -dc` into a file, and `roriza -t` against
# `gzip -t`. Prints the best of three times of each and their ratios (roriza time / gzip time).
#
#   bench/extract_bench.sh [BUILD_DIR]      (default: build)
#
# The corpus is bench/make_corpus.sh's, cached in $RORIZA_BENCH_CACHE (default /tmp/roriza-corpus).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
pack=$build/roriza-pack
[ -x "$pack" ] || { echo "no $pack: build first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-bench-XXXXXX")
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

cache=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}
corpus=$("$root/bench/make_corpus.sh" "$cache")
mapfile -t inputs <<<"$corpus"

cd "$work"
mkdir data
for f in "${inputs[@]}"; do cp "$cache/$f" data/; done
"$pack" sfx data > /dev/null
tar -cf data.tar data
gzip -6 -c data.tar > data.tar.gz
mkdir run

# The best of three wall-clock times of a command, in milliseconds.
best_ms() {
  local best=
  for _ in 1 2 3; do
    rm -rf run/data out.tar
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

extract_sfx() { (cd run && ../sfx -y); }
extract_gzip() { gzip -dc data.tar.gz > out.tar; }
test_sfx() { ./sfx -t; }
test_gzip() { gzip -t data.tar.gz; }

bytes=$(du -sb data | cut -f1)
sfx_size=$(stat -c %s sfx)
gz_size=$(stat -c %s data.tar.gz)
ex_sfx=$(best_ms extract_sfx)
ex_gz=$(best_ms extract_gzip)
t_sfx=$(best_ms test_sfx)
t_gz=$(best_ms test_gzip)

echo "corpus: $bytes bytes; self-extractor $sfx_size bytes, gzip -6 $gz_size bytes"
awk -v a="$ex_sfx" -v b="$ex_gz" 'BEGIN { printf "extract: roriza %d ms, gzip -dc %d ms, ratio %.2f\n", a, b, a / (b > 0 ? b : 1) }'
awk -v a="$t_sfx" -v b="$t_gz" 'BEGIN { printf "test:    roriza %d ms, gzip -t  %d ms, ratio %.2f\n", a, b, a / (b > 0 ? b : 1) }'
