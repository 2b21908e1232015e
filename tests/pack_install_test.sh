#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what a user of the installation gets: both
# programs and their manual pages where they belong, and a packer that finds its module by
# itself, beside it or in the module folder, and says where it looked when there is none.
#
#   tests/pack_install_test.sh BUILD_DIR BINDIR MANDIR MODULE_DIR
set -euo pipefail
build=$1 bindir=$2 mandir=$3 moduledir=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/roriza-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
prefix=$work/root/usr
for program in roriza roriza-pack; do
  [ -x "$prefix/$bindir/$program" ] || fail "no program $bindir/$program"
  page=$(ls "$prefix/$mandir/man1/$program.1"* 2>/dev/null | head -n 1)
  [ -n "$page" ] || fail "no manual page $mandir/man1/$program.1"
  case $page in *.gz) text=$(gzip -dc "$page") ;; *) text=$(cat "$page") ;; esac
  grep -q "^\.TH ${program^^} 1 " <<<"$text" || fail "$page is not the page of $program"
  grep -q "^\.SH SYNOPSIS" <<<"$text" || fail "$page has no synopsis"
done

# The README, the licence and the documents it links, the picture included, lie side by side.
for doc in README.md LICENSE docs/design.md docs/codec-tradeoff.png; do
  [ -s "$prefix/share/doc/roriza/$doc" ] || fail "no document share/doc/roriza/$doc"
done

# A tree packed by the installed packer, with no --stub, extracts with its own module.
mkdir -p "$work/in/sub" "$work/run"
printf 'installed\n' > "$work/in/sub/hello.txt"
(cd "$work" && "$prefix/$bindir/roriza-pack" -q setup in) || fail "the installed packer failed"
cmp -s -n "$(stat -c %s "$prefix/$bindir/roriza")" "$prefix/$bindir/roriza" "$work/setup" ||
  fail "setup does not begin with the installed module"
(cd "$work/run" && ../setup -y >/dev/null) || fail "the self-extractor failed"
[ "$(cat "$work/run/in/sub/hello.txt")" = installed ] || fail "extracted content differs"

# A packer whose module lies only in the module folder of its installation finds it there.
mkdir -p "$work/alt/$bindir" "$work/alt/$moduledir"
cp "$prefix/$bindir/roriza-pack" "$work/alt/$bindir/"
cp "$prefix/$bindir/roriza" "$work/alt/$moduledir/"
(cd "$work" && "alt/$bindir/roriza-pack" -q setup2 in) || fail "no module found in $moduledir"
cmp -s -n "$(stat -c %s "$prefix/$bindir/roriza")" "$prefix/$bindir/roriza" "$work/setup2" ||
  fail "setup2 does not begin with the module"
(cd "$work/run" && rm -rf in && ../setup2 -y >/dev/null) || fail "setup2 failed"
[ "$(cat "$work/run/in/sub/hello.txt")" = installed ] || fail "setup2 extracted other content"

# The module of the other machine, where the build made one, is installed in the module folder,
# and --target finds it there.
if [ -f "$build/roriza-aarch64" ]; then
  [ -x "$prefix/$moduledir/roriza-aarch64" ] || fail "no module $moduledir/roriza-aarch64"
  (cd "$work" && "$prefix/$bindir/roriza-pack" -q --target=aarch64 setup-arm in) ||
    fail "the installed packer made no aarch64 self-extractor"
  cmp -s -n "$(stat -c %s "$prefix/$moduledir/roriza-aarch64")" \
    "$prefix/$moduledir/roriza-aarch64" "$work/setup-arm" ||
    fail "setup-arm does not begin with the installed aarch64 module"
fi

# Without any module the packer fails, names where the module was expected, leaves nothing.
mkdir -p "$work/none/$bindir"
cp "$prefix/$bindir/roriza-pack" "$work/none/$bindir/"
set +e
message=$(cd "$work" && "none/$bindir/roriza-pack" -q setup3 in 2>&1)
status=$?
set -e
[ "$status" -eq 1 ] || fail "exit code $status without a module"
grep -q "none/$bindir/roriza" <<<"$message" || fail "the message names no module path: $message"
[ ! -e "$work/setup3" ] || fail "a self-extractor was written without a module"
# The Debian package holds the same files under /usr and says what it is.
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null ||
    fail "cpack -G DEB failed"
  deb=$(ls "$work"/package/roriza_*.deb) || fail "no Debian package made"
  info=$(dpkg-deb -f "$deb" Package Version Architecture Maintainer Description)
  grep -q "^Package: roriza$" <<<"$info" || fail "package name: $info"
  grep -q "^Architecture: $(dpkg --print-architecture)$" <<<"$info" || fail "architecture: $info"
  grep -q "^Maintainer: .* <.*@.*>$" <<<"$info" || fail "maintainer: $info"
  grep -q "^Description: ..*" <<<"$info" || fail "description: $info"
  contents=$(dpkg-deb -c "$deb")
  for file in "usr/$bindir/roriza" "usr/$bindir/roriza-pack" "usr/$mandir/man1/roriza.1" \
    "usr/$mandir/man1/roriza-pack.1"; do
    grep -q " \./$file\(\.gz\)\?$" <<<"$contents" || fail "$file not in the package"
  done
fi
echo "installed packer and module work"
