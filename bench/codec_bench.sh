#!/usr/bin/env bash
# Codec benchmark on the corpus of bench/make_corpus.sh: roriza-pack at methods 1-3 on one thread
# and on every core against libdeflate-gzip (-1, -6, -9, -12), igzip (-1, -3), pigz (-9 and -11
# on every core) and gzip, and the self-extractor's test command (decode and CRC check, nothing
# written) against igzip -d -c (to /dev/null), libdeflate-gzip -d -c and -d -t and gzip -t of
# the libdeflate -12 stream, all in one hyperfine run. Prints the comparison tables and draws
# the trade-off into docs/codec-tradeoff.png.
#
#   bench/codec_bench.sh [BUILD_DIR]    (default: build-bench, configured here in Release mode)
# The corpus and the outputs are cached in $RORIZA_BENCH_CACHE (default /tmp/roriza-corpus);
# RORIZA_BENCH_THREADS sets the core count (default: the online CPUs), RORIZA_BENCH_RUNS the
# runs of the quick commands (default 5; the slow ones run once), RORIZA_BENCH_DECODE_RUNS the
# runs of each decoder in the shared hyperfine run (default 20).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cache=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}
cores=${RORIZA_BENCH_THREADS:-$(nproc)}
runs=${RORIZA_BENCH_RUNS:-5}
decode_runs=${RORIZA_BENCH_DECODE_RUNS:-20}
mkdir -p "$cache"

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v libdeflate-gzip >/dev/null || need+=(libdeflate-tools)
command -v igzip >/dev/null || need+=(isal)
command -v pigz >/dev/null || need+=(pigz)
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ ${#need[@]} -gt 0 ]; then
  apt_install() { apt-get -o DPkg::Lock::Timeout=600 install -y "${need[@]}" >/dev/null; }
  apt_install || { apt-get -o DPkg::Lock::Timeout=600 update >/dev/null && apt_install; }
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRORIZA_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target roriza roriza-pack codec_driver >/dev/null

corpus=$("$root/bench/make_corpus.sh" "$cache")
mapfile -t inputs <<<"$corpus"
cd "$cache"
total=$(cat "${inputs[@]}" | wc -c)
echo "corpus: ${inputs[*]} in $cache, $total bytes; $cores cores"

# Mean wall time in seconds of a command, by hyperfine.
mean() {
  local n=$1
  shift
  hyperfine --style none --runs "$n" --export-json time.json "$@" >/dev/null 2>&1
  python3 -c 'import json; print("%.3f" % json.load(open("time.json"))["results"][0]["mean"])'
}
ratio() { python3 -c "print('%.3f' % ($1 / $2))"; }
mbps() { python3 -c "print('%.1f' % ($total / $1 / 1e6))"; }

# Compressors: key, label, runs, output file, command writing it.
declare -A size time label
compress() {
  local key=$1 name=$2 n=$3 out=$4 command=$5
  rm -f "$out"
  time[$key]=$(mean "$n" "rm -f $out; $command")
  size[$key]=$(stat -c %s "$out")
  label[$key]=$name
}
# A fixed archive date, so that the packs on one thread and on every core can be compared byte
# for byte.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1704067200}
pack="$build/roriza-pack -q"
stub=$(stat -c %s "$build/roriza")
for m in 1 2 3; do
  n=$runs
  [ "$m" = 3 ] || n=1
  compress "r$m" "roriza -m$m" "$n" "out.r$m" \
    "$pack --threads 1 --method $m out.r$m ${inputs[*]}"
  size[r$m]=$((size[r$m] - stub))  # the archive alone
done
# On every core, under the same name in another folder: the bytes must be the same.
mkdir -p cores
for m in 1 3; do
  n=$runs
  [ "$m" = 3 ] || n=1
  compress "r${m}p" "roriza -m$m -p$cores" "$n" "cores/out.r$m" \
    "$pack --threads $cores --method $m cores/out.r$m ${inputs[*]}"
  size[r${m}p]=$((size[r${m}p] - stub))
  cmp "out.r$m" "cores/out.r$m"
done
for l in 1 6 9 12; do
  n=$runs
  [ "$l" -lt 12 ] || n=1
  compress "l$l" "libdeflate -$l" "$n" "out.l$l" "libdeflate-gzip -$l -c ${inputs[*]} > out.l$l"
done
for l in 1 3; do
  compress "i$l" "igzip -$l" "$runs" "out.i$l" "igzip -$l -c ${inputs[*]} > out.i$l"
done
for l in 9 11; do
  n=$runs
  [ "$l" = 9 ] || n=1
  compress "p$l" "pigz -$l -p$cores" "$n" "out.p$l" "pigz -$l -p $cores -c ${inputs[*]} > out.p$l"
done
for l in 6 9; do
  compress "g$l" "gzip -$l" 1 "out.g$l" "gzip -$l -c ${inputs[*]} > out.g$l"
done

# What the fixed segments cost at method 1: the same data compressed as one segment each.
whole=0
for f in "${inputs[@]}"; do
  read -r _ packed _ < <("$build/codec_driver" whole 1 "$f" whole.out)
  whole=$((whole + packed))
done
segmented=0
for f in "${inputs[@]}"; do
  read -r _ packed _ < <("$build/codec_driver" pack 1 "$f" whole.out)
  segmented=$((segmented + packed))
done
rm -f whole.out

# Decoding, side by side in one hyperfine run: the self-extractor's test (CRC check, nothing
# written) of the method 1 archive against the peers decoding the libdeflate -12 stream.
declare -A dtime dsigma dcommand
dcommand[r]="./out.r1 -t -i"
dcommand[i]="igzip -d -c out.l12"
dcommand[lc]="libdeflate-gzip -d -c out.l12"
dcommand[l]="libdeflate-gzip -d -t out.l12"
dcommand[g]="gzip -t out.l12"
decoders=(r i lc l g)
commands=()
for k in "${decoders[@]}"; do commands+=("${dcommand[$k]}"); done
hyperfine --style none -N --warmup 3 --runs "$decode_runs" --export-json decode.json \
  "${commands[@]}" >/dev/null 2>&1
i=0
for k in "${decoders[@]}"; do
  read -r dtime[$k] dsigma[$k] < <(python3 -c "import json; r = json.load(open('decode.json'))['results'][$i]; print('%.4f %.4f' % (r['mean'], r['stddev']))")
  i=$((i + 1))
done
rm -f time.json decode.json

echo
echo "One thread                           RORIZA               libdeflate   ratio"
row() { printf "%-28s %-14s %12s   %-8s %12s   %s\n" "$@"; }
row "best compression, size" "method 1:" "${size[r1]}" "-12:" "${size[l12]}" \
  "$(ratio "${size[r1]}" "${size[l12]}")"
row "best compression, time" "method 1:" "${time[r1]} s" "-12:" "${time[l12]} s" \
  "$(ratio "${time[r1]}" "${time[l12]}")"
row "fast compression, size" "method 3:" "${size[r3]}" "-6:" "${size[l6]}" \
  "$(ratio "${size[r3]}" "${size[l6]}")"
row "fast compression, time" "method 3:" "${time[r3]} s" "-6:" "${time[l6]} s" \
  "$(ratio "${time[r3]}" "${time[l6]}")"
row "between, size" "method 2:" "${size[r2]}" "-9:" "${size[l9]}" \
  "$(ratio "${size[r2]}" "${size[l9]}")"
row "between, time" "method 2:" "${time[r2]} s" "-9:" "${time[l9]} s" \
  "$(ratio "${time[r2]}" "${time[l9]}")"
printf "%-28s %-14s %12s   %-8s %12s   %s\n" "decoding with CRC check" "-t:" \
  "${dtime[r]} s" "-d -t:" "${dtime[l]} s" "$(ratio "${dtime[r]}" "${dtime[l]}")"

echo
echo "One thread                           RORIZA                    igzip   ratio"
row "fast compression, size" "method 3:" "${size[r3]}" "-1:" "${size[i1]}" \
  "$(ratio "${size[r3]}" "${size[i1]}")"
row "fast compression, time" "method 3:" "${time[r3]} s" "-1:" "${time[i1]} s" \
  "$(ratio "${time[r3]}" "${time[i1]}")"
row "between, size" "method 2:" "${size[r2]}" "-3:" "${size[i3]}" \
  "$(ratio "${size[r2]}" "${size[i3]}")"
row "between, time" "method 2:" "${time[r2]} s" "-3:" "${time[i3]} s" \
  "$(ratio "${time[r2]}" "${time[i3]}")"

echo
echo "Decoding, one hyperfine run of $decode_runs each     ms (mean ± σ)   vs igzip -d -c"
for k in "${decoders[@]}"; do
  printf "%-38s %9s ± %-6s %s\n" "${dcommand[$k]}" \
    "$(python3 -c "print('%.1f' % (1000 * ${dtime[$k]}))")" \
    "$(python3 -c "print('%.1f' % (1000 * ${dsigma[$k]}))")" "$(ratio "${dtime[$k]}" "${dtime[i]}")"
done

echo
echo "Every core ($cores)             RORIZA   speed-up vs 1 thread          pigz   ratio"
printf "%-24s %10s   %20s   %-9s %s\n" "method 1 / -11, time" "${time[r1p]} s" \
  "$(ratio "${time[r1]}" "${time[r1p]}")" "${time[p11]} s" "$(ratio "${time[r1p]}" "${time[p11]}")"
printf "%-24s %10s   %20s   %-9s %s\n" "method 1 / -11, size" "${size[r1p]}" "" "${size[p11]}" \
  "$(ratio "${size[r1p]}" "${size[p11]}")"
printf "%-24s %10s   %20s   %-9s %s\n" "method 3 / -9, time" "${time[r3p]} s" \
  "$(ratio "${time[r3]}" "${time[r3p]}")" "${time[p9]} s" "$(ratio "${time[r3p]}" "${time[p9]}")"
printf "%-24s %10s   %20s   %-9s %s\n" "method 3 / -9, size" "${size[r3p]}" "" "${size[p9]}" \
  "$(ratio "${size[r3p]}" "${size[p9]}")"
echo "segments of method 1: $segmented bytes against $whole as one segment per file" \
  "($(python3 -c "print('%+.3f' % (100 * ($segmented / $whole - 1)))") %)"

echo
echo "All compressors                   bytes   % of input   seconds      MB/s"
for k in r1 r2 r3 r1p r3p l1 l6 l9 l12 i1 i3 p9 p11 g6 g9; do
  printf "%-22s %12d   %9.2f%%   %7s   %7s\n" "${label[$k]}" "${size[$k]}" \
    "$(python3 -c "print(100 * ${size[$k]} / $total)")" "${time[$k]}" "$(mbps "${time[$k]}")"
done
for k in "${decoders[@]}"; do
  case $k in
    r) name="roriza -t" ;; i) name="igzip -d -c" ;; lc) name="libdeflate-gzip -d -c" ;;
    l) name="libdeflate-gzip -d -t" ;; g) name="gzip -t" ;;
  esac
  printf "%-22s %12s   %10s   %7s   %7s\n" "$name" "" "" "${dtime[$k]}" "$(mbps "${dtime[$k]}")"
