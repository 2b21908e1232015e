#!/usr/bin/env bash
# Installs what the build and the tests need when a machine lacks it (Debian packages): the
# compilers, GoogleTest, Google Benchmark, for the aarch64 module its cross compiler and
# user-mode emulator, lintian for the check of the Debian package, what the run of the
# documents' examples calls, and for the Windows module MinGW-w64, Wine and osslsigncode.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
command -v lintian >/dev/null || need+=(lintian)
# The examples of the README and the manual pages are run: man and col show the pages, git,
# gpg and ssh-keygen serve the examples that use them.
command -v man >/dev/null || need+=(man-db)
command -v col >/dev/null || need+=(bsdextrautils)
command -v git >/dev/null || need+=(git)
command -v gpg >/dev/null || need+=(gnupg)
command -v ssh-keygen >/dev/null || need+=(openssh-client)
# The static emulator (qemu-aarch64-static of qemu-user-static) is the one wanted, since only a
# static one can run inside the empty root of the tests; the dynamic one of qemu-user serves the
# other tests where the archive lacks the static one. A machine that has the dynamic one asks
# the package lists it already has, without updating them, whether the static one is offered.
offered() { apt-cache policy "$1" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; }
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v wine >/dev/null || need+=(wine64 wine)
command -v osslsigncode >/dev/null || need+=(osslsigncode)
command -v openssl >/dev/null || need+=(openssl)
need_emulator=0
if ! command -v qemu-aarch64-static >/dev/null; then
  if ! command -v qemu-aarch64 >/dev/null; then
    need_emulator=1
  elif offered qemu-user-static; then
    need+=(qemu-user-static)
  fi
fi
if [ ${#need[@]} -gt 0 ] || [ "$need_emulator" -eq 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  apt="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
  $apt update -qq
  if [ "$need_emulator" -eq 1 ]; then
    # The static emulator first, qemu-user where the archive lacks it. The policy is read whole
    # (in offered): grep -q would stop reading early, and under pipefail apt-cache's broken pipe
    # would make every candidate look absent.
    for package in qemu-user-static qemu-user; do
      if offered "$package"; then
        need+=("$package")
        break
      fi
    done
  fi
  $apt install -y -qq "${need[@]}"
fi
