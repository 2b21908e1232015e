# shellcheck shell=bash
# The set-up the bench scripts share, sourced by them: $root is the source tree and $cache the
# corpus cache ($RORIZA_BENCH_CACHE, default /tmp/roriza-corpus, see bench/make_corpus.sh).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck disable=SC2034  # used by the scripts that source this
cache=${RORIZA_BENCH_CACHE:-/tmp/roriza-corpus}

# bench_build_dir DEFAULT [BUILD_DIR]: sets $build to BUILD_DIR, or to $root/DEFAULT when it is
# empty; a relative BUILD_DIR is taken from $root.
bench_build_dir() {
  build=${2:-$root/$1}
  case $build in /*) ;; *) build=$root/$build ;; esac
}

# bench_built_packer DEFAULT [BUILD_DIR]: as bench_build_dir, and sets $pack to the packer built
# there; ends the script when there is none.
bench_built_packer() {
  bench_build_dir "$@"
  pack=$build/roriza-pack
  [ -x "$pack" ] || { echo "no $pack: build first" >&2; exit 1; }
}

# bench_install PACKAGE...: installs the packages with apt-get (through sudo when not root),
# updating the package lists first when the installation fails without; nothing when none are
# named.
bench_install() {
  [ $# -gt 0 ] || return 0
  local get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  [ "$(id -u)" -eq 0 ] || get=(sudo "${get[@]}")
  "${get[@]}" install -y -qq "$@" >/dev/null ||
    { "${get[@]}" update -qq >/dev/null && "${get[@]}" install -y -qq "$@" >/dev/null; }
}
