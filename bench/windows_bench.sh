#!/usr/bin/env bash
# The Windows module beside the Linux one, for the record: `-t -i` (decode and CRC check,
# nothing written) of the bench corpus (bench/make_corpus.sh) packed at method 1, as the Linux
# self-extractor and as the Windows one under Wine (one Wine server kept up for the run, with a
# prefix of the bench build's own), side by side in one hyperfine run, and their ratio; beside
# them the Windows module's help (-?) under Wine, what starting a program under Wine costs.
#
#   bench/windows_bench.sh [BUILD_DIR]   (default: build-bench, configured here in Release mode)
# The archive is cached in $RORIZA_BENCH_CACHE (default /tmp/roriza-corpus), keyed by the packer.
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_build_dir build-bench "${1:-}"

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine64 wine)
bench_install "${need[@]}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target roriza roriza-pack roriza_windows >/dev/null

corpus=$("$root/bench/make_corpus.sh" "$cache")
mapfile -t inputs <<<"$corpus"
key=$(sha1sum "$build/roriza-pack" | cut -c1-12)
arc=$cache/extract-m1-$key.arc
[ -s "$arc" ] || (cd "$cache" && "$build/roriza-pack" -q --archive-only --method 1 \
  "$arc" "${inputs[@]}")

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-windows-bench-XXXXXX")
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all
wine=$(command -v wine64 || command -v wine)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$root/scripts/wine_server.sh" start "$wine" "$server"
trap '"$root/scripts/wine_server.sh" stop "$wine" "$server"; rm -rf "$work"' EXIT
cd "$work"
cat "$build/roriza" "$arc" >sfx && chmod +x sfx
cat "$build/roriza-x86_64-windows.exe" "$arc" >sfx.exe
"$wine" ./sfx.exe -t -i >wine.out && ./sfx -t -i >linux.out
tail -n 1 linux.out | cmp -s - <(tail -n 1 wine.out) || { echo "the two runs differ" >&2; exit 1; }

hyperfine --style none --warmup 2 --runs 10 --export-json times.json \
  -n linux './sfx -t -i' -n windows "$wine ./sfx.exe -t -i" -n start "$wine ./sfx.exe -?" \
  >/dev/null
python3 - times.json <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
l, w = r["linux"], r["windows"]
print(f"-t -i, method 1, {l['mean']*1000:.1f} ± {l['stddev']*1000:.1f} ms (Linux module)")
print(f"-t -i, method 1, {w['mean']*1000:.1f} ± {w['stddev']*1000:.1f} ms (Windows module under Wine)")
s = r["start"]
print(f"-?, {s['mean']*1000:.1f} ± {s['stddev']*1000:.1f} ms (Windows module under Wine: the start)")
print(f"ratio Windows/Linux: {w['mean']/l['mean']:.3f}")
PY
