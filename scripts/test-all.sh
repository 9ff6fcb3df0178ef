#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for the whole test run, then builds and tests every target:
# the Linux build plain, under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, the
# fuzzer of what the platform hands back (clang's libFuzzer: its kept corpus, then a bounded run), the
# x64 Windows DLL in both flavours (GNU ABI and MSVC ABI), cross-built and tested under Wine, and the ARM64
# MSVC-ABI DLL, tested under arm64 Wine on qemu (set up once in build/arm64-env by scripts/setup-arm64.sh,
# through apt-get under a private configuration, and reused while intact); then the Linux tests and the probe
# under valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev python3 python3-pefile binutils valgrind
          mingw-w64 clang-16 libclang-rt-16-dev lld-16 llvm-16 wine wine64 faketime locales)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

echo "=== ARM64 set-up"
bash scripts/setup-arm64.sh build/arm64-env

for preset in linux linux-asan linux-tsan linux-fuzz windows-gnu windows-msvc windows-msvc-arm64; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done

echo "=== memcheck (valgrind)"
ctest --test-dir build/linux -T memcheck -L unit -j8 --output-on-failure
