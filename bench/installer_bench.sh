#!/usr/bin/env bash
# An installer for dist/myapp (a README, bin/myapp, lib/ of headers, setup.sh) made with
# roriza-pack --setup --temporary and with makeself side by side: the size of each, the time to
# pack and the time to extract and run the setup (in a temporary folder, removed afterwards),
# measured with hyperfine in one run each, printed as markdown tables with the ratios.
#
#   bench/installer_bench.sh [BUILD_DIR]   (default: build)
#
# Installs makeself and hyperfine with apt-get when they are missing. Works in a temporary folder
# that is removed at the end.
set -euo pipefail

# shellcheck source=bench/bench_setup.sh
source "$(dirname "$0")/bench_setup.sh"
bench_built_packer build "${1:-}"
need=()
command -v makeself >/dev/null || need+=(makeself)
command -v hyperfine >/dev/null || need+=(hyperfine)
bench_install "${need[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-installer-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The application, from the benchmark corpus (bench/make_corpus.sh, cached in
# $RORIZA_BENCH_CACHE, default /tmp/roriza-corpus): the compiler's cc1plus as its program, the
# C++ library headers of /usr/include/c++ as a library of text files, a README, and a setup script
# that checks what it was given and says so.
"$root/bench/make_corpus.sh" "$cache" >/dev/null
mkdir -p dist/myapp/bin dist/myapp/lib
cp "$cache/cc1plus" dist/myapp/bin/myapp
tar -xf "$cache/include.tar" -C dist/myapp/lib usr/include/c++ 2>/dev/null || true
[ -d dist/myapp/lib/usr/include/c++ ] || { echo "no usr/include/c++ in the corpus" >&2; exit 1; }
cp "$root/README.md" dist/myapp/README
cat >dist/myapp/setup.sh <<'SCRIPT'
#!/bin/sh
# Run from the folder the installer extracted into (RORIZA) or from the files themselves
# (makeself): either way bin/myapp must be there and executable.
test -x myapp/bin/myapp || test -x bin/myapp || { echo "bin/myapp missing" >&2; exit 1; }
[ "$1" = --quiet ] || echo "MyApp set up"
SCRIPT
chmod 755 dist/myapp/setup.sh

roriza_pack="$pack -q -C dist --setup 'myapp/setup.sh --quiet' --temporary --command-line=-y setup-roriza myapp"
makeself_pack="makeself --quiet --nox11 dist/myapp setup-makeself.run MyApp ./setup.sh --quiet"
eval "$roriza_pack"
eval "$makeself_pack" >/dev/null

size() { stat -c %s "$1"; }
input=$(du -sb dist/myapp | cut -f1)
echo "## Installer of dist/myapp ($input bytes in $(find dist/myapp -type f | wc -l) files)"
echo
echo "| | RORIZA | makeself | ratio |"
echo "|---|---|---|---|"
r=$(size setup-roriza)
m=$(size setup-makeself.run)
echo "| size in bytes | $r | $m | $(awk "BEGIN { printf \"%.3f\", $r / $m }") |"
# In front of the data: RORIZA's module, makeself's script (the lines it skips to the archive).
rm_=$(size "$build/roriza")
lines=$(grep -a -m1 -oE '^skip="[0-9]+"' setup-makeself.run | grep -oE '[0-9]+')
ms=$(head -n "$lines" setup-makeself.run | wc -c)
echo "| program in front | $rm_ | $ms | |"
echo "| compressed files | $((r - rm_)) | $((m - ms)) | $(awk "BEGIN { printf \"%.3f\", ($r - $rm_) / ($m - $ms) }") |"
echo

echo "### Packing"
hyperfine -N -w 1 -r 5 --export-markdown pack.md \
  -n roriza-pack "sh -c \"$roriza_pack\"" -n "roriza-pack --threads=1" "sh -c \"$roriza_pack --threads=1\"" \
  -n makeself "sh -c \"$makeself_pack >/dev/null\"" >/dev/null
cat pack.md
echo
echo "### Extracting and running the setup (temporary folder, removed afterwards)"
./setup-roriza >/dev/null
./setup-makeself.run --quiet >/dev/null
hyperfine -N -w 2 -r 10 --export-markdown run.md \
  -n RORIZA "sh -c './setup-roriza >/dev/null'" \
  -n makeself "sh -c './setup-makeself.run --quiet >/dev/null'" >/dev/null
cat run.md
echo
echo "### What each reads on the receiver's machine"
echo "RORIZA: $(file -b setup-roriza | cut -d, -f1-4)"
echo "makeself: the commands its script calls:"
head -n "$lines" setup-makeself.run |
  grep -oE '\b(sh|tar|gzip|gunzip|dd|head|tail|md5sum|cksum|mktemp|sed|awk|df|wc|expr|chmod|rm|mkdir|cat|tr|cut|id|basename|dirname|pwd|find)\b' |
  sort -u | tr '\n' ' '
echo