done

# The picture: compression speed against size, one point per method and peer level; decoding
# speed beside it.
{
  for k in r1 r2 r3 r1p r3p l1 l6 l9 l12 i1 i3 p9 p11 g6 g9; do
    case $k in r*) group=0 ;; l*) group=1 ;; p*) group=2 ;; g*) group=3 ;; i*) group=4 ;; esac
    echo "\"${label[$k]}\" $(python3 -c "print(100 * ${size[$k]} / $total)") $(mbps "${time[$k]}") $group"
  done
} >tradeoff.dat
{
  echo "\"roriza -t\" $(mbps "${dtime[r]}") 0"
  echo "\"igzip -d -c\" $(mbps "${dtime[i]}") 4"
  echo "\"libdeflate -d -c\" $(mbps "${dtime[lc]}") 1"
  echo "\"libdeflate -d -t\" $(mbps "${dtime[l]}") 1"
  echo "\"gzip -t\" $(mbps "${dtime[g]}") 3"
} >decode.dat
mkdir -p "$root/docs"
gnuplot <<EOF
set terminal pngcairo size 1400,600 font "sans,10"
set output "$root/docs/codec-tradeoff.png"
set multiplot layout 1,2 title "Corpus of $total bytes, $cores cores" font "sans,12"
set title "Compression: speed against size (up and left is better)"
set xlabel "compressed size, % of input"
set ylabel "compression speed, MB/s"
set logscale y
set yrange [1:2000]
set grid
set key off
set palette defined (0 "#c0392b", 1 "#2471a3", 2 "#229954", 3 "#7f8c8d", 4 "#d68910")
set cbrange [0:4]
unset colorbox
set offsets graph 0.08, graph 0.15, graph 0.1, graph 0.1
plot "tradeoff.dat" using 2:3:4 with points pt 7 ps 1.6 lc palette, \
     "" using 2:3:1:4 with labels offset char 1,0.6 left tc palette font "sans,9"
unset logscale y
set title "Decoding, one hyperfine run (roriza -t: CRC check, nothing written)"
set ylabel "decoding speed, MB/s"
unset xlabel
set style fill solid 0.8
set boxwidth 0.6
set yrange [0:*]
set offsets 0, 0, graph 0.08, 0
plot "decode.dat" using 0:2:3:xtic(1) with boxes lc palette, \
     "" using 0:2:(sprintf("%.0f", \$2)) with labels offset char 0,0.8
unset multiplot
EOF
rm -f tradeoff.dat decode.dat
echo
echo "drawn: docs/codec-tradeoff.png"
