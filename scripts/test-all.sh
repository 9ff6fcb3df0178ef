#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for the whole test run, then builds and tests every target:
# the Linux build plain, under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, the
# fuzzer of what the platform hands back (clang's libFuzzer: its kept corpus, then a bounded run), the
# x64 Windows DLL in both flavours (GNU ABI and MSVC ABI), cross-built and tested under Wine, and the ARM64
# MSVC-ABI DLL, tested under arm64 Wine on qemu (set up once in build/arm64-env by scripts/setup-arm64.sh,
# through apt-get under a private configuration, and reused while intact); then the Linux tests and the probe
# under valgrind; then scripts/release.sh end to end, signed with a throwaway certificate and unsigned
# (tests/release/check-release-script.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests sign with certificates of their own: a vendor's signing settings stay out of every build here.
unset "${!PLATFORMHELPERS_SIGN_@}"

packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev python3 python3-pefile binutils valgrind
          mingw-w64 clang-16 libclang-rt-16-dev lld-16 llvm-16 wine wine64 faketime locales openssl osslsigncode)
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

# Node.js for the CycloneDX library's validation of the bills of materials. Installed from Debian only where
# there is none at all: a Node.js of another vendor (these machines' 20.20, with its own npm) must not be
# replaced by Debian's packages, and the library needs 20.18 or later (Debian 12's own is 18).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "Installing: nodejs npm"
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q nodejs npm
fi
if ! node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 18) ? 0 : 1)'; then
  echo "test-all.sh: Node.js $(node --version) is too old for @cyclonedx/cyclonedx-library 10.3 (20.18 or later)" >&2
  exit 1
fi
# osslsigncode 2.9 is what the release's signing was measured with (Debian 12's own package is 2.5).
echo "osslsigncode: $(osslsigncode --version 2>&1 | head -1)"
# The validator's packages, exactly as package-lock.json pins them, again only when the lock file changed.
lock_sum=$(sha256sum tests/release/package-lock.json | cut -d' ' -f1)
if [ "$(cat tests/release/node_modules/.platformhelpers-lock 2>/dev/null)" != "$lock_sum" ]; then
  echo "=== npm ci (tests/release)"
  (cd tests/release && npm ci --no-audit --no-fund)
  echo "$lock_sum" > tests/release/node_modules/.platformhelpers-lock
fi

echo "=== ARM64 set-up"
bash scripts/setup-arm64.sh build/arm64-env

for preset in linux linux-asan linux-tsan linux-fuzz windows-gnu windows-msvc windows-msvc-arm64; do
  echo "=== $preset"
  cmake --workflow --preset "$preset"
done

echo "=== memcheck (valgrind)"
ctest --test-dir build/linux -T memcheck -L unit -j8 --output-on-failure

echo "=== release (scripts/release.sh, signed and unsigned)"
bash tests/release/check-release-script.sh
