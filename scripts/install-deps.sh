#!/usr/bin/env bash
# Installs what the build and the tests need when a machine lacks it (Debian packages): the
# compilers, GoogleTest, Google Benchmark, and for the aarch64 module its cross compiler and
# user-mode emulator.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
need_emulator=0
command -v qemu-aarch64 >/dev/null || command -v qemu-aarch64-static >/dev/null || need_emulator=1
if [ ${#need[@]} -gt 0 ] || [ "$need_emulator" -eq 1 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  apt="$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600"
  $apt update -qq
  if [ "$need_emulator" -eq 1 ]; then
    # The static emulator first (qemu-aarch64-static of qemu-user-static), since only a static
    # one can run inside the empty root of the tests; qemu-user where the archive lacks it. The
    # policy is read whole: grep -q would stop reading early, and under pipefail apt-cache's
    # broken pipe would make every candidate look absent.
    for package in qemu-user-static qemu-user; do
      if apt-cache policy "$package" 2>/dev/null | grep 'Candidate: [0-9]' >/dev/null; then
        need+=("$package")
        break
      fi
    done
  fi
  $apt install -y -qq "${need[@]}"
fi
