#!/usr/bin/env bash
# Speed of the envelope check. The Google Benchmark cases give the digest's rate in memory
# against the CRC-32 block update of the same bytes (crc_bench); the driver reads the sealed corpus
# self-extractor through the archive stream with the digest and with the CRC-32, beside
# `sha256sum` of the same file; hyperfine compares `-t` of the sealed self-extractor with `-t`
# of the same one unsealed. Cycles per byte are at the core's real clock: perf's count of cycles
# where the processor lets it count them, else the clock the benchmark BM_CoreClock measures.
#
#   bench/envelope_bench.sh [BUILD_DIR]      (default: build-bench, configured here)
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_build_dir build-bench "${1:-}"

command -v hyperfine >/dev/null || apt-get -o DPkg::Lock::Timeout=600 install -y hyperfine
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRORIZA_BENCH=ON -DRORIZA_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target roriza roriza-pack envelope_bench crc_bench envelope_driver >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-envelope-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== digest and CRC-32 in memory (Google Benchmark)"
"$build/envelope_bench" --benchmark_format=json --benchmark_min_time=1 >"$work/digest.json" 2>/dev/null
"$build/crc_bench" --benchmark_format=json --benchmark_min_time=1 \
  --benchmark_filter='BM_CrcUpdate<crc_update_block>/26624|BM_CrcByteSteps' >"$work/crc.json" 2>/dev/null
# Cycles per byte at the core's real clock: counted by perf where the processor lets it count
# cycles, else the clock of the chain of one-cycle additions (BM_CoreClock).
perf_mhz=""
if command -v perf >/dev/null &&
  perf stat -x, -e cycles,task-clock -o "$work/perf.csv" "$build/envelope_bench" \
    --benchmark_filter='BM_EnvelopeDigestBlock/1048576' --benchmark_min_time=1 >/dev/null 2>&1; then
  # Cycles over the milliseconds on the processor, of the same process.
  perf_mhz=$(python3 - "$work/perf.csv" <<'PY'
import sys
value = {}
for line in open(sys.argv[1]):
    f = line.split(",")
    if len(f) > 3:
        try:
            value[f[2].split(":")[0]] = float(f[0])
        except ValueError:
            pass
if value.get("cycles") and value.get("task-clock"):
    print(f"{value['cycles'] / (value['task-clock'] * 1e3):.0f}")
PY
)
fi
python3 - "$work/digest.json" "$work/crc.json" "$perf_mhz" <<'PY'
import json, sys
runs = [json.load(open(path)) for path in sys.argv[1:3]]
nominal = runs[0]["context"]["mhz_per_cpu"]
clock = [b for b in runs[0]["benchmarks"] if b["name"] == "BM_CoreClock"]
if sys.argv[3]:
    mhz, how = float(sys.argv[3]), "counted by perf"
elif clock:
    mhz, how = clock[0]["items_per_second"] / 1e6, "measured by BM_CoreClock"
else:
    mhz, how = nominal, "nominal"
print(f"core clock {mhz:.0f} MHz, {how} (nominal {nominal} MHz)")
for run in runs:
    for b in run["benchmarks"]:
        if b["name"] == "BM_CoreClock":
            continue
        rate = b["bytes_per_second"]
        print(f"{b['name']:48s} {rate / 1e6:9.1f} MB/s {mhz * 1e6 / rate:7.2f} cycles/byte")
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
