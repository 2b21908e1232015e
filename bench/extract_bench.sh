#!/usr/bin/env bash
# Decoding and extraction speed of the self-extractor on the bench corpus (bench/make_corpus.sh),
# all in one hyperfine run, side by side:
#   - `roriza -t` (decode and CRC check, nothing written) of the corpus packed at methods 1 and 3,
#     and of the method 3 archive garbled with a password, against `libdeflate-gzip -d -t` of the
#     corpus compressed with `libdeflate-gzip -12`;
#   - extraction with -y into a folder on tmpfs against -t of the same archive, and writing the
#     corpus's bytes into that folder with cat, which is what the bytes alone cost there;
#   - the same extraction against -t in pairs, each -y right behind a -t, whose ratios do not
#     drift with the machine's speed as two means taken one after the other do; and in the same
#     rounds -t of the method 1 archive against libdeflate-gzip -d -t run right before it.
# Then the peak resident memory of -t and -y, by /usr/bin/time -v. RORIZA_PAIRED_ROUNDS sets the
# number of pairs (default 20).
#
#   bench/extract_bench.sh [BUILD_DIR]   (default: build-bench, configured here in Release mode)
# Archives and the compressed corpus are cached in $RORIZA_BENCH_CACHE (default
# /tmp/roriza-corpus), keyed by the packer binary; the runs happen in a folder under /dev/shm.
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_build_dir build-bench "${1:-}"

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v libdeflate-gzip >/dev/null || need+=(libdeflate-tools)
[ -x /usr/bin/time ] || need+=(time)
bench_install "${need[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target roriza roriza-pack >/dev/null

corpus=$("$root/bench/make_corpus.sh" "$cache")
mapfile -t inputs <<<"$corpus"
total=$(cd "$cache" && cat "${inputs[@]}" | wc -c)

# Archives alone (no module), so that a rebuilt module can be put in front without repacking.
key=$(sha1sum "$build/roriza-pack" | cut -c1-12)
password=bench-password
for m in 1 3; do
  arc=$cache/extract-m$m-$key.arc
  [ -s "$arc" ] || (cd "$cache" && "$build/roriza-pack" -q --archive-only --method "$m" \
    "$arc" "${inputs[@]}")
done
garbled=$cache/extract-m3g-$key.arc
[ -s "$garbled" ] || (cd "$cache" && "$build/roriza-pack" -q --archive-only --method 3 \
  --password="$password" "$garbled" "${inputs[@]}")
gz=$cache/corpus-libdeflate12.gz
[ -s "$gz" ] || (cd "$cache" && cat "${inputs[@]}" | libdeflate-gzip -12 -c >"$gz.part" &&
  mv "$gz.part" "$gz")

shm=/dev/shm
[ "$(stat -f -c %T "$shm" 2>/dev/null)" = tmpfs ] || { echo "no tmpfs at $shm" >&2; exit 1; }
work=$(mktemp -d "$shm/roriza-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
for m in 1 3; do cat "$build/roriza" "$cache/extract-m$m-$key.arc" >sfx$m; done
cat "$build/roriza" "$garbled" >sfx3g
chmod +x sfx1 sfx3 sfx3g
cp "$gz" corpus.gz
(cd "$cache" && cat "${inputs[@]}") >corpus.raw
mkdir run

hyperfine --style none --warmup 3 --runs 15 --export-json times.json \
  -n t1 './sfx1 -t -i' -n t3 './sfx3 -t -i' -n t3g "./sfx3g -t -i -g$password" \
  -n ld 'libdeflate-gzip -d -t corpus.gz' \
  --prepare 'rm -rf run; mkdir run' \
  -n y1 'cd run && ../sfx1 -y -i' -n y3 'cd run && ../sfx3 -y -i' \
  -n cat 'cat corpus.raw >run/corpus' >/dev/null

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { print $2 + 0 }'; }
rss_t1=$(peak_kb ./sfx1 -t -i)
rm -rf run && mkdir run
rss_y1=$(cd run && peak_kb ../sfx1 -y -i)
rss_ld=$(peak_kb libdeflate-gzip -d -t corpus.gz)

python3 - "$total" "$rss_t1" "$rss_y1" "$rss_ld" <<'PY'
import json, sys
total, rss_t1, rss_y1, rss_ld = (int(a) for a in sys.argv[1:])
r = {x["command"]: x for x in json.load(open("times.json"))["results"]}
ms = lambda k: 1000 * r[k]["mean"]
sd = lambda k: 1000 * r[k]["stddev"]
print(f"corpus: {total} bytes; mean of 15 runs each, one hyperfine run")
print()
print("decoding with CRC check, nothing written        ms        ±   vs libdeflate")
for k, name in [("t1", "roriza -t, method 1"), ("t3", "roriza -t, method 3"),
                ("t3g", "roriza -t, method 3 garbled"),
                ("ld", "libdeflate-gzip -d -t (-12 file)")]:
    print(f"{name:44s} {ms(k):7.1f}  {sd(k):6.1f}   {ms(k) / ms('ld'):10.3f}")
print()
print("extraction -y into tmpfs                        ms        ±   vs -t   ms over -t")
for m in "13":
    y, t = "y" + m, "t" + m
    print(f"{'roriza -y, method ' + m:44s} {ms(y):7.1f}  {sd(y):6.1f}   {ms(y) / ms(t):5.3f}"
          f"   {ms(y) - ms(t):9.1f}")
print(f"{'cat of the corpus into tmpfs (the bytes alone)':44s} {ms('cat'):7.1f}  {sd('cat'):6.1f}")
print()
print(f"peak resident: roriza -t {rss_t1} KB, roriza -y {rss_y1} KB, "
      f"libdeflate-gzip -d -t {rss_ld} KB")
PY

# On a machine whose speed drifts, a ratio of two means taken one after the other drifts with it:
# the extraction is also timed in pairs, each -y right behind a -t of the same archive.
python3 - "${RORIZA_PAIRED_ROUNDS:-20}" <<'PY'
import os, shutil, statistics, subprocess, sys, time
rounds = int(sys.argv[1])
def timed(args, cwd="."):
    start = time.perf_counter()
    subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
ratios = {m: [] for m in "13"}
against_libdeflate = []
for _ in range(rounds + 2):
    for m in "13":
        ld = timed(["libdeflate-gzip", "-d", "-t", "corpus.gz"]) if m == "1" else None
        t = timed(["./sfx" + m, "-t", "-i"])
        if ld is not None:
            against_libdeflate.append(t / ld)
        shutil.rmtree("run", ignore_errors=True)
        os.mkdir("run")
        y = timed(["../sfx" + m, "-y", "-i"], cwd="run")
        ratios[m].append(y / t)
print()
print(f"in pairs ({rounds} rounds; libdeflate right before -t, -y right behind it), medians")
for m in "13":
    kept = ratios[m][2:]  # the first two rounds warm up
    print(f"{'roriza -y / -t, method ' + m:44s} {statistics.median(kept):7.3f}"
          f"   (lowest {min(kept):.3f}, highest {max(kept):.3f})")
kept = against_libdeflate[2:]
print(f"{'roriza -t, method 1 / libdeflate-gzip -d -t':44s} {statistics.median(kept):7.3f}"
      f"   (lowest {min(kept):.3f}, highest {max(kept):.3f})")
PY

