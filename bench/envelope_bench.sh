#!/usr/bin/env bash
# Speed of the envelope check. The Google Benchmark cases give the digest's rate in memory
# against the CRC-32 block update of the same bytes (crc_bench); the driver reads the sealed corpus
# self-extractor through the archive stream with the digest and with the CRC-32, beside
# `sha256sum` of the same file; hyperfine compares `-t` of the sealed self-extractor with `-t`
# of the same one unsealed. Cycles per byte are at the clock the benchmark library reports.
#
#   bench/envelope_bench.sh [BUILD_DIR]      (default: build-bench, configured here)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac

command -v hyperfine >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y hyperfine
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRORIZA_BENCH=ON -DRORIZA_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target roriza roriza-pack envelope_bench crc_bench envelope_driver >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-envelope-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== digest and CRC-32 in memory (Google Benchmark)"
"$build/envelope_bench" --benchmark_format=json --benchmark_min_time=1 >"$work/digest.json" 2>/dev/null
"$build/crc_bench" --benchmark_format=json --benchmark_min_time=1 \
  --benchmark_filter='BM_CrcUpdate<crc_update_block>/26624|BM_CrcByteSteps' >"$work/crc.json" 2>/dev/null
python3 - "$work/digest.json" "$work/crc.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    run = json.load(open(path))
    mhz = run["context"]["mhz_per_cpu"]
    for b in run["benchmarks"]:
        rate = b["bytes_per_second"]
        print(f"{b['name']:48s} {rate / 1e6:9.1f} MB/s {mhz * 1e6 / rate:7.2f} cycles/byte at {mhz} MHz")
PY

corpus=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}
mkdir "$work/data"
while read -r name; do cp "$corpus/$name" "$work/data/"; done < <("$root/bench/make_corpus.sh" "$corpus")
cd "$work"
"$build/roriza-pack" --quiet sfx data
"$build/roriza-pack" --quiet --secure="RORIZA envelope benchmark" sealed data
size=$(stat -c %s sealed)
echo
echo "== the sealed corpus self-extractor, $size bytes, read whole"
"$build/envelope_driver" digest sealed
"$build/envelope_driver" crc sealed
start=$(date +%s%N)
sha256sum sealed >/dev/null
end=$(date +%s%N)
python3 -c "s = ($end - $start) / 1e9; print(f'sha256sum {$size} bytes {s:.3f} s {$size / s / 1e6:.1f} MB/s')"

echo
echo "== -t of the sealed self-extractor against -t of the unsealed one"
hyperfine --warmup 1 --runs 10 --export-json times.json \
  './sfx -t -i' './sealed -t -i' './sealed -t -i -s' >/dev/null
python3 - times.json <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
plain = r["./sfx -t -i"]
for cmd, mean in r.items():
    print(f"{cmd:22s} {mean:.3f} s  {mean / plain:.2f}x")
PY
