#!/usr/bin/env bash
# Codec benchmark: compressed sizes and times of roriza-pack at methods 1-3 against gzip -6 and
# gzip -9, and the self-extractor's test command (decode and CRC check, nothing written) against
# gzip -t, on the corpus of bench/make_corpus.sh.
#
#   bench/codec_bench.sh [BUILD_DIR]    (default: build-bench, configured here in Release mode)
# The corpus and the outputs are cached in $RORIZA_BENCH_CACHE (default /tmp/roriza-corpus).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cache=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}
mkdir -p "$cache"

if ! command -v hyperfine >/dev/null; then
  (apt-get install -y hyperfine || { apt-get update && apt-get install -y hyperfine; }) >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRORIZA_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target roriza roriza-pack >/dev/null

corpus=$("$root/bench/make_corpus.sh" "$cache")
mapfile -t inputs <<<"$corpus"
cd "$cache"
total=$(cat "${inputs[@]}" | wc -c)
echo "corpus: ${inputs[*]} in $cache, $total bytes"

# Mean wall time in seconds of a command, by hyperfine.
mean() {
  local runs=$1
  shift
  hyperfine --style none --runs "$runs" --export-json time.json "$@" >/dev/null 2>&1
  python3 -c 'import json; print("%.3f" % json.load(open("time.json"))["results"][0]["mean"])'
}

declare -A size time
for m in 1 2 3; do
  time[m$m]=$(mean 1 "$build/roriza-pack --method $m sfx$m ${inputs[*]}")
  size[m$m]=$(stat -c %s "sfx$m")
done
stub=$(stat -c %s "$build/roriza")
for m in 1 2 3; do size[m$m]=$((size[m$m] - stub)); done  # the archive alone
for g in 6 9; do
  time[g$g]=$(mean 1 "gzip -$g -c ${inputs[*]} > gzip$g.gz")
  size[g$g]=$(stat -c %s "gzip$g.gz")
done

ratio() { python3 -c "print('%.3f' % ($1 / $2))"; }
echo
echo "compression        bytes   % of input   seconds   size vs gzip -9   time vs gzip -6"
for k in m1 m2 m3 g6 g9; do
  case $k in m*) name="roriza-pack -m${k#m}" ;; g*) name="gzip -${k#g}" ;; esac
  printf "%-16s %11d   %8.2f%%   %7.2f   %15s   %15s\n" "$name" "${size[$k]}" \
    "$(python3 -c "print(100 * ${size[$k]} / $total)")" "${time[$k]}" \
    "$(ratio "${size[$k]}" "${size[g9]}")" "$(ratio "${time[$k]}" "${time[g6]}")"
done

echo
echo "decoding (test, CRC check, nothing written)   seconds   time vs gzip -t"
gt=$(mean 5 "gzip -t gzip9.gz")
for m in 1 2 3; do
  t=$(mean 5 "./sfx$m -t -i")
  printf "%-44s %9s   %15s\n" "roriza -t (archive of method $m)" "$t" "$(ratio "$t" "$gt")"
done
printf "%-44s %9s   %15s\n" "gzip -t (gzip -9 file)" "$gt" "1.000"
rm -f time.json
